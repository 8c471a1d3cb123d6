/*
 * Exercises the selection window's layout, drawing, scrolling, opening and closing by setting
 * globals and reading the resulting cells from text memory. PickerSettings feeds ComputeLayout,
 * which fills the bounds in PickerState; the drawing calls then place entries from First to Last,
 * with the bar at HighlightIndex and the offset in ScrollRows. A test therefore sets up the
 * layout, adds entries, and only then draws. These globals outlive a single call, so PickerTest
 * resets them around each test, and loops over cases reset them again where entries would pile up.
 */
#include "picker/picker_window.h"

#include <gtest/gtest.h>

#include <vector>

#include "picker_window_fixture.h"

namespace picker {
namespace {

using picker_window_test::AttrAt;
using picker_window_test::CharAt;
using picker_window_test::Match;
using picker_window_test::PickerTest;
using picker_window_test::TextAt;

class WindowTest : public PickerTest {};

TEST_F(WindowTest, LayoutFromTheSettings) {
  struct Case {
    uint8_t window_left, window_top, window_rows, name_columns;
    // The expected bounds fit Right = Left + 14 * columns + 1 and Bottom = Top + rows + 1. Five
    // columns centred give 4 and 75; eight rows from 14 end on 23.
    int left, right, top, bottom, rows;
  };
  const Case cases[] = {
      {0, 14, 0, 5, 4, 75, 14, 23, 8},                                     // the selection pass
      {70, 14, 0, 5, 9, 80, 14, 23, 8},                                    // limited to 80 - width
      {3, 14, 0, 5, 3, 74, 14, 23, 8},  {81, 14, 0, 5, 4, 75, 14, 23, 8},  // out of 1..80: centred
      {0, 24, 0, 5, 4, 75, 5, 14, 8},                                      // 24 is not in 1..23: row 5
      {0, 23, 0, 5, 4, 75, 16, 25, 8},                                     // pushed up to end on row 25
      {0, 14, 23, 5, 4, 75, 1, 25, 23}, {0, 14, 24, 5, 4, 75, 14, 23, 8},  // 24 rows are not taken: 8
      {0, 0, 3, 1, 32, 47, 5, 9, 3},                                       // one column: 15 wide
  };
  for (const Case& c : cases) {
    // Each case starts from the full selection pass settings, so nothing but the four values below
    // differs between cases.
    PickerSettings = SelectionPassSettings();
    PickerSettings.WindowLeft = c.window_left;
    PickerSettings.WindowTop = c.window_top;
    PickerSettings.WindowRows = c.window_rows;
    PickerSettings.NameColumns = c.name_columns;
    ComputeLayout();
    const PickerStateRecord& s = PickerState;
    // int{} makes the message show numbers; a uint8_t would be streamed as a character.
    SCOPED_TRACE(testing::Message() << "left " << int{c.window_left} << " top " << int{c.window_top} << " rows "
                                    << int{c.window_rows});
    EXPECT_EQ(s.Left, c.left);
    EXPECT_EQ(s.Right, c.right);
    EXPECT_EQ(s.Top, c.top);
    // With these settings the separator shares the top row and takes none of its own.
    EXPECT_EQ(s.Separator, c.top);
    EXPECT_EQ(s.Bottom, c.bottom);
    EXPECT_EQ(s.Rows, c.rows);
  }
}

TEST_F(WindowTest, DefaultsOfTheSettings) {
  // Left without an initialiser on purpose: the values compared are the ones the type gives
  // itself.
  const PickerSettingsRecord d;
  const uint8_t expected[] = {0, 0, 0, 0x31, 1, 7, 1, 14, 0, 15, 14, 0, 3, 1,
                              1, 5, 1, 1,    1, 1, 1, 25, 1, 1,  1,  1, 0, 1};
  // Compares sizes before the bytes are read, so adding a setting without extending the table
  // stops the build. The bytes follow the order of declaration, so swapping two settings with
  // different defaults fails too.
  static_assert(sizeof(PickerSettingsRecord) == sizeof expected, "one byte per setting");
  EXPECT_EQ(std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&d), reinterpret_cast<const uint8_t*>(&d) + sizeof d),
            std::vector<uint8_t>(std::begin(expected), std::end(expected)));
}

