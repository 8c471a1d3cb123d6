// An interpreted picture on the display: the height the interpreter leaves
// in CursorRow is what the scroll limit and the overview go by.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "ansi/interpreter.h"
#include "viewer_fixture.h"

namespace viewer_test {
namespace {

namespace scan = viewer::scan;

class InterpretedPictureTest : public ViewerFixture {
 protected:
  // `rows` lines "Row NNN", each ended by CR LF (CR moves down, LF goes to
  // column 0), then the picture shown as LoadPicture shows it.
  void InterpretAndShow(int rows, uint8_t mode) {
    std::string bytes;
    for (int r = 0; r < rows; ++r) {
      const std::string number = std::to_string(r);
      bytes += "Row " + std::string(3 - std::min<size_t>(3, number.size()), '0') + number + "\r\n";
    }
    ansi::ResetInterpreterState();
    PrepareScreenFor(mode);
    std::memset(view_buffer_.data(), 0, view_buffer_.size());
    std::memcpy(file_buffer_.data(), bytes.data(), bytes.size());
    ansi::InputLength = static_cast<uint16_t>(bytes.size());
    ansi::InterpretAll();
    viewer::ShowPicture();
    recorder_.steps.clear();
    base_ = machine_.Now();
  }

  std::string ScreenRow(int screen_row) const {
    const int first_row = machine_.CrtcStartAddress() / 80;
    std::string text;
    for (int c = 0; c < 7; ++c)
      text += static_cast<char>(machine_.TextMemory()[(first_row + screen_row) * 160 + c * 2]);
    return text;
  }
};

TEST_F(InterpretedPictureTest, EndShowsTheLastLineOnTheBottomRow) {
  InterpretAndShow(60, 1);
  EXPECT_EQ(ansi::CursorRow, 60);
  EXPECT_EQ(viewer::ScrollLimit, 560);
  Tap(1, scan::kEnd, true);
  RunViewUntilEsc(2000);
  EXPECT_EQ(viewer::ScrollPos, 560);
  EXPECT_EQ(ScreenRow(0), "Row 035");
  EXPECT_EQ(ScreenRow(24), "Row 059");

  // The same in 80x50: 50 rows on the screen, the last line still at the bottom.
  base_ = machine_.Now();
  Tap(1, scan::kEquals);
  Tap(100, scan::kEnd);
  RunViewUntilEsc(1000);
  EXPECT_EQ(viewer::DisplayMode, 2);
  EXPECT_EQ(viewer::ScrollPos, 80);
  EXPECT_EQ(ScreenRow(0), "Row 010");
  EXPECT_EQ(ScreenRow(49), "Row 059");
}

TEST_F(InterpretedPictureTest, TheOverviewDrawsTheRowTheCursorEndedOn) {
  InterpretAndShow(3, 3);
  EXPECT_EQ(ansi::CursorRow, 3);
  // 'R' (pattern 1Ch) in 07h at the start of row 2: bits 2, 3 and 4 lit.
  const uint8_t expected[8] = {0, 0, 7, 7, 7, 0, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(machine_.Pixels()[(8 + i / 2) * 640 + i % 2], expected[i]) << i;
  // Row 3 is empty (attribute 00h) and drawn as nothing; row 4 is not drawn.
  EXPECT_EQ(viewer::DrawingState.pos, 4 * 160);
}

}  // namespace
}  // namespace viewer_test
