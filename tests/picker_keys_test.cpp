// Key codes and the entry field of the selection screen: BIOS words and
// mouse actions in, key codes, field cells, cursor and beeps out.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "picker/edit_field.h"
#include "picker/key_codes.h"
#include "picker_test_support.h"
#include "platform/machine.h"

namespace picker {
namespace {

using picker_test::Char;
using picker_test::Ext;
using picker_test::Join;
using picker_test::LeftClick;
using picker_test::Move;
using picker_test::RightClick;
using picker_test::ScriptedHand;
using picker_test::Snap;
using picker_test::Step;
using picker_test::Type;
using picker_test::Word;
namespace scan = picker_test::scan;

// --- The extended key table ------------------------------------------------------

TEST(ExtendedKeyCode, MapsTheListedScanCodesAndDropsTheRest) {
  const std::vector<std::pair<int, int>> cases = {
      {59, 187},   // F1
      {63, 191},   // F5
      {15, 143},   // Shift-Tab
      {117, 245},  // Ctrl-End
      {119, 247},  // Ctrl-Home
      {120, 248},  // Alt-1
      {131, 137},  // Alt-= (S + 6)
      {128, 134},
      {140, 146},
      {71, 199},
      {72, 200},
      {73, 201},
      {75, 203},
      {77, 205},
      {79, 207},
      {80, 208},
      {81, 209},
      {82, 210},
      {83, 211},
      {32, 160},
      {127, 255},
      {16, 144},
      {25, 153},
      {30, 158},
      {38, 166},
      {44, 172},
      {50, 178},
      {68, 196},
      // Dropped: the wait goes on.
      {74, -1},
      {78, -1},
      {1, -1},
      {14, -1},
      {26, -1},
      {29, -1},
      {39, -1},
      {43, -1},
      {51, -1},
      {58, -1},
      {69, -1},
      {70, -1},
      {76, -1},
      {141, -1},
      {200, -1},
      {255, -1},
      {0, -1},
  };
  for (const auto& [s, code] : cases) EXPECT_EQ(ExtendedKeyCode(static_cast<uint8_t>(s)), code) << "scan " << s;
  int mapped = 0;
  for (int s = 0; s < 256; ++s) mapped += ExtendedKeyCode(static_cast<uint8_t>(s)) >= 0;
  // 1 + 10 + 9 + 7 + 10 + 3 + 1 + 1 + 49 + 13
  EXPECT_EQ(mapped, 104);
}

// --- ReadKeyCode ---------------------------------------------------------------------

class ReadKeyCodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetKeyCodes();
    ResetEditField();
  }
  void TearDown() override {
    ResetKeyCodes();
    ResetEditField();
  }

  // Runs `body` on a machine fed by `steps`; the exit code (124 when the
  // program was still waiting once the script was used up).
  int Run(std::vector<Step> steps, const std::function<void()>& body, bool mouse = true) {
    platform::MachineOptions options;
    options.mouse = mouse;
    // The machine before goes first: the current one is the last one made.
    machine_.reset();
    machine_ = std::make_unique<platform::Machine>(options);
    hand_ = std::make_unique<ScriptedHand>(std::move(steps));
    machine_->AttachHost(hand_.get());
    return platform::RunProgram(*machine_, [&] {
      InitKeyCodes();
      MouseColumnSlack = 3;  // as the selection screen sets it at start-up
      body();
    });
  }

  // The codes (and their extended flags) of `count` ReadKeyCode calls.
  std::vector<std::pair<int, bool>> Codes(std::vector<Step> steps, int count, bool mouse = true) {
    std::vector<std::pair<int, bool>> codes;
    EXPECT_EQ(Run(
                  std::move(steps),
                  [&] {
                    for (int i = 0; i < count; ++i) {
                      const int code = ReadKeyCode();
                      codes.emplace_back(code, KeyWasExtended);
                    }
                  },
                  mouse),
              0);
    return codes;
  }

  std::unique_ptr<platform::Machine> machine_;
  std::unique_ptr<ScriptedHand> hand_;
};

using CodeList = std::vector<std::pair<int, bool>>;

TEST_F(ReadKeyCodeTest, OrdinaryAndExtendedKeys) {
  EXPECT_EQ(
      Codes({Char('a'), Char(13), Char(27), Ext(scan::kF1), Ext(15), Ext(117), Ext(120), Ext(131)}, 8),
      (CodeList{
          {'a', false}, {13, false}, {27, false}, {187, true}, {143, true}, {245, true}, {248, true}, {137, true}}));
}

