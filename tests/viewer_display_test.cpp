// Text display: the CRTC start address and preset row scan of a scroll
// position, the scroll limit of a picture, blanking, and ShowPicture.
#include <cstring>

#include "viewer_fixture.h"

namespace viewer_test {
namespace {

using platform::CrtcRegister;
namespace bda = platform::bda;

using DisplayTest = ViewerFixture;

struct PositionCase {
  uint8_t mode;  // 1: 80x25, 2: 80x50
  uint16_t pos;
  uint8_t start_high, start_low, preset;
  uint16_t regen_start;
};

TEST_F(DisplayTest, ScrollPositionProgramsStartAddressPresetRowScanAndRegenStart) {
  const PositionCase cases[] = {
      {1, 0, 0x00, 0x00, 0, 0},
      {1, 17, 0x00, 0x50, 1, 80},       // row 1, line 1
      {1, 15, 0x00, 0x00, 15, 0},       // the last line of row 0
      {1, 2800, 0x36, 0xB0, 0, 14000},  // rows 175 to 199 on screen
      {2, 17, 0x00, 0xA0, 1, 160},      // 8 lines a row: row 2, line 1
      {2, 1200, 0x2E, 0xE0, 0, 12000},  // rows 150 to 199 on screen
      {2, 1199, 0x2E, 0x90, 7, 11920},
      // Far outside what the keys ever ask for (a row above 255): no divide
      // fault, the start address simply wraps in 16 bits.
      {2, 65535, 0xFF, 0xB0, 7, 65456},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int{c.mode} << " pos " << c.pos);
    if (c.mode == 1) viewer::SetTextMode80x25();
    if (c.mode == 2) viewer::SetTextMode80x50();
    // Byte panning left over in register 08h is cleared by the write.
    machine_.PortOutW(platform::kCrtcIndexPort, 0x6308);
    viewer::SetScrollPosition(c.pos);
    EXPECT_EQ(Crtc(CrtcRegister::StartAddressHigh), c.start_high);
    EXPECT_EQ(Crtc(CrtcRegister::StartAddressLow), c.start_low);
    EXPECT_EQ(Crtc(CrtcRegister::PresetRowScan), c.preset);
    EXPECT_EQ(machine_.BdaWord(bda::kRegenStart), c.regen_start);
  }
}

TEST_F(DisplayTest, ScrollPositionReadsTheOffsetRegisterWithInterruptsDisabled) {
  viewer::SetScrollPosition(17);
  ASSERT_EQ(recorder_.steps.size(), 1u);  // one port read, made with IF clear
  EXPECT_TRUE(machine_.InterruptsEnabled());
  // A key arriving meanwhile is delivered afterwards, not lost.
  Tap(0, viewer::scan::kUp);
  QueueKeys();
  viewer::SetScrollPosition(18);
  EXPECT_TRUE(machine_.InputPending());
  machine_.Delay(1);
  EXPECT_EQ(viewer::KeyDownTable[viewer::scan::kUp].load(), 1);
}

TEST_F(DisplayTest, InterruptsComeBackOnWhenTheRunEndsAtTheOffsetRead) {
  // A host may end the run at any port read, this one included.
  struct EndingHost : platform::HostLink {
    void Pump(platform::Machine& m, Ticks) override {
      if (!m.InterruptsEnabled()) throw platform::ProgramExit{124, {}};
    }
  } host;
  machine_.AttachHost(&host);
  EXPECT_THROW(viewer::SetScrollPosition(17), platform::ProgramExit);
  machine_.AttachHost(&recorder_);
  EXPECT_TRUE(machine_.InterruptsEnabled());
}

TEST_F(DisplayTest, ScrollPositionUsesTheOffsetRegisterAndTheCrtcPortOfTheBiosDataArea) {
  // 40 words a line is what a mode set programs; a wider virtual line moves
  // the start address with it.
  machine_.PortOutW(platform::kCrtcIndexPort, 0x5013);  // Offset = 50h
  viewer::SetScrollPosition(16);
  EXPECT_EQ(machine_.CrtcStartAddress(), 160);
  EXPECT_EQ(machine_.BdaWord(bda::kRegenStart), 160);
}

struct LimitCase {
  uint8_t rows;
  uint16_t limit;
};

TEST_F(DisplayTest, ScrollLimitFollowsThePictureHeight) {
  // From 175 rows on the limit stays at 2800: a picture of 175 to 199 rows
  // can be moved past its last row into blank cells. Intended.
  const LimitCase cases[] = {{0, 0},      {1, 0},      {25, 0},     {26, 16},    {50, 400},  {100, 1200},
                             {174, 2384}, {175, 2800}, {199, 2800}, {200, 2800}, {255, 2800}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "R = " << int{c.rows});
    viewer::ScrollLimit = 2800;
    ShowPictureOf(c.rows, 1);
    EXPECT_EQ(viewer::ScrollLimit, c.limit);
    EXPECT_EQ(viewer::ModeLimit(), c.limit);
  }
}

TEST_F(DisplayTest, ModeLimitOf80x50IsWorkedOutInUnsigned16Bits) {
  const LimitCase cases[] = {{51, 8},
                             {100, 400},
                             {174, 992},
                             {175, 1200},
                             {255, 1200},
                             // Below 51 rows the subtraction wraps; the keys never use it then.
                             {40, 65456},
                             {10, 65336}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "R = " << int{c.rows});
    viewer::ScrollLimit = 2800;
    ShowPictureOf(c.rows, 2);
    EXPECT_EQ(viewer::ModeLimit(), c.limit);
  }
}

