// The keyboard handler and the viewing keys: keys in, scroll position, CRTC
// registers and display mode out.
#include <cstring>
#include <string>

#include "viewer_fixture.h"

namespace viewer_test {
namespace {

using platform::CrtcRegister;
namespace scan = viewer::scan;

using KeyboardHandlerTest = ViewerFixture;

TEST_F(KeyboardHandlerTest, KeepsTheTableOfHeldKeys) {
  EXPECT_EQ(machine_.HandlerName(machine_.GetIntVec(platform::kKeyboardVector)), "program");
  Press(0, scan::kUp);
  Press(1, scan::kUp);  // typematic repeat: changes nothing
  Press(2, scan::kDigit1);
  Release(3, 0x30);                      // a key that is not held
  Tap(4, scan::kEnd, /*grey=*/true, 1);  // E0h is the release of 60h: harmless
  RunFor(10);
  EXPECT_EQ(viewer::KeysDownCount.load(), 2);
  EXPECT_EQ(viewer::KeyDownTable[scan::kUp].load(), 1);
  EXPECT_EQ(viewer::KeyDownTable[scan::kDigit1].load(), 1);
  EXPECT_EQ(viewer::KeyDownTable[scan::kEnd].load(), 0);
  EXPECT_EQ(viewer::KeyDownTable[0x60].load(), 0);
  EXPECT_FALSE(machine_.Irq1InService());     // every interrupt acknowledged
  EXPECT_FALSE(machine_.BiosKeyAvailable());  // nothing passed on to the BIOS

  Release(20, scan::kUp);
  Release(21, scan::kUp);  // a second release cannot take the count below 0
  Release(22, scan::kDigit1);
  Release(23, scan::kDigit1);
  RunFor(30);
  EXPECT_EQ(viewer::KeysDownCount.load(), 0);
  for (int k = 0; k < 128; ++k) EXPECT_EQ(viewer::KeyDownTable[k].load(), 0) << k;

  Press(40, scan::kEsc);
  RunFor(50);
  viewer::ResetKeyTable();
  EXPECT_EQ(viewer::KeysDownCount.load(), 0);
  EXPECT_EQ(viewer::KeyDownTable[scan::kEsc].load(), 0);
}

TEST(KeyboardHandlerAddress, IsRegisteredOncePerMachine) {
  platform::Machine a;
  const platform::FarPtr in_a = viewer::KeyboardHandlerAddress();
  EXPECT_EQ(viewer::KeyboardHandlerAddress(), in_a);
  EXPECT_EQ(a.HandlerName(in_a), "program");
  {
    platform::Machine b;
    const platform::FarPtr in_b = viewer::KeyboardHandlerAddress();
    EXPECT_EQ(b.HandlerName(in_b), "program");
    EXPECT_EQ(viewer::KeyboardHandlerAddress(), in_b);
  }
  EXPECT_EQ(viewer::KeyboardHandlerAddress(), in_a);
}

// --- Scrolling and mode switching: a table of cases ---------------------------

struct Key {
  uint8_t code;
  bool grey;
  int at_ms;
  int hold_ms;
};

struct ScrollCase {
  const char* name;
  uint8_t rows;  // the final CursorRow, R
  uint8_t mode;
  uint16_t start;
  std::vector<Key> keys;
  int esc_ms;  // when the view is left; every key action is over by then
  // expected
  uint8_t mode_after;
  uint16_t pos;
  uint16_t crtc_start;
  uint8_t preset;
};

void PrintTo(const ScrollCase& c, std::ostream* os) { *os << c.name; }

class ScrollTest : public ViewerFixture, public testing::WithParamInterface<ScrollCase> {};

TEST_P(ScrollTest, KeysMoveTheView) {
  const ScrollCase& c = GetParam();
  ShowPictureOf(c.rows, c.mode, c.start);
  for (const Key& k : c.keys) Tap(k.at_ms, k.code, k.grey, k.hold_ms);
  RunViewUntilEsc(c.esc_ms);
  EXPECT_GE(ended_at_, At(c.esc_ms));
  EXPECT_EQ(viewer::DisplayMode, c.mode_after);
  EXPECT_EQ(viewer::ScrollPos, c.pos);
  EXPECT_EQ(machine_.Crtc(CrtcRegister::StartAddressHigh), c.crtc_start >> 8);
  EXPECT_EQ(machine_.Crtc(CrtcRegister::StartAddressLow), c.crtc_start & 0xFF);
  EXPECT_EQ(machine_.Crtc(CrtcRegister::PresetRowScan), c.preset);
  EXPECT_EQ(machine_.BdaWord(platform::bda::kRegenStart), c.crtc_start);
  if (c.mode_after != 3) {
    EXPECT_EQ(machine_.CharHeight(), c.mode_after == 1 ? 16 : 8);
    EXPECT_TRUE(CursorHidden());
    EXPECT_EQ(std::memcmp(machine_.TextMemory(), view_buffer_.data(), 32000), 0);
  }
}

constexpr bool kGrey = true;

INSTANTIATE_TEST_SUITE_P(
    Viewer, ScrollTest,
    testing::Values(
        // End: to ModeLimit, 1 ms a step.
        ScrollCase{"EndR26OneRowOfTravel", 26, 1, 0, {{scan::kEnd, false, 1, 30}}, 1000, 1, 16, 80, 0},
        ScrollCase{"EndR40In80x25", 40, 1, 0, {{scan::kEnd, kGrey, 1, 30}}, 1000, 1, 240, 1200, 0},
        ScrollCase{"EndR174", 174, 1, 0, {{scan::kEnd, kGrey, 1, 30}}, 4000, 1, 2384, 11920, 0},
        ScrollCase{"EndR175ShowsRows175To199", 175, 1, 0, {{scan::kEnd, false, 1, 30}}, 4000, 1, 2800, 14000, 0},
        ScrollCase{"EndR255In80x50", 255, 2, 0, {{scan::kEnd, false, 1, 30}}, 3000, 2, 1200, 12000, 0},
        ScrollCase{"EndR25CannotMove", 25, 1, 0, {{scan::kEnd, false, 1, 30}}, 500, 1, 0, 0, 0},
        ScrollCase{"EndR40In80x50DoesNothing", 40, 2, 0, {{scan::kEnd, false, 1, 30}}, 500, 2, 0, 0, 0},
        // Home: to the top, whether or not the key is still held.
        ScrollCase{"HomeFrom517", 255, 1, 517, {{scan::kHome, kGrey, 1, 30}}, 2000, 1, 0, 0, 0},
        ScrollCase{"HomeIn80x50", 255, 2, 1000, {{scan::kHome, false, 1, 30}}, 2000, 2, 0, 0, 0},
        // Down and Up move while a key is held, and stop at the ends.
        ScrollCase{"DownHeldStopsAtTheLimit", 30, 1, 0, {{scan::kDown, kGrey, 1, 1000}}, 2000, 1, 80, 400, 0},
        ScrollCase{"DownR26In80x50DoesNotMove", 26, 2, 0, {{scan::kDown, false, 1, 300}}, 1000, 2, 0, 0, 0},
        ScrollCase{"UpHeldStopsAtTheTop", 255, 1, 40, {{scan::kUp, kGrey, 1, 1000}}, 2000, 1, 0, 0, 0},
        // PgUp and PgDn: pages of 400 steps, cut short only by the end.
        ScrollCase{"PgUpFrom1000", 255, 1, 1000, {{scan::kPgUp, kGrey, 1, 30}}, 4000, 1, 600, 2960, 8},
        ScrollCase{"PgUpFrom250", 255, 1, 250, {{scan::kPgUp, false, 1, 30}}, 4000, 1, 0, 0, 0},
        ScrollCase{"PgDnFrom0", 255, 1, 0, {{scan::kPgDn, kGrey, 1, 30}}, 4000, 1, 400, 2000, 0},
        ScrollCase{"PgDnStopsAt80x50Limit", 255, 2, 1000, {{scan::kPgDn, false, 1, 30}}, 4000, 2, 1200, 12000, 0},
        ScrollCase{"PgDnR20", 20, 1, 0, {{scan::kPgDn, false, 1, 30}}, 4000, 1, 0, 0, 0},
        // '=' and keypad '+': 80x25 to 80x50.
        ScrollCase{"EqualsR100From300", 100, 1, 300, {{scan::kEquals, false, 1, 30}}, 200, 2, 150, 1440, 6},
        // Intended: a position at or past the 80x50 limit becomes the limit.
        ScrollCase{"EqualsR100From500", 100, 1, 500, {{scan::kEquals, false, 1, 30}}, 200, 2, 400, 4000, 0},
        ScrollCase{"KeypadPlusR255From2800", 255, 1, 2800, {{scan::kKeypadPlus, false, 1, 30}}, 200, 2, 1200, 12000, 0},
        ScrollCase{"EqualsR255From17", 255, 1, 17, {{scan::kEquals, false, 1, 30}}, 200, 2, 8, 80, 0},
        ScrollCase{"EqualsR40From240ShowsTheTop", 40, 1, 240, {{scan::kEquals, false, 1, 30}}, 200, 2, 0, 0, 0},
        ScrollCase{"EqualsR20", 20, 1, 0, {{scan::kEquals, false, 1, 30}}, 200, 2, 0, 0, 0},
        ScrollCase{"EqualsHeldGoesTo80x50Only", 100, 1, 0, {{scan::kEquals, false, 1, 800}}, 1000, 2, 0, 0, 0},
        // '-' and keypad '-': 80x50 to 80x25.
        ScrollCase{"MinusR100From400", 100, 2, 400, {{scan::kMinus, false, 1, 30}}, 200, 1, 800, 4000, 0},
        ScrollCase{"KeypadMinusFrom3", 100, 2, 3, {{scan::kKeypadMinus, false, 1, 30}}, 200, 1, 6, 0, 6},
        ScrollCase{"KeypadMinusFrom0", 100, 2, 0, {{scan::kKeypadMinus, false, 1, 30}}, 200, 1, 0, 0, 0},
        ScrollCase{"MinusIn80x25ChangesNothing", 100, 1, 300, {{scan::kMinus, false, 1, 30}}, 200, 1, 300, 1440, 12},
        // Both ways and back.
        ScrollCase{"EqualsThenMinus",
                   255,
                   1,
                   1001,
                   {{scan::kEquals, false, 1, 30}, {scan::kMinus, false, 100, 30}},
                   300,
                   1,
                   1000,
                   4960,
                   8},
        // In HiRes the scroll keys rest.
        ScrollCase{"ScrollKeysRestInHiRes",
                   255,
                   3,
                   0,
                   {{scan::kEnd, false, 1, 30}, {scan::kPgDn, false, 50, 30}, {scan::kDown, false, 100, 30}},
                   500,
                   3,
                   0,
                   0,
                   0}),
    [](const testing::TestParamInfo<ScrollCase>& test) { return std::string(test.param.name); });

// --- Steps: how many, how long ------------------------------------------------

using ScrollStepTest = ViewerFixture;

TEST_F(ScrollStepTest, PgUpFrom250EndsAtTheTopAfter251Steps) {
  ShowPictureOf(255, 1, 250);
  Tap(1, scan::kPgUp);
  RunViewUntilEsc(4000);
  ASSERT_EQ(recorder_.steps.size(), 251u);
  EXPECT_EQ(recorder_.steps[0].pos, 249);
  EXPECT_EQ(recorder_.steps[249].pos, 0);
  EXPECT_EQ(recorder_.steps[250].pos, 0);
}

TEST_F(ScrollStepTest, PgDnOfAShortPictureMakes400StepsAndRepeatsWhileAKeyIsHeld) {
  viewer::SpeedDelay = 1;
  ShowPictureOf(20, 1);
  Tap(1, scan::kPgDn);
  RunViewUntilEsc(2000);
  EXPECT_EQ(recorder_.steps.size(), 400u);
  for (const auto& step : recorder_.steps) ASSERT_EQ(step.pos, 0);
  // Each step waits 1 ms: the page lasts a little over 400 ms.
  EXPECT_GE(recorder_.steps.back().at - recorder_.steps.front().at, 399 * kMillisecond);
  // (now and then a step waits through a vertical blanking interval)
  EXPECT_LT(recorder_.steps.back().at - recorder_.steps.front().at, 480 * kMillisecond);

  // Held for 500 ms: a second page starts, a third does not.
  recorder_.steps.clear();
  base_ = machine_.Now();
  Tap(1, scan::kPgDn, kGrey, 500);
  RunViewUntilEsc(3000);
  EXPECT_EQ(recorder_.steps.size(), 800u);
}

TEST_F(ScrollStepTest, UpAtTheTopKeepsSteppingWhileAnyKeyIsHeld) {
  viewer::SpeedDelay = 1;
  ShowPictureOf(255, 1);
  Tap(1, scan::kUp, kGrey, 100);
  Tap(50, 0x1E, false, 250);  // 'A' is held until 300 ms
  RunViewUntilEsc(1000);
  ASSERT_GT(recorder_.steps.size(), 250u);
  for (const auto& step : recorder_.steps) ASSERT_EQ(step.pos, 0);
  EXPECT_GE(recorder_.steps.back().at, At(299));
  EXPECT_LT(recorder_.steps.back().at, At(302));
}

TEST_F(ScrollStepTest, EndStepsTake1MillisecondAtAnySpeed) {
  viewer::SpeedDelay = 9;
  ShowPictureOf(255, 1);
  Tap(1, scan::kEnd);
  RunViewUntilEsc(5000);
  ASSERT_EQ(recorder_.steps.size(), 2800u);
  const Ticks took = recorder_.steps.back().at - recorder_.steps.front().at;
  EXPECT_GE(took, 2799 * kMillisecond);
  EXPECT_LT(took, 3300 * kMillisecond);  // not 9 ms a step
}

TEST_F(ScrollStepTest, HomeAtTheTopStepsOnceAPassAndEndWithoutTravelNotAtAll) {
  // Each pass that finds Home held at the top makes one step of 1 ms.
  ShowPictureOf(255, 1);
  Tap(1, scan::kHome, false, 30);
  RunViewUntilEsc(200);
  EXPECT_GE(recorder_.steps.size(), 25u);
  EXPECT_LE(recorder_.steps.size(), 30u);
  for (const auto& step : recorder_.steps) ASSERT_EQ(step.pos, 0);

  recorder_.steps.clear();
  ShowPictureOf(40, 2);
  Tap(1, scan::kEnd);
  RunViewUntilEsc(200);
  EXPECT_EQ(recorder_.steps.size(), 0u);
}

TEST_F(ScrollStepTest, HoldingTwoAndSevenSetsSpeedDelay3) {
  ShowPictureOf(255, 1);
  Press(10, scan::kDigit1 + 1);  // '2'
  Press(20, scan::kDigit1 + 6);  // '7'
  Release(50, scan::kDigit1 + 1);
  Release(60, scan::kDigit1 + 6);
  RunViewUntilEsc(100);
  EXPECT_EQ(viewer::SpeedDelay, 3);
}

TEST_F(ScrollStepTest, SpeedKeysTakeEffectWhileScrolling) {
  ShowPictureOf(255, 1);
  Tap(1, scan::kDown, kGrey, 400);
  Tap(200, scan::kDigit1 + 8, false, 200);  // '9': 1 ms a step
  RunViewUntilEsc(1000);
  EXPECT_EQ(viewer::SpeedDelay, 1);
  const auto& s = recorder_.steps;
  ASSERT_GT(s.size(), 100u);
  EXPECT_GE(s[1].at - s[0].at, 5 * kMillisecond);
  EXPECT_LT(s[s.size() - 1].at - s[s.size() - 2].at, 2 * kMillisecond);
  // About 40 steps of 5 ms, then about 200 of 1 ms.
  EXPECT_GT(s.back().pos, 200);
  EXPECT_LT(s.back().pos, 250);
}

TEST_F(ScrollStepTest, EscPressedWhileUpIsHeldDoesNotEndTheView) {
  ShowPictureOf(255, 1, 1000);
  Press(10, scan::kUp, kGrey);
  Tap(100, scan::kEsc, false, 50);
  Release(300, scan::kUp, kGrey);
  Tap(1000, scan::kEnter);
  RunView();
  EXPECT_GE(ended_at_, At(1000));
  EXPECT_LT(viewer::ScrollPos, 1000);
  EXPECT_GT(viewer::ScrollPos, 900);
}

TEST_F(ScrollStepTest, AKeyHeldBeforeTheLoopStartsActsAtOnce) {
  // The Enter that chose the file, still held when the handler came in.
  ShowPictureOf(255, 1);
  Press(0, scan::kEnter);
  RunFor(1);
  RunView();
  EXPECT_LT(ended_at_, At(2));
}

// --- Mode switches through the three modes -----------------------------------

using ModeSwitchTest = ViewerFixture;

bool PicturePixelsDrawn(const platform::Machine& m) {
  const uint8_t* p = m.Pixels();
  for (int i = 0; i < platform::kGraphicsWidth * platform::kGraphicsHeight; ++i)
    if (p[i] != 0) return true;
  return false;
}

TEST_F(ModeSwitchTest, HiResToTextAndBackKeepsTheTextPage) {
  ShowPictureOf(255, 3);
  EXPECT_TRUE(PicturePixelsDrawn(machine_));

  // HiRes to 80x50 at the top, the text page back byte for byte.
  Tap(1, scan::kMinus);
  RunViewUntilEsc(200);
  EXPECT_EQ(viewer::DisplayMode, 2);
  EXPECT_EQ(machine_.VideoMode(), 0x03);
  EXPECT_EQ(machine_.TextRows(), 50);
  EXPECT_TRUE(CursorHidden());
  EXPECT_EQ(viewer::ScrollPos, 0);
  EXPECT_EQ(machine_.CrtcStartAddress(), 0);
  EXPECT_EQ(std::memcmp(machine_.TextMemory(), view_buffer_.data(), 32000), 0);

  // 80x50 at the top to 80x25: a full mode set, which clears what lies
  // beyond the text page and resets the attribute.
  machine_.TextMemory()[32000] = 0xAB;
  machine_.CurrentAttr = 0x4F;
  base_ = machine_.Now();
  Tap(1, scan::kKeypadMinus);
  RunViewUntilEsc(200);
  EXPECT_EQ(viewer::DisplayMode, 1);
  EXPECT_EQ(machine_.TextRows(), 25);
  EXPECT_TRUE(CursorHidden());
  EXPECT_EQ(machine_.TextMemory()[32000], ' ');
  EXPECT_EQ(machine_.CurrentAttr, machine_.NormalAttr);
  EXPECT_EQ(std::memcmp(machine_.TextMemory(), view_buffer_.data(), 32000), 0);

  // Back up: 80x25 to 80x50 (a mode set at the top), then HiRes.
  base_ = machine_.Now();
  Tap(1, scan::kEquals);
  Tap(100, scan::kKeypadPlus);
  std::memset(file_buffer_.data(), 0, 32000);
  RunViewUntilEsc(300);
  EXPECT_EQ(viewer::DisplayMode, 3);
  EXPECT_EQ(machine_.VideoMode(), 0x12);
  EXPECT_TRUE(PicturePixelsDrawn(machine_));
  EXPECT_EQ(std::memcmp(file_buffer_.data(), view_buffer_.data(), 32000), 0);
}

TEST_F(ModeSwitchTest, AwayFromTheTopAFontLoadKeepsVideoMemory) {
  ShowPictureOf(255, 1, 100);
  machine_.TextMemory()[32000] = 0xAB;
  machine_.CurrentAttr = 0x4F;
  Tap(1, scan::kEquals);
  RunViewUntilEsc(200);
  EXPECT_EQ(viewer::DisplayMode, 2);
  EXPECT_EQ(machine_.TextRows(), 50);
  EXPECT_EQ(machine_.TextMemory()[32000], 0xAB);
  EXPECT_EQ(machine_.CurrentAttr, 0x4F);
  EXPECT_TRUE(CursorHidden());

  base_ = machine_.Now();
  Tap(1, scan::kMinus);
  RunViewUntilEsc(200);
  EXPECT_EQ(viewer::DisplayMode, 1);
  EXPECT_EQ(machine_.TextRows(), 25);
  EXPECT_EQ(machine_.TextMemory()[32000], 0xAB);
  EXPECT_EQ(machine_.CurrentAttr, 0x4F);
  EXPECT_EQ(viewer::ScrollPos, 100);
}

struct NoChangeCase {
  const char* name;
  uint8_t mode;
  uint8_t key;
};

class SwitchWithoutChangeTest : public ViewerFixture, public testing::WithParamInterface<NoChangeCase> {};

// '=' in HiRes and '-' in 80x25 change nothing, but the action still waits
// until every key is released. An Esc pressed and held meanwhile is let go
// before the end test, so the view goes on until the Enter at 1 s.
TEST_P(SwitchWithoutChangeTest, StillWaitsUntilAllKeysAreReleased) {
  const NoChangeCase& c = GetParam();
  ShowPictureOf(255, c.mode, 0);
  Press(10, c.key);
  Press(20, scan::kEsc);
  Release(30, c.key);
  Release(500, scan::kEsc);
  Tap(1000, scan::kEnter);
  RunView();
  EXPECT_GE(ended_at_, At(1000));
  EXPECT_EQ(viewer::DisplayMode, c.mode);
}

INSTANTIATE_TEST_SUITE_P(Viewer, SwitchWithoutChangeTest,
                         testing::Values(NoChangeCase{"EqualsInHiRes", 3, scan::kEquals},
                                         NoChangeCase{"KeypadPlusInHiRes", 3, scan::kKeypadPlus},
                                         NoChangeCase{"MinusIn80x25", 1, scan::kMinus},
                                         NoChangeCase{"KeypadMinusIn80x25", 1, scan::kKeypadMinus}),
                         [](const testing::TestParamInfo<NoChangeCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace viewer_test