TEST_F(ReadKeyCodeTest, DroppedExtendedKeysAreSkipped) {
  // Scan 74 and 78 (the grey minus and plus with Alt) give no code: the
  // next key is the one returned.
  EXPECT_EQ(Codes({Ext(74), Ext(78), Ext(1), Char('x')}, 1), (CodeList{{'x', false}}));
}

TEST_F(ReadKeyCodeTest, AltKeypadCodesAreOrdinaryAndGreyKeysExtended) {
  // Alt+keypad 200 arrives with scan 0 and stays a character; the grey Up
  // key that some BIOSes report with E0h in AL is the extended Up.
  EXPECT_EQ(Codes({Word(0x00C8), Word(0x00E0), Word(0x48E0), Ext(scan::kUp)}, 4),
            (CodeList{{200, false}, {224, false}, {200, true}, {200, true}}));
}

TEST_F(ReadKeyCodeTest, MousePresentNeedsADriver) {
  Codes({Char('a')}, 1, /*mouse=*/false);
  EXPECT_FALSE(MousePresent);
  Codes({Char('a')}, 1, /*mouse=*/true);
  EXPECT_TRUE(MousePresent);
  EXPECT_EQ(MouseRowSlack, 1);
}

TEST_F(ReadKeyCodeTest, PointerMovesFromTheRestingPlace) {
  // The pointer rests on cell (39, 12); with row slack 1 and column slack 3
  // one cell up, three down, three left or five right give a code at once.
  const std::vector<std::pair<Step, int>> cases = {
      {Move(0, -8), 128}, {Move(0, 24), 129}, {Move(-24, 0), 130}, {Move(40, 0), 131},
      {Move(0, -7), 'k'}, {Move(0, 16), 'k'}, {Move(-16, 0), 'k'}, {Move(32, 0), 'k'},
  };
  for (const auto& [move, code] : cases) {
    const CodeList got = Codes({move, Char('k')}, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, code) << "move " << move.dx << "," << move.dy;
    EXPECT_EQ(got[0].second, code != 'k');
  }
}

TEST_F(ReadKeyCodeTest, EachCallPutsThePointerBackToRest) {
  EXPECT_EQ(Codes({Move(0, -8), Char('a')}, 2), (CodeList{{128, true}, {'a', false}}));
  int x = 0, y = 0, buttons = 0;
  machine_->MouseGetState(x, y, buttons);
  EXPECT_EQ(x, kMouseRestX);
  EXPECT_EQ(y, kMouseRestY);
}

TEST_F(ReadKeyCodeTest, ButtonsGiveOneCodeEach) {
  // A click is taken once: the press counter is emptied after the 200 ms
  // wait, so the key that follows is not hidden behind a second 133.
  EXPECT_EQ(Codes({LeftClick(), RightClick(), Char('z')}, 3), (CodeList{{133, true}, {132, true}, {'z', false}}));
}

// --- EditField ---------------------------------------------------------------------

struct FieldResult {
  int exit = 0;
  std::string text;
  uint8_t exit_key = 0;
  std::vector<picker_test::Picture> snaps;
  picker_test::Picture after;
  std::vector<std::pair<int, int>> beeps;
};

class EditFieldTest : public ReadKeyCodeTest {
 protected:
  FieldResult Edit(std::string text, std::vector<Step> steps, int column = 20, int row = 13, int length = 53) {
    FieldResult r;
    r.exit = Run(std::move(steps), [&] { EditField(column, row, length, text); });
    r.text = text;
    r.exit_key = EditExitKey;
    r.snaps = hand_->Snaps();
    r.after = picker_test::Screen(*machine_);
    r.beeps = machine_->Beeps();
    return r;
  }
};

std::string Dots(int n) { return std::string(static_cast<size_t>(n), '\xFA'); }

