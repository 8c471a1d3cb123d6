// The title picture and the help page, built at compile time from their
// texts, colours and frame cells, and the two operations that show them.
#include "picker/screens.h"

#include <cstring>
#include <initializer_list>
#include <string_view>

#include "platform/machine.h"
#include "platform/toolkit.h"

namespace picker {

namespace {

// CP437 line, block and shade characters of the two pictures.
constexpr uint8_t kLightShade = 0xB0;
constexpr uint8_t kDarkShade = 0xB2;
constexpr uint8_t kMediumShade = 0xB1;
constexpr uint8_t kFullBlock = 0xDB;
constexpr uint8_t kLowerHalf = 0xDC;
constexpr uint8_t kUpperHalf = 0xDF;
constexpr uint8_t kVertical = 0xB3;
constexpr uint8_t kHorizontal = 0xC4;
constexpr uint8_t kTopRight = 0xBF;
constexpr uint8_t kBottomLeft = 0xC0;
constexpr uint8_t kTeeDown = 0xC2;
constexpr uint8_t kTeeUp = 0xC1;

// A picture being drawn: columns 1..80, rows 1..25.
class Canvas {
 public:
  explicit constexpr Canvas(uint8_t attr) {
    for (size_t i = 0; i < kScreenPictureBytes; i += 2) {
      cells_[i] = ' ';
      cells_[i + 1] = attr;
    }
  }
  constexpr void Set(int column, int row, uint8_t ch, uint8_t attr) {
    cells_[Offset(column, row)] = ch;
    cells_[Offset(column, row) + 1] = attr;
  }
  constexpr void Attr(int column, int row, uint8_t attr) { cells_[Offset(column, row) + 1] = attr; }
  // Attributes of consecutive cells from `column` on.
  constexpr void Attrs(int column, int row, std::initializer_list<uint8_t> attrs) {
    for (const uint8_t a : attrs) Attr(column++, row, a);
  }
  constexpr void Text(int column, int row, uint8_t attr, std::string_view text) {
    for (const char ch : text) Set(column++, row, static_cast<uint8_t>(ch), attr);
  }
  constexpr void Repeat(int first, int last, int row, uint8_t ch, uint8_t attr) {
    for (int c = first; c <= last; ++c) Set(c, row, ch, attr);
  }
  constexpr const ScreenPicture& Cells() const { return cells_; }

