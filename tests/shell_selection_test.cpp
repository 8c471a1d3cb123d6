// The selection pass: the path operations, the status line, and the
// remembered place of the chosen file.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "ansi/picture.h"
#include "picker/picker_window.h"
#include "picker_selection_fixture.h"
#include "picker_test_support.h"
#include "platform/machine.h"
#include "shell/program.h"
#include "shell/selection.h"
#include "viewer/display.h"
#include "viewer/keys.h"

namespace shell {
namespace {

TEST(PathPart, SplitsDirectoryNameAndExtension) {
  const std::vector<std::tuple<std::string, std::string, std::string, std::string>> cases = {
      {"C:\\ART\\LOGO.ANS", "C:\\ART\\", "LOGO", ".ANS"},
      {"C:\\LOGO.ANS", "C:\\", "LOGO", ".ANS"},
      {"C:LOGO.ANS", "C:", "LOGO", ".ANS"},
      {"\\ART\\NEW\\README", "\\ART\\NEW\\", "README", ""},
      {"..\\ART\\A.B.C", "..\\ART\\", "A.B", ".C"},
      {"LOGO.ANS", "", "LOGO", ".ANS"},
      {"C:\\DIR.X\\FILE", "C:\\DIR.X\\", "FILE", ""},
      {"", "", "", ""},
  };
  for (const auto& [path, dir, name, ext] : cases) {
    EXPECT_EQ(PathPart(path, 1), dir) << path;
    EXPECT_EQ(PathPart(path, 2), name) << path;
    EXPECT_EQ(PathPart(path, 3), ext) << path;
  }
  EXPECT_EQ(PathPart("C:\\ART\\LOGO.ANS", 0), "");
  EXPECT_EQ(PathPart("C:\\ART\\LOGO.ANS", 4), "");
}

TEST(PathPart, DriveAndDirectoryOfAChosenName) {
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"C:\\ART\\NEW\\LOGO.ANS", "C", "\\ART\\NEW"},
      {"c:\\art\\logo.ans", "C", "\\art"},
      {"C:\\LOGO.ANS", "C", "\\"},
      {"\\ART\\LOGO.ANS", "", "\\ART"},
      {"C:LOGO.ANS", "C", ""},
      {"..\\ART\\X.ANS", "", "..\\ART"},
      {"LOGO.ANS", "", ""},
      {"XY:\\A\\B.ANS", "", "XY:\\A"},  // the colon is not the second character
  };
  for (const auto& [path, drive, dir] : cases) {
    EXPECT_EQ(DriveOf(path), drive) << path;
    EXPECT_EQ(DirOf(path), dir) << path;
  }
}

TEST(StatusLine, ReadsAsTheTitlePictureExpects) {
  const std::string line = StatusLine(5, "80x25");
  EXPECT_EQ(line, "PRESS F1 FOR HELP" + std::string(34, ' ') + "SPEED: [5]   MODE: [80x25]");
  ASSERT_EQ(line.size(), 77u);
  EXPECT_EQ(line[59], '5');                // column 60
  EXPECT_EQ(line.substr(71, 5), "80x25");  // columns 72..76
  EXPECT_EQ(StatusLine(1, "HiRes").substr(59), "9]   MODE: [HiRes]");
  EXPECT_EQ(StatusLine(9, "80x50").substr(59), "1]   MODE: [80x50]");
}

TEST(RememberPlace, TheNextPassOpensWhereTheChosenFileLies) {
  struct Case {
    std::string chosen;
    std::string pattern;  // FileMask as the screen left it
    std::string dir, drive, mask;
  };
  const std::vector<Case> cases = {
      {"C:\\ART\\NEW\\LOGO.ANS", "*.ANS", "\\ART\\NEW\\", "C:", "C:\\ART\\NEW\\*.ANS"},
      {"C:\\LOGO.ANS", "*.ANS", "\\", "C:", "C:\\*.ANS"},
      {"C:\\ART\\LOGO.ANS", "*.*", "\\ART\\", "C:", "C:\\ART\\*.*"},
      // A path edited without drive comes back without one.
      {"\\ART\\LOGO.ANS", "*.ANS", "\\ART\\", "", "\\ART\\*.ANS"},
      {"ART\\ONE.TXT", "*.TXT", "ART\\", "", "ART\\*.TXT"},
      {"c:\\art\\x.ans", "", "\\art\\", "C:", "C:\\art\\*.ANS"},
  };
  for (const Case& c : cases) {
    ResetSelectionState();
    RememberPlace(c.chosen);
    picker::FileMask = c.pattern;
    EXPECT_EQ(RememberedDir, c.dir) << c.chosen;
    EXPECT_EQ(RememberedDrive, c.drive) << c.chosen;
    EXPECT_EQ(SelectionMask(), c.mask) << c.chosen;
  }
  ResetSelectionState();
  picker::FileMask.clear();
  EXPECT_EQ(SelectionMask(), "*.ANS");  // the first pass lists the current directory
}

