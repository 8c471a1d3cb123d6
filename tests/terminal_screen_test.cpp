#include <gtest/gtest.h>

#include <random>
#include <string>

#include "host/terminal/screen.h"
#include "host/terminal/title.h"
#include "platform/cp437.h"
#include "terminal_model.h"

namespace host::terminal {
namespace {

using testing::TerminalModel;

std::string ColourAs(ColourDepth depth, Rgb rgb) {
  switch (depth) {
    case ColourDepth::TrueColour:
      return "#" + std::to_string(rgb.r) + "," + std::to_string(rgb.g) + "," + std::to_string(rgb.b);
    case ColourDepth::Xterm256:
      return "@" + std::to_string(Nearest256(rgb));
    case ColourDepth::Ansi16: {
      const uint8_t vga = Nearest16(rgb);
      return std::to_string(AnsiColourOf(vga & 7) + (vga & 8));
    }
  }
  return "";
}

// Whether the model terminal shows what the grid holds: the glyph, and the
// colours wherever they can be seen.
::testing::AssertionResult Shows(const TerminalModel& model, const CellGrid& grid, ColourDepth depth) {
  if (!model.faults().empty()) return ::testing::AssertionFailure() << "terminal fault: " << model.faults()[0];
  for (int r = 0; r < grid.rows(); ++r) {
    for (int c = 0; c < grid.columns(); ++c) {
      const Cell& want = grid.at(r, c);
      const auto& got = model.at(r, c);
      auto fail = [&](const std::string& what) {
        return ::testing::AssertionFailure()
               << what << " differs at row " << r << " column " << c << ": shown " << got.fg << "/" << got.bg
               << ", wanted " << ColourAs(depth, want.fg) << "/" << ColourAs(depth, want.bg);
      };
      if (got.glyph != want.glyph) return fail("glyph");
      if (want.plain) {
        if (got.fg != "default" || got.bg != "default" || got.blink) return fail("plain cell");
        continue;
      }
      if (got.blink != want.blink) return fail("blink");
      if (want.glyph != U' ' && want.glyph != U'\u00A0' && got.fg != ColourAs(depth, want.fg))
        return fail("foreground");
      if ((want.glyph != U'\u2588' || want.blink) && got.bg != ColourAs(depth, want.bg)) return fail("background");
    }
  }
  return ::testing::AssertionSuccess();
}

CellGrid Filled(int columns, int rows, uint8_t character, uint8_t attribute) {
  CellGrid grid(columns, rows);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) grid.at(r, c) = TextCell(character, attribute);
  return grid;
}

// A picture as ANSI art tends to be: shading and block characters in runs
// of one colour pair, a few cells to a dozen long.
CellGrid ArtLike(int columns, int rows, unsigned seed) {
  std::mt19937 random(seed);
  const uint8_t glyphs[] = {0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDF, 0x20, 0xFE, 'A', 0xC4};
  CellGrid grid(columns, rows);
  for (int r = 0; r < rows; ++r) {
    int run = 0;
    uint8_t attribute = 0x07;
    for (int c = 0; c < columns; ++c) {
      if (run-- <= 0) {
        run = 2 + static_cast<int>(random() % 10);
        attribute = static_cast<uint8_t>(random() % 0x80);
      }
      grid.at(r, c) = TextCell(glyphs[random() % std::size(glyphs)], attribute);
    }
  }
  return grid;
}

class FrameEncoderAtDepth : public ::testing::TestWithParam<ColourDepth> {};

TEST_P(FrameEncoderAtDepth, EveryFrameOfARandomSeriesIsShownExactly) {
  const ColourDepth depth = GetParam();
  FrameEncoder encoder(depth);
  encoder.Invalidate(100, 30);  // a terminal larger than the PC's screen
  TerminalModel model(100, 30);
  CellGrid grid(100, 30);
  std::mt19937 random(7);
  for (int frame = 0; frame < 40; ++frame) {
    const int changes = frame == 0 ? 2000 : static_cast<int>(random() % 200);
    for (int k = 0; k < changes; ++k) {
      const int r = static_cast<int>(random() % 25), c = static_cast<int>(random() % 80);
      grid.at(r, c) = TextCell(static_cast<uint8_t>(random()), static_cast<uint8_t>(random()));
    }
    CursorSpot cursor;
    if (frame % 3 == 0) cursor = {true, static_cast<int>(random() % 25), static_cast<int>(random() % 80)};
    std::string out;
    encoder.Encode(grid, cursor, out);
    model.Feed(out);
    ASSERT_TRUE(Shows(model, grid, depth)) << "frame " << frame;
    EXPECT_EQ(model.cursor_visible(), cursor.visible);
    if (cursor.visible) {
      EXPECT_EQ(model.row(), cursor.row);
      EXPECT_EQ(model.column(), cursor.column);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllDepths, FrameEncoderAtDepth,
                         ::testing::Values(ColourDepth::TrueColour, ColourDepth::Xterm256, ColourDepth::Ansi16));

TEST(FrameEncoder, OnlyTheChangedCellIsWrittenAndAnIdleFrameWritesNothing) {
  FrameEncoder encoder(ColourDepth::TrueColour);
  encoder.Invalidate(80, 25);
  CellGrid grid = Filled(80, 25, 'A', 0x1E);
  std::string out;
  encoder.Encode(grid, {}, out);
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[2J", 0), 0u) << "a fresh screen starts by clearing";

  out.clear();
  encoder.Encode(grid, {}, out);
  EXPECT_EQ(out, "");

  grid.at(5, 10) = TextCell('B', 0x1E);
  out.clear();
  encoder.Encode(grid, {}, out);
  EXPECT_EQ(out, "\x1b[6;11HB");

  grid.at(5, 11) = TextCell('C', 0x4F);
  grid.at(5, 14) = TextCell('D', 0x4F);
  out.clear();
  encoder.Encode(grid, {}, out);
  EXPECT_EQ(out, "\x1b[38;2;255;255;255;48;2;170;0;0mC\x1b[2CD") << "the cursor is there already";
}

TEST(FrameEncoder, ColoursThatCannotBeSeenAreNotSent) {
  FrameEncoder encoder(ColourDepth::TrueColour);
  encoder.Invalidate(80, 25);
  CellGrid grid = Filled(80, 25, ' ', 0x17);
  std::string out;
  encoder.Encode(grid, {}, out);
  out.clear();
  grid.at(0, 0) = TextCell(' ', 0x1C);   // a space shows no foreground
  grid.at(0, 1) = TextCell(0xDB, 0x47);  // a full block no background
  encoder.Encode(grid, {}, out);
  EXPECT_EQ(out, "\x1b[H \x1b[38;2;170;170;170m\xE2\x96\x88");
}

TEST(FrameEncoder, BlinkIsSgr5AndTheReducedColoursAreUsed) {
  struct Case {
    ColourDepth depth;
    std::string sgr;
  } cases[] = {
      {ColourDepth::TrueColour, "\x1b[5;38;2;255;255;85;48;2;0;0;170m"},
      {ColourDepth::Xterm256, "\x1b[5;38;5;227;48;5;19m"},
      {ColourDepth::Ansi16, "\x1b[5;93;44m"},
  };
  for (const Case& c : cases) {
    FrameEncoder encoder(c.depth);
    encoder.Invalidate(80, 25);
    CellGrid grid(80, 25);
    grid.at(0, 0) = TextCell('X', 0x9E);  // blinking yellow on blue
    std::string out;
    encoder.Encode(grid, {}, out);
    EXPECT_EQ(out, "\x1b[0m\x1b[2J\x1b[H" + c.sgr + "X");
  }
}

TEST(FrameEncoder, EveryByteOfTheTextScreenShowsAsItsGlyph) {
  // Whatever a file put into text memory, ESC, BEL, NUL, CSI (9Bh) included,
  // the terminal receives only glyphs and this encoder's own sequences.
  FrameEncoder encoder(ColourDepth::TrueColour);
  encoder.Invalidate(80, 25);
  CellGrid grid(80, 25);
  for (int code = 0; code < 256; ++code) grid.at(code / 80, code % 80) = TextCell(static_cast<uint8_t>(code), 0x07);
  std::string out;
  encoder.Encode(grid, {}, out);
  TerminalModel model(80, 25);
  model.Feed(out);
  ASSERT_TRUE(Shows(model, grid, ColourDepth::TrueColour));
  EXPECT_EQ(model.at(0, 0x1B).glyph, U'\u2190');  // ESC as a left arrow
  EXPECT_EQ(model.at(0, 0x07).glyph, U'\u2022');  // BEL as a bullet
  EXPECT_EQ(model.at(0, 0x00).glyph, U' ');
  EXPECT_EQ(model.at(1, 0x7F - 80).glyph, U'\u2302');
  EXPECT_EQ(model.at(1, 0x9B - 80).glyph, U'\u00A2');
  for (const char ch : out) {
    const auto b = static_cast<uint8_t>(ch);
    EXPECT_TRUE(b >= 0x20 || b == 0x1B) << "control byte " << int{b};
  }
}

TEST(FrameEncoder, AFullFrameOfArtStaysUnder40KB) {
  for (const int rows : {25, 50}) {
    FrameEncoder encoder(ColourDepth::TrueColour);
    encoder.Invalidate(80, rows);
    std::string first, second;
    encoder.Encode(ArtLike(80, rows, 1), {}, first);
    encoder.Encode(ArtLike(80, rows, 2), {}, second);  // every cell differs from the last frame
    EXPECT_LT(first.size(), 40u * 1024) << rows << " rows";
    EXPECT_LT(second.size(), 40u * 1024) << rows << " rows";
  }
}

TEST(FrameEncoder, APictureMovedByRowsScrollsTheTerminalAndWritesOnlyTheNewRows) {
  const CellGrid page = ArtLike(80, 60, 5);
  auto window = [&](int top, int rows, bool note) {
    CellGrid grid(90, rows + 2);  // a wider and taller terminal than the picture
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < 80; ++c) grid.at(r, c) = page.at(top + r, c);
    if (note) grid.PutText(rows + 1, 0, " a note that stays put ", 0x70);
    return grid;
  };
  for (const bool note : {false, true}) {
    FrameEncoder encoder(ColourDepth::TrueColour);
    encoder.Invalidate(90, 27);
    TerminalModel model(90, 27);
    std::string full;
    encoder.Encode(window(10, 25, note), {}, full);
    model.Feed(full);
    for (const int top : {11, 12, 14, 13, 10, 30, 29}) {
      std::string out;
      const CellGrid grid = window(top, 25, note);
      encoder.Encode(grid, {}, out);
      model.Feed(out);
      ASSERT_TRUE(Shows(model, grid, ColourDepth::TrueColour)) << "top " << top;
      if (top != 30) {
        EXPECT_LT(out.size(), full.size() / 4) << "top " << top;
      }
    }
  }
}

TEST(FrameEncoder, TheCursorIsShownWhereTheScreenHasItAndHiddenAgain) {
  FrameEncoder encoder(ColourDepth::TrueColour);
  encoder.Invalidate(80, 25);
  CellGrid grid = Filled(80, 25, '.', 0x07);
  std::string out;
  encoder.Encode(grid, {}, out);
  out.clear();
  encoder.Encode(grid, {true, 24, 0}, out);
  EXPECT_EQ(out, "\x1b[25H\x1b[?25h");
  out.clear();
  encoder.Encode(grid, {true, 24, 0}, out);
  EXPECT_EQ(out, "");
  out.clear();
  encoder.Encode(grid, {}, out);
  EXPECT_EQ(out, "\x1b[?25l");
}

TEST(FrameEncoder, InvalidateRedrawsAfterAResize) {
  FrameEncoder encoder(ColourDepth::Xterm256);
  encoder.Invalidate(80, 25);
  CellGrid grid = Filled(80, 25, '#', 0x02);
  std::string out;
  encoder.Encode(grid, {}, out);
  encoder.Invalidate(90, 30);
  CellGrid bigger(90, 30);
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) bigger.at(r, c) = grid.at(r, c);
  out.clear();
  encoder.Encode(bigger, {}, out);
  TerminalModel model(90, 30);
  model.Feed(out);
  EXPECT_TRUE(Shows(model, bigger, ColourDepth::Xterm256));
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[2J", 0), 0u);
}

}  // namespace
}  // namespace host::terminal

namespace host::terminal {
namespace {

// The title is the window's: the viewer's name, then the program's CP437
// title as UTF-8. Whatever bytes that title holds (a SAUCE title is the
// file's), the sequence holds one OSC 2 and its ST, and only printable
// characters between them.
TEST(TerminalTitle, IsTheWindowsTitleInPrintableCharactersOnly) {
  struct Case {
    std::string program_title;
    std::string shown;
  } cases[] = {
      {"", "VORN ANSI VIEWER"},
      {"Tower - Vorn - 2400 bit/s", "VORN ANSI VIEWER - Tower - Vorn - 2400 bit/s"},
      {"\xdb\xb2\x81"
       "ber",
       "VORN ANSI VIEWER - \u2588\u2593\u00fc"
       "ber"},
      // ESC ] 0 ; x BEL, C1 CSI (9Bh in CP437 is a cent sign), DEL, NUL, no-break space.
      {std::string("a\x1b]0;x\x07"
                   "b\x9b"
                   "31m\x7f\x00\xff",
                   15),
       "VORN ANSI VIEWER - a\u2190]0;x\u2022b\u00a2"
       "31m\u2302  "},
  };
  for (const Case& c : cases) {
    const std::string sequence = TitleSequence(c.program_title);
    EXPECT_EQ(sequence, "\x1b]2;" + c.shown + "\x1b\\") << c.shown;
  }
  std::string every_byte;
  for (int b = 1; b < 256; ++b) every_byte += static_cast<char>(b);
  const std::string sequence = TitleSequence(every_byte);
  ASSERT_EQ(sequence.rfind("\x1b]2;", 0), 0u);
  ASSERT_EQ(sequence.substr(sequence.size() - 2), "\x1b\\");
  const std::string body = sequence.substr(4, sequence.size() - 6);
  size_t characters = 0;
  for (size_t i = 0; i < body.size(); ++characters) {
    const platform::Utf8Sequence s = platform::DecodeUtf8(std::string_view(body).substr(i));
    ASSERT_NE(s.length, 0u) << "not UTF-8 at " << i;
    EXPECT_TRUE(s.code_point >= 0x20 && (s.code_point < 0x7F || s.code_point > 0x9F))
        << static_cast<uint32_t>(s.code_point);
    i += s.length;
  }
  EXPECT_EQ(characters, kMaxTitleCharacters) << "the title is cut";
}

}  // namespace
}  // namespace host::terminal