TEST_F(EditFieldTest, TypedTextIsUpperCasedAndFollowedByDots) {
  const FieldResult r = Edit("", Join({{Snap()}, Type("c:\\art"), {Snap(), Char(13)}}));
  ASSERT_EQ(r.exit, 0);
  EXPECT_EQ(r.text, "C:\\ART");
  EXPECT_EQ(r.exit_key, 13);
  EXPECT_EQ(r.snaps[1].Row(13, 20, 72), "C:\\ART" + Dots(47));
  for (int c = 20; c <= 72; ++c) EXPECT_EQ(r.snaps[1].Attr(c, 13), 0x70) << c;  // black on light grey
  EXPECT_EQ(r.snaps[1].Char(73, 13), ' ');                                      // nothing drawn past the field
  // The cursor waits on the empty field's first cell, then after the text,
  // as an underline (scan lines 6-7 of the CGA cursor, as the BIOS keeps it).
  EXPECT_EQ(r.snaps[0].cursor_column, 19);
  EXPECT_EQ(r.snaps[0].cursor_row, 12);
  EXPECT_EQ(r.snaps[1].cursor_column, 25);
  EXPECT_EQ(r.snaps[0].cursor_shape, 0x0607);
  EXPECT_EQ(r.after.Row(13, 20, 72), "C:\\ART" + Dots(47));
  EXPECT_TRUE(r.beeps.empty());
}

TEST_F(EditFieldTest, OverwriteOnTheLastCellOfAFullField) {
  const std::string full(53, 'a');
  const FieldResult r = Edit(full, {Snap(), Char('x'), Snap(), Char('y'), Snap(), Char(13)});
  ASSERT_EQ(r.exit, 0);
  EXPECT_EQ(r.text, std::string(52, 'A') + "Y");
  for (const auto& s : r.snaps) EXPECT_EQ(s.cursor_column, 19 + 52);  // stays on the last cell
  EXPECT_EQ(r.snaps[1].Row(13, 20, 72), std::string(52, 'A') + "X");
}

TEST_F(EditFieldTest, CancelLeavesTheTextUpperCasedButUnchanged) {
  for (const Step& cancel : {Char(27), RightClick()}) {
    const FieldResult r = Edit("c:\\old\\*.ans", {Ext(scan::kAltD), Char('n'), Char('e'), Char('w'), cancel});
    ASSERT_EQ(r.exit, 0);
    EXPECT_EQ(r.text, "C:\\OLD\\*.ANS");
    EXPECT_EQ(r.exit_key, cancel.kind == Step::Kind::BiosKey ? 27 : 132);
    EXPECT_EQ(r.after.Row(13, 20, 72), "C:\\OLD\\*.ANS" + Dots(41));
  }
}

TEST_F(EditFieldTest, LeftButtonAccepts) {
  const FieldResult r = Edit("", Join({Type("logo"), {LeftClick()}}));
  ASSERT_EQ(r.exit, 0);
  EXPECT_EQ(r.text, "LOGO");
  EXPECT_EQ(r.exit_key, 133);
}

TEST_F(EditFieldTest, OnlyUnnamedExtendedKeysAndMouseActionsBeep) {
  // F5 beeps, Tab does not; Alt+keypad 200 is typed, the Up key (also 200)
  // beeps; pointer up and down do nothing, silently.
  const FieldResult r =
      Edit("", {Ext(scan::kF5), Char(9), Word(0x00C8), Ext(scan::kUp), Move(0, -8), Move(0, 24), Char(1), Char(13)});
  ASSERT_EQ(r.exit, 0);
  EXPECT_EQ(r.text, "\xC8");
  EXPECT_EQ(r.beeps, (std::vector<std::pair<int, int>>{{500, 50}, {500, 50}}));
}

TEST_F(EditFieldTest, AltAndTheKeypadTypeACodeThroughTheKeyboard) {
  // Alt held, keypad 2 0 0, Alt let go: the BIOS composes 200 (scan 0), a
  // character; the grey Up key (E0h 48h) is the extended 200 and beeps.
  using picker_test::Press;
  using picker_test::Release;
  using picker_test::Tap;
  constexpr uint8_t kAlt = 0x38, kKeypad2 = 0x50, kKeypad0 = 0x52, kUpKey = 0x48, kEnterKey = 0x1C;
  const FieldResult r = Edit(
      "", {Press(kAlt), Tap(kKeypad2), Tap(kKeypad0), Tap(kKeypad0), Release(kAlt), Tap(kUpKey, true), Tap(kEnterKey)});
  ASSERT_EQ(r.exit, 0);
  EXPECT_EQ(r.text, "\xC8");
  EXPECT_EQ(r.beeps, (std::vector<std::pair<int, int>>{{500, 50}}));
}