using picker_test::Char;
using picker_test::Snap;
using picker_test::TempDir;

class SelectionPassTest : public picker_test::SelectionScreenTest {
 protected:
  void SetUp() override {
    SelectionScreenTest::SetUp();
    ResetSelectionState();
  }
  void TearDown() override {
    ResetSelectionState();
    SelectionScreenTest::TearDown();
  }
};

TEST_F(SelectionPassTest, TheFirstPassWritesTheStatusLineAndListsTheCurrentDirectory) {
  TempDir dir;
  dir.File("LOGO.ANS");
  dir.File("NOTES.TXT");
  viewer::SpeedDelay = 5;
  viewer::DisplayMode = 1;
  ASSERT_EQ(Run(dir, {Snap(), Char('3'), Char('+'), Snap(), Char(27)}, [] { RunSelectionPass(Profile{}); }), 0);
  ASSERT_EQ(Snaps().size(), 2u);
  const auto& first = Snaps()[0];
  EXPECT_EQ(first.Row(25, 1, 77), "PRESS F1 FOR HELP" + std::string(34, ' ') + "SPEED: [5]   MODE: [80x25]");
  for (int c = 1; c <= 77; ++c) EXPECT_EQ(first.Attr(c, 25), 0x07) << c;  // NormalAttr
  EXPECT_EQ(picker_test::SlotText(first, 1), "LOGO.ANS");
  EXPECT_EQ(picker_test::SlotText(first, 2), "");  // *.ANS only
  EXPECT_EQ(Snaps()[1].Row(25, 52, 77), "SPEED: [3]   MODE: [80x50]");
  EXPECT_EQ(ModeName, "80x25");
  EXPECT_EQ(ChosenFileName, "");
  EXPECT_EQ(picker::PickerSpeedDelay, 7);
  // The screen's choices, returned, are the next view's.
  EXPECT_EQ(ChosenSpeedDelay, 7);
  EXPECT_EQ(viewer::DisplayMode, 2);
  EXPECT_EQ(picker::PickerSettings.WindowTop, 14);
  EXPECT_EQ(picker::PickerSettings.SearchAttributes, 0x37);
}

TEST_F(SelectionPassTest, TheStatusLineShowsTheSpeedAndModeOfTheLastView) {
  TempDir dir;
  viewer::SpeedDelay = 2;
  viewer::DisplayMode = 3;
  ASSERT_EQ(Run(dir, {Snap(), Char(27)}, [] { RunSelectionPass(Profile{}); }), 0);
  ASSERT_EQ(Snaps().size(), 1u);
  EXPECT_EQ(Snaps()[0].Row(25, 52, 77), "SPEED: [8]   MODE: [HiRes]");
}

TEST_F(SelectionPassTest, ASecondPassOpensInTheChosenFilesDirectory) {
  TempDir dir;
  dir.File("TOP.ANS");
  dir.File("ART/A.ANS");
  dir.File("ART/B.ANS");
  // "..", ART, TOP.ANS; in ART: "..", A.ANS, B.ANS.
  std::string chosen, mask, drive;
  ASSERT_EQ(Run(dir,
                {picker_test::Ext(picker_test::scan::kRight), Char(13), picker_test::Ext(picker_test::scan::kEnd),
                 Char(13), Snap(), Char(27)},
                [&] {
                  RunSelectionPass(Profile{});
                  chosen = ChosenFileName;
                  mask = SelectionMask();
                  drive = RememberedDrive;
                  RunSelectionPass(Profile{});
                }),
            0);
  ASSERT_EQ(Snaps().size(), 1u);
  EXPECT_EQ(picker_test::SlotText(Snaps()[0], 0), "..");
  EXPECT_EQ(picker_test::BarText(Snaps()[0]), "B.ANS");
  EXPECT_EQ(drive, "C:");
  ASSERT_GT(chosen.size(), 10u);
  EXPECT_EQ(chosen.substr(chosen.size() - 10), "\\ART\\B.ANS");
  EXPECT_EQ(mask, chosen.substr(0, chosen.size() - 5) + "*.ANS");
  // The last pass ended with Esc: nothing chosen.
  EXPECT_EQ(ChosenFileName, "");
}

