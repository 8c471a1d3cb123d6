/*
 * Checks the text-screen toolkit by drawing through its free functions and reading the result back
 * from the machine's text memory, its cursor registers and its free heap. Columns and rows count
 * from 1, and TextAt takes a last column rather than a length. The toolkit calls name no machine,
 * yet their effects show up in the fixture's one, so every test depends on the set-up and
 * tear-down around it. Expected attributes hold the background in the high four bits and the
 * foreground in the low ones.
 */
#include <gtest/gtest.h>

#include <vector>

#include "picker_window_fixture.h"
#include "platform/machine.h"
#include "platform/toolkit.h"

namespace platform::toolkit {
namespace {

using picker_window_test::AttrAt;
using picker_window_test::CharAt;
using picker_window_test::TextAt;

class ToolkitTest : public ::testing::Test {
 protected:
  void SetUp() override { InitToolkit(); }
  void TearDown() override { ResetToolkit(); }
  // Built before SetUp and destroyed after TearDown, so the machine exists for the whole time
  // between InitToolkit and ResetToolkit.
  Machine m_;
};

TEST_F(ToolkitTest, PutTextRunsOnIntoTheNextRowAndStopsAfter80Characters) {
  // Columns 76 to 80 take five characters, so the other three land in columns 1 to 3 of row 4.
  PutText(76, 3, 0x1E, "ABCDEFGH");
  EXPECT_EQ(TextAt(76, 3, 80), "ABCDE");
  EXPECT_EQ(TextAt(1, 4, 3), "FGH");
  EXPECT_EQ(AttrAt(2, 4), 0x1E);

  PutText(1, 10, 0x07, std::string(85, 'x') + "yyyyy");
  EXPECT_EQ(TextAt(1, 10, 80), std::string(80, 'x'));
  EXPECT_EQ(CharAt(1, 11), ' ');  // nothing beyond the first 80 characters
}

TEST_F(ToolkitTest, MakeAttrDoesNotMask) {
  EXPECT_EQ(MakeAttr(7, 1), 0x17);
  // 143 + 0 * 16 = 8Fh: the 128 passes straight into bit 7.
  EXPECT_EQ(MakeAttr(15 + 128, 0), 0x8F);  // a blinking foreground
  EXPECT_EQ(MakeAttr(0, 3), 0x30);
}

TEST_F(ToolkitTest, FillAreaStopsAtColumn80) {
  // Placed where a fill running on past column 80 would land, since columns 81 to 90 of row 5
  // would be columns 1 to 10 of row 6.
  PutText(1, 6, 0x4F, "keep");
  FillArea(78, 5, 90, 5, 2, 1);
  EXPECT_EQ(TextAt(78, 5, 80), "   ");
  EXPECT_EQ(AttrAt(78, 5), 0x12);
  EXPECT_EQ(AttrAt(80, 5), 0x12);
  EXPECT_EQ(AttrAt(77, 5), 0x07);
  EXPECT_EQ(TextAt(1, 6, 4), "keep");  // no wrap into the next row
}

TEST_F(ToolkitTest, DoubleFrameLeavesTheInsideAlone) {
  PutText(11, 3, 0x4E, "in");
  DrawFrame(10, 2, 20, 5, 7, 0, 2);
  EXPECT_EQ(CharAt(10, 2), 0xC9);
  EXPECT_EQ(CharAt(20, 2), 0xBB);
  EXPECT_EQ(CharAt(10, 5), 0xC8);
  EXPECT_EQ(CharAt(20, 5), 0xBC);
  for (int c = 11; c <= 19; ++c) {
    EXPECT_EQ(CharAt(c, 2), 0xCD);
    EXPECT_EQ(CharAt(c, 5), 0xCD);
  }
  for (int r = 3; r <= 4; ++r) {
    EXPECT_EQ(CharAt(10, r), 0xBA);
    EXPECT_EQ(CharAt(20, r), 0xBA);
  }
  EXPECT_EQ(AttrAt(20, 4), 0x07);
  EXPECT_EQ(TextAt(11, 3, 12), "in");
  EXPECT_EQ(AttrAt(11, 3), 0x4E);
}

TEST_F(ToolkitTest, FrameStyleZeroIsSpacesAndFilledFrameClearsInside) {
  PutText(1, 1, 0x4E, std::string(80, 'z'));
  PutText(1, 2, 0x4E, std::string(80, 'z'));
  PutText(1, 3, 0x4E, std::string(80, 'z'));
  // Columns 4 to 58 inclusive make 55 cells; the z cells at 3 and 59 show that nothing outside is
  // touched.
  DrawFilledFrame(4, 1, 58, 3, 7, 0, 0);
  for (int r = 1; r <= 3; ++r) {
    EXPECT_EQ(TextAt(4, r, 58), std::string(55, ' ')) << r;
    EXPECT_EQ(AttrAt(4, r), 0x07);
    EXPECT_EQ(AttrAt(58, r), 0x07);
    EXPECT_EQ(CharAt(3, r), 'z');
    EXPECT_EQ(CharAt(59, r), 'z');
  }
}

TEST_F(ToolkitTest, PutTextCentredPlacesThePromptTitle) {
  // The empty-list prompt's title over a box from column 4 to 59.
  PutTextCentred(4, 59, 14, 14, 0, "  No files  - enter filename  ");
  // The title itself begins with a space, so only the attribute reveals its start: (56 - 30) / 2 =
  // 13 columns after 4 is 17.
  EXPECT_EQ(CharAt(16, 14), ' ');
  EXPECT_EQ(AttrAt(16, 14), 0x07);
  EXPECT_EQ(AttrAt(17, 14), 0x0E);
  EXPECT_EQ(TextAt(17, 14, 46), "  No files  - enter filename  ");
  // A text that does not fit starts at x1.
  PutTextCentred(10, 12, 5, 15, 1, "wide");
  // Four characters in a three-column span run one past x2, to column 13.
  EXPECT_EQ(TextAt(10, 5, 13), "wide");
}

TEST_F(ToolkitTest, CursorStateReadsBackWhatWasSet) {
  SetCursorPos(12, 7);
  SetCursorShape(6, 7);
  CursorState s = GetCursorState();
  EXPECT_EQ(s.column, 12);
  EXPECT_EQ(s.row, 7);
  EXPECT_EQ(s.top, 6);
  EXPECT_EQ(s.bottom, 7);

  CursorOff();
  s = GetCursorState();
  EXPECT_EQ(s.top, 0);
  EXPECT_EQ(s.bottom, 0);
  EXPECT_TRUE(m_.Crtc(CrtcRegister::CursorStart) & 0x20);

  SetCursorShape(4, 7);
  EXPECT_FALSE(m_.Crtc(CrtcRegister::CursorStart) & 0x20);
  SetCursorShape(0, 0);  // 0, 0 hides it
  EXPECT_TRUE(m_.Crtc(CrtcRegister::CursorStart) & 0x20);

  // Console output begins at the position set here.
  MoveTextCursor(60, 25);
  m_.ConsoleWrite("3");
  EXPECT_EQ(CharAt(60, 25), '3');
}

TEST_F(ToolkitTest, SavedPageComesBackWithTheCursorAndTheSlotIsReused) {
  picker_window_test::PaintBackdrop();
  SetCursorPos(3, 9);
  SetCursorShape(6, 7);
  // 80 x 25 cells of two bytes each, character then attribute.
  std::vector<uint8_t> before(m_.TextMemory(), m_.TextMemory() + 4000);

  const size_t free_before = m_.MaxAvail();
  SaveScreenPage(1);
  EXPECT_TRUE(ScreenPageSaved(1));
  EXPECT_EQ(m_.MaxAvail(), free_before - 4000);

  for (int round = 0; round < 5; ++round) {
    FillArea(1, 1, 80, 25, 0, 0);
    SetCursorPos(70, 20);
    CursorOff();
    RestoreScreenPage(1);
    EXPECT_EQ(std::vector<uint8_t>(m_.TextMemory(), m_.TextMemory() + 4000), before);
    const CursorState s = GetCursorState();
    EXPECT_EQ(s.column, 3);
    EXPECT_EQ(s.row, 9);
    EXPECT_EQ(s.top, 6);
    EXPECT_EQ(s.bottom, 7);
    SaveScreenPage(1);  // saving again takes no more heap
    EXPECT_EQ(m_.MaxAvail(), free_before - 4000);
  }
  // Releases the slot's 4000 bytes; TearDown then resets a second time, so a repeated reset has to
  // be harmless.
  ResetToolkit();
  EXPECT_EQ(m_.MaxAvail(), free_before);
}

TEST_F(ToolkitTest, NothingIsSavedWithoutHeapAndAnEmptySlotRestoresNothing) {
  // One byte less than a page needs.
  m_.SetHeapLimit(3999);
  picker_window_test::PaintBackdrop();
  SaveScreenPage(2);
  EXPECT_FALSE(ScreenPageSaved(2));
  FillArea(1, 1, 80, 25, 0, 0);
  RestoreScreenPage(2);
  EXPECT_EQ(CharAt(1, 1), ' ');
  // Slots outside 0..10 are ignored.
  m_.SetHeapLimit(64 * 1024);
  SaveScreenPage(11);
  SaveScreenPage(-1);
  // The whole limit is still available, so neither call allocated anything.
  EXPECT_EQ(m_.MaxAvail(), 64u * 1024);
  SaveScreenPage(10);
  EXPECT_TRUE(ScreenPageSaved(10));
}

TEST_F(ToolkitTest, CopiesCellsOutAndBackUnchanged) {
  picker_window_test::PaintBackdrop();
  std::vector<uint8_t> copy(25 * 160);
  CopyFromScreen(0, copy.data(), 25 * 80);
  EXPECT_EQ(copy[0], m_.TextMemory()[0]);
  EXPECT_EQ(copy[3999], m_.TextMemory()[3999]);
  FillArea(1, 1, 80, 25, 0, 0);
  // Offset and count are in cells while the buffer is in bytes: cell 80 is byte 160. Rows 1 and 3
  // staying blank proves both bounds.
  CopyToScreen(copy.data() + 160, 80, 80);  // row 2 back onto row 2
  EXPECT_EQ(std::vector<uint8_t>(m_.TextMemory() + 160, m_.TextMemory() + 320),
            std::vector<uint8_t>(copy.begin() + 160, copy.begin() + 320));
  EXPECT_EQ(CharAt(1, 1), ' ');
  EXPECT_EQ(CharAt(1, 3), ' ');
}

}  // namespace
}  // namespace platform::toolkit
