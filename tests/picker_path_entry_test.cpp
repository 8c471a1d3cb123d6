// The path edit (C) and the prompt shown while the list is empty.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "picker/edit_field.h"
#include "picker/file_list.h"
#include "picker/pick_file.h"
#include "picker/picker_window.h"
#include "picker_selection_fixture.h"
#include "picker_test_support.h"

namespace picker {
namespace {

using picker_test::BarText;
using picker_test::Char;
using picker_test::Ext;
using picker_test::Join;
using picker_test::SlotText;
using picker_test::Snap;
using picker_test::Step;
using picker_test::TempDir;
using picker_test::Type;
namespace scan = picker_test::scan;

const Step kEsc = Char(27);
const Step kEnter = Char(13);
// The field opens already filled with the current path, so the tests that type a new one send this
// key first to empty it.
const Step kClear = Ext(scan::kAltD);
const std::vector<std::pair<int, int>> kNoBeeps;

class PathEntryTest : public picker_test::SelectionScreenTest {};

TEST_F(PathEntryTest, CThenEscChangesNothing) {
  TempDir dir;
  dir.Numbered(41);
  // PgDn comes first so that the list is scrolled and the bar is off its first entry when the edit
  // opens; otherwise a list redrawn from the top would look the same as one left alone.
  ASSERT_EQ(Pick(dir, {Ext(scan::kPgDn), Snap(), Char('c'), Snap(), kEsc, Snap(), kEsc}), 0);
  ASSERT_EQ(Snaps().size(), 3u);
  // The field stands over the path, white on black, upper-cased.
  const auto& editing = Snaps()[1];
  EXPECT_EQ(editing.Row(13, 6, 19), "URRENT PATH:  ");
  EXPECT_EQ(editing.Char(20, 13), 'C');
  EXPECT_EQ(editing.Attr(20, 13), 0x0F);
  EXPECT_EQ(Snaps()[2].text, Snaps()[0].text);
  // The picture is unchanged, but this variable is not: PgDn over 42 entries sets it to 1, and it
  // is expected to be 0 once the edit has been left.
  EXPECT_EQ(ScrollRows, 0);
  EXPECT_EQ(FileMask, "*.ANS");
  EXPECT_EQ(machine_->Beeps(), kNoBeeps);
  // The field's colours, 15 on 0, make the attribute 0 * 16 + 15 = 0x0F seen at column 20 above.
  EXPECT_EQ(FieldForeground, 15);
  EXPECT_EQ(FieldBackground, 0);
}

TEST_F(PathEntryTest, CToAMissingDirectoryBeepsAndListsTheFormerOne) {
  TempDir dir;
  dir.Numbered(41);
  // After PgDn the bar is on entry 41, so finding ".." in slot 0 and under the bar shows that the
  // former directory was listed afresh and not merely left on the screen.
  std::vector<Step> steps = {Ext(scan::kPgDn), Char('c'), kClear};
  for (const Step& s : Type("c:\\nosuch\\*.ans")) steps.push_back(s);
  steps.push_back(kEnter);
  steps.push_back(Snap());
  steps.push_back(kEsc);
  ASSERT_EQ(Pick(dir, steps), 0);
  ASSERT_EQ(Snaps().size(), 1u);
  // Exactly one beep is allowed: the comparison is with the whole list of beeps, so a second one
  // would fail it.
  EXPECT_EQ(machine_->Beeps(), (std::vector<std::pair<int, int>>{{800, 200}}));
  const auto& p = Snaps()[0];
  EXPECT_EQ(SlotText(p, 0), "..");  // the former list, from its first entry
  EXPECT_EQ(BarText(p), "..");
  EXPECT_EQ(p.Row(13).find("NOSUCH"), std::string::npos);
  EXPECT_NE(p.Row(13).find("*.ANS"), std::string::npos);
  EXPECT_EQ(FileMask, "*.ANS");
}

TEST_F(PathEntryTest, CToASubdirectoryListsIt) {
  TempDir dir;
  dir.Numbered(3);
  dir.File("art/one.txt");
  dir.File("art/two.ans");
  std::vector<Step> steps = {Char('c'), kClear};
  // The path is relative and is used that way: the name returned below is ART\ONE.TXT, without the
  // start directory in front. TWO.ANS does not match the new mask, which leaves slot 2 empty.
  for (const Step& s : Type("art\\*.txt")) steps.push_back(s);
  steps.push_back(kEnter);
  steps.push_back(Snap());
  steps.push_back(Ext(scan::kRight));
  steps.push_back(kEnter);
  ASSERT_EQ(Pick(dir, steps), 0);
  ASSERT_EQ(Snaps().size(), 1u);
  const auto& p = Snaps()[0];
  EXPECT_EQ(SlotText(p, 0), "..");
  EXPECT_EQ(SlotText(p, 1), "ONE.TXT");
  EXPECT_EQ(SlotText(p, 2), "");
  EXPECT_EQ(p.Row(13, 20, 28), "ART\\*.TXT");  // typed in lower case, used in capitals
  EXPECT_EQ(name_, "ART\\ONE.TXT");
  EXPECT_EQ(FileMask, "*.TXT");
}

// A mask naming a directory that does not exist lists nothing, so the prompt
// opens at once.
const char kMissing[] = "C:\\NOSUCH\\*.ANS";

TEST_F(PathEntryTest, ThePromptBoxOverTheWindow) {
  TempDir dir;
  ASSERT_EQ(Pick(dir, {Snap(), kEsc}, kMissing), 0);
  ASSERT_EQ(Snaps().size(), 1u);
  const auto& p = Snaps()[0];
  // The double-line frame spans columns 4 to 58 and rows 14 to 16. Inside it, columns 5 to 57 give
  // the 53 cells of the field, filled with 0xFA while nothing has been typed.
  EXPECT_EQ(p.Char(4, 14), 0xC9);
  EXPECT_EQ(p.Char(58, 14), 0xBB);
  EXPECT_EQ(p.Char(4, 16), 0xC8);
  EXPECT_EQ(p.Char(58, 16), 0xBC);
  EXPECT_EQ(p.Char(4, 15), 0xBA);
  EXPECT_EQ(p.Attr(4, 14), 0x07);
  EXPECT_EQ(p.Row(14, 17, 46), "  No files  - enter filename  ");
  EXPECT_EQ(p.Attr(17, 14), 0x0E);
  EXPECT_EQ(p.Row(15, 5, 57), std::string(53, '\xFA'));
  EXPECT_EQ(p.Attr(5, 15), 0x70);
  EXPECT_EQ(p.cursor_row, 14);
  EXPECT_EQ(p.cursor_column, 4);
  // Esc at the prompt has a result of its own; Escaped is what Esc in the list returns.
  EXPECT_EQ(result_, PickResult::PromptGivenUp);
  EXPECT_EQ(name_, "");
}

TEST_F(PathEntryTest, ThePromptTakesAPatternANameOrNothing) {
  TempDir dir;
  dir.File("A.TXT");
  dir.File("LOGO.ANS");
  struct Case {
    const char* name;
    std::vector<Step> keys;
    PickResult result;
    std::string chosen;
  };
  // START stands for the start directory, which is known only once the run has been made. The
  // pattern case needs a step right because its new list begins with "..". In the plain name case
  // LOGO gets no extension and is joined to the missing directory, although LOGO.ANS exists in the
  // start directory.
  const std::vector<Case> cases = {
      // A bare pattern lists the start directory.
      {"pattern", Join({Type("*.txt"), {kEnter, Ext(scan::kRight), kEnter}}), PickResult::Chosen, "START\\A.TXT"},
      // A plain name is the choice, in the directory shown; it need not exist.
      {"plain name", Join({Type("logo"), {kEnter}}), PickResult::Chosen, "C:\\NOSUCH\\LOGO"},
      // A path without wildcard is dropped and the prompt comes back.
      {"path", Join({Type("\\art\\logo.ans"), {kEnter, kEsc}}), PickResult::PromptGivenUp, ""},
      {"empty enter", {kEnter}, PickResult::PromptGivenUp, ""},
      {"esc", {kEsc}, PickResult::PromptGivenUp, ""},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Pick(dir, c.keys, kMissing), 0) << c.name;
    EXPECT_EQ(result_, c.result) << c.name;
    std::string chosen = c.chosen;
    // Only a name beginning with START is changed: its five letters are replaced and the rest,
    // such as \A.TXT, is kept.
    if (chosen.rfind("START", 0) == 0) chosen = PickerState.StartDir + chosen.substr(5);
    EXPECT_EQ(name_, chosen) << c.name;
    ResetAll();
  }
}

TEST_F(PathEntryTest, APathAtThePromptAsksAgain) {
  TempDir dir;
  // A drive letter is enough to make the entry a path, even with no backslash in it. The picture
  // is taken between Enter and Esc, so it shows the second prompt.
  ASSERT_EQ(Pick(dir, Join({Type("a:logo.ans"), {kEnter, Snap(), kEsc}}), kMissing), 0);
  ASSERT_EQ(Snaps().size(), 1u);
  EXPECT_EQ(Snaps()[0].Row(14, 17, 46), "  No files  - enter filename  ");
  EXPECT_EQ(Snaps()[0].Row(15, 5, 57), std::string(53, '\xFA'));  // a new, empty field
}

TEST_F(PathEntryTest, WithoutHeapForTheScreenSaveTheEditsDoNothing) {
  TempDir dir;
  dir.Numbered(3);
  // C: the screen cannot be saved, so no field opens and nothing changes.
  ASSERT_EQ(Run(dir, {Snap(), Char('c'), Snap(), kEsc},
                [&] {
                  // The 4400 bytes left hold the picker's own screen copy of 4000 and the few
                  // records of the list, but not the second copy of 4000 that an edit needs.
                  machine_->GetMem(machine_->MaxAvail() - (4000 + 400));
                  name_ = PickFile("*.ANS", result_);
                }),
            0);
  ASSERT_EQ(Snaps().size(), 2u);
  // The single Esc in the keys ends the picker, which also shows that no field was open to take
  // it.
  EXPECT_EQ(Snaps()[1].text, Snaps()[0].text);
  EXPECT_EQ(result_, PickResult::Escaped);
  // The empty-list prompt cannot be shown: PickFile gives up with code 3.
  ResetAll();
  ASSERT_EQ(Run(dir, {},
                [&] {
                  machine_->GetMem(machine_->MaxAvail() - (4000 + 400));
                  name_ = PickFile(kMissing, result_);
                }),
            0);
  // This failure is reported as a prompt given up and not as OutOfMemory, which in these tests
  // comes from failing to save the screen at the start or to read the list.
  EXPECT_EQ(result_, PickResult::PromptGivenUp);
  EXPECT_EQ(name_, "");
}

TEST_F(PathEntryTest, APathLongerThanTheFieldIsCutTo53Characters) {
  TempDir dir;
  dir.File("AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD.DDD/X/DEEP.ANS");
  std::string full;
  ASSERT_EQ(Run(dir, {Char('c'), Snap(), kEnter, Snap(), kEsc},
                [&] {
                  std::string start;
                  // Drive 0 is the current drive. The path is built here because the start
                  // directory is known only inside the run; a failed ASSERT leaves just this
                  // lambda, not the test.
                  ASSERT_EQ(machine_->Dos().GetDir(0, start), 0);
                  full = start + "\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD.DDD\\X\\*.ANS";
                  name_ = PickFile(full, result_);
                }),
            0);
  ASSERT_EQ(Snaps().size(), 2u);
  ASSERT_GT(full.size(), 53u);
  // Columns 20 to 72 are the field's 53 cells. With a start directory of 13 characters, for
  // example, the full path has 13 + 48 = 61, and the cut drops the last 8, \X\*.ANS.
  EXPECT_EQ(Snaps()[0].Row(13, 20, 72), full.substr(0, 53));
  // Accepted as it stands: the shortened path is what is listed.
  const std::string cut = full.substr(0, 53);
  const size_t slash = cut.rfind('\\');
  // What follows the last backslash of the shortened path becomes the mask and the rest, backslash
  // included, the directory. In the example DDDDDDDD.DDD is now the mask, so CCCCCCCC is listed,
  // with that directory as the entry after "..".
  EXPECT_EQ(PickerState.CurrentDir, cut.substr(0, slash + 1));
  EXPECT_EQ(FileMask, cut.substr(slash + 1));
  EXPECT_EQ(SlotText(Snaps()[1], 1), "DDDDDDDD.DDD");
}

}  // namespace
}  // namespace picker
