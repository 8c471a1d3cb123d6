// The HiRes overview on the pixels of mode 12h: where each text row goes,
// and how a cell's pattern and attribute become its 2x4 block.
#include <array>
#include <string>

#include "viewer_fixture.h"

namespace viewer_test {
namespace {

constexpr int kWidth = platform::kGraphicsWidth;

class OverviewTest : public ViewerFixture {
 protected:
  // Every cell of row r a full block in a colour of its own, never 0.
  static uint8_t RowColour(int r) { return static_cast<uint8_t>(1 + r % 15); }
  void FillRowsWithFullBlocks() {
    for (int r = 0; r < 400; ++r) {
      for (int c = 0; c < 80; ++c) {
        view_buffer_[static_cast<size_t>(r * 160 + c * 2)] = 0xDB;
        view_buffer_[static_cast<size_t>(r * 160 + c * 2 + 1)] = RowColour(r);
      }
    }
  }
  uint8_t Pixel(int x, int y) const { return machine_.Pixels()[y * kWidth + x]; }
  int LitPixels() const {
    int n = 0;
    for (int i = 0; i < kWidth * platform::kGraphicsHeight; ++i) n += machine_.Pixels()[i] != 0;
    return n;
  }
  void Draw(uint8_t rows) {
    ansi::CursorRow = rows;
    viewer::SetOverviewMode();
    viewer::DrawOverview();
  }
};

struct RowPlace {
  int row, x0, y0;
};

struct LayoutCase {
  const char* name;
  uint8_t rows;
  std::vector<RowPlace> drawn;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class OverviewLayoutTest : public OverviewTest, public testing::WithParamInterface<LayoutCase> {};

// Rows 0 to R are drawn, the row the cursor ended on included, and nothing
// else: every drawn pixel of these pictures is lit.
TEST_P(OverviewLayoutTest, DrawsRowsZeroToRInColumnsOf120Rows) {
  const LayoutCase& c = GetParam();
  FillRowsWithFullBlocks();
  Draw(c.rows);
  EXPECT_EQ(machine_.VideoMode(), 0x12);
  EXPECT_EQ(LitPixels(), (c.rows + 1) * 80 * 8);
  for (const RowPlace& place : c.drawn) {
    SCOPED_TRACE(testing::Message() << "row " << place.row);
    for (int y = place.y0; y < place.y0 + 4; ++y)
      for (int x = place.x0; x < place.x0 + 160; ++x) ASSERT_EQ(Pixel(x, y), RowColour(place.row)) << x << "," << y;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Viewer, OverviewLayoutTest,
    testing::Values(LayoutCase{"R0TopRowOnly", 0, {{0, 0, 0}}},
                    LayoutCase{"R119FillsColumn0", 119, {{0, 0, 0}, {1, 0, 4}, {119, 0, 476}}},
                    LayoutCase{"R120StartsColumn1", 120, {{119, 0, 476}, {120, 160, 0}}},
                    LayoutCase{"R255EndsInColumn2", 255, {{239, 160, 476}, {240, 320, 0}, {255, 320, 60}}}),
    [](const testing::TestParamInfo<LayoutCase>& test) { return std::string(test.param.name); });

TEST_F(OverviewTest, DrawingStateAfterAFullPicture) {
  FillRowsWithFullBlocks();
  Draw(255);
  // 256 rows: two full screen columns and 16 rows of the third.
  EXPECT_EQ(viewer::DrawingState.base, 960);
  EXPECT_EQ(viewer::DrawingState.y, 64);
  EXPECT_EQ(viewer::DrawingState.x, 320);
  EXPECT_EQ(viewer::DrawingState.pos, 256 * 160);
  viewer::ResetOverviewState();
  EXPECT_EQ(viewer::DrawingState.pos, 0);
}

struct CellCase {
  const char* name;
  uint8_t ch, attr;
  std::array<uint8_t, 8> pixels;  // row by row from the top, left then right
};

void PrintTo(const CellCase& c, std::ostream* os) { *os << c.name; }

class OverviewCellTest : public OverviewTest, public testing::WithParamInterface<CellCase> {};

// The block is painted over a pre-filled colour 5, so that a cell that is
// not drawn at all can be told from one drawn in colour 0.
TEST_P(OverviewCellTest, PatternAndAttributeGiveTheBlock) {
  const CellCase& c = GetParam();
  view_buffer_[2] = c.ch;  // cell (0, 1)
  view_buffer_[3] = c.attr;
  ansi::CursorRow = 0;
  viewer::SetOverviewMode();
  for (int y = 0; y < 4; ++y)
    for (int x = 2; x < 4; ++x) machine_.WritePixel(x, y, 5);
  viewer::DrawOverview();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Pixel(2 + i % 2, i / 2), c.pixels[static_cast<size_t>(i)]) << "pixel " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Viewer, OverviewCellTest,
    testing::Values(CellCase{"SpaceIn07IsDrawnBlack", 0x20, 0x07, {0, 0, 0, 0, 0, 0, 0, 0}},
                    CellCase{"SpaceIn00IsNotDrawn", 0x20, 0x00, {5, 5, 5, 5, 5, 5, 5, 5}},
                    CellCase{"FullBlockIn1E", 0xDB, 0x1E, {14, 14, 14, 14, 14, 14, 14, 14}},
                    CellCase{"FullBlockIn8FBlinkIsIntensity", 0xDB, 0x8F, {15, 15, 15, 15, 15, 15, 15, 15}},
                    CellCase{"SpaceIn8FGivesBackground8", 0x20, 0x8F, {8, 8, 8, 8, 8, 8, 8, 8}},
                    CellCase{"UpperHalfIn4E", 0xDF, 0x4E, {14, 14, 14, 14, 4, 4, 4, 4}},
                    CellCase{"LeftHalfIn0C", 0xDD, 0x0C, {12, 0, 12, 0, 12, 0, 12, 0}},
                    // 18h: bit 3 (row 1 right) and bit 4 (row 2 left); black on white.
                    CellCase{"SmileyIn70", 0x01, 0x70, {7, 7, 7, 0, 0, 7, 7, 7}},
                    CellCase{"Char08In21", 0x08, 0x21, {1, 1, 2, 1, 1, 1, 1, 1}}),
    [](const testing::TestParamInfo<CellCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace viewer_test