// The whole program started without a file name: the selection cycle.
class SelectionCycleTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProgramState(); }
  void TearDown() override {
    ResetProgramState();
    machine_.reset();
  }
  int RunProgram(const TempDir& dir, std::vector<picker_test::Step> steps) {
    platform::MachineOptions options;
    options.start_directory = dir.path().string();
    // The machine before goes first: the current one is the last one made.
    machine_.reset();
    machine_ = std::make_unique<platform::Machine>(options);
    hand_ = std::make_unique<picker_test::ScriptedHand>(std::move(steps));
    machine_->AttachHost(hand_.get());
    heap_at_start_ = machine_->MaxAvail();
    return platform::RunProgram(*machine_, ProgramMain);
  }
  const std::vector<picker_test::Picture>& Snaps() const { return hand_->Snaps(); }

  std::unique_ptr<platform::Machine> machine_;
  std::unique_ptr<picker_test::ScriptedHand> hand_;
  size_t heap_at_start_ = 0;
};

// Set-1 make codes.
constexpr uint8_t kMakeEsc = 0x01, kMake3 = 0x04, kMakeEnter = 0x1C, kMakeRight = 0x4D, kMakeDown = 0x50;

TEST_F(SelectionCycleTest, EscOnTheFirstScreenEndsTheProgramIn80x25) {
  TempDir dir;
  dir.File("LOGO.ANS");
  ASSERT_EQ(RunProgram(dir, {picker_test::Tap(kMakeEsc)}), 0);
  EXPECT_EQ(machine_->VideoMode(), 0x03);
  EXPECT_EQ(machine_->TextRows(), 25);
  EXPECT_EQ(machine_->GetIntVec(platform::kKeyboardVector), machine_->BiosKeyboardHandler());
  EXPECT_FALSE(machine_->BdaByte(platform::bda::kKeyboardFlags) & platform::kNumLockFlag);
  EXPECT_EQ(ChosenFileName, "");
}

TEST_F(SelectionCycleTest, AViewAndBackToTheSelectionScreen) {
  TempDir dir;
  std::string art = "\x1b[1;36mCYCLE\r\n";
  for (int i = 0; i < 80; ++i) art += "row\r\n";
  dir.File("LOGO.ANS", art);
  using picker_test::Tap;
  // 3 on the selection screen (speed 7 ms), Enter on LOGO.ANS (after ".."),
  // Down held a little while viewing, Enter to leave, then the screen again.
  ASSERT_EQ(RunProgram(dir, {Snap(), Tap(kMake3), Tap(kMakeRight, true), Tap(kMakeEnter), Snap(), Tap(kMakeDown, true),
                             Tap(kMakeEnter), Snap(), Tap(kMakeEsc)}),
            0);
  ASSERT_EQ(Snaps().size(), 3u);
  EXPECT_EQ(Snaps()[0].Row(25, 52, 77), "SPEED: [5]   MODE: [80x25]");
  EXPECT_EQ(Snaps()[1].Row(1, 1, 5), "CYCLE");
  // The second pass: the speed chosen on the screen is the one the view
  // used, and the screen is the title picture in 80x25 again.
  const auto& back = Snaps()[2];
  EXPECT_EQ(back.Row(25, 52, 77), "SPEED: [3]   MODE: [80x25]");
  EXPECT_EQ(picker_test::BarText(back), "LOGO.ANS");
  EXPECT_EQ(viewer::SpeedDelay, 7);
  EXPECT_EQ(machine_->CrtcStartAddress(), 0);
  EXPECT_EQ(machine_->GetIntVec(platform::kKeyboardVector), machine_->BiosKeyboardHandler());
  EXPECT_EQ(ansi::ViewFileName, "");  // the last pass chose nothing
}

// The program's state is the run's: a second run on the same thread (the
// web page's next run) starts from the start values with no reset between,
// whatever the first left (a mode and speed chosen, a place remembered).
TEST_F(SelectionCycleTest, ASecondRunOnTheThreadStartsAfresh) {
  TempDir dir;
  dir.File("LOGO.ANS");
  using picker_test::Tap;
  ASSERT_EQ(RunProgram(dir, {Tap(kMake3), Tap(kMakeEsc)}), 0);
  viewer::DisplayMode = 3;  // as a first run may leave them
  RememberedDir = "\\NOWHERE\\";
  ASSERT_EQ(RunProgram(dir, {Snap(), Tap(kMakeEsc)}), 0);
  ASSERT_EQ(Snaps().size(), 1u);
  EXPECT_EQ(Snaps()[0].Row(25, 52, 77), "SPEED: [5]   MODE: [80x25]");
  EXPECT_EQ(picker::PickerSpeedDelay, 0);
  EXPECT_EQ(picker_test::SlotText(Snaps()[0], 1), "LOGO.ANS");
}

}  // namespace
}  // namespace shell