TEST_F(WindowTest, TheSelectionPassWindowIsABlockOfSpacesIn07) {
  // The backdrop is all letters in other colours. A space inside the window proves it was drawn,
  // and a letter just outside proves the drawing stopped at the edge.
  picker_window_test::PaintBackdrop();
  UseSelectionPassWindow();
  DrawWindow();
  for (int r = 14; r <= 23; ++r) {
    EXPECT_EQ(TextAt(4, r, 75), std::string(72, ' ')) << r;
    for (int c = 4; c <= 75; ++c) ASSERT_EQ(AttrAt(c, r), 0x07) << c << "," << r;
    EXPECT_NE(CharAt(3, r), ' ');
    EXPECT_NE(CharAt(76, r), ' ');
  }
  EXPECT_NE(CharAt(10, 13), ' ');
  EXPECT_NE(CharAt(10, 24), ' ');
}

TEST_F(WindowTest, EntriesSitInFiveColumnsWithTheBarOnTheCurrentOne) {
  UseSelectionPassWindow();
  // The directory makes 42 entries with the 41 files, two more than the 8 rows of 5 can show, and
  // it is expected as entry 1.
  AddMatch(Match("SUB", 0x10), 0x10);
  AddNumberedFiles(41);
  DrawWindow();
  GoTop();
  EXPECT_EQ(PickerState.First, 1);
  EXPECT_EQ(PickerState.Last, 40);
  EXPECT_EQ(HighlightIndex, 1);
  const int columns[] = {5, 19, 33, 47, 61};
  for (int n = 1; n <= 40; ++n) {
    // Entries run across before down. Entry 7 has (7 - 1) % 5 = 1, column 19, and 15 + 6 / 5 = 16
    // as its row.
    const int column = columns[(n - 1) % 5];
    const int row = 15 + (n - 1) / 5;
    EXPECT_EQ(EntryColumn(n), column);
    EXPECT_EQ(EntryRow(n), row);
    // A slot is 14 cells: a 12-character name with a space on each side. The bar covers the spaces
    // as well.
    EXPECT_EQ(TextAt(column, row, column + 13), " " + FormatEntry(*EntryAt(n)) + " ") << n;
    const uint8_t expected = n == 1 ? 0x1F : 0x07;
    for (int c = column; c < column + 14; ++c) ASSERT_EQ(AttrAt(c, row), expected) << n;
  }
  EXPECT_EQ(TextAt(5, 15, 18), " SUB          ");
  // Entries 41 and 42 are off the window.
  EXPECT_EQ(TextAt(5, 23, 75), std::string(71, ' '));

  // Moving the bar: the directory back in its own colour.
  DrawEntry(1);
  // Entry 1 was redrawn while it was still the current one, and the check below expects 0Ch, so
  // DrawEntry uses the entry's own colour and leaves the bar to DrawBar. Moving the bar takes both
  // calls.
  HighlightIndex = 7;
  DrawBar(7);
  EXPECT_EQ(AttrAt(5, 15), 0x0C);
  EXPECT_EQ(AttrAt(19, 16), 0x1F);
  // Entries outside First..Last are never drawn.
  DrawBar(41);
  // By position entry 41 would fall on row 23, column 5, which lies inside the window's bottom
  // edge; a bar drawn there would show.
  EXPECT_EQ(TextAt(5, 23, 18), std::string(14, ' '));
}

TEST_F(WindowTest, EndPageOf42AndOf45Entries) {
  struct Case {
    int count, first;
    std::string bottom_row_start;
  };
  // Both results fit First = (count / 5 - 7) * 5 + 1: 42 gives (8 - 7) * 5 + 1 = 6, and 45 gives
  // (9 - 7) * 5 + 1 = 11. From 11 to 45 is 35 entries, seven rows of the eight.
  const Case cases[] = {
      {42, 6, " F41.ANS      "},
      {45, 11, std::string(14, ' ')},  // a multiple of the columns: the bottom row stays empty
  };
  for (const Case& c : cases) {
    // The cases share one machine, so the entries of the previous case have to go first or the
    // counts would add up.
    ResetPickerState();
    platform::toolkit::InitToolkit();
    UseSelectionPassWindow();
    AddNumberedFiles(c.count);
    DrawWindow();
    GoTop();
    EndPage();
    // The bar is set to the last entry before the redraw so that it lies within First to Last.
    HighlightIndex = static_cast<int16_t>(c.count);
    RedrawList();
    EXPECT_EQ(PickerState.First, c.first);
    EXPECT_EQ(PickerState.Last, c.count);
    EXPECT_EQ(TextAt(5, 15, 18), " " + FormatEntry(*EntryAt(c.first)) + " ");
    EXPECT_EQ(TextAt(5, 22, 18), c.bottom_row_start) << c.count;
    EXPECT_EQ(TextAt(33, 22, 75), std::string(43, ' '));
  }
}

