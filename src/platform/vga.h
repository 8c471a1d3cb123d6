// What a VGA scans out in the text modes, read from its registers, and the
// colours it shows: the facts every picture of the display is drawn from
// (the renderer, the snapshot and the terminal's view share them).
//
// The CRT controller fields are small value types over the register bytes,
// with the bit layouts of FreeVGA ("CRT Controller Registers").
#pragma once

#include <array>
#include <cstdint>

#include "platform/machine.h"

namespace platform {

// Text columns of the 80-column modes (03h, and 80x50 with the 8x8 font).
constexpr int kTextColumns = 80;

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  friend constexpr bool operator==(Rgb, Rgb) = default;
};

// The 16 colours of the default VGA palette, for the text modes and mode 12h:
// the BIOS's 6-bit DAC values (00h, 2Ah, 15h, 3Fh) scaled to 8 bits. Colour 6
// is brown (AA5500h): the DAC entry the BIOS loads for it has its green
// halved, not dark yellow. These are what a machine shows until a program
// programs the DAC or the palette registers: every host draws from the
// machine's registers (ShownColours), never from this table.
constexpr std::array<Rgb, 16> kVgaPalette = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

namespace crtc {

constexpr uint8_t kLineMask = 0x1F;  // a scan line number, bits 0-4 of 08h-0Bh

// 08h Preset Row Scan: bits 0-4 the scan line the top row starts at, bits 5-6
// byte panning.
struct PresetRowScan {
  uint8_t value = 0;
  constexpr int RowScan() const { return value & kLineMask; }
};

// 09h Maximum Scan Line: bits 0-4 the character height - 1; bit 5 bit 9 of
// Start Vertical Blanking, bit 6 bit 9 of Line Compare, bit 7 scan doubling.
struct MaximumScanLine {
  uint8_t value = 0;
  constexpr int CharHeight() const { return (value & kLineMask) + 1; }
  constexpr MaximumScanLine WithCharHeight(int height) const {
    return {static_cast<uint8_t>((value & ~kLineMask) | ((height - 1) & kLineMask))};
  }
};

// 0Ah Cursor Start: bits 0-4 the first scan line of the cursor, bit 5 the
// cursor disabled.
struct CursorStart {
  static constexpr uint8_t kDisable = 0x20;
  uint8_t value = 0;
  constexpr int FirstLine() const { return value & kLineMask; }
  constexpr bool Disabled() const { return (value & kDisable) != 0; }
  static constexpr CursorStart Of(int first_line, bool disabled) {
    return {static_cast<uint8_t>((disabled ? kDisable : 0) | (first_line & kLineMask))};
  }
};

// 0Bh Cursor End: bits 0-4 the last scan line of the cursor, bits 5-6 skew.
struct CursorEnd {
  uint8_t value = 0;
  constexpr int LastLine() const { return value & kLineMask; }
  static constexpr CursorEnd Of(int last_line) { return {static_cast<uint8_t>(last_line & kLineMask)}; }
};

}  // namespace crtc

// How the CRTC scans out text memory: where the screen starts, how far apart
// its rows are, the character cell, and where the cursor shows.
struct TextScanOut {
  uint32_t start = 0;       // 0Ch/0Dh: the first character shown
  uint32_t row_stride = 0;  // characters from one row to the next: Offset (13h) x 2
  int char_height = 16;     // 09h
  int preset_row_scan = 0;  // 08h: scan lines of the top row not shown
  // The cursor shows when it is enabled (0Ah bit 5 clear) and its first line
  // is no later than its last and falls within the character cell; it covers
  // lines cursor_first to cursor_last of the cell at cursor_location.
  bool cursor_shown = false;
  int cursor_first = 0;
  int cursor_last = 0;
  uint32_t cursor_location = 0;  // 0Eh/0Fh, a character address like start
  // Attribute Mode Control (10h) bit 3: attribute bit 7 blinks; clear (INT
  // 10h AX=1003h BL=0), it is the background's intensity.
  bool blink_enabled = true;
  // Attribute Mode Control bit 2: the ninth dot repeats the eighth for
  // C0h-DFh.
  bool line_graphics = true;
  // Horizontal Pel Panning (attribute 13h): dots the picture moves left.
  int pel_panning = 0;
  // The fonts in plane 2 (byte offsets) of characters whose attribute has
  // bit 3 clear (Character Map Select's font B) and set (font A).
  size_t font_offset[2] = {0, 0};

  // Whether the cursor shows on `line` (0 to char_height - 1) of its cell.
  constexpr bool CursorOnLine(int line) const { return cursor_shown && line >= cursor_first && line <= cursor_last; }
};

// CRTC registers 00h-18h as the BIOS's mode set loads them.
constexpr std::array<uint8_t, kCrtcRegisterCount> kCrtcMode03 = {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00,
                                                                 0x4F, 0x0D, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E,
                                                                 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};
constexpr std::array<uint8_t, kCrtcRegisterCount> kCrtcMode12 = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0x0B, 0x3E, 0x00,
                                                                 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xEA, 0x8C,
                                                                 0xDF, 0x28, 0x00, 0xE7, 0x04, 0xE3, 0xFF};

