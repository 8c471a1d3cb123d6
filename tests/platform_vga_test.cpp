// The text scan-out and the display timing read from the CRTC: the three
// pictures drawn from the scan-out (the frame, the snapshot's rows, the
// terminal's view) agreeing on it, and port 3DAh exact to the dot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "host/render/render.h"
#include "host/snapshot.h"
#include "host/terminal/view.h"
#include "platform/machine.h"
#include "platform/vga.h"
#include "support/mini_json.h"

namespace platform {
namespace {

void SetCrtc(Machine& m, CrtcRegister reg, uint8_t value) {
  m.PortOutW(kCrtcIndexPort, static_cast<uint16_t>(value << 8 | static_cast<uint8_t>(reg)));
}

TEST(TextScanOut, TheCursorShowsWhenEnabledInOrderAndWithinTheCell) {
  struct Case {
    uint8_t start, end, max_scan_line;
    bool shown;
  };
  const Case cases[] = {
      {0x0E, 0x0F, 0x0F, true},   // the underline of 8x16
      {0x00, 0x0F, 0x0F, true},   // a full block
      {0x2E, 0x0F, 0x0F, false},  // bit 5: disabled
      {0x0F, 0x0E, 0x0F, false},  // first line after the last
      {0x0E, 0x0F, 0x07, false},  // below an 8-line cell
      {0x06, 0x0F, 0x07, true},   // from line 6 of an 8-line cell on
      {0xCE, 0x6F, 0x4F, true},   // bits 6-7 and 5-6 of the end are not line bits
  };
  for (const Case& c : cases) {
    Machine m;
    SetCrtc(m, CrtcRegister::CursorStart, c.start);
    SetCrtc(m, CrtcRegister::CursorEnd, c.end);
    SetCrtc(m, CrtcRegister::MaximumScanLine, c.max_scan_line);
    const TextScanOut s = ReadTextScanOut(m);
    EXPECT_EQ(s.cursor_shown, c.shown) << int{c.start} << " " << int{c.end} << " " << int{c.max_scan_line};
    EXPECT_EQ(s.char_height, (c.max_scan_line & 0x1F) + 1);
  }
}

// With Offset 41 the rows are 82 characters apart: row 1 starts at 82, and
// the renderer, the snapshot and the terminal all show that cell there.
TEST(TextScanOut, EveryPictureTakesTheRowStrideFromTheOffsetRegister) {
  Machine wide;
  SetCrtc(wide, CrtcRegister::Offset, 41);
  wide.TextMemory()[82 * 2] = 'X';
  wide.SetCursorPosition(0, 0);
  SetCrtc(wide, CrtcRegister::CursorLocationLow, 82 + 3);  // row 1, column 3
  const TextScanOut s = ReadTextScanOut(wide);
  EXPECT_EQ(s.row_stride, 82u);
  EXPECT_EQ(s.cursor_location, 85u);

  Machine plain;  // the same screen with rows 80 characters apart
  plain.TextMemory()[80 * 2] = 'X';
  SetCrtc(plain, CrtcRegister::CursorLocationLow, 80 + 3);
  EXPECT_EQ(host::RenderFrame(wide, 0), host::RenderFrame(plain, 0));

  const auto snapshot = testjson::Parse(host::SnapshotJson(wide, std::nullopt));
  EXPECT_EQ(snapshot["text"][1].Str()[0], 'X');
  EXPECT_TRUE(snapshot["cursor_visible"].Bool());

  host::terminal::CellGrid grid(80, 25);
  host::terminal::CursorSpot cursor;
  host::terminal::ComposeText(wide, grid, cursor);
  EXPECT_EQ(grid.at(1, 0).glyph, U'X');
  EXPECT_EQ(cursor, (host::terminal::CursorSpot{true, 1, 3}));
}

TEST(DisplayTiming, EachModeTakesItsTimingFromItsRegisters) {
  struct Case {
    uint8_t mode;
    int dots_per_line, visible_dots, lines, visible_lines, retrace_first, retrace_lines;
    Ticks frame;
  };
  const Case cases[] = {
      {0x03, 900, 720, 449, 400, 412, 2, kSecond * 449 * 900 / 28'322'000},  // 70.08 Hz
      {0x12, 800, 640, 525, 480, 490, 2, kSecond * 525 * 800 / 25'175'000},  // 59.94 Hz
  };
  for (const Case& c : cases) {
    Machine m;
    m.SetVideoMode(c.mode);
    const DisplayTiming& t = ModeTiming(m);
    EXPECT_EQ(t.dots_per_line, c.dots_per_line) << int{c.mode};
    EXPECT_EQ(t.visible_dots, c.visible_dots) << int{c.mode};
    EXPECT_EQ(t.lines, c.lines) << int{c.mode};
    EXPECT_EQ(t.visible_lines, c.visible_lines) << int{c.mode};
    EXPECT_EQ(t.retrace_first, c.retrace_first) << int{c.mode};
    EXPECT_EQ(t.retrace_lines, c.retrace_lines) << int{c.mode};
    EXPECT_EQ(m.FramePeriod(), c.frame) << int{c.mode};
  }
}

// Port 3DAh read in the middle of a given dot: bit 0 is set outside the
// visible 720 (640) dots of a line and below the visible lines, bit 3 in the
// two lines of vertical retrace, each beginning and ending on its own dot.
TEST(InputStatus1, EachBitRisesAndFallsOnItsOwnDot) {
  struct Case {
    uint8_t mode;
    int frame, line, dot;
    bool disabled, retrace;
  };
  const Case cases[] = {
      {0x03, 0, 0, 0, false, false},    {0x03, 0, 0, 719, false, false},   {0x03, 0, 0, 720, true, false},
      {0x03, 0, 0, 899, true, false},   {0x03, 0, 1, 0, false, false},     {0x03, 0, 399, 719, false, false},
      {0x03, 0, 400, 0, true, false},   {0x03, 0, 411, 899, true, false},  {0x03, 0, 412, 0, true, true},
      {0x03, 0, 413, 899, true, true},  {0x03, 0, 414, 0, true, false},    {0x03, 0, 448, 899, true, false},
      {0x03, 5, 0, 0, false, false},    {0x03, 5, 412, 0, true, true},     {0x12, 0, 0, 639, false, false},
      {0x12, 0, 0, 640, true, false},   {0x12, 0, 479, 639, false, false}, {0x12, 0, 480, 0, true, false},
      {0x12, 0, 489, 799, true, false}, {0x12, 0, 490, 0, true, true},     {0x12, 0, 491, 799, true, true},
      {0x12, 0, 492, 0, true, false},   {0x12, 3, 490, 0, true, true},     {0x12, 3, 524, 799, true, false},
  };
  for (const Case& c : cases) {
    Machine m;
    m.SetVideoMode(c.mode);
    const DisplayTiming& t = ModeTiming(m);
    const int64_t dot = (int64_t{c.frame} * t.lines + c.line) * t.dots_per_line + c.dot;
    const auto at =
        static_cast<Ticks>(std::llround((static_cast<double>(dot) + 0.5) * 1e9 / static_cast<double>(t.dot_clock_hz)));
    const uint8_t status = m.InputStatus1At(at);
    EXPECT_EQ((status & kStatusDisplayDisabled) != 0, c.disabled)
        << int{c.mode} << " frame " << c.frame << " line " << c.line << " dot " << c.dot;
    EXPECT_EQ((status & kStatusVerticalRetrace) != 0, c.retrace)
        << int{c.mode} << " frame " << c.frame << " line " << c.line << " dot " << c.dot;
  }
}

}  // namespace
}  // namespace platform