TEST_F(WindowTest, ScrollingByOneRowFollowsScrollRows) {
  UseSelectionPassWindow();
  AddNumberedFiles(50);
  GoTop();
  // Entry 41 is one past the window until it scrolls. With First at 6 it lands on row 15 + 35 / 5
  // = 22, in column 5, where the bar is then expected.
  HighlightIndex = 41;
  ScrollDownOneRow();
  EXPECT_EQ(PickerState.First, 6);
  EXPECT_EQ(PickerState.Last, 45);
  EXPECT_EQ(ScrollRows, 1);
  EXPECT_EQ(TextAt(5, 22, 18), " F41.ANS      ");
  EXPECT_EQ(AttrAt(5, 22), 0x1F);
  ScrollUpOneRow();
  EXPECT_EQ(PickerState.First, 1);
  EXPECT_EQ(PickerState.Last, 40);
  EXPECT_EQ(ScrollRows, 0);
}

TEST_F(WindowTest, ACurrentPathOnRow13) {
  UseSelectionPassWindow();
  picker_window_test::PaintBackdrop();
  PickerState.CurrentDir = "C:\\ART\\";
  FileMask = "*.ANS";
  ShowCurrentPath();
  EXPECT_EQ(CharAt(5, 13), 'C');
  EXPECT_EQ(AttrAt(5, 13), 0x09);
  // The label takes columns 5 to 19 with its two spaces, so the path starts in column 20; these 12
  // characters end in column 31.
  EXPECT_EQ(TextAt(6, 13, 31), "URRENT PATH:  C:\\ART\\*.ANS");
  for (int c = 6; c <= 31; ++c) EXPECT_EQ(AttrAt(c, 13), 0x01);
  EXPECT_EQ(TextAt(32, 13, 78), std::string(47, ' '));
  EXPECT_EQ(AttrAt(78, 13), 0x00);
  EXPECT_NE(CharAt(79, 13), ' ');  // columns 79 and 80 are left alone
}

TEST_F(WindowTest, ALongPathIsShortenedToEndByColumn80) {
  UseSelectionPassWindow();
  picker_window_test::PaintBackdrop();
  // Rows are adjacent in text memory, so a path written past column 80 would appear at the start
  // of row 14.
  const std::string row14 = TextAt(1, 14, 80);
  // 61 characters fit after the label.
  PickerState.CurrentDir = "C:\\" + std::string(52, 'D') + "\\";
  FileMask = "*.ANS";  // 61 in all
  ShowCurrentPath();
  EXPECT_EQ(TextAt(20, 13, 80), PickerState.CurrentDir + FileMask);

  // 70 characters: the triangle and the last 60.
  PickerState.CurrentDir = "C:\\" + std::string(30, 'A') + "\\" + std::string(30, 'B') + "\\";
  const std::string path = PickerState.CurrentDir + FileMask;
  // Checks the test's own arithmetic, 65 characters of directory and 5 of mask, since substr(10)
  // below relies on it.
  ASSERT_EQ(path.size(), 70u);
  ShowCurrentPath();
  EXPECT_EQ(CharAt(20, 13), 0x11);
  EXPECT_EQ(TextAt(21, 13, 80), path.substr(10));
  EXPECT_EQ(TextAt(1, 14, 80), row14);  // nothing ran on into row 14

  // Longer than 80: cut to 80 first, then shortened the same way.
  PickerState.CurrentDir = std::string(79, 'X') + "\\";
  // Together 88 characters. The cut to 80 drops the whole mask, so the last 60 are 59 X and the
  // backslash.
  FileMask = "LOGO.ANS";
  ShowCurrentPath();
  EXPECT_EQ(CharAt(20, 13), 0x11);
  EXPECT_EQ(TextAt(21, 13, 80), std::string(59, 'X') + "\\");
}

TEST_F(WindowTest, OpeningWithoutHeapForTheScreenCopyDrawsNothing) {
  picker_window_test::PaintBackdrop();
  platform::toolkit::SetCursorShape(6, 7);
  const std::vector<uint8_t> before(machine_.TextMemory(), machine_.TextMemory() + 4000);
  // One byte less than the 4000 that a copy of 25 rows of 160 bytes needs.
  machine_.SetHeapLimit(25 * 160 - 1);
  OpenPicker();
  EXPECT_TRUE(PickerOutOfMemory);
  EXPECT_EQ(PickerState.ScreenCopy, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(machine_.TextMemory(), machine_.TextMemory() + 4000), before);
  EXPECT_EQ(platform::toolkit::GetCursorState().top, 6);  // still shown
}

