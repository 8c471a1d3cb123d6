// PickFile and its key loop on real directories: the bar and the window
// moved by keys and mouse, directories entered, the status fields, and the
// window reopened as it was left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picker/file_list.h"
#include "picker/pick_file.h"
#include "picker/picker_window.h"
#include "picker_selection_fixture.h"
#include "picker_test_support.h"
#include "viewer/display.h"

namespace picker {
namespace {

using picker_test::BarText;
using picker_test::Char;
using picker_test::Ext;
using picker_test::Join;
using picker_test::LeftClick;
using picker_test::Move;
using picker_test::RightClick;
using picker_test::SlotText;
using picker_test::Snap;
using picker_test::Step;
using picker_test::TempDir;
using picker_test::Type;
namespace scan = picker_test::scan;

std::vector<Step> Repeat(const Step& s, int n) { return std::vector<Step>(static_cast<size_t>(n), s); }

const Step kEsc = Char(27);
const Step kEnter = Char(13);

class NavigationTest : public picker_test::SelectionScreenTest {
 protected:
  // Keys, then Esc; the bar's entry and ScrollRows afterwards.
  std::pair<int, int> After(const TempDir& dir, std::vector<Step> keys) {
    // Esc ends the run without choosing, so HighlightIndex and ScrollRows still hold the position
    // the keys led to and can be read after PickFile has returned.
    keys.push_back(kEsc);
    EXPECT_EQ(Pick(dir, keys), 0);
    EXPECT_EQ(result_, PickResult::Escaped);
    return {HighlightIndex, ScrollRows};
  }
};

// Every directory but the root lists "..": with F01..F41 the list has 42
// entries, entry n being F(n - 1), ".." the first.
TEST_F(NavigationTest, MovesOfTheBarWithFortyTwoEntries) {
  TempDir dir;
  dir.Numbered(41);
  struct Case {
    const char* name;
    std::vector<Step> keys;
    int bar;
    int scroll_rows;
  };
  const Step down = Ext(scan::kDown), up = Ext(scan::kUp), right = Ext(scan::kRight), left = Ext(scan::kLeft);
  // The window holds 8 rows of 5, 40 entries, so 42 entries need a ninth row holding 41 and 42.
  // Down adds 5: eight of them go from 1 to 1 + 8 * 5 = 41 and scroll one row. Down from 38 would
  // need entry 43, so the bar stays. The arrow keys run on from row to row (5 to 6), while the
  // pointer stops at the row's edges: seven moves right end on 5, and four moves left from 8 end
  // on 6. PgDn adds 40, giving 41, and a second one is held to 42.
  const std::vector<Case> cases = {
      {"down", {down}, 6, 0},
      {"down with no entry below does nothing", Join({Repeat(right, 37), {down}}), 38, 0},
      {"right wraps to the next row", Repeat(right, 5), 6, 0},
      {"left from the first entry does nothing", {left}, 1, 0},
      {"up from the first row does nothing", {Ext(scan::kRight), up}, 2, 0},
      {"down into the ninth row scrolls", Repeat(down, 8), 41, 1},
      {"and up out of the window scrolls back", Join({Repeat(down, 8), Repeat(up, 8)}), 1, 0},
      {"right past the window scrolls", Repeat(right, 40), 41, 1},
      {"right stops at the last entry", Repeat(right, 45), 42, 1},
      {"home to the row's first entry", Join({Repeat(right, 8), {Ext(scan::kHome)}}), 6, 0},
      {"end to the row's last entry", Join({Repeat(right, 6), {Ext(scan::kEnd)}}), 10, 0},
      {"end stays on a row's last entry", Join({Repeat(right, 4), {Ext(scan::kEnd)}}), 5, 0},
      {"pointer down and up move by rows", {Move(0, 24), Move(0, 24), Move(0, -8)}, 6, 0},
      {"pointer right stops at the row's end", Repeat(Move(40, 0), 7), 5, 0},
      {"pointer left stops at the row's start", Join({Repeat(right, 7), Repeat(Move(-24, 0), 4)}), 6, 0},
      {"pgdn from the top", {Ext(scan::kPgDn)}, 41, 1},
      {"pgdn on the last page goes to the last entry", {Ext(scan::kPgDn), Ext(scan::kPgDn)}, 42, 1},
      {"pgup back", {Ext(scan::kPgDn), Ext(scan::kPgUp)}, 1, 0},
      {"ctrl-end", {Ext(scan::kCtrlEnd)}, 42, 1},
      {"ctrl-home", {Ext(scan::kCtrlEnd), Ext(scan::kCtrlHome)}, 1, 0},
  };
  for (const Case& c : cases) {
    // The counts expected in the table start from entry 1 and scroll 0. Giving up with Esc leaves
    // KeepHighlight set, so each case is followed by ResetAll before the next one opens the
    // window.
    const auto [bar, rows] = After(dir, c.keys);
    EXPECT_EQ(bar, c.bar) << c.name;
    EXPECT_EQ(rows, c.scroll_rows) << c.name;
    ResetAll();
  }
}

TEST_F(NavigationTest, PgDnFromTheTopShowsTheLastPage) {
  TempDir dir;
  dir.Numbered(41);
  ASSERT_EQ(Pick(dir, {Snap(), Ext(scan::kPgDn), Snap(), kEsc}), 0);
  // An ASSERT rather than an EXPECT: the lines below index into Snaps(), which must not happen if
  // a picture is missing.
  ASSERT_EQ(Snaps().size(), 2u);
  const auto& before = Snaps()[0];
  EXPECT_EQ(SlotText(before, 0), "..");
  // Slot n shows entry n + 1 while nothing is scrolled, so slot 39, the last of the window, holds
  // entry 40, which is F39 because ".." takes the first place.
  EXPECT_EQ(SlotText(before, 39), "F39.ANS");
  EXPECT_EQ(BarText(before), "..");
  // Entries 6..42 shown, the bar on 41.
  const auto& after = Snaps()[1];
  // One row scrolled moves the list by five: slot 0 is entry 6 (F05), slot 36 is entry 42 (F41),
  // and slot 37 has no entry left to show.
  EXPECT_EQ(SlotText(after, 0), "F05.ANS");
  EXPECT_EQ(SlotText(after, 36), "F41.ANS");
  EXPECT_EQ(SlotText(after, 37), "");
  EXPECT_EQ(BarText(after), "F40.ANS");
  EXPECT_EQ(ScrollRows, 1);
}

TEST_F(NavigationTest, CtrlEndWithFortyFiveEntriesLeavesTheBottomRowBlank) {
  TempDir dir;
  dir.Numbered(44);  // and ".."
  // With 45 entries the nine rows are exactly full. One row of scrolling would already bring entry
  // 45 into the window, but Ctrl-End is expected to scroll two, so slot 0 is entry 11 (F10) and
  // slot 34 is entry 45 (F44).
  ASSERT_EQ(Pick(dir, {Ext(scan::kCtrlEnd), Snap(), kEsc}), 0);
  ASSERT_EQ(Snaps().size(), 1u);
  // Entries 11..45 shown, the eighth row blank.
  const auto& p = Snaps()[0];
  EXPECT_EQ(SlotText(p, 0), "F10.ANS");
  EXPECT_EQ(SlotText(p, 34), "F44.ANS");
  // Columns 5 to 74 are the whole width of the list, five slots of 14 cells, and row 22 is its
  // eighth row, the list starting on row 15.
  EXPECT_EQ(p.Row(22, 5, 74), std::string(70, ' '));
  EXPECT_EQ(BarText(p), "F44.ANS");
  EXPECT_EQ(ScrollRows, 2);
  EXPECT_EQ(HighlightIndex, 45);
}

TEST_F(NavigationTest, SpeedAndModeKeysWriteTheStatusFields) {
  TempDir dir;
  dir.Numbered(3);
  // The mode starts at 1 and goes 2, 3, 3, 2 over the three + keys and the one -, with a picture
  // after each step. The last - shows that the third + was not counted: had it been, one step back
  // would still read HiRes.
  ASSERT_EQ(
      Pick(dir, {Char('3'), Snap(), Char('+'), Snap(), Char('+'), Snap(), Char('+'), Snap(), Char('-'), Snap(), kEsc}),
      0);
  ASSERT_EQ(Snaps().size(), 5u);
  // Key 3 is stored as a delay of 7 and, in the next test, key 9 as a delay of 1: a higher digit
  // means a shorter delay, ten less the digit in both cases. The status line shows the digit, not
  // the delay.
  EXPECT_EQ(PickerSpeedDelay, 7);
  EXPECT_EQ(picked_.speed_delay, 7);
  EXPECT_EQ(Snaps()[0].Char(60, 25), '3');
  EXPECT_EQ(Snaps()[1].Row(25, 72, 76), "80x50");
  EXPECT_EQ(Snaps()[2].Row(25, 72, 76), "HiRes");
  EXPECT_EQ(Snaps()[3].Row(25, 72, 76), "HiRes");  // a third + changes nothing
  EXPECT_EQ(Snaps()[4].Row(25, 72, 76), "80x50");
  // Returned to the program, the viewer's own mode untouched.
  EXPECT_EQ(picked_.display_mode, 2);
  EXPECT_EQ(viewer::DisplayMode, 1);
}

TEST_F(NavigationTest, MinusInTheFirstModeChangesNothing) {
  TempDir dir;
  dir.Numbered(3);
  // The mode stops at 1 instead of going round to the last one. The 9 sent after it shows that the
  // loop still takes keys, and gives the delay of 1 checked below.
  ASSERT_EQ(Pick(dir, {Char('-'), Char('9'), kEsc}), 0);
  EXPECT_EQ(picked_.display_mode, 1);
  EXPECT_EQ(PickerSpeedDelay, 1);
  EXPECT_EQ(picked_.speed_delay, 1);
}

TEST_F(NavigationTest, EscAndTheRightButtonGiveUp) {
  TempDir dir;
  dir.Numbered(3);
  for (const Step& quit : {kEsc, RightClick()}) {
    // The bar is moved onto a file first, so the empty name shows that giving up returns nothing
    // even with a file under the bar.
    ASSERT_EQ(Pick(dir, {Ext(scan::kRight), quit}), 0);
    EXPECT_EQ(name_, "");
    EXPECT_EQ(result_, PickResult::Escaped);
    EXPECT_TRUE(KeepHighlight);
    ResetAll();
  }
}

TEST_F(NavigationTest, ChoosingAFileReturnsItsPath) {
  TempDir dir;
  dir.File("LOGO.ANS");
  dir.File("README");
  ASSERT_EQ(Pick(dir, {Ext(scan::kRight), kEnter}, "*.*"), 0);
  EXPECT_EQ(result_, PickResult::Chosen);
  // Copied before ResetAll, because the second run's path is compared with it too. The check that
  // it is not empty keeps the comparison from passing on a bare "\LOGO.ANS".
  const std::string start = PickerState.StartDir;
  ASSERT_FALSE(start.empty());
  EXPECT_EQ(name_, start + "\\LOGO.ANS");
  ResetAll();
  // The left button chooses the entry under the bar just as Enter does. Two steps right from ".."
  // pass LOGO.ANS and reach README.
  ASSERT_EQ(Pick(dir, {Ext(scan::kRight), Ext(scan::kRight), LeftClick()}, "*.*"), 0);
  EXPECT_EQ(name_, start + "\\README");  // no trailing dot
}

TEST_F(NavigationTest, DirectoriesAreEnteredAndLeft) {
  TempDir dir;
  dir.Numbered(12);
  dir.Numbered(2, "ART");
  dir.File("ART/ZZ.ANS");
  // "..", ART, F01..F12: directories sort with the files.
  ASSERT_EQ(Pick(dir, {Ext(scan::kRight), kEnter, Snap(), Ext(scan::kRight), Snap(), Ext(scan::kLeft), kEnter, Snap(),
                       Ext(scan::kRight), Ext(scan::kRight), Ext(scan::kRight), kEnter}),
            0);
  ASSERT_EQ(Snaps().size(), 3u);
  const auto& inside = Snaps()[0];
  EXPECT_EQ(SlotText(inside, 0), "..");
  EXPECT_EQ(SlotText(inside, 1), "F01.ANS");
  // ZZ.ANS exists only in ART. F01 and F02 are in both directories, so they alone would not prove
  // that the list had changed.
  EXPECT_EQ(SlotText(inside, 3), "ZZ.ANS");
  EXPECT_EQ(BarText(inside), "..");
  EXPECT_EQ(inside.Row(13, 6, 18), "URRENT PATH: ");
  EXPECT_NE(inside.Row(13).find("\\ART\\*.ANS"), std::string::npos);
  EXPECT_EQ(BarText(Snaps()[1]), "F01.ANS");
  // ".." lists the parent from its first entry.
  const auto& parent = Snaps()[2];
  EXPECT_EQ(SlotText(parent, 1), "ART");
  EXPECT_EQ(BarText(parent), "..");
  EXPECT_EQ(result_, PickResult::Chosen);
  // The path is built from the start directory with no trace of ART, so leaving by ".." has to
  // undo the entry completely.
  EXPECT_EQ(name_, PickerState.StartDir + "\\F02.ANS");
}

TEST_F(NavigationTest, TheWindowReopensAsItWasLeft) {
  TempDir dir;
  dir.Numbered(41);
  // One run of keys serves both calls. PgDn goes to 41, Left to 40 (F39) and Enter ends the first
  // PickFile; the picture and Esc belong to the second.
  ASSERT_EQ(Run(dir, {Ext(scan::kPgDn), Ext(scan::kLeft), kEnter, Snap(), kEsc},
                [&] {
                  name_ = PickFile("*.ANS", result_);
                  // The returned name is dropped so that name_ keeps the first call's choice;
                  // result_ is overwritten and therefore not checked.
                  PickFile("*.ANS", result_);
                }),
            0);
  ASSERT_EQ(Snaps().size(), 1u);
  EXPECT_NE(name_.find("F39.ANS"), std::string::npos);
  const auto& reopened = Snaps()[0];
  EXPECT_EQ(SlotText(reopened, 0), "F05.ANS");
  EXPECT_EQ(BarText(reopened), "F39.ANS");
  EXPECT_EQ(ScrollRows, 1);
}

TEST_F(NavigationTest, HelpComesAndGoesWithoutSideEffects) {
  TempDir dir;
  dir.Numbered(3);
  // The first F1 opens the help page and the second is the key that closes it. Of the two Esc keys
  // at the end, the first leaves the path edit opened by C and the second leaves the picker.
  ASSERT_EQ(Pick(dir, {Ext(scan::kRight), Snap(), Ext(scan::kF1), Snap(), Ext(scan::kF1), Snap(), Char('c'), Snap(),
                       kEsc, kEsc}),
            0);
  ASSERT_EQ(Snaps().size(), 4u);
  EXPECT_NE(Snaps()[1].Row(1).find("VORN ANSI VIEWER"), std::string::npos);
  EXPECT_EQ(Snaps()[2].text, Snaps()[0].text);
  EXPECT_EQ(Snaps()[2].cursor_shape, Snaps()[0].cursor_shape);
  // The key that left the help page did nothing else; the next C opens the
  // path edit.
  EXPECT_EQ(Snaps()[3].Char(20, 13), 'C');
  EXPECT_EQ(Snaps()[3].Attr(20, 13), 0x0F);
}

TEST_F(NavigationTest, NoHeapForTheScreenCopy) {
  TempDir dir;
  dir.Numbered(3);
  // No keys are supplied, since PickFile has to return by itself before it waits for one.
  ASSERT_EQ(Run(dir, {},
                [&] {
                  // Leave less than a screen (25 x 160 bytes) free.
                  machine_->GetMem(machine_->MaxAvail() - 3000);
                  name_ = PickFile("*.ANS", result_);
                }),
            0);
  EXPECT_EQ(result_, PickResult::OutOfMemory);
  EXPECT_EQ(name_, "");
  // Row 13 is where the window shows the current path, so a blank row means that nothing was
  // drawn.
  EXPECT_EQ(picker_test::Screen(*machine_).Row(13), std::string(80, ' '));
}

TEST_F(NavigationTest, TheHeapRunningOutOnTheFirstReadClosesTheScreen) {
  TempDir dir;
  // Ten files and ".." make eleven entries, far more than the three records left room for below,
  // so the heap ends in the middle of the read, after the screen copy has been taken.
  dir.Numbered(10);
  size_t free_before = 0;
  ASSERT_EQ(Run(dir, {},
                [&] {
                  // Room for the screen copy (25 x 160 bytes) and three records.
                  machine_->GetMem(machine_->MaxAvail() - (4000 + 100));
                  // Measured after the filler block is taken, so the comparison at the end covers
                  // only what PickFile itself takes and must release on this early exit.
                  free_before = machine_->MaxAvail();
                  name_ = PickFile("*.ANS", result_);
                }),
            0);
  EXPECT_EQ(result_, PickResult::OutOfMemory);
  EXPECT_EQ(name_, "");
  EXPECT_EQ(picker_test::Screen(*machine_).Row(13), std::string(80, ' '));  // the screen put back
  EXPECT_EQ(picker_test::Screen(*machine_).Row(15), std::string(80, ' '));
  EXPECT_EQ(machine_->MaxAvail(), free_before);  // the copy and the records given back
}

}  // namespace
}  // namespace picker
