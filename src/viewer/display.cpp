// Text display and smooth scrolling.
//
// Up to 200 rows of the picture stay in text video memory for the whole
// view; a scroll step only moves the CRT controller's start address (the
// first character row shown) and its preset row scan (the first scan line
// within that row). Nothing is copied while scrolling. The same memory is
// shown in 80x25 (8x16 font) and in 80x50 (8x8 font); a mode set clears video
// memory, so the text page is kept in the save area (the first 32000 bytes of
// the FileBuffer) around every mode set made while a picture is shown.
#include "viewer/display.h"

#include <cstring>

#include "ansi/picture.h"
#include "platform/machine.h"
#include "platform/rom_fonts.h"
#include "viewer/keys.h"
#include "viewer/overview.h"

namespace viewer {

using platform::pc;

thread_local constinit uint8_t DisplayMode = 1;
thread_local constinit uint16_t ScrollPos = 0;
thread_local constinit uint16_t ScrollLimit = 2800;
thread_local constinit bool IceColours = false;
thread_local constinit std::array<platform::Rgb, 16> PictureRgb{};
thread_local constinit uint16_t PictureRgbGiven = 0;

namespace {

// The text page: rows 0 to 199 of the picture at B800h:0000.
constexpr size_t kTextPageBytes = 32000;

// (200 - 25) rows of 16 scan lines: the last 80x25 position at which 25 rows
// of the text page still fill the screen.
constexpr uint16_t kFullScrollLimit = 2800;

// INT 10h AH=01h: CH bit 5 switches the cursor off (FreeVGA, Cursor Start
// Register bit 5, "Cursor Disable").
constexpr uint8_t kCursorOff = 0x20;

// One CRTC write as a single 16-bit OUT: index in the low byte, value in the
// high byte, so no interrupt can come between index and data.
void WriteCrtc(uint16_t index_port, platform::CrtcRegister reg, uint8_t value) {
  pc().PortOutW(index_port, static_cast<uint16_t>(static_cast<uint8_t>(reg) | (value << 8)));
}

}  // namespace

// The largest ScrollPos of the current text mode, in 16-bit unsigned
// arithmetic as the program has always done it: ScrollLimit itself in 80x25,
// ScrollLimit / 2 - 200 in 80x50. For pictures of 50 rows or fewer the 80x50
// value wraps around; the keys never use it then (DownAllowed is false).
uint16_t ModeLimit() { return static_cast<uint16_t>(ScrollLimit / DisplayMode - 200 * (DisplayMode - 1)); }

void SetScrollPosition(uint16_t pos) {
  platform::Machine& m = pc();
  uint16_t height = m.BdaByte(platform::bda::kCharHeight);
  if (height == 0) height = 16;  // a BIOS that never set it: the 80x25 height
  // The row is computed at full width: the callers keep pos within
  // ModeLimit, so it never exceeds 175, and a larger one cannot fault here.
  const uint16_t row = static_cast<uint16_t>(pos / height);
  const uint8_t line = static_cast<uint8_t>(pos % height);
  const uint16_t index_port = m.BdaWord(platform::bda::kCrtcPort);
  const uint16_t data_port = static_cast<uint16_t>(index_port + 1);

  // Offset register (13h): words per scan line / 2, 40 in the 80-column text
  // modes. Index write and data read must not be split by an interrupt.
  uint8_t offset = 0;
  {
    // STI again on every way out, also when a host ends the run at the read.
    struct InterruptsOff {
      platform::Machine& m;
      explicit InterruptsOff(platform::Machine& machine) : m(machine) { m.DisableInterrupts(); }
      ~InterruptsOff() { m.EnableInterrupts(); }
    } cli(m);
    m.PortOut(index_port, static_cast<uint8_t>(platform::CrtcRegister::Offset));
    offset = m.PortIn(data_port);
  }

  // Start address in characters: the first cell of the row.
  const uint16_t start = static_cast<uint16_t>(offset * row * 2);
  m.SetBdaWord(platform::bda::kRegenStart, start);

  // High byte first, then low, then the preset row scan (bits 0-4; writing
  // the whole register also sets its byte-panning bits 5-6 to 0).
  WriteCrtc(index_port, platform::CrtcRegister::StartAddressHigh, static_cast<uint8_t>(start >> 8));
  WriteCrtc(index_port, platform::CrtcRegister::StartAddressLow, static_cast<uint8_t>(start & 0xFF));
  WriteCrtc(index_port, platform::CrtcRegister::PresetRowScan, line);
}

// Input Status Register 1 bit 0 (FreeVGA "Display Disabled"): 1 during
// horizontal or vertical blanking. Wait for the display to be active, then
// for the blanking that follows: the start of the next blanking interval,
// usually a horizontal one. Vertical retrace (bit 3) is not looked at.
void WaitForBlanking() {
  platform::Machine& m = pc();
  while (m.PortIn(platform::kInputStatus1Port) & platform::kStatusDisplayDisabled) {
  }
  while (!(m.PortIn(platform::kInputStatus1Port) & platform::kStatusDisplayDisabled)) {
  }
}

void SaveTextPage() { std::memcpy(ansi::FileBuffer, pc().TextMemory(), kTextPageBytes); }

void RestoreTextPage() { std::memcpy(pc().TextMemory(), ansi::FileBuffer, kTextPageBytes); }

void SetTextMode80x25() {
  pc().TextModeSet(pc().StartupTextMode);
  ApplyPictureColours();
}

void SetTextMode80x50() {
  pc().TextModeSet(pc().StartupTextMode);
  pc().LoadRomFont8x8();
  ApplyPictureColours();
}

// INT 10h AX=1003h BL=00h: bit 7 of the attribute selects the bright
// backgrounds (FreeVGA, Attribute Mode Control Register bit 3).
void ApplyPictureColours() {
  if (IceColours) pc().SetBlinkIntensity(0);
  ProgramPictureDac();
  ApplyPictureFont();
}

thread_local int PictureCodePage = 437;

void ApplyPictureFont() {
  if (PictureCodePage == 437 || !pc().TextMode()) return;
  const int height = pc().CharHeight();
  const uint8_t* glyphs = platform::CodePageGlyphs(PictureCodePage, height);
  if (glyphs != nullptr) pc().LoadUserFont(glyphs, 256, 0, 0, height, false);
}

void ProgramPictureDac() {
  for (uint8_t n = 0; n < 16; ++n) {
    if ((PictureRgbGiven >> n & 1) == 0) continue;
    const platform::Rgb c = PictureRgb[n];
    pc().SetDacRegister(pc().GetPaletteRegister(n), {static_cast<uint8_t>(c.r >> 2), static_cast<uint8_t>(c.g >> 2),
                                                     static_cast<uint8_t>(c.b >> 2)});
  }
}

void PrepareTextScreen() {
  switch (DisplayMode) {
    case 1:
      LoadFont8x16();  // hides the cursor too
      break;
    case 2:
      SetTextMode80x50();
      HideCursor();
      break;
    default:
      break;  // HiRes: interpret on the 80x25 text screen; the overview comes in ShowPicture
  }
  ClearTextPage();
}

void LoadFont8x16() {
  pc().LoadRomFont8x16();
  ApplyPictureFont();
  HideCursor();
}

void LoadFont8x8() {
  pc().LoadRomFont8x8();
  ApplyPictureFont();
  HideCursor();
}

void HideCursor() { pc().SetCursorShape(kCursorOff, 0); }

void ClearTextPage() { std::memset(pc().TextMemory(), 0, kTextPageBytes); }

void ShowPicture() {
  if (DisplayMode == 3) {
    // The text modes are entered later from the save area.
    std::memcpy(ansi::FileBuffer, ansi::ViewBuffer, kTextPageBytes);
    SetOverviewMode();
    DrawOverview();
  } else {
    std::memcpy(pc().TextMemory(), ansi::ViewBuffer, kTextPageBytes);
  }

  // R counts the rows of a picture whose last line ends with a line break.
  // From 175 rows on the limit stays at 2800, so a picture of 175 to 199 rows
  // can be moved past its last row into blank cells: that is intended.
  const uint16_t rows = ansi::CursorRow;
  if (16 * rows < kFullScrollLimit) ScrollLimit = static_cast<uint16_t>(16 * rows - 400);
  if (rows <= 25) ScrollLimit = 0;
  ApplyPictureColours();
}

void ResetViewerState() {
  DisplayMode = 1;
  ScrollPos = 0;
  ScrollLimit = kFullScrollLimit;
  IceColours = false;
  PictureRgbGiven = 0;
  PictureCodePage = 437;
  SpeedDelay = 5;
  PageStep = 0;
  ResetKeyTable();
  ResetOverviewState();
}

}  // namespace viewer
