#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/terminal/view.h"
#include "platform/machine.h"

namespace host::terminal {
namespace {

using platform::CrtcRegister;

class TerminalView : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every cell of text memory names its own row: character 'A' + row % 26.
    uint8_t* text = machine.TextMemory();
    for (uint32_t cell = 0; cell < platform::kTextMemorySize / 2; ++cell) {
      text[cell * 2] = static_cast<uint8_t>('A' + (cell / 80) % 26);
      text[cell * 2 + 1] = static_cast<uint8_t>(0x10 + (cell / 80) % 8);
    }
  }
  void SetStart(uint16_t address) {
    machine.PortOut(platform::kCrtcIndexPort, static_cast<uint8_t>(CrtcRegister::StartAddressHigh));
    machine.PortOut(platform::kCrtcDataPort, static_cast<uint8_t>(address >> 8));
    machine.PortOut(platform::kCrtcIndexPort, static_cast<uint8_t>(CrtcRegister::StartAddressLow));
    machine.PortOut(platform::kCrtcDataPort, static_cast<uint8_t>(address));
  }
  std::string RowText(const CellGrid& grid, int row) const {
    std::string s;
    for (int c = 0; c < grid.columns(); ++c) {
      const char32_t g = grid.at(row, c).glyph;
      s += g < 0x80 ? static_cast<char>(g) : '?';
    }
    return s;
  }
  platform::Machine machine;
};

TEST_F(TerminalView, RowsFollowTheCrtcStartAddressAndWrapAtTheEndOfTextMemory) {
  CellGrid grid(80, 25);
  CursorSpot cursor;
  SetStart(3 * 80);
  ComposeText(machine, grid, cursor);
  EXPECT_EQ(grid.at(0, 0), TextCell('D', 0x13));
  EXPECT_EQ(grid.at(24, 79), TextCell('A' + 27 % 26, 0x10 + 27 % 8));
  // 16384 cells: the row before the end, then row 0 again.
  SetStart(16384 - 80);
  ComposeText(machine, grid, cursor);
  EXPECT_EQ(grid.at(0, 0).glyph, static_cast<char32_t>('A' + 203 % 26));
  EXPECT_EQ(grid.at(1, 0).glyph, U'A');
}

// A terminal larger than the screen shows it centred along each side with
// room to spare (two or more), and black around it, never the terminal's
// own colours; the cursor moves with it.
TEST_F(TerminalView, ALargerTerminalCentresTheScreenInBlack) {
  struct Case {
    int columns, rows, top, left;
  } cases[] = {{80, 25, 0, 0}, {81, 26, 0, 0}, {82, 27, 1, 1}, {100, 30, 2, 10}, {101, 25, 0, 10}, {80, 40, 7, 0}};
  machine.SetCursorShape(0x0D, 0x0E);
  machine.SetCursorPosition(5, 10);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    CellGrid grid(c.columns, c.rows);
    CursorSpot cursor;
    ComposeText(machine, grid, cursor);
    const TextWindow window = ShownText(machine, c.columns, c.rows);
    EXPECT_EQ(window.top, c.top);
    EXPECT_EQ(window.left, c.left);
    EXPECT_EQ(grid.at(c.top, c.left), TextCell('A', 0x10));
    EXPECT_EQ(grid.at(c.top + 24, c.left + 79), TextCell('A' + 24 % 26, 0x10 + 24 % 8));
    EXPECT_EQ(cursor, (CursorSpot{true, c.top + 5, c.left + 10}));
    Cell black;
    black.plain = false;
    for (int row = 0; row < c.rows; ++row) {
      for (int column = 0; column < c.columns; ++column) {
        const bool inside = row >= c.top && row < c.top + 25 && column >= c.left && column < c.left + 80;
        if (!inside) {
          ASSERT_EQ(grid.at(row, column), black) << row << "," << column;
        }
      }
    }
  }
}

TEST_F(TerminalView, AShortTerminalShowsTheTopRowsAndSaysSo) {
  machine.LoadRomFont8x8();
  ASSERT_EQ(machine.TextRows(), 50);
  CellGrid grid(80, 30);
  CursorSpot cursor;
  ComposeText(machine, grid, cursor);
  EXPECT_EQ(grid.at(28, 0).glyph, static_cast<char32_t>('A' + 28 % 26));
  EXPECT_EQ(RowText(grid, 29).rfind(" 80x50: rows 1-29 of 50 shown", 0), 0u) << RowText(grid, 29);
  EXPECT_EQ(grid.at(29, 79), TextCell(' ', 0x70));
}