TEST_F(EditFieldTest, CursorMovementAndDeletion) {
  struct Case {
    const char* name;
    std::string start;
    std::vector<Step> steps;
    std::string result;
  };
  const std::vector<Case> cases = {
      {"home then overwrite", "abc", {Ext(scan::kHome), Char('x')}, "XBC"},
      {"left twice then del", "abc", {Ext(scan::kLeft), Ext(scan::kLeft), Ext(scan::kDel)}, "AC"},
      {"left stops at the first cell", "ab", {Ext(scan::kLeft), Ext(scan::kLeft), Ext(scan::kLeft), Char('z')}, "ZB"},
      {"right stops after the text",
       "ab",
       {Ext(scan::kHome), Ext(scan::kRight), Ext(scan::kRight), Ext(scan::kRight), Char('z')},
       "ABZ"},
      {"end after home", "abc", {Ext(scan::kHome), Ext(scan::kEnd), Char('d')}, "ABCD"},
      {"del past the end does nothing", "ab", {Ext(scan::kDel)}, "AB"},
      {"backspace", "abc", {Char(8), Char(8)}, "A"},
      {"backspace at the first cell", "ab", {Ext(scan::kHome), Char(8)}, "AB"},
      {"alt-d clears", "abc", {Ext(scan::kAltD), Char('q')}, "Q"},
      {"insert mode inserts", "abc", {Ext(scan::kIns), Ext(scan::kHome), Char('x'), Char('y')}, "XYABC"},
      {"ins twice is overwrite again", "abc", {Ext(scan::kIns), Ext(scan::kIns), Ext(scan::kHome), Char('x')}, "XBC"},
      {"control characters do nothing", "ab", {Char(1), Char(31), Char(10)}, "AB"},
      {"mouse left and right move the cursor",
       "abc",
       {Move(-24, 0), Move(-24, 0), Char('x'), Move(40, 0), Char('y')},
       "AXCY"},
  };
  for (const Case& c : cases) {
    std::vector<Step> steps = c.steps;
    steps.push_back(Char(13));
    const FieldResult r = Edit(c.start, steps);
    ASSERT_EQ(r.exit, 0) << c.name;
    EXPECT_EQ(r.text, c.result) << c.name;
  }
}

TEST_F(EditFieldTest, InsertModeShowsAHalfBlockAndStopsAtAFullField) {
  const FieldResult r =
      Edit("abc", {Ext(scan::kIns), Snap(), Ext(scan::kHome), Char('x'), Char('y'), Char(13)}, 20, 13, 4);
  ASSERT_EQ(r.exit, 0);
  EXPECT_EQ(r.snaps[0].cursor_shape, 0x0407);
  EXPECT_EQ(r.text, "XABC");  // y found the field full: no beep, nothing typed
  EXPECT_TRUE(r.beeps.empty());
}

TEST_F(EditFieldTest, AFieldTooLongForItsRowIsMovedLeft) {
  const FieldResult r = Edit("ab", {Char(13)}, 60, 5, 53);
  EXPECT_EQ(r.after.Row(5, 28, 80), "AB" + Dots(51));
  EXPECT_EQ(r.after.Char(27, 5), ' ');
}

TEST_F(EditFieldTest, TheCallersCursorComesBack) {
  FieldResult r;
  r.exit = Run({Snap(), Char(13)}, [&] {
    machine_->SetCursorPosition(24, 0);
    machine_->SetCursorShape(0x20, 0x00);  // hidden, as the selection screen keeps it
    std::string text = "x";
    EditField(20, 13, 53, text);
  });
  ASSERT_EQ(r.exit, 0);
  EXPECT_EQ(hand_->Snaps()[0].cursor_shape, 0x0607);
  EXPECT_EQ(machine_->CursorPosition(), (std::pair<uint8_t, uint8_t>{24, 0}));
  EXPECT_EQ(machine_->BdaWord(platform::bda::kCursorShape), 0x2000);
}

TEST_F(EditFieldTest, ALongTextIsCutToTheFieldOnAcceptance) {
  const std::string long_text(70, 'q');
  const FieldResult r = Edit(long_text, {Snap(), Char(27)});
  EXPECT_EQ(r.text, std::string(70, 'Q'));  // cancelled: the whole text, upper-cased
  EXPECT_EQ(r.snaps[0].Row(13, 20, 72), std::string(53, 'Q'));
  const FieldResult accepted = Edit(long_text, {Char(13)});
  EXPECT_EQ(accepted.text, std::string(53, 'Q'));
}

}  // namespace
}  // namespace picker