TEST_F(WindowTest, ClosingPutsBackTheScreenAndTheCursorAndFreesEverything) {
  picker_window_test::PaintBackdrop();
  platform::toolkit::SetCursorPos(1, 25);
  platform::toolkit::SetCursorShape(6, 7);
  const std::vector<uint8_t> before(machine_.TextMemory(), machine_.TextMemory() + 4000);
  // Measured before opening, so the equality at the end covers both the screen copy and the
  // entries added in between.
  const size_t free_before = machine_.MaxAvail();

  OpenPicker();
  EXPECT_FALSE(PickerOutOfMemory);
  EXPECT_EQ(platform::toolkit::GetCursorState().top, 0);  // hidden
  UseSelectionPassWindow();
  AddNumberedFiles(12);
  DrawWindow();
  GoTop();
  ClosePicker();

  EXPECT_EQ(std::vector<uint8_t>(machine_.TextMemory(), machine_.TextMemory() + 4000), before);
  const auto cursor = platform::toolkit::GetCursorState();
  EXPECT_EQ(cursor.column, 1);
  EXPECT_EQ(cursor.row, 25);
  EXPECT_EQ(cursor.top, 6);
  EXPECT_EQ(cursor.bottom, 7);
  EXPECT_EQ(machine_.MaxAvail(), free_before);
  EXPECT_EQ(PickerState.List.Head, nullptr);
}

TEST_F(WindowTest, AnEmptyListShowsNoFiles) {
  UseSelectionPassWindow();
  PickerState.CurrentDir = "C:\\NOSUCH\\";
  FileMask = "*.ANS";
  Rescan();
  EXPECT_EQ(PickerState.List.Count, 0);
  EXPECT_EQ(TextAt(6, 15, 18), "No files ... ");
  for (int c = 6; c <= 18; ++c) EXPECT_EQ(AttrAt(c, 15), 0x07);
  // Rescan also rewrites the path line, so the user sees which directory came up empty.
  EXPECT_EQ(TextAt(20, 13, 34), "C:\\NOSUCH\\*.ANS");
}

TEST_F(WindowTest, ARememberedBarIsKeptOnTheOpeningDisplayOnly) {
  UseSelectionPassWindow();
  AddNumberedFiles(42);
  KeepHighlight = true;
  HighlightIndex = 17;
  ScrollRows = 1;
  PickerState.Opening = true;
  GoTop();
  EXPECT_EQ(HighlightIndex, 17);
  EXPECT_EQ(ScrollRows, 1);
  // Entry 17 is on row 15 + 16 / 5 = 18 counted from entry 1: GoTop still draws from the top and
  // only keeps ScrollRows for the scrolling that follows.
  EXPECT_EQ(AttrAt(19, 18), 0x1F);
  PickerState.Opening = false;  // any later display from the top
  GoTop();
  EXPECT_EQ(HighlightIndex, 1);
}

TEST_F(WindowTest, ARememberedPositionBeyondTheListIsBroughtBack) {
  struct Case {
    int count, highlight, scroll_rows;
    int expected_highlight, expected_scroll;
  };
  // Counting rows from 0, the bar's row (highlight - 1) / 5 must lie from scroll_rows to
  // scroll_rows + 7. Entry 150 is on row 29, within 25 to 32, and is kept; entry 42 is on row 8,
  // just outside 0 to 7.
  const Case cases[] = {
      {42, 60, 9, 42, 1},       // bar on the last entry, the window as the end page shows it
      {42, 42, 0, 42, 1},       // the bar's row is below the window
      {12, 30, 4, 12, 0},       // the list fits the window
      {42, 3, 6, 3, 0},         // scrolled past the bar
      {200, 150, 25, 150, 25},  // in range: kept
  };
  for (const Case& c : cases) {
    ResetPickerState();
    UseSelectionPassWindow();
    AddNumberedFiles(c.count);
    KeepHighlight = true;
    HighlightIndex = static_cast<int16_t>(c.highlight);
    ScrollRows = static_cast<uint16_t>(c.scroll_rows);
    PickerState.Opening = true;
    GoTop();
    EXPECT_EQ(HighlightIndex, c.expected_highlight) << c.count << "/" << c.highlight;
    EXPECT_EQ(ScrollRows, c.expected_scroll) << c.count << "/" << c.highlight;
    // Scrolling down ScrollRows rows as the opening does puts the bar in the window.
    for (int i = 0; i < ScrollRows; ++i) {
      // GoTop leaves First at 1, so each pass moves one row of five entries, and SetLast must
      // follow to bring Last into line. 25 passes give First = 126, and entry 150 is then in view.
      PickerState.First = static_cast<int16_t>(PickerState.First + 5);
      SetLast();
    }
    EXPECT_GE(HighlightIndex, PickerState.First);
    EXPECT_LE(HighlightIndex, PickerState.Last);
  }
}

}  // namespace
}  // namespace picker