 private:
  static constexpr size_t Offset(int column, int row) {
    return (static_cast<size_t>(row - 1) * 80 + static_cast<size_t>(column - 1)) * 2;
  }
  ScreenPicture cells_{};
};

// --- TitleScreen -------------------------------------------------------------

// The letters V O R N in rows 2..8: "_" the top edge of a letter, "#" its
// body, ":" its shadow, "^" its reflection on the floor.
constexpr std::string_view kLogo[] = {
    "             __      __      ________      _________      ___     __            ",
    "             ##      ##      ########      #########      ###     ##            ",
    "             ##:     ##:    ##::::::##     ##::::::##     ####    ##:           ",
    "              ##    ##::    ##:     ##:    #########::    ##:##   ##:           ",
    "               ##  ##::     ##:     ##:    ##::::##::     ##: ### ##:           ",
    "                ####::       ########::    ##:    ###     ##:  :####:           ",
    "                ^^^^:        ^^^^^^^^:     ^^:    ^^^:    ^^:   ^^^^:           ",
};
constexpr int kLogoFirstRow = 2;

// The letters' bodies darken from white through light grey and cyan to blue.
struct Shade {
  uint8_t ch, attr;
};
constexpr Shade kBodyShade[] = {
    {kFullBlock, 0x0F},  // row 3: white
    {kFullBlock, 0x0F},  // row 4
    {kDarkShade, 0x7F},  // row 5: white on light grey
    {kDarkShade, 0x37},  // row 6: light grey on cyan
    {kDarkShade, 0x13},  // row 7: cyan on blue
};

constexpr std::string_view kCaption = "-= VORN ANSI VIEWER =- pick a picture and watch it scroll by =-";
static_assert(kCaption.size() == 63, "the caption fills columns 9 to 71");

constexpr ScreenPicture BuildTitleScreen() {
  Canvas p(0x0F);
  // Row 1: a blue sky; row 2: its lower edge, with the letters' tops.
  p.Repeat(1, 80, 1, kMediumShade, 0x10);
  for (int i = 0; i < 7; ++i) {
    const int row = kLogoFirstRow + i;
    for (int c = 1; c <= 80; ++c) {
      const char mark = kLogo[i][static_cast<size_t>(c - 1)];
      switch (mark) {
        case '_':
          p.Set(c, row, kLowerHalf, 0x1F);  // white below, the blue sky above
          break;
        case '#':
          p.Set(c, row, kBodyShade[row - 3].ch, kBodyShade[row - 3].attr);
          break;
        case ':':
          p.Set(c, row, kLightShade, 0x01);
          break;
        case '^':
          p.Set(c, row, kUpperHalf, 0x01);
          break;
        default:
          if (row == kLogoFirstRow) {
            p.Set(c, row, kUpperHalf, 0x01);
          } else {
            p.Set(c, row, ' ', 0x00);
          }
          break;
      }
    }
  }
  // Rows 9 and 10: a cyan floor over light grey.
  p.Repeat(1, 80, 9, kLowerHalf, 0x03);
  p.Repeat(1, 80, 10, kUpperHalf, 0x73);

  // Row 11: the caption, white with its dashes in grey.
  p.Text(9, 11, 0x0F, kCaption);
  for (int i = 0; i < static_cast<int>(kCaption.size()); ++i) {
    const char ch = kCaption[static_cast<size_t>(i)];
    if (ch == '-' || ch == '=') p.Attr(9 + i, 11, 0x07);
  }

  // Rows 12 to 24: the frame around the path line and the window.
  p.Set(1, 12, kVertical, 0x08);
  p.Text(7, 12, 0x01, "<-");
  p.Repeat(9, 78, 12, kHorizontal, 0x0F);
  p.Set(79, 12, kTopRight, 0x0F);
  p.Attrs(9, 12, {0x09, 0x09, 0x03, 0x03, 0x0B, 0x0B});
  for (int row = 13; row <= 23; ++row) {
    p.Set(1, row, kVertical, 0x0F);
    p.Set(79, row, kVertical, 0x0F);
  }
  p.Attr(1, 13, 0x07);
  p.Attr(79, 23, 0x07);
  p.Set(1, 24, kBottomLeft, 0x0F);
  p.Repeat(2, 72, 24, kHorizontal, 0x0F);
  p.Set(73, 24, '>', 0x0F);
  p.Set(79, 24, kVertical, 0x08);
  p.Attrs(66, 24, {0x0B, 0x0B, 0x03, 0x03, 0x09, 0x09, 0x01, 0x01});

  // Row 25 is left for the status line.
  p.Repeat(1, 80, 25, ' ', 0x07);
  return p.Cells();
}

// --- HelpScreen --------------------------------------------------------------

constexpr ScreenPicture BuildHelpScreen() {
  Canvas p(0x0F);
  p.Text(33, 1, 0x09, "VORN ANSI VIEWER");
  p.Repeat(33, 48, 2, kHorizontal, 0x01);
  p.Text(1, 3, 0x07, "The VORN ANSI VIEWER offers both a front-end menu selection for ansi files, and");
  p.Text(1, 4, 0x07, "also accepts a file parameter for an instant display.");

  p.Text(1, 6, 0x0A, "KEYS");
  p.Repeat(1, 80, 7, kHorizontal, 0x0D);
  p.Set(38, 7, kTeeDown, 0x0D);
  for (const int c : {1, 2, 3, 6, 9, 71, 75, 77, 78, 80}) p.Attr(c, 7, 0x05);

  p.Text(1, 8, 0x0B, "In the file selection screen:");
  p.Text(40, 8, 0x0B, "While viewing the ansi:");
  // The divider between the two columns of keys, and the blank beside it.
  for (int row = 8; row <= 17; ++row) {
    p.Set(38, row, kVertical, 0x0D);
    if (row != 9) p.Attr(39, row, 0x0D);
  }

  // Key names run from dark blue through light blue and cyan to light cyan.
  p.Text(1, 10, 0x0F, "Arrows - Moves the highlight bar");
  p.Attrs(1, 10, {0x01, 0x09, 0x03, 0x0B});
  p.Text(40, 10, 0x0F, "1-9   - Adjusts speed of scrolling");
  p.Attrs(40, 10, {0x01, 0x09, 0x03, 0x03, 0x03, 0x03});

  p.Text(1, 11, 0x0F, "Enter  - Selects the ansi to view");
  p.Attrs(1, 11, {0x01, 0x09, 0x03, 0x0B});
  p.Text(40, 11, 0x0F, "HOME  - Quickly scrolls to top of ansi");
  p.Attrs(40, 11, {0x01, 0x09, 0x03, 0x0B, 0x0B, 0x0B});

  p.Text(1, 12, 0x0F, "Esc    - Quits the VORN ANSI VIEWER");
  p.Attrs(1, 12, {0x01, 0x09, 0x03, 0x03, 0x03, 0x03, 0x03});
  p.Text(40, 12, 0x0F, "END   - Quickly scrolls to bottom of ansi");
  p.Attrs(40, 12, {0x01, 0x09, 0x03, 0x03, 0x03, 0x03});

  p.Text(1, 13, 0x0F, "C      - Changes directory/drive/mask");
  p.Attrs(1, 13, {0x01});
  p.Text(40, 13, 0x0F, "PgUp  - Scrolls up one page");
  p.Attrs(40, 13, {0x01, 0x09, 0x03, 0x0B, 0x0B, 0x0B});

  p.Text(1, 14, 0x0F, "F1     - Views this help screen");
  p.Attrs(1, 14, {0x01, 0x09});
  p.Text(40, 14, 0x0F, "PgDn  - Scrolls down one page");
  p.Attrs(40, 14, {0x01, 0x09, 0x03, 0x0B, 0x0B, 0x0B});

  p.Attr(40, 15, 0x0D);
  p.Attr(40, 16, 0x0D);
  p.Text(41, 15, 0x0F, "+    - Increases viewing resolution");
  p.Attrs(41, 15, {0x09, 0x09, 0x09, 0x09, 0x09});
  p.Text(41, 16, 0x0F, "-    - Decreases viewing resolution");
  p.Attrs(41, 16, {0x09, 0x09, 0x09, 0x09, 0x09});

  p.Text(40, 17, 0x0F, "ENTER - Returns to file selection screen");
  p.Attrs(40, 17, {0x01, 0x09, 0x03, 0x0B});

  p.Repeat(1, 80, 18, kHorizontal, 0x0D);
  p.Set(38, 18, kTeeUp, 0x0D);
  for (const int c : {1, 3, 4, 6, 8, 70, 74, 77, 78, 80}) p.Attr(c, 18, 0x05);

  p.Text(1, 20, 0x0C, "CREDITS");
  p.Text(40, 20, 0x0C, "FEATURES TO BE IMPLEMENTED");
  p.Repeat(1, 7, 21, kHorizontal, 0x04);
  p.Repeat(40, 65, 21, kHorizontal, 0x04);
  p.Text(1, 22, 0x07, "Coding:  the VORN team");
  p.Text(40, 22, 0x07, "256 color ANSI viewing,");
  p.Text(1, 23, 0x07, "Ansi:    the VORN team");
  p.Text(40, 23, 0x07, "Background MOD, screen saver, GIF viewer");

  p.Text(1, 25, 0x0E, "[PRESS A KEY TO RETURN TO THE FILE SELECTION SCREEN]");
  return p.Cells();
}

// What ShowHelpScreen clears the text window to: character 0 in 07h.
constexpr uint8_t kClearAttr = 0x07;
constexpr int kHelpSaveSlot = 1;

}  // namespace

constinit const ScreenPicture TitleScreen = BuildTitleScreen();
constinit const ScreenPicture HelpScreen = BuildHelpScreen();

void ShowTitleScreen() { std::memcpy(platform::pc().TextMemory(), TitleScreen.data(), kScreenPictureBytes); }

void ShowHelpScreen() {
  platform::Machine& m = platform::pc();
  platform::toolkit::SaveScreenPage(kHelpSaveSlot);
  uint8_t* text = m.TextMemory();
  for (size_t i = 0; i < platform::kTextMemorySize; i += 2) {
    text[i] = 0x00;
    text[i + 1] = kClearAttr;
  }
  std::memcpy(text, HelpScreen.data(), kScreenPictureBytes);
  // INT 16h AH=00h takes the whole key, an extended one included.
  (void)m.BiosReadKey();
  platform::toolkit::RestoreScreenPage(kHelpSaveSlot);
}

}  // namespace picker