// The timing of the display, from the CRTC's timing registers (FreeVGA, "VGA
// timing", "CRT Controller Registers") and the dot clock and character width
// of the mode: 720x400 text at 28.322 MHz in 9-dot characters (900 dots by
// 449 lines, 70.08 Hz); 640x480 graphics at 25.175 MHz in 8-dot characters
// (800 dots by 525 lines, 59.94 Hz).
struct DisplayTiming {
  int64_t dot_clock_hz = 0;  // Miscellaneous Output bits 2-3: 28.322 or 25.175 MHz
  int dots_per_char = 0;     // Sequencer Clocking Mode bit 0: 9 in text, 8 in graphics
  int dots_per_line = 0;     // (Horizontal Total 00h + 5) characters
  int visible_dots = 0;      // (End Horizontal Display 01h + 1) characters
  int lines = 0;             // Vertical Total 06h (+ Overflow bits 8, 9) + 2
  int visible_lines = 0;     // Vertical Display End 12h (+ Overflow) + 1
  int retrace_first = 0;     // Vertical Retrace Start 10h (+ Overflow)
  int retrace_lines = 0;     // until the line count's bits 0-3 match Vertical Retrace End 11h bits 0-3

  // One frame, in the machine's ticks.
  constexpr Ticks FramePeriod() const { return kSecond * lines * dots_per_line / dot_clock_hz; }
};

constexpr DisplayTiming TimingOfRegisters(const std::array<uint8_t, kCrtcRegisterCount>& registers, bool text) {
  const auto reg = [&](CrtcRegister r) { return int{registers[static_cast<uint8_t>(r)]}; };
  // Overflow (07h) holds bits 8 and 9 of the vertical counts: bits 0/5 of the
  // total, 1/6 of the display end, 2/7 of the retrace start.
  const int overflow = reg(CrtcRegister::Overflow);
  const auto vertical = [&](CrtcRegister r, int bit8, int bit9) {
    return reg(r) | ((overflow >> bit8) & 1) << 8 | ((overflow >> bit9) & 1) << 9;
  };
  DisplayTiming t;
  t.dot_clock_hz = text ? 28'322'000 : 25'175'000;
  t.dots_per_char = text ? 9 : 8;
  t.dots_per_line = (reg(CrtcRegister::HorizontalTotal) + 5) * t.dots_per_char;
  t.visible_dots = (reg(CrtcRegister::EndHorizontalDisplay) + 1) * t.dots_per_char;
  t.lines = vertical(CrtcRegister::VerticalTotal, 0, 5) + 2;
  t.visible_lines = vertical(CrtcRegister::VerticalDisplayEnd, 1, 6) + 1;
  t.retrace_first = vertical(CrtcRegister::VerticalRetraceStart, 2, 7);
  // The retrace ends when the low four bits of the line counter reach the
  // end value: 1 to 16 lines.
  const int length = (reg(CrtcRegister::VerticalRetraceEnd) - t.retrace_first) & 0x0F;
  t.retrace_lines = length == 0 ? 16 : length;
  return t;
}

// The timing of the two modes, worked out from their tables when the program
// is built: port 3DAh is read all the time, and the program never reprograms
// the timing registers.
constexpr DisplayTiming kTextTiming = TimingOfRegisters(kCrtcMode03, true);
constexpr DisplayTiming kGraphicsTiming = TimingOfRegisters(kCrtcMode12, false);

// The timing of the machine's present mode.
inline const DisplayTiming& ModeTiming(const Machine& machine) {
  return machine.TextMode() ? kTextTiming : kGraphicsTiming;
}

// The scan-out of the machine's text mode as its CRTC registers set it (in
// mode 12h the fields describe no picture; callers check TextMode()).
TextScanOut ReadTextScanOut(const Machine& machine);

// The colour the DAC shows for an index, at 8 bits a component.
Rgb DacRgb(const Machine& machine, uint8_t dac_index);

// The colours the 16 colour numbers of a dot show (a text cell's 4-bit
// foreground or background, a mode-12h pixel): through the Color Plane
// Enable, the palette registers, the Color Select, the PEL mask and the DAC.
std::array<Rgb, 16> ShownColours(const Machine& machine);

// Colours given by number or by RGB in other colour sets, matched to the 16
// of the default palette (the modern interpreter's SGR 38/48) or to the
// xterm 256-colour set (the terminal host).
//
// The ANSI colour number (0-7, red = 1, blue = 4) of a VGA colour number
// (blue = 1, red = 4), and the other way: bits 0 and 2 change places.
constexpr uint8_t AnsiColourOf(uint8_t vga) {
  return static_cast<uint8_t>(((vga & 1) << 2) | (vga & 2) | ((vga & 4) >> 2));
}
constexpr uint8_t VgaColourOfAnsi(uint8_t ansi) { return AnsiColourOf(ansi); }

// The xterm 256-colour set: 0-15 the ANSI colours (here as the VGA draws
// them), 16-231 a 6x6x6 cube of the levels 0, 95, 135, 175, 215 and 255
// (16 + 36 r + 6 g + b), 232-255 a ramp of greys 8, 18, ..., 238.
constexpr uint8_t kXtermCubeLevels[6] = {0, 95, 135, 175, 215, 255};
Rgb Xterm256Rgb(uint8_t index);

// The nearest of the 16 colours of the default palette (the first of equals).
uint8_t NearestVgaColour(Rgb colour);

// The nearest entry of the xterm set's cube and grey ramp (16-255): its
// first 16 are whatever the user configured, so they are no reliable target.
uint8_t NearestXterm256(Rgb colour);

}  // namespace platform
