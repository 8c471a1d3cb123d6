/*
 * Checks the two built-in pictures, first as data and then on screen. The table tests read cells
 * through Ch and At, by column and row counted from 1, and compare them with values written out
 * here; the BuiltInScreens tests compare a full dump with a stored text. The fixture tests then
 * run ShowHelpScreen and ShowTitleScreen on a machine and compare its text memory with the same
 * pictures. ShowHelpScreen waits for a key, so a PeekThenPress must be attached before the call:
 * it copies the page during the wait and supplies the key that ends it.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "picker/screens.h"
#include "picker_window_fixture.h"
#include "platform/cp437.h"
#include "platform/machine.h"
#include "platform/toolkit.h"

namespace picker {
namespace {

// A cell is two bytes, character then attribute, and a row is 160 bytes. Column 33 of row 1 has
// its character at byte 64, and column 1 of row 2 at byte 160. Row or column 0 would give a wrong
// index, since both count from 1.
uint8_t Ch(const ScreenPicture& p, int column, int row) {
  return p[static_cast<size_t>(((row - 1) * 80 + column - 1) * 2)];
}
uint8_t At(const ScreenPicture& p, int column, int row) {
  return p[static_cast<size_t>(((row - 1) * 80 + column - 1) * 2 + 1)];
}

// The help page as the table of its texts and colours gives it. Every cell
// a line names is checked; every other cell must be a space in 0Fh.
struct HelpText {
  int row, column;
  std::string text;
  uint8_t attr;
  // These replace attr for the leading cells only. "Arrows" with {01h, 09h, 03h, 0Bh} colours A,
  // r, r and o that way, and the rest of the line from the w on falls back to 0Fh. For the " +"
  // and " -" lines the first value belongs to the leading space.
  std::vector<uint8_t> first_attrs = {};  // the key name's cells, when coloured one by one
};

const std::vector<HelpText>& HelpTexts() {
  static const std::vector<HelpText> texts = {
      {1, 33, "VORN ANSI VIEWER", 0x09},
      {2, 33, std::string(16, '\xC4'), 0x01},
      {3, 1, "The VORN ANSI VIEWER offers both a front-end menu selection for ansi files, and", 0x07},
      {4, 1, "also accepts a file parameter for an instant display.", 0x07},
      {6, 1, "KEYS", 0x0A},
      {8, 1, "In the file selection screen:", 0x0B},
      {8, 40, "While viewing the ansi:", 0x0B},
      {10, 1, "Arrows - Moves the highlight bar", 0x0F, {0x01, 0x09, 0x03, 0x0B}},
      {10, 40, "1-9   - Adjusts speed of scrolling", 0x0F, {0x01, 0x09, 0x03, 0x03, 0x03, 0x03}},
      {11, 1, "Enter  - Selects the ansi to view", 0x0F, {0x01, 0x09, 0x03, 0x0B}},
      {11, 40, "HOME  - Quickly scrolls to top of ansi", 0x0F, {0x01, 0x09, 0x03, 0x0B, 0x0B, 0x0B}},
      {12, 1, "Esc    - Quits the VORN ANSI VIEWER", 0x0F, {0x01, 0x09, 0x03, 0x03, 0x03, 0x03, 0x03}},
      {12, 40, "END   - Quickly scrolls to bottom of ansi", 0x0F, {0x01, 0x09, 0x03, 0x03, 0x03, 0x03}},
      {13, 1, "C      - Changes directory/drive/mask", 0x0F, {0x01}},
      {13, 40, "PgUp  - Scrolls up one page", 0x0F, {0x01, 0x09, 0x03, 0x0B, 0x0B, 0x0B}},
      {14, 1, "F1     - Views this help screen", 0x0F, {0x01, 0x09}},
      {14, 40, "PgDn  - Scrolls down one page", 0x0F, {0x01, 0x09, 0x03, 0x0B, 0x0B, 0x0B}},
      {15, 40, " +    - Increases viewing resolution", 0x0F, {0x0D, 0x09, 0x09, 0x09, 0x09, 0x09}},
      {16, 40, " -    - Decreases viewing resolution", 0x0F, {0x0D, 0x09, 0x09, 0x09, 0x09, 0x09}},
      {17, 40, "ENTER - Returns to file selection screen", 0x0F, {0x01, 0x09, 0x03, 0x0B}},
      {20, 1, "CREDITS", 0x0C},
      {20, 40, "FEATURES TO BE IMPLEMENTED", 0x0C},
      {21, 1, std::string(7, '\xC4'), 0x04},
      {21, 40, std::string(26, '\xC4'), 0x04},
      {22, 40, "256 color ANSI viewing,", 0x07},
      {23, 40, "Background MOD, screen saver, GIF viewer", 0x07},
      {25, 1, "[PRESS A KEY TO RETURN TO THE FILE SELECTION SCREEN]", 0x0E},
  };
  return texts;
}

TEST(HelpScreenTable, EveryTextAndColourAsListed) {
  const ScreenPicture& p = HelpScreen;
  // Collects (column, row) for each cell checked by a specific rule, so that the sweep at the end
  // can hold the remaining cells to the blank value. A cell checked above but not inserted here
  // would fail in the sweep unless it is a space in 0Fh.
  std::set<std::pair<int, int>> listed;
  for (const HelpText& t : HelpTexts()) {
    SCOPED_TRACE(testing::Message() << "row " << t.row << " column " << t.column);
    for (size_t i = 0; i < t.text.size(); ++i) {
      const int c = t.column + static_cast<int>(i);
      EXPECT_EQ(Ch(p, c, t.row), static_cast<uint8_t>(t.text[i])) << c;
      const uint8_t attr = i < t.first_attrs.size() ? t.first_attrs[i] : t.attr;
      EXPECT_EQ(At(p, c, t.row), attr) << c;
      listed.insert({c, t.row});
    }
  }
  // The two dividers across, with their tees and dark cells.
  struct Divider {
    // The tee sits in column 38, where the upright between the key columns meets the line: C2h
    // opens downwards on row 7 and C1h upwards on row 18. Columns in dark have attribute 05h, the
    // others 0Dh.
    int row;
    uint8_t tee;
    std::set<int> dark;
  };
  for (const Divider& d : {Divider{7, 0xC2, {1, 2, 3, 6, 9, 71, 75, 77, 78, 80}},
                           Divider{18, 0xC1, {1, 3, 4, 6, 8, 70, 74, 77, 78, 80}}}) {
    for (int c = 1; c <= 80; ++c) {
      EXPECT_EQ(Ch(p, c, d.row), c == 38 ? d.tee : 0xC4) << d.row << "," << c;
      EXPECT_EQ(At(p, c, d.row), d.dark.count(c) ? 0x05 : 0x0D) << d.row << "," << c;
      listed.insert({c, d.row});
    }
  }
  // The divider between the columns of keys and the blank beside it.
  for (int row = 8; row <= 17; ++row) {
    EXPECT_EQ(Ch(p, 38, row), 0xB3) << row;
    EXPECT_EQ(At(p, 38, row), 0x0D) << row;
    listed.insert({38, row});
    // Row 9 is the exception: its column 39 is left out of the set, so the final sweep expects it
    // in 0Fh instead of 0Dh.
    if (row != 9) {
      EXPECT_EQ(Ch(p, 39, row), ' ') << row;
      EXPECT_EQ(At(p, 39, row), 0x0D) << row;
      listed.insert({39, row});
    }
  }
  // The credit lines name the project, from column 10.
  for (const auto& [row, label] : {std::pair{22, std::string("Coding:")}, std::pair{23, std::string("Ansi:")}}) {
    std::string line;
    for (int c = 1; c <= 22; ++c) {
      line += static_cast<char>(Ch(p, c, row));
      EXPECT_EQ(At(p, c, row), 0x07);
      listed.insert({c, row});
    }
    // The label's length sets how much is compared, 7 characters for "Coding:" and 5 for "Ansi:".
    EXPECT_EQ(line.substr(0, label.size()), label);
    EXPECT_EQ(line.substr(9), "the VORN team");
  }
  for (int row = 1; row <= 25; ++row) {
    for (int c = 1; c <= 80; ++c) {
      if (listed.count({c, row})) continue;
      EXPECT_EQ(Ch(p, c, row), ' ') << c << "," << row;
      EXPECT_EQ(At(p, c, row), 0x0F) << c << "," << row;
    }
  }
}

TEST(TitleScreenTable, FrameCellsAndColours) {
  const ScreenPicture& p = TitleScreen;
  // Row 12: the frame's top.
  EXPECT_EQ(Ch(p, 1, 12), 0xB3);
  EXPECT_EQ(At(p, 1, 12), 0x08);
  EXPECT_EQ(Ch(p, 7, 12), '<');
  EXPECT_EQ(Ch(p, 8, 12), '-');
  for (int c = 9; c <= 78; ++c) EXPECT_EQ(Ch(p, c, 12), 0xC4) << c;
  EXPECT_EQ(Ch(p, 79, 12), 0xBF);
  // The top line brightens from left to right over columns 7 to 14, two cells to a colour. The
  // bottom line has the same steps mirrored over columns 66 to 73, so there the index is c - 66.
  const std::array<uint8_t, 8> top_attrs = {0x01, 0x01, 0x09, 0x09, 0x03, 0x03, 0x0B, 0x0B};
  for (int c = 7; c <= 14; ++c) EXPECT_EQ(At(p, c, 12), top_attrs[static_cast<size_t>(c - 7)]) << c;
  for (int c = 15; c <= 79; ++c) EXPECT_EQ(At(p, c, 12), 0x0F) << c;
  // Rows 13-23: the sides.
  for (int row = 13; row <= 23; ++row) {
    EXPECT_EQ(Ch(p, 1, row), 0xB3);
    EXPECT_EQ(Ch(p, 79, row), 0xB3);
    // The sides fade at opposite ends: column 1 goes 08h, 07h, 0Fh from row 12 down, and column 79
    // goes 0Fh, 07h, 08h towards row 24.
    EXPECT_EQ(At(p, 1, row), row == 13 ? 0x07 : 0x0F) << row;
    EXPECT_EQ(At(p, 79, row), row == 23 ? 0x07 : 0x0F) << row;
    // ASSERT ends the test at the first stray character, where EXPECT could report hundreds of
    // cells from one shifted row.
    for (int c = 2; c <= 78; ++c) ASSERT_EQ(Ch(p, c, row), ' ') << c << "," << row;
    EXPECT_EQ(Ch(p, 80, row), ' ');
  }
  // Row 24: the bottom.
  EXPECT_EQ(Ch(p, 1, 24), 0xC0);
  for (int c = 2; c <= 72; ++c) EXPECT_EQ(Ch(p, c, 24), 0xC4) << c;
  EXPECT_EQ(Ch(p, 73, 24), '>');
  for (int c = 74; c <= 78; ++c) EXPECT_EQ(Ch(p, c, 24), ' ');
  EXPECT_EQ(Ch(p, 79, 24), 0xB3);
  EXPECT_EQ(At(p, 79, 24), 0x08);
  const std::array<uint8_t, 8> bottom_attrs = {0x0B, 0x0B, 0x03, 0x03, 0x09, 0x09, 0x01, 0x01};
  for (int c = 66; c <= 73; ++c) EXPECT_EQ(At(p, c, 24), bottom_attrs[static_cast<size_t>(c - 66)]) << c;
  for (int c = 1; c <= 65; ++c) EXPECT_EQ(At(p, c, 24), 0x0F) << c;
  // Row 25: blank for the status line.
  for (int c = 1; c <= 80; ++c) EXPECT_EQ(Ch(p, c, 25), ' ');
}

TEST(TitleScreenTable, LogoAndCaptionKeepToTheirCharactersAndColours) {
  const ScreenPicture& p = TitleScreen;
  // In code page 437 these are the space, the three shades, the full block and the lower and upper
  // half blocks.
  const std::set<uint8_t> blocks = {' ', 0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDF};
  const std::set<int> backgrounds = {0, 1, 7, 3};  // black, blue, light grey, cyan
  std::set<int> seen_backgrounds;
  int blocks_drawn = 0;
  for (int row = 1; row <= 10; ++row) {
    for (int c = 1; c <= 80; ++c) {
      EXPECT_TRUE(blocks.count(Ch(p, c, row))) << c << "," << row;
      // All four high bits are kept, so an attribute with bit 7 set gives 8 or more and fails: 1Fh
      // gives 1, but 9Fh gives 9.
      const int background = (At(p, c, row) >> 4) & 0x0F;
      EXPECT_TRUE(backgrounds.count(background)) << c << "," << row;
      seen_backgrounds.insert(background);
      if (Ch(p, c, row) != ' ') ++blocks_drawn;
    }
  }
  // The loop only shows that no other background occurs; equality of the sets also demands that
  // each of the four is used at least once.
  EXPECT_EQ(seen_backgrounds, backgrounds);
  EXPECT_GT(blocks_drawn, 200);
  // Row 11: the caption in columns 9-71, white with a few grey characters.
  int grey = 0;
  for (int c = 1; c <= 80; ++c) {
    // Outside the caption only the character has to be blank; the attribute is free.
    if (c < 9 || c > 71) {
      EXPECT_EQ(Ch(p, c, 11), ' ') << c;
      continue;
    }
    EXPECT_NE(Ch(p, 9, 11), ' ');
    EXPECT_NE(Ch(p, 71, 11), ' ');
    const uint8_t attr = At(p, c, 11);
    EXPECT_TRUE(attr == 0x0F || attr == 0x07) << c;
    grey += attr == 0x07;
  }
  // Between one and nine grey characters are accepted, so the caption may be neither all white nor
  // largely grey.
  EXPECT_GT(grey, 0);
  EXPECT_LT(grey, 10);
}

// The two pictures against references kept in tests/golden: each row as
// its glyphs, then its attributes in hex. A missing reference is written
// (and the test fails); a mismatch leaves the actual dump beside it.
std::string Dump(const ScreenPicture& p) {
  std::ostringstream out;
  for (int row = 1; row <= 25; ++row) {
    std::string glyphs;
    for (int c = 1; c <= 80; ++c) platform::AppendGlyphUtf8(glyphs, Ch(p, c, row));
    out << glyphs << "\n";
    static const char kHex[] = "0123456789ABCDEF";
    std::string attrs;
    for (int c = 1; c <= 80; ++c) {
      // High digit first, so 1Fh is written as "1F" and the attribute line of a row is 160 digits
      // long.
      attrs += kHex[At(p, c, row) >> 4];
      attrs += kHex[At(p, c, row) & 15];
    }
    out << attrs << "\n";
  }
  return out.str();
}

// FAIL returns from the function it stands in, which therefore has to return void. It ends only
// this helper, not the calling test.
void ExpectGolden(const ScreenPicture& p, const std::string& name) {
  const std::filesystem::path reference = std::filesystem::path(VORN_TESTS_DIR) / "golden" / (name + ".txt");
  const std::string actual = Dump(p);
  // Reading and writing are both binary, so line ends are not translated and the comparison is
  // byte for byte on each platform.
  std::ifstream in(reference, std::ios::binary);
  if (!in) {
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // failure is reported. The next run finds it and compares against it.
    std::ofstream(reference, std::ios::binary) << actual;
    FAIL() << "no reference; wrote " << reference;
  }
  std::stringstream expected;
  expected << in.rdbuf();
  if (expected.str() != actual) {
    std::ofstream(reference.parent_path() / (name + "-ACTUAL.txt"), std::ios::binary) << actual;
    FAIL() << name << " differs from " << reference << "; see the -ACTUAL.txt file beside it";
  }
}

TEST(BuiltInScreens, TitleScreenMatchesItsReference) { ExpectGolden(TitleScreen, "title_screen"); }
TEST(BuiltInScreens, HelpScreenMatchesItsReference) { ExpectGolden(HelpScreen, "help_screen"); }

// A hand that looks at the whole text window while the program waits for
// a key, then presses `key` (a BIOS word).
class PeekThenPress : public platform::HostLink {
 public:
  explicit PeekThenPress(uint16_t key) : key_(key) {}
  void Pump(platform::Machine& m, platform::Ticks) override {
    // One key per object: later pumps neither press again nor overwrite the copy. A loop over
    // several keys needs a new object for each.
    if (pressed_) return;
    // The copy has to come before the key, because ShowHelpScreen puts the old screen back once it
    // has the key.
    seen_.assign(m.TextMemory(), m.TextMemory() + platform::kTextMemorySize);
    m.BiosStuffKey(key_);
    pressed_ = true;
  }
  const std::vector<uint8_t>& Seen() const { return seen_; }

 private:
  uint16_t key_;
  bool pressed_ = false;
  std::vector<uint8_t> seen_;
};

// Adds a populated selection screen to the machine of PickerTest. The layout must be computed and
// the entries added before the window and list are drawn, and the cursor is switched off last so
// that its hidden shape is what a test records.
class HelpScreenTest : public picker_window_test::PickerTest {
 protected:
  // The selection screen as F1 finds it: the title, a window, the cursor hidden.
  void ShowSelectionScreen() {
    ShowTitleScreen();
    UseSelectionPassWindow();
    AddNumberedFiles(12);
    DrawWindow();
    GoTop();
    platform::toolkit::PutText(1, 25, 0x1E, "SPEED 5");
    platform::toolkit::CursorOff();
  }
  // The screen: 25 rows (the rest of the 32 KiB window is not saved).
  std::vector<uint8_t> Text() const {
    return std::vector<uint8_t>(machine_.TextMemory(), machine_.TextMemory() + kScreenPictureBytes);
  }
  bool KeyWaiting() { return machine_.BiosKeyAvailable(); }
};

TEST_F(HelpScreenTest, ShowsThePageAndPutsEverythingBackEachTime) {
  ShowSelectionScreen();
  const std::vector<uint8_t> before = Text();
  const uint16_t shape_before = machine_.BdaWord(platform::bda::kCursorShape);
  // Taken once, before the loop. The first call leaves 4000 bytes allocated and later ones must
  // reuse them; a fresh block each time would show 8000 bytes less on the second pass.
  const size_t heap_before = machine_.MaxAvail();

  // Scan code in the high byte, character in the low one. F1, F9 and Up have character 0, so the
  // list covers both plain and extended keys.
  const uint16_t keys[] = {0x011B, 0x1E61, 0x3B00, 0x4300, 0x4800, 0x1C0D};  // Esc a F1 F9 Up Enter
  for (const uint16_t key : keys) {
    PeekThenPress hand(key);
    machine_.AttachHost(&hand);
    ShowHelpScreen();
    // The hand lives for one pass of the loop, so the machine must let go of it before it is
    // destroyed.
    machine_.AttachHost(nullptr);

    const std::vector<uint8_t>& seen = hand.Seen();
    // If the machine had not been pumped the copy would be empty, and std::equal below would read
    // past its end.
    ASSERT_EQ(seen.size(), platform::kTextMemorySize);
    EXPECT_TRUE(std::equal(HelpScreen.begin(), HelpScreen.end(), seen.begin()));
    // Past the 25 rows each cell must still hold character 0 in 07h, which shows that the page was
    // written without running over its 4000 bytes.
    for (size_t i = kScreenPictureBytes; i < seen.size(); i += 2) {
      ASSERT_EQ(seen[i], 0x00) << i;
      ASSERT_EQ(seen[i + 1], 0x07) << i;
    }
    EXPECT_EQ(Text(), before) << std::hex << key;
    EXPECT_EQ(machine_.BdaWord(platform::bda::kCursorShape), shape_before);
    EXPECT_FALSE(KeyWaiting());                          // the whole key was taken
    EXPECT_EQ(machine_.MaxAvail(), heap_before - 4000);  // slot 1, reused
  }
}

TEST_F(HelpScreenTest, WithoutHeapThePageStaysAfterTheKey) {
  ShowSelectionScreen();
  // heap_bytes minus MaxAvail is what is already in use, so the new limit leaves 3999 bytes free,
  // one too few for a copy of the screen. With 500 bytes in use the limit would be 4499.
  machine_.SetHeapLimit(machine_.options().heap_bytes - machine_.MaxAvail() + 3999);
  PeekThenPress hand(0x011B);
  machine_.AttachHost(&hand);
  ShowHelpScreen();
  machine_.AttachHost(nullptr);
  // With no copy of the old screen there is nothing to put back, so the help page remains; the key
  // must be taken all the same.
  EXPECT_TRUE(std::equal(HelpScreen.begin(), HelpScreen.end(), machine_.TextMemory()));
  EXPECT_FALSE(KeyWaiting());
}

TEST_F(HelpScreenTest, TheTitleGoesToTheStartOfTextMemory) {
  picker_window_test::PaintBackdrop();
  ShowTitleScreen();
  EXPECT_TRUE(std::equal(TitleScreen.begin(), TitleScreen.end(), machine_.TextMemory()));
  // Byte 4000 is the character of cell 2000, the first after row 25. 2000 % 26 is 24, so the
  // backdrop has a 'y' there.
  EXPECT_EQ(machine_.TextMemory()[4000], 'a' + 2000 % 26);  // nothing beyond
}

}  // namespace
}  // namespace picker
