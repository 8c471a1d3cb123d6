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

namespace viewer {

using platform::pc;

std::atomic<uint8_t> KeyDownTable[128];
std::atomic<uint8_t> KeysDownCount{0};
uint8_t SpeedDelay = 5;
uint16_t PageStep = 0;

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr uint16_t kLastPageStep = 399;  // a page is 400 steps: one screen

bool KeyDown(uint8_t code) { return KeyDownTable[code].load(kRelaxed) == 1; }

// A key counts as pressed only while the count says some key is held.
bool Pressed(uint8_t code) { return KeysDownCount.load(kRelaxed) > 0 && KeyDown(code); }

bool AnyKeyHeld() { return KeysDownCount.load(kRelaxed) > 0; }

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
std::unordered_map<const platform::Machine*, platform::FarPtr> g_handler_addresses;
constexpr const char* kHandlerName = "program";

void WaitUntilAllKeysReleased() {
  while (AnyKeyHeld()) pc().Idle();
}

// One scan line: take the speed keys, move by at most one, then show the
// new position at the next blanking interval and wait.
template <typename Move>
void ScrollStep(Move move, bool one_millisecond) {
  PollSpeedKeys();
  move();
  WaitForBlanking();
  SetScrollPosition(ScrollPos);
  pc().Delay(one_millisecond ? 1 : SpeedDelay);
}

void MoveUp() {
  if (ScrollPos > 0) --ScrollPos;
}

void MoveDown() {
  if (DownAllowed() && ScrollPos < ModeLimit()) ++ScrollPos;
}

void MoveTowardsLimit() {
  if (ScrollPos < ModeLimit()) ++ScrollPos;
}

void ScrollHome() {
  // One press runs to the top whether or not the key is still held.
  do {
    ScrollStep(MoveUp, true);
  } while (ScrollPos != 0);
}

void ScrollEnd() {
  if (!DownAllowed()) return;
  // Runs to the limit whether or not the key is held. ScrollPos never lies
  // above the limit here; the test is "below" so that it could not run away.
  do {
    ScrollStep(MoveTowardsLimit, true);
  } while (ScrollPos < ModeLimit());
}

// Up and Down repeat while any key at all is held, not only the scroll key.
void ScrollUpWhileHeld() {
  do {
    ScrollStep(MoveUp, false);
  } while (AnyKeyHeld());
}

void ScrollDownWhileHeld() {
  do {
    ScrollStep(MoveDown, false);
  } while (AnyKeyHeld());
}

// Pages of up to 400 steps; releasing the key mid-page does not cut it short.
// Reaching the end makes that step the page's last.
void PageUp() {
  do {
    PageStep = 0;
    while (true) {
      ScrollStep(
          [] {
            if (ScrollPos > 0) {
              --ScrollPos;
            } else {
              PageStep = kLastPageStep;
            }
          },
          false);
      if (PageStep == kLastPageStep) break;
      ++PageStep;
    }
  } while (AnyKeyHeld());
}

void PageDown() {
  do {
    PageStep = 0;
    while (true) {
      ScrollStep(
          [] {
            if (!DownAllowed()) return;
            if (ScrollPos < ModeLimit()) {
              ++ScrollPos;
            } else if (ScrollPos == ModeLimit()) {
              PageStep = kLastPageStep;
            }
          },
          false);
      if (PageStep == kLastPageStep) break;
      ++PageStep;
    }
  } while (AnyKeyHeld());
}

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

void ViewKeyLoop() {
  while (true) {
    pc().Idle();
    // Fixed order; each action runs to its end before the next key is tested.
    if (Pressed(scan::kMinus)) SwitchModeDown();
    if (Pressed(scan::kEquals)) SwitchModeUp();
    // The scroll keys rest while HiRes is on.
    if (DisplayMode != 3 && Pressed(scan::kHome)) ScrollHome();
    if (DisplayMode != 3 && Pressed(scan::kUp)) ScrollUpWhileHeld();
    if (DisplayMode != 3 && Pressed(scan::kPgUp)) PageUp();
    if (Pressed(scan::kKeypadMinus)) SwitchModeDown();
    if (Pressed(scan::kKeypadPlus)) SwitchModeUp();
    if (DisplayMode != 3 && Pressed(scan::kEnd)) ScrollEnd();
    if (DisplayMode != 3 && Pressed(scan::kDown)) ScrollDownWhileHeld();
    if (DisplayMode != 3 && Pressed(scan::kPgDn)) PageDown();
    PollSpeedKeys();
    // The count is not consulted here.
    if (KeyDown(scan::kEsc) || KeyDown(scan::kEnter)) return;
  }
}

}  // namespace viewer
