// The text scan-out read from the CRTC, and the three pictures drawn from it
// (the frame, the snapshot's rows, the terminal's view) agreeing on it.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace platform
