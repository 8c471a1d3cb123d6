// The keyboard handler and the viewing keys.
//
// While a picture is shown the program owns IRQ 1 (vector 09h): the handler
// reads each set-1 scan code from the 8042 data port and keeps a table of the
// keys held down; nothing reaches the BIOS buffer. The viewing loop polls
// that table: scroll keys move the picture one scan line per step for as
// long as keys are held, the digits set the speed, '-' and '=' step through
// 80x25, 80x50 and the HiRes overview, Esc or Enter end the view.
#include "viewer/keys.h"

#include <unordered_map>

#include "ansi/picture.h"
#include "viewer/display.h"
#include "viewer/overview.h"
#include "viewer/scroll_keys.h"

namespace viewer {

using platform::pc;

thread_local constinit std::atomic<uint8_t> KeyDownTable[128];
thread_local constinit std::atomic<uint8_t> KeysDownCount{0};
thread_local constinit uint8_t SpeedDelay = 5;
thread_local constinit uint16_t PageStep = 0;

namespace {

using scroll_keys::AnyKeyHeld;
using scroll_keys::KeyDown;
using scroll_keys::kRelaxed;
using scroll_keys::Pressed;
using scroll_keys::WaitUntilAllKeysReleased;

// IRQ 1. Runs with interrupts disabled (the machine enters it through an
// interrupt gate). Typematic repeats of a held key change nothing.
void KeyboardHandler() {
  platform::Machine& m = pc();
  const uint8_t code = m.PortIn(platform::kKeyboardDataPort);
  if (code & scan::kBreakBit) {
    const uint8_t key = code & 0x7F;
    const uint8_t count = KeysDownCount.load(kRelaxed);
    if (KeyDown(key) && count > 0) KeysDownCount.store(static_cast<uint8_t>(count - 1), kRelaxed);
    KeyDownTable[key].store(0, kRelaxed);
  } else {
    if (KeyDownTable[code].load(kRelaxed) == 0) {
      KeysDownCount.store(static_cast<uint8_t>(KeysDownCount.load(kRelaxed) + 1), kRelaxed);
    }
    KeyDownTable[code].store(1, kRelaxed);
  }
  // Non-specific EOI to the 8259A (OCW2).
  m.PortOut(platform::kPicCommandPort, platform::kPicEndOfInterrupt);
}

// The handler lives at one code address per machine. A machine that has
// gone and left its address to a new one is caught by the name test.
thread_local std::unordered_map<const platform::Machine*, platform::FarPtr> g_handler_addresses;
constexpr const char* kHandlerName = "program";

// The classic view: the 200-row text page, positions in 16 bits.
struct ClassicView {
  static uint32_t Pos() { return ScrollPos; }
  static void SetPos(uint32_t pos) { ScrollPos = static_cast<uint16_t>(pos); }
  static uint32_t Limit() { return ModeLimit(); }
  static bool DownAllowed() { return viewer::DownAllowed(); }
  static void Show() { SetScrollPosition(ScrollPos); }
  static void SwitchModeDown() { viewer::SwitchModeDown(); }
  static void SwitchModeUp() { viewer::SwitchModeUp(); }
  static bool OverviewPages() { return false; }  // the overview is one screen
  static void TurnOverviewPage(int) {}
};

}  // namespace

void ResetKeyTable() {
  for (auto& entry : KeyDownTable) entry.store(0, kRelaxed);
  KeysDownCount.store(0, kRelaxed);
}

platform::FarPtr KeyboardHandlerAddress() {
  platform::Machine& m = pc();
  const auto it = g_handler_addresses.find(&m);
  if (it != g_handler_addresses.end() && m.HandlerName(it->second) == kHandlerName) return it->second;
  const platform::FarPtr address = m.RegisterHandler(kHandlerName, KeyboardHandler);
  g_handler_addresses[&m] = address;
  return address;
}

// The highest digit held wins; keypad digits do not count.
void PollSpeedKeys() {
  for (uint8_t digit = 1; digit <= 9; ++digit) {
    if (Pressed(static_cast<uint8_t>(scan::kDigit1 + digit - 1))) SpeedDelay = static_cast<uint8_t>(10 - digit);
  }
}

bool DownAllowed() {
  const uint8_t rows = ansi::CursorRow;
  return rows > 50 || (rows >= 26 && DisplayMode == 1);
}

void SwitchModeDown() {
  if (DisplayMode == 2) {
    // 80x50 to 80x25. At the top a full mode set; elsewhere a font load,
    // which keeps video memory.
    if (ScrollPos == 0) {
      SaveTextPage();
      SetTextMode80x25();
      HideCursor();
      RestoreTextPage();
    } else {
      LoadFont8x16();
    }
    DisplayMode = 1;
    ScrollPos = static_cast<uint16_t>(ScrollPos * 2);
    SetScrollPosition(ScrollPos);
  }
  // Sees the mode as the step above left it: one press moves one mode down.
  if (DisplayMode == 3) {
    // HiRes to 80x50: the text page comes back from the save area.
    SetTextMode80x50();
    HideCursor();
    DisplayMode = 2;
    RestoreTextPage();
    ScrollPos = 0;
    SetScrollPosition(0);
  }
  WaitUntilAllKeysReleased();
}

void SwitchModeUp() {
  if (DisplayMode == 2) {
    // 80x50 to HiRes. ScrollPos keeps its 80x50 value; HiRes does not use it.
    DisplayMode = 3;
    SaveTextPage();
    SetOverviewMode();
    DrawOverview();
  }
  if (DisplayMode == 1) {
    if (ScrollPos == 0) {
      SaveTextPage();
      SetTextMode80x50();
      HideCursor();
      RestoreTextPage();
    } else {
      LoadFont8x8();
    }
    DisplayMode = 2;
    const uint8_t rows = ansi::CursorRow;
    // A picture of 50 rows or fewer always shows from its top in 80x50.
    if (rows >= 26 && rows <= 50) ScrollPos = 0;
    if (rows > 50) {
      // Intended: a position at or past the 80x50 limit (still counted in
      // 80x25 units) becomes that limit, not half of itself.
      const uint16_t limit = static_cast<uint16_t>(ScrollLimit / 2 - 200);
      ScrollPos = ScrollPos < limit ? static_cast<uint16_t>(ScrollPos / 2) : limit;
    }
    SetScrollPosition(ScrollPos);
  }
  WaitUntilAllKeysReleased();
}

void ViewKeyLoop() { scroll_keys::RunViewKeyLoop<ClassicView>(); }

}  // namespace viewer