// What a terminal smaller than the mode shows: the top row given up on a
// screen that reads keys through the BIOS (whose status line is the last
// row), otherwise the top rows and a note below them.
TEST_F(TerminalView, ASmallTerminalGivesUpTheTitlesTopRowOrSaysWhatItLeavesOut) {
  struct Case {
    int columns, rows;
    bool program_keyboard;  // the viewer's own keyboard handler on vector 09h
    int first_row, shown_rows, shown_columns;
    std::string note;
  } cases[] = {
      {80, 25, false, 0, 25, 80, ""},
      {80, 24, false, 1, 24, 80, ""},
      {80, 24, true, 0, 23, 80, " 80x25: rows 1-23 of 25 shown - the terminal is too short for the rest "},
      {80, 20, false, 0, 19, 80, " 80x25: rows 1-19 of 25 shown - the terminal is too short for the rest "},
      {70, 30, false, 0, 25, 70, " 80x25: columns 1-70 of 80 shown - the terminal is too narrow "},
      {60, 24, false, 0, 23, 60, " 80x25: rows 1-23 of 25, columns 1-60 of 80 shown "},
      {36, 24, false, 0, 23, 36, " 80x25: rows 1-23/25, cols 1-36/80 "},
      {30, 24, false, 0, 23, 30, " rows 1-23/25 cols 1-30/80 "},
      {20, 10, false, 0, 9, 20, " rows 1-9/25 "},
  };
  const platform::FarPtr bios = machine.GetIntVec(platform::kKeyboardVector);
  const platform::FarPtr own = machine.RegisterHandler("viewer keyboard", [] {});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows) + (c.program_keyboard ? " viewing" : ""));
    machine.SetIntVec(platform::kKeyboardVector, c.program_keyboard ? own : bios);
    SetStart(2 * 80);
    CellGrid grid(c.columns, c.rows);
    CursorSpot cursor;
    ComposeText(machine, grid, cursor);
    const TextWindow window = ShownText(machine, c.columns, c.rows);
    EXPECT_EQ(window.first_row, c.first_row);
    EXPECT_EQ(window.rows, c.shown_rows);
    EXPECT_EQ(window.columns, c.shown_columns);
    // The screen's rows from the start address on, the given-up row skipped.
    const auto row_letter = [](int row) { return static_cast<char32_t>('A' + (2 + row) % 26); };
    EXPECT_EQ(grid.at(0, 0).glyph, row_letter(c.first_row));
    EXPECT_EQ(grid.at(c.shown_rows - 1, c.shown_columns - 1).glyph, row_letter(c.first_row + c.shown_rows - 1));
    if (c.note.empty()) {
      EXPECT_EQ(window.note_row, -1);
    } else {
      ASSERT_EQ(window.note_row, c.shown_rows);
      // The whole note, in the columns there are.
      ASSERT_LE(c.note.size(), static_cast<size_t>(c.shown_columns));
      const std::string row = RowText(grid, c.shown_rows);
      EXPECT_EQ(row.rfind(c.note, 0), 0u) << row;
    }
  }
  machine.SetIntVec(platform::kKeyboardVector, bios);
}

TEST_F(TerminalView, TheCursorShowsWhereTheCrtcHasItUnlessSwitchedOff) {
  CellGrid grid(80, 25);
  CursorSpot cursor;
  machine.SetCursorShape(0x0D, 0x0E);
  machine.SetCursorPosition(5, 10);
  ComposeText(machine, grid, cursor);
  EXPECT_EQ(cursor, (CursorSpot{true, 5, 10}));
  SetStart(2 * 80);  // the screen starts two rows further on
  ComposeText(machine, grid, cursor);
  EXPECT_EQ(cursor, (CursorSpot{true, 3, 10}));
  machine.SetCursorShape(0x20, 0x00);  // Cursor Start bit 5: off
  ComposeText(machine, grid, cursor);
  EXPECT_FALSE(cursor.visible);
}

TEST(TerminalOverview, HalfBlocksTakeTheColourMostPixelsOfEachHalfHave) {
  std::vector<uint8_t> pixels(platform::kGraphicsWidth * platform::kGraphicsHeight, 0);
  // 80x24 cells: each 8 pixels wide, each half 10 pixels tall. In the first
  // cell the upper half is mostly 14 with a few 1s, the lower all 4.
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 8; ++x) pixels[static_cast<size_t>(y * 640 + x)] = (x == 0 && y < 3) ? 1 : 14;
  for (int y = 10; y < 20; ++y)
    for (int x = 0; x < 8; ++x) pixels[static_cast<size_t>(y * 640 + x)] = 4;
  CellGrid grid(80, 24);
  ComposeOverview(pixels.data(), grid);
  EXPECT_EQ(grid.at(0, 0).glyph, U'\u2580');
  EXPECT_EQ(grid.at(0, 0).fg, kVgaPalette[14]);
  EXPECT_EQ(grid.at(0, 0).bg, kVgaPalette[4]);
  EXPECT_EQ(grid.at(0, 1).glyph, U' ') << "both halves black";
  EXPECT_EQ(grid.at(0, 1).bg, kVgaPalette[0]);
  EXPECT_FALSE(grid.at(23, 79).plain);
}

}  // namespace
}  // namespace host::terminal