TEST_F(DisplayTest, ShowPictureCopiesTheFirst200RowsToTheTextPage) {
  machine_.TextMemory()[32000] = 0xAB;  // beyond the text page
  ShowPictureOf(255, 1);
  EXPECT_EQ(std::memcmp(machine_.TextMemory(), view_buffer_.data(), 32000), 0);
  EXPECT_EQ(machine_.TextMemory()[32000], 0xAB);
  EXPECT_EQ(machine_.CrtcStartAddress(), 0);
}

TEST_F(DisplayTest, ShowPictureInHiResKeepsTheTextPageInTheSaveArea) {
  std::memset(file_buffer_.data(), 0xEE, file_buffer_.size());
  ShowPictureOf(30, 3);
  EXPECT_EQ(machine_.VideoMode(), 0x12);
  EXPECT_EQ(std::memcmp(file_buffer_.data(), view_buffer_.data(), 32000), 0);
  EXPECT_EQ(file_buffer_[32000], 0xEE);
  for (size_t i = 0; i < 32000; ++i) ASSERT_EQ(machine_.TextMemory()[i], 0) << i;
  EXPECT_EQ(viewer::ScrollLimit, 80);
}

TEST_F(DisplayTest, ModeAndFontChanges) {
  machine_.NormalAttr = 0x1E;
  machine_.CurrentAttr = 0x4F;
  machine_.TextMemory()[0] = 'X';

  viewer::SetTextMode80x50();
  EXPECT_EQ(machine_.VideoMode(), 0x03);
  EXPECT_EQ(machine_.TextRows(), 50);
  EXPECT_EQ(machine_.CharHeight(), 8);
  EXPECT_EQ(machine_.CurrentAttr, 0x1E);
  EXPECT_EQ(machine_.TextMemory()[0], ' ');  // a mode set clears video memory

  machine_.CurrentAttr = 0x4F;
  machine_.TextMemory()[0] = 'Y';
  viewer::LoadFont8x16();
  EXPECT_EQ(machine_.TextRows(), 25);
  EXPECT_EQ(machine_.CharHeight(), 16);
  EXPECT_TRUE(CursorHidden());
  EXPECT_EQ(machine_.CurrentAttr, 0x4F);  // font loads leave it alone
  EXPECT_EQ(machine_.TextMemory()[0], 'Y');

  viewer::LoadFont8x8();
  EXPECT_EQ(machine_.TextRows(), 50);
  EXPECT_TRUE(CursorHidden());
  EXPECT_EQ(machine_.TextMemory()[0], 'Y');

  viewer::SetTextMode80x25();
  EXPECT_EQ(machine_.TextRows(), 25);
  EXPECT_FALSE(CursorHidden());  // the mode set shows the cursor again
  EXPECT_EQ(machine_.CurrentAttr, 0x1E);
  viewer::HideCursor();
  EXPECT_TRUE(CursorHidden());
}

TEST_F(DisplayTest, SetTextMode80x25ReturnsToTheStartupMode) {
  machine_.StartupTextMode = 0x02;
  viewer::SetTextMode80x25();
  EXPECT_EQ(machine_.VideoMode(), 0x02);
}

TEST_F(DisplayTest, SaveAndRestoreMoveExactlyTheTextPage) {
  for (size_t i = 0; i < platform::kTextMemorySize; ++i) machine_.TextMemory()[i] = PictureByte(i);
  std::memset(file_buffer_.data(), 0xEE, file_buffer_.size());
  viewer::SaveTextPage();
  EXPECT_EQ(std::memcmp(file_buffer_.data(), machine_.TextMemory(), 32000), 0);
  EXPECT_EQ(file_buffer_[32000], 0xEE);

  viewer::SetTextMode80x25();
  viewer::RestoreTextPage();
  for (size_t i = 0; i < 32000; ++i) ASSERT_EQ(machine_.TextMemory()[i], PictureByte(i)) << i;
  EXPECT_EQ(machine_.TextMemory()[32000], ' ');

  viewer::ClearTextPage();
  for (size_t i = 0; i < 32000; ++i) ASSERT_EQ(machine_.TextMemory()[i], 0) << i;
  EXPECT_EQ(machine_.TextMemory()[32000], ' ');
}

TEST_F(DisplayTest, WaitForBlankingReturnsAtTheStartOfABlankingInterval) {
  // Started inside the active display, inside a blanking interval, and at
  // many points in between: it ends on the first read that sees blanking,
  // after one that saw the display active.
  for (int i = 0; i < 200; ++i) {
    const Ticks before = machine_.Now();
    viewer::WaitForBlanking();
    const Ticks now = machine_.Now();
    ASSERT_TRUE(machine_.InputStatus1At(now) & platform::kStatusDisplayDisabled) << i;
    ASSERT_FALSE(machine_.InputStatus1At(now - platform::kMicrosecond) & platform::kStatusDisplayDisabled) << i;
    // A scan line is 31.8 us; the vertical blanking 49 lines of it.
    ASSERT_LT(now - before, 1600 * platform::kMicrosecond) << i;
    // Move to another point of the line for the next round.
    for (int k = 0; k <= i % 37; ++k) machine_.PortIn(platform::kInputStatus1Port);
  }
}

}  // namespace
}  // namespace viewer_test
