// The modern interpreter: bytes in, cells, cursor and modes out, one table
// row per rule; and the same picture however its rows are windowed and
// however its bytes are split.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ansi/modern.h"
#include "ansi/modern_picture.h"
#include "platform/vga.h"

namespace ansi {
namespace {

using namespace std::string_literals;

struct Picture {
  std::vector<uint8_t> cells;
  ModernState state;
  uint8_t ch(uint32_t r, uint32_t c) const { return cells[r * kModernRowBytes + c * 2]; }
  uint8_t attr(uint32_t r, uint32_t c) const { return cells[r * kModernRowBytes + c * 2 + 1]; }
};

// The whole picture as one window.
Picture Interpret(const std::string& bytes, uint32_t max_rows = 64) {
  Picture p;
  p.cells.assign(static_cast<size_t>(max_rows) * kModernRowBytes, 0);
  p.state = ModernStart(max_rows);
  ModernRows window{p.cells.data(), 0, max_rows, {}, {}};
  ModernInterpret(p.state, window, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return p;
}

// A window of `band` rows over a store, slid as the cursor goes; the bytes
// fed in pieces of `piece`.
Picture InterpretBanded(const std::string& bytes, uint32_t max_rows, uint32_t band, size_t piece) {
  Picture p;
  p.cells.assign(static_cast<size_t>(max_rows) * kModernRowBytes, 0);
  std::vector<uint8_t> cells(static_cast<size_t>(band) * kModernRowBytes, 0);
  ModernRows window{cells.data(), 0, band, {}, {}};
  window.clear_kept = [&](uint32_t row) { std::memset(&p.cells[row * kModernRowBytes], 0, kModernRowBytes); };
  window.move_to = [&](ModernRows& w, uint32_t row) {
    std::memcpy(&p.cells[w.top * kModernRowBytes], w.cells, std::min(w.rows, max_rows - w.top) * kModernRowBytes);
    w.top = std::min(row - row % band, max_rows - band);
    std::memcpy(w.cells, &p.cells[w.top * kModernRowBytes], band * kModernRowBytes);
  };
  p.state = ModernStart(max_rows);
  for (size_t at = 0; at < bytes.size() && !p.state.ended; at += piece) {
    ModernInterpret(p.state, window, reinterpret_cast<const uint8_t*>(bytes.data()) + at,
                    std::min(piece, bytes.size() - at));
  }
  std::memcpy(&p.cells[window.top * kModernRowBytes], window.cells, band * kModernRowBytes);
  return p;
}

struct Cell {
  uint32_t row, col;
  uint8_t ch, attr;
};

struct Case {
  const char* rule;
  std::string bytes;
  std::vector<Cell> cells;  // cells that must hold these values
  uint32_t row, col;        // the cursor afterwards
  uint32_t height;
};

void ExpectCase(const Case& c) {
  const Picture p = Interpret(c.bytes);
  for (const Cell& cell : c.cells) {
    EXPECT_EQ(p.ch(cell.row, cell.col), cell.ch) << c.rule << " at " << cell.row << "," << cell.col;
    EXPECT_EQ(p.attr(cell.row, cell.col), cell.attr) << c.rule << " at " << cell.row << "," << cell.col;
  }
  EXPECT_EQ(p.state.row, c.row) << c.rule;
  EXPECT_EQ(p.state.col, c.col) << c.rule;
  EXPECT_EQ(p.state.height, c.height) << c.rule;
}

TEST(ModernInterpreter, EachRuleAsBytesInCellsOut) {
  const Case cases[] = {
      // 1. Line ends, tabs, SUB and the other controls.
      {"LF: column 0 of the next row", "AB\nC", {{0, 0, 'A', 7}, {1, 0, 'C', 7}}, 1, 1, 2},
      {"CR: column 0 of the same row", "AB\rC", {{0, 0, 'C', 7}, {0, 1, 'B', 7}}, 0, 1, 1},
      {"CR LF is one line end", "A\r\nB", {{1, 0, 'B', 7}}, 1, 1, 2},
      {"LF CR is one line end too", "A\n\rB", {{1, 0, 'B', 7}}, 1, 1, 2},
      {"HT: the next multiple of 8", "A\tB", {{0, 8, 'B', 7}}, 0, 9, 1},
      {"HT stops at column 79", "\x1b[78C\t\tX", {{0, 79, 'X', 7}}, 1, 0, 1},
      {"SUB ends the picture",
       "A\x1a"
       "B",
       {{0, 0, 'A', 7}, {0, 1, 0, 0}},
       0,
       1,
       1},
      {"other controls are glyphs",
       "\x01\x07\x08\x7f",
       {{0, 0, 1, 7}, {0, 1, 7, 7}, {0, 2, 8, 7}, {0, 3, 0x7f, 7}},
       0,
       4,
       1},
      {"80 columns wrap to the next row", std::string(80, 'x') + "y", {{0, 79, 'x', 7}, {1, 0, 'y', 7}}, 1, 1, 2},
      // The wrap of ANSI.SYS and the DOS editors: at once, and what follows
      // acts from the next row.
      {"80 columns, the cursor at once in the next row", std::string(80, 'x'), {}, 1, 0, 1},
      {"80 columns then CR LF: an empty row", std::string(80, 'x') + "\r\ny", {{1, 0, 0, 0}, {2, 0, 'y', 7}}, 2, 1, 3},
      {"80 columns then LF alone: an empty row", std::string(80, 'x') + "\ny", {{2, 0, 'y', 7}}, 2, 1, 3},
      {"80 columns then CR: the next row's start", std::string(80, 'x') + "\ry", {{1, 0, 'y', 7}}, 1, 1, 2},
      {"80 columns then CUF: from the next row",
       std::string(80, 'x') + "\x1b[5Cy",
       {{0, 79, 'x', 7}, {1, 5, 'y', 7}},
       1,
       6,
       2},
      {"80 columns then CUU: back to the full row", std::string(80, 'x') + "\x1b[Ay", {{0, 0, 'y', 7}}, 0, 1, 1},
      {"80 columns then CUB: stays on the next row", std::string(80, 'x') + "\x1b[Dy", {{1, 0, 'y', 7}}, 1, 1, 2},
      {"80 columns then a colour", std::string(80, 'x') + "\x1b[31my", {{1, 0, 'y', 4}}, 1, 1, 2},
      {"the last row full: nothing cut", "\x1b[64;1H" + std::string(80, 'x'), {{63, 79, 'x', 7}}, 64, 0, 64},
      {"80 columns then RCP: back at SCP", "\x1b[s" + std::string(80, 'x') + "\x1b[uy", {{0, 0, 'y', 7}}, 0, 1, 1},
      // 2. Sequences end at their final byte and never swallow text.
      {"ESC[K ends at K", "AB\x1b[KHello", {{0, 2, 'H', 7}, {0, 6, 'o', 7}}, 0, 7, 1},
      {"unknown final, text after it", "\x1b[5zHi", {{0, 0, 'H', 7}}, 0, 2, 1},
      {"ESC without [ is dropped alone",
       "\x1b"
       "AB",
       {{0, 0, 'A', 7}, {0, 1, 'B', 7}},
       0,
       2,
       1},
      {"ESC ESC [ m is one sequence", "\x1b\x1b[31mX", {{0, 0, 'X', 4}}, 0, 1, 1},
      {"a byte outside a sequence ends it", "\x1b[3\nX", {{1, 0, 'X', 7}}, 1, 1, 2},
      {"intermediates: read, ignored", "\x1b[1 qX", {{0, 0, 'X', 7}}, 0, 1, 1},
      {"huge values are clamped", "\x1b[99999999999CX", {{0, 79, 'X', 7}}, 1, 0, 1},
      {"huge rows stop at the picture", "\x1b[4294967297;1HX", {}, 64, 0, 0},
      // Control strings: consumed up to BEL or ST, never drawn.
      {"OSC window title to BEL",
       "A\x1b]0;a title\x07"
       "B",
       {{0, 0, 'A', 7}, {0, 1, 'B', 7}},
       0,
       2,
       1},
      {"OSC hyperlink to ST around its text",
       "A\x1b]8;;http://x.org/\x1b\\link\x1b]8;;\x1b\\"
       "B",
       {{0, 1, 'l', 7}, {0, 5, 'B', 7}},
       0,
       6,
       1},
      {"DCS, APC, PM and SOS", "\x1bPq#0~-\x1b\\\x1b_apc\x07\x1b^pm\x1b\\\x1bXsos\x07X", {{0, 0, 'X', 7}}, 0, 1, 1},
      {"an OSC cut by the file's end", "AB\x1b]0;never ends", {{0, 2, 0, 0}}, 0, 2, 1},
      {"an OSC cut by a line end", "A\x1b]0;title\r\nB", {{1, 0, 'B', 7}}, 1, 1, 2},
      {"an OSC cut by a sequence", "A\x1b]0;t\x1b[31mB", {{0, 1, 'B', 4}}, 0, 2, 1},
      {"an OSC cut by SUB: the picture ends",
       "A\x1b]0;t\x1a"
       "B",
       {{0, 1, 0, 0}},
       0,
       1,
       1},
      {"an OSC past its bound: the rest is text",
       "\x1b]" + std::string(kModernMaxStringBytes, 'x') + "YZ",
       {{0, 0, 'Y', 7}, {0, 1, 'Z', 7}},
       0,
       2,
       1},
      // ANSI music: ESC [ M or N, then music-macro text up to SO.
      {"a tune is not drawn",
       "A\x1b[MFT120O4L8CDE\x0e"
       "B",
       {{0, 1, 'B', 7}},
       0,
       2,
       1},
      {"a tune in lower case",
       "\x1b[Mft120o4cde\x0e"
       "B",
       {{0, 0, 'B', 7}},
       0,
       1,
       1},
      {"a tune after ESC [ N, over line ends",
       "\x1b[N cde\r\nfga\x0e"
       "B",
       {{0, 0, 'B', 7}},
       0,
       1,
       1},
      {"ESC [ 2 M is delete-line, no tune", "AB\x1b[2MCD\x0e", {{0, 2, 'C', 7}, {0, 4, 0x0e, 7}}, 0, 5, 1},
      {"ESC [ M then art: no tune, drawn",
       "\x1b[Mab\xdb\x1b[31mX",
       {{0, 0, 'a', 7}, {0, 2, 0xdb, 7}, {0, 3, 'X', 4}},
       0,
       4,
       1},
      {"ESC [ M then a sequence: drawn as before", "\x1b[M\x1b[1;31mX", {{0, 0, 'X', 0x0c}}, 0, 1, 1},
      // 3. Cursor movement.
      {"CUU stops at row 0", "\n\n\x1b[5AX", {{0, 0, 'X', 7}}, 0, 1, 1},
      {"CUD default 1", "\x1b[BX", {{1, 0, 'X', 7}}, 1, 1, 2},
      {"CUD 0 counts as 1", "\x1b[0BX", {{1, 0, 'X', 7}}, 1, 1, 2},
      {"CUF and CUB", "\x1b[10C\x1b[3DX", {{0, 7, 'X', 7}}, 0, 8, 1},
      {"CUB stops at column 0", "AB\x1b[9DX", {{0, 0, 'X', 7}}, 0, 1, 1},
      {"CUP is 1-based", "\x1b[3;5HX", {{2, 4, 'X', 7}}, 2, 5, 3},
      {"f is CUP", "\x1b[2;2fX", {{1, 1, 'X', 7}}, 1, 2, 2},
      {"CUP without parameters homes", "AB\x1b[HX", {{0, 0, 'X', 7}}, 0, 1, 1},
      {"CUP with an empty row", "\x1b[;3HX", {{0, 2, 'X', 7}}, 0, 3, 1},
      {"CUP clamps the column", "\x1b[1;200HX", {{0, 79, 'X', 7}}, 1, 0, 1},
      {"SCP and RCP", "\x1b[2;3H\x1b[s\x1b[HA\x1b[uB", {{0, 0, 'A', 7}, {1, 2, 'B', 7}}, 1, 3, 2},
      // Erasing: blanks in the current attribute.
      {"EL 0 from the cursor",
       "ABCD\x1b[2D\x1b[44m\x1b[K",
       {{0, 1, 'B', 7}, {0, 2, ' ', 0x17}, {0, 79, ' ', 0x17}},
       0,
       2,
       1},
      {"EL 1 up to the cursor", "ABCD\x1b[2D\x1b[1K", {{0, 0, ' ', 7}, {0, 2, ' ', 7}, {0, 3, 'D', 7}}, 0, 2, 1},
      {"EL 2 the whole row", "ABCD\x1b[2K", {{0, 0, ' ', 7}, {0, 3, ' ', 7}}, 0, 4, 1},
      // ED empties the rows it erases; the cursor's row gets blanks as EL.
      {"ED 0 to the end", "A\nB\nC\x1b[2;1H\x1b[J", {{0, 0, 'A', 7}, {1, 0, ' ', 7}, {2, 0, 0, 0}}, 1, 0, 2},
      {"ED 1 to the cursor", "A\nB\nC\x1b[2;1H\x1b[1J", {{0, 0, 0, 0}, {1, 0, ' ', 7}, {2, 0, 'C', 7}}, 1, 0, 3},
      {"ED 1 below the picture erases only the picture",
       "A\x1b[5;1H\x1b[1J",
       {{0, 0, 0, 0}, {2, 0, 0, 0}, {4, 0, ' ', 7}, {4, 1, 0, 0}},
       4,
       0,
       5},
      {"ED 2 clears the picture and homes", "A\nB\nC\x1b[2JX", {{0, 0, 'X', 7}, {1, 0, 0, 0}, {2, 0, 0, 0}}, 0, 1, 1},
      // SGR.
      {"SGR colours in ANSI order", "\x1b[31;42mX", {{0, 0, 'X', 0x24}}, 0, 1, 1},
      {"bold is the intensity bit", "\x1b[1;34mX\x1b[22mY", {{0, 0, 'X', 0x09}, {0, 1, 'Y', 0x01}}, 0, 2, 1},
      {"bold stays over colour changes", "\x1b[1m\x1b[32mX", {{0, 0, 'X', 0x0A}}, 0, 1, 1},
      {"blink bit with 5, off with 25", "\x1b[5mX\x1b[25mY", {{0, 0, 'X', 0x87}, {0, 1, 'Y', 0x07}}, 0, 2, 1},
      {"90-97 bright foregrounds", "\x1b[91mX", {{0, 0, 'X', 0x0C}}, 0, 1, 1},
      {"100-107 bright backgrounds", "\x1b[104mX", {{0, 0, 'X', 0x97}}, 0, 1, 1},
      {"39 and 49 the defaults", "\x1b[1;31;44m\x1b[39;49mX", {{0, 0, 'X', 0x0F}}, 0, 1, 1},
      {"0 and an empty SGR reset", "\x1b[1;5;31;44m\x1b[mX", {{0, 0, 'X', 0x07}}, 0, 1, 1},
      {"7 swaps as ANSI.SYS", "\x1b[1;31;44;7mX\x1b[27mY", {{0, 0, 'X', 0x49}, {0, 1, 'Y', 0x1C}}, 0, 2, 1},
      {"38;5 and 48;5", "\x1b[38;5;9;48;5;4mX", {{0, 0, 'X', 0x1C}}, 0, 1, 1},
      {"38;5 cube and grey", "\x1b[38;5;226mX\x1b[38;5;240mY", {{0, 0, 'X', 0x0E}, {0, 1, 'Y', 0x08}}, 0, 2, 1},
      {"38;2 and 48;2 nearest colour", "\x1b[38;2;250;250;250;48;2;170;85;0mX", {{0, 0, 'X', 0x6F}}, 0, 1, 1},
      {"other SGR values are ignored", "\x1b[4;3;9;53;31mX", {{0, 0, 'X', 0x04}}, 0, 1, 1},
      {"38 cut short changes nothing", "\x1b[31m\x1b[38;5mX", {{0, 0, 'X', 0x04}}, 0, 1, 1},
      {"38 in an unknown form: the rest of the SGR is not read", "\x1b[38;9;31;1mX", {{0, 0, 'X', 0x07}}, 0, 1, 1},
      // Private modes and the rest.
      {"?7l: no wrap at the last column",
       "\x1b[?7l" + std::string(81, 'x') + "y",
       {{0, 79, 'y', 7}, {1, 0, 0, 0}},
       0,
       79,
       1},
      {"?7h: wrap again", "\x1b[?7l\x1b[?7h" + std::string(80, 'x') + "y", {{1, 0, 'y', 7}}, 1, 1, 2},
      {"harmless modes are ignored", "\x1b[7h\x1b[?1000h\x1b[?25l\x1b[=7hX", {{0, 0, 'X', 7}}, 0, 1, 1},
      {"private CUP is ignored", "\x1b[?5;5HX", {{0, 0, 'X', 7}}, 0, 1, 1},
  };
  for (const Case& c : cases) ExpectCase(c);
}

// "row 0" to "row N-1", CR LF after each: after 30 of them the screen of a
// 25-row terminal has scrolled 6 rows.
std::string ScrollingRows(int rows) {
  std::string out;
  for (int r = 0; r < rows; ++r) out += "row " + std::to_string(r) + "\r\n";
  return out;
}

// Once the text has scrolled past the 25 rows of the screen, a cursor
// position or ED 2 addresses that screen, as the terminal an ANSImation was
// watched on did; until then, and in a picture that never does, rows are
// the picture's.
TEST(ModernInterpreter, AfterTheScreenScrolledPositionsAreTheScreens) {
  const std::string r30 = ScrollingRows(30);
  const std::string full_screen = ScrollingRows(24) + std::string(80, 'x');  // the last cell drawn
  const Case cases[] = {
      {"a home goes to the screen's top row", r30 + "\x1b[HX", {{6, 0, 'X', 7}, {0, 0, 'r', 7}}, 6, 1, 30},
      {"CUP counts from there", r30 + "\x1b[10;5HX", {{15, 4, 'X', 7}}, 15, 5, 30},
      {"HVP too", r30 + "\x1b[2;1fX", {{7, 0, 'X', 7}}, 7, 1, 30},
      {"CUP stops at the screen's bottom", r30 + "\x1b[99;1HX", {{30, 0, 'X', 7}}, 30, 1, 31},
      {"ED 2 erases the screen alone and homes to its top",
       r30 + "\x1b[2JX",
       {{5, 0, 'r', 7}, {6, 0, 'X', 7}, {6, 1, 0, 0}, {7, 0, 0, 0}, {29, 0, 0, 0}},
       6,
       1,
       7},
      {"ED 1 erases from the screen's top",
       r30 + "\x1b[12;1H\x1b[1J",
       {{5, 0, 'r', 7}, {6, 0, 0, 0}, {16, 0, 0, 0}},
       17,
       0,
       30},
      {"CUU stops at the screen's top", r30 + "\x1b[3;1H\x1b[9AX", {{6, 0, 'X', 7}}, 6, 1, 30},
      {"CUD stops at its bottom", r30 + "\x1b[H\x1b[99BX", {{30, 0, 'X', 7}}, 30, 1, 31},
      {"a line end from the bottom row scrolls it",
       r30 + "\x1b[25;1H\nY\x1b[HX",
       {{31, 0, 'Y', 7}, {7, 0, 'X', 7}},
       7,
       1,
       32},
      {"so does the text wrapping from it", r30 + "\x1b[25;80HAB\x1b[HX", {{31, 0, 'B', 7}, {7, 0, 'X', 7}}, 7, 1, 32},
      // As before: nothing drawn after the position, no scrolling yet.
      {"a picture that parks the cursor at its end",
       r30 + "\x1b[H\x1b[0m",
       {{0, 0, 'r', 7}, {29, 0, 'r', 7}},
       6,
       0,
       30},
      {"a screen whose last cell is drawn has not scrolled", full_screen + "\x1b[HX", {{0, 0, 'X', 7}}, 0, 1, 25},
      {"ED 2 before scrolling empties the picture",
       ScrollingRows(20) + "\x1b[2JX",
       {{0, 0, 'X', 7}, {1, 0, 0, 0}},
       0,
       1,
       1},
      {"a cursor movement below the screen scrolls nothing",
       "\x1b[40;1HX\x1b[HY\x1b[30BZ",
       {{39, 0, 'X', 7}, {0, 0, 'Y', 7}, {30, 1, 'Z', 7}},
       30,
       2,
       40},
      {"moving back up over the picture's rows before any position", r30 + "\x1b[30AX", {{0, 0, 'X', 7}}, 0, 1, 30},
  };
  for (const Case& c : cases) ExpectCase(c);
}

// Files whose every full row is followed by a line end (captures of
// terminal screens, files of today's editors): the survey finds them, and
// there the line end after a full row ends that row.
Picture InterpretSurveyed(const std::string& bytes, ModernReading& reading) {
  ModernSurvey survey;
  ModernSurveyBytes(survey, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  reading = ModernReadingOf(survey);
  Picture p;
  p.cells.assign(64 * kModernRowBytes, 0);
  p.state = ModernStart(64, reading);
  ModernRows window{p.cells.data(), 0, 64, {}, {}};
  ModernInterpret(p.state, window, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return p;
}

TEST(ModernInterpreter, TerminalStyleFilesEndFullRowsWithTheirLineEnds) {
  const std::string full(80, 'x');
  struct Row {
    const char* rule;
    std::string bytes;
    bool terminal_style;
    uint32_t height;
    uint32_t row, col;  // the cursor afterwards
  };
  const Row rows[] = {
      {"no full row: nothing to decide", "ab\r\ncd\r\n", false, 2, 2, 0},
      {"full rows, each then CR LF", full + "\r\n" + full + "\r\ny", true, 3, 2, 1},
      {"full rows, each then LF alone", full + "\n" + full + "\ny", true, 3, 2, 1},
      {"full rows, each then CR alone", full + "\r" + full + "\ry", true, 3, 2, 1},
      {"a colour between the row and its line end", full + "\x1b[0m\r\ny", true, 2, 1, 1},
      {"one row not full, its line end as always", full + "\r\nab\r\n" + full + "\r\ny", true, 4, 3, 1},
      {"a row drawn by CUF and CUP, then its line end", "\x1b[1;70Habcdefghijk\r\ny", true, 2, 1, 1},
      {"the last row full, no line end after it", full + "\r\n" + full, true, 2, 2, 0},
      {"two line ends: the second makes an empty row", full + "\r\n\r\ny", true, 3, 2, 1},
      {"one full row then text: the DOS wrap", full + "\r\n" + full + "y", false, 4, 3, 1},
      {"one full row then CUF: the DOS wrap", full + "\r\n" + full + "\x1b[Cy\r\n", false, 4, 4, 0},
      {"a full row before a SUB decides nothing", full + "\r\n" + full + "\x1a" + full + "y", true, 2, 2, 0},
  };
  for (const Row& r : rows) {
    ModernReading reading;
    const Picture p = InterpretSurveyed(r.bytes, reading);
    EXPECT_EQ(reading.terminal_style, r.terminal_style) << r.rule;
    EXPECT_EQ(p.state.height, r.height) << r.rule;
    EXPECT_EQ(p.state.row, r.row) << r.rule;
    EXPECT_EQ(p.state.col, r.col) << r.rule;
  }
  // In a file read terminal-style, a tab or a cursor sequence after the
  // full row leaves the line end that follows it a line end.
  const Row moved[] = {
      {"a tab between the row and its line end", full + "\t\r\ny", true, 3, 2, 1},
      {"RCP between the row and its line end", "\x1b[s" + full + "\x1b[u\r\ny", true, 2, 1, 1},
  };
  for (const Row& r : moved) {
    Picture p;
    p.cells.assign(64 * kModernRowBytes, 0);
    p.state = ModernStart(64, ModernReading{r.terminal_style});
    ModernRows window{p.cells.data(), 0, 64, {}, {}};
    ModernInterpret(p.state, window, reinterpret_cast<const uint8_t*>(r.bytes.data()), r.bytes.size());
    EXPECT_EQ(p.state.height, r.height) << r.rule;
    EXPECT_EQ(p.state.row, r.row) << r.rule;
    EXPECT_EQ(p.state.col, r.col) << r.rule;
  }
  // The survey decides the same however the file is split.
  const std::string file = full +
                           "\x1b[1;3"
                           "1m\r\n" +
                           full + "\r\n";
  for (size_t piece : {size_t{1}, size_t{3}, size_t{7}}) {
    ModernSurvey survey;
    for (size_t at = 0; at < file.size(); at += piece) {
      ModernSurveyBytes(survey, reinterpret_cast<const uint8_t*>(file.data()) + at, std::min(piece, file.size() - at));
    }
    EXPECT_TRUE(ModernReadingOf(survey).terminal_style) << "pieces of " << piece;
  }
}

TEST(ModernInterpreter, Utf8FilesAreDrawnInCodePage437) {
  struct Row {
    const char* rule;
    std::string bytes;
    bool utf8;
    std::vector<uint8_t> codes;  // row 0 from column 0
    uint32_t substitutes;
  };
  const Row rows[] = {
      {"box drawing, blocks and shades",
       "\u250c\u2500\u2510\u2588\u2593\u2591",
       true,
       {0xDA, 0xC4, 0xBF, 0xDB, 0xB2, 0xB0},
       0},
      {"accented letters and Greek",
       "caf\u00e9 \u00c7\u03b1\u00df",
       true,
       {'c', 'a', 'f', 0x82, ' ', 0x80, 0xE0, 0xE1},
       0},
      {"arrows and the glyphs of control codes", "\u2192\u2190\u263a\u266b", true, {0x1A, 0x1B, 0x01, 0x0E}, 0},
      {"no CP437 glyph: the substitute",
       "a\U0001F600b\u4e00",
       true,
       {'a', kModernSubstitute, 'b', kModernSubstitute},
       2},
      {"near forms: rounded corners, half and heavy lines",
       "\u256d\u2574\u2501\u2577\u2019",
       true,
       {0xDA, 0xC4, 0xC4, 0xB3, '\''},
       0},
      {"a BOM first is not drawn",
       "\xef\xbb\xbf"
       "ab\u2591",
       true,
       {'a', 'b', 0xB0},
       0},
      {"the BOM alone makes it UTF-8",
       "\xef\xbb\xbf"
       "ab",
       true,
       {'a', 'b', 0},
       0},
      {"only ASCII: code page 437", "ab", false, {'a', 'b'}, 0},
      {"one byte that is no UTF-8 keeps CP437", "\u2591\xb0", false, {0xE2, 0x96, 0x91, 0xB0}, 0},
      {"a sequence cut by the file's end", "\u2591\xe2\x96", false, {0xE2, 0x96, 0x91, 0xE2, 0x96}, 0},
      {"an overlong form", "\u2591\xc0\xaf", false, {0xE2, 0x96, 0x91, 0xC0, 0xAF}, 0},
      {"a surrogate", "\u2591\xed\xa0\x80", false, {0xE2, 0x96, 0x91, 0xED}, 0},
      {"UTF-8 in a string and a colour between", "\x1b]0;t\u00eftle\x07\x1b[31m\u00e9", true, {0x82, 0}, 0},
  };
  for (const Row& r : rows) {
    ModernSurvey survey;
    ModernSurveyBytes(survey, reinterpret_cast<const uint8_t*>(r.bytes.data()), r.bytes.size());
    ModernReading reading;
    const Picture p = InterpretSurveyed(r.bytes, reading);
    EXPECT_EQ(reading.utf8, r.utf8) << r.rule;
    for (size_t c = 0; c < r.codes.size(); ++c)
      EXPECT_EQ(p.ch(0, static_cast<uint32_t>(c)), r.codes[c]) << r.rule << " column " << c;
    if (r.utf8) {
      EXPECT_EQ(survey.substitutes, r.substitutes) << r.rule;
    }
  }
  // A full row of characters of three bytes each, then its line end: the
  // survey counts the columns as UTF-8 and finds a terminal-style file.
  std::string row;
  for (int c = 0; c < 80; ++c) row += "\u2588";
  ModernReading reading;
  const Picture p = InterpretSurveyed(row + "\r\n" + row + "\r\nx", reading);
  EXPECT_TRUE(reading.utf8);
  EXPECT_TRUE(reading.terminal_style);
  EXPECT_EQ(p.ch(0, 79), 0xDB);
  EXPECT_EQ(p.ch(2, 0), 'x');
  EXPECT_EQ(p.state.height, 3u);
  // Split anywhere, a UTF-8 picture is the same.
  const std::string art = "\xef\xbb\xbf\x1b[1;31m\u2554\u2550\u2557\r\n\u2551\U0001F600\u2551\u00e9\r\n";
  ModernSurvey survey;
  ModernSurveyBytes(survey, reinterpret_cast<const uint8_t*>(art.data()), art.size());
  ASSERT_TRUE(ModernReadingOf(survey).utf8);
  Picture whole;
  whole.cells.assign(8 * kModernRowBytes, 0);
  whole.state = ModernStart(8, ModernReadingOf(survey));
  ModernRows window{whole.cells.data(), 0, 8, {}, {}};
  for (size_t at = 0; at < art.size(); ++at) {
    ModernInterpret(whole.state, window, reinterpret_cast<const uint8_t*>(art.data()) + at, 1);
  }
  const uint8_t expected[2][4] = {{0xC9, 0xCD, 0xBB, 0}, {0xBA, kModernSubstitute, 0xBA, 0x82}};
  for (uint32_t r = 0; r < 2; ++r) {
    for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(whole.ch(r, c), expected[r][c]) << r << "," << c;
  }
  EXPECT_EQ(whole.attr(0, 0), 0x0C);
}

TEST(ModernInterpreter, TunesAreKeptWithWhereTheyStand) {
  const std::string bytes =
      "AB\x1b[MFT120O4L8CDE\x0e"
      "\r\n\x1b[5C\x1b[Mbt255 c#d-\x0e"
      "\x1b[N P4 abc\x0e"
      "\x1b[Mno tune\x1b[m";
  for (size_t piece : {size_t{1}, size_t{7}, bytes.size()}) {
    const Picture p = InterpretBanded(bytes, 8, 2, piece);
    ASSERT_EQ(p.state.tunes.size(), 3u) << "pieces of " << piece;
    EXPECT_EQ(p.state.tunes[0].text, "MFT120O4L8CDE");
    EXPECT_EQ(p.state.tunes[0].offset, 2u);
    EXPECT_EQ(p.state.tunes[0].row, 0u);
    EXPECT_EQ(p.state.tunes[0].col, 2u);
    EXPECT_EQ(p.state.tunes[1].text, "Mbt255 c#d-");
    EXPECT_EQ(p.state.tunes[1].offset, bytes.find("\x1b[Mb"));
    EXPECT_EQ(p.state.tunes[1].row, 1u);
    EXPECT_EQ(p.state.tunes[1].col, 5u);
    EXPECT_EQ(p.state.tunes[2].text, "N P4 abc");
    EXPECT_EQ(p.ch(1, 5), 'n') << "text that was no tune is drawn";
  }
  // Past the count kept, tunes are consumed and counted.
  std::string many;
  for (uint32_t i = 0; i < kModernMaxTunes + 3; ++i) many += "\x1b[MC\x0e";
  const Picture p = Interpret(many + "X");
  EXPECT_EQ(p.state.tunes.size(), kModernMaxTunes);
  EXPECT_EQ(p.state.tunes_dropped, 3u);
  EXPECT_EQ(p.ch(0, 0), 'X');
}

TEST(ModernInterpreter, IceColoursModeAndSubEnd) {
  EXPECT_TRUE(Interpret("\x1b[?33h").state.ice);
  EXPECT_FALSE(Interpret("\x1b[?33h\x1b[?33l").state.ice);
  EXPECT_TRUE(Interpret("\x1b[?7;33h").state.ice);
  // SUB: the bytes taken end with it; later calls take nothing.
  Picture p;
  p.cells.assign(4 * kModernRowBytes, 0);
  p.state = ModernStart(4);
  ModernRows window{p.cells.data(), 0, 4, {}, {}};
  const std::string bytes =
      "AB\x1a"
      "CD";
  EXPECT_EQ(ModernInterpret(p.state, window, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 3u);
  EXPECT_TRUE(p.state.ended);
  EXPECT_EQ(ModernInterpret(p.state, window, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0u);
}

TEST(ModernInterpreter, RowsPastTheLimitAreCutNotWrapped) {
  // Five rows fit; the sixth line falls past the limit and says so.
  Picture p = Interpret("1\n2\n3\n4\n5\n6\n7", 5);
  EXPECT_EQ(p.state.height, 5u);
  EXPECT_TRUE(p.state.cut);
  EXPECT_EQ(p.ch(0, 0), '1');
  EXPECT_EQ(p.ch(4, 0), '5');
  p = Interpret("1\n2\n3\n4\n5\n", 5);
  EXPECT_FALSE(p.state.cut) << "a line end after the last row writes nothing";
  // CUU after the limit comes back into the picture.
  p = Interpret("\x1b[99BX\x1b[AY", 5);
  EXPECT_EQ(p.ch(4, 0), 'Y');
  EXPECT_TRUE(p.state.cut);
}

TEST(ModernInterpreter, TheSamePictureHoweverRowsAreWindowedAndBytesSplit) {
  // Art that goes down and back up across window edges, erases, and sets
  // colours in sequences split between pieces.
  std::string art;
  for (int r = 0; r < 90; ++r) {
    art += "\x1b[" + std::to_string(31 + r % 7) + ";" + std::to_string(40 + r % 8) + "m";
    art += std::string(static_cast<size_t>(r % 70), static_cast<char>(0xB0 + r % 3)) + "\r\n";
    if (r % 17 == 0) art += "\x1b[20A\x1b[5CUP\x1b[20B";
    if (r % 23 == 0) art += "\x1b[1J\x1b[K";
    if (r == 60) art += "\x1b[2J";
    if (r % 11 == 0) art += "\x1b]8;;http://x.org/\x1b\\\x1b[MFT200L16C#\x0e\x1b]0;t\x07";
    if (r % 13 == 0) art += "\x1b[Mnot a tune\x1b[0m";
  }
  art += "\x1b[95;1Hlast";
  const Picture whole = Interpret(art, 100);
  for (uint32_t band : {7u, 25u, 100u}) {
    for (size_t piece : {size_t{1}, size_t{5}, art.size()}) {
      const Picture banded = InterpretBanded(art, 100, band, piece);
      EXPECT_EQ(banded.cells, whole.cells) << "band " << band << ", piece " << piece;
      EXPECT_EQ(banded.state.height, whole.state.height);
      EXPECT_EQ(banded.state.row, whole.state.row);
      EXPECT_EQ(banded.state.attr, whole.state.attr);
      ASSERT_EQ(banded.state.tunes.size(), whole.state.tunes.size());
      for (size_t t = 0; t < whole.state.tunes.size(); ++t) {
        EXPECT_EQ(banded.state.tunes[t].offset, whole.state.tunes[t].offset);
        EXPECT_EQ(banded.state.tunes[t].text, whole.state.tunes[t].text);
      }
    }
  }
}

// A picture `columns` wide, surveyed first as the modern reading does.
struct WidePicture {
  std::vector<uint8_t> cells;
  ModernState state;
  uint32_t columns;
  uint8_t ch(uint32_t r, uint32_t c) const { return cells[(r * columns + c) * 2]; }
  uint8_t attr(uint32_t r, uint32_t c) const { return cells[(r * columns + c) * 2 + 1]; }
};

WidePicture InterpretWide(const std::string& bytes, uint32_t columns, uint32_t max_rows = 8) {
  ModernSurvey survey;
  survey.columns = columns;
  ModernSurveyBytes(survey, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  WidePicture p{std::vector<uint8_t>(size_t{max_rows} * columns * 2, 0),
                ModernStart(max_rows, ModernReadingOf(survey), columns), columns};
  ModernRows window{p.cells.data(), 0, max_rows, {}, {}};
  ModernInterpret(p.state, window, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return p;
}

TEST(ModernInterpreter, AWidePictureWrapsMovesAndErasesAtItsWidth) {
  for (const uint32_t w : {80u, 132u, 160u, 1000u}) {
    SCOPED_TRACE("width " + std::to_string(w));
    const uint32_t last = w - 1;
    // A full row wraps at the width, not at 80.
    WidePicture p = InterpretWide(std::string(w, 'a') + "X", w);
    EXPECT_EQ(p.ch(0, last), 'a');
    EXPECT_EQ(p.ch(1, 0), 'X');
    EXPECT_EQ(p.state.row, 1u);
    // CUF, CUP and HT stop in the last column; the next character wraps.
    p = InterpretWide("\x1b[65535CY\x1b[3;65535HZ\x1b[4;1H" + std::string(w / 8 + 2, '\t') + "T", w);
    EXPECT_EQ(p.ch(0, last), 'Y');
    EXPECT_EQ(p.ch(2, last), 'Z');
    EXPECT_EQ(p.ch(3, last), 'T');
    EXPECT_EQ(p.state.row, 4u);
    EXPECT_EQ(p.state.col, 0u);
    // EL erases to the last column; EL 1 from the first; CUB from the end.
    p = InterpretWide("\x1b[44m\x1b[5C\x1b[K\r\n\x1b[65535C\x1b[1K\x1b[0m\x1b[2DQ", w);
    EXPECT_EQ(p.ch(0, 4), 0);
    EXPECT_EQ(p.attr(0, 5), 0x17);
    EXPECT_EQ(p.attr(0, last), 0x17);
    EXPECT_EQ(p.attr(1, 0), 0x17);
    EXPECT_EQ(p.ch(1, last - 2), 'Q');
    EXPECT_EQ(p.attr(1, last), 0x17);
    // ?7l: the last column is overwritten, no wrap.
    p = InterpretWide("\x1b[?7l" + std::string(w + 5, 'b') + "E", w);
    EXPECT_EQ(p.ch(0, last), 'E');
    EXPECT_EQ(p.state.height, 1u);
    // A terminal-style file at this width: full rows and their line ends, no empty row between.
    p = InterpretWide(std::string(w, 'c') + "\r\n" + std::string(w, 'd') + "\r\nF", w);
    EXPECT_TRUE(p.state.terminal_style);
    EXPECT_EQ(p.ch(1, 0), 'd');
    EXPECT_EQ(p.ch(2, 0), 'F');
    // A file cut short in a sequence and in a row: what came is drawn.
    p = InterpretWide("\x1b[31m" + std::string(w / 2, 'e') + "\x1b[1;3", w);
    EXPECT_EQ(p.ch(0, w / 2 - 1), 'e');
    EXPECT_EQ(p.ch(0, w / 2), 0);
    EXPECT_EQ(p.state.height, 1u);
  }
  // Outside 1..1000 the interpreter keeps to the range.
  EXPECT_EQ(ModernStart(8, {}, 0).columns, 1u);
  EXPECT_EQ(ModernStart(8, {}, 65535).columns, kModernMaxColumns);
}

TEST(ModernInterpreter, TheWidthComesFromColumnsThenSauceThenIs80) {
  const auto record = [](uint8_t data_type, uint8_t file_type, uint16_t width) {
    SauceRecord r;
    r.data_type = data_type;
    r.file_type = file_type;
    r.tinfo[0] = width;
    return std::optional<SauceRecord>(r);
  };
  const struct {
    const char* rule;
    std::optional<SauceRecord> sauce;
    int option;
    uint32_t columns;
    const char* source;
  } cases[] = {
      {"no record", std::nullopt, 0, 80, ""},
      {"TInfo1 0", record(1, 1, 0), 0, 80, ""},
      {"narrower than 80 stays 80", record(1, 1, 40), 0, 80, ""},
      {"80", record(1, 1, 80), 0, 80, ""},
      {"81", record(1, 1, 81), 0, 81, "SAUCE width"},
      {"160 ANSi", record(1, 1, 160), 0, 160, "SAUCE width"},
      {"132 ASCII", record(1, 0, 132), 0, 132, "SAUCE width"},
      {"200 ANSiMation", record(1, 2, 200), 0, 200, "SAUCE width"},
      {"1000", record(1, 1, 1000), 0, 1000, "SAUCE width"},
      {"1001 is not believed", record(1, 1, 1001), 0, 80, "SAUCE width 1001 is more than 1000 columns, not believed"},
      {"65535 is not believed", record(1, 1, 65535), 0, 80,
       "SAUCE width 65535 is more than 1000 columns, not believed"},
      {"RIP's width is in dots", record(1, 3, 640), 0, 80, ""},
      {"not a character picture", record(5, 80, 160), 0, 80, ""},
      {"--columns over SAUCE", record(1, 1, 160), 132, 132, "--columns"},
      {"--columns narrower", std::nullopt, 40, 40, "--columns"},
      {"--columns at most 1000", std::nullopt, 4096, 1000, "--columns, at most 1000"},
  };
  for (const auto& c : cases) {
    const ModernWidth width = ModernWidthOf(c.sauce, c.option);
    EXPECT_EQ(width.columns, c.columns) << c.rule;
    EXPECT_EQ(width.source, c.source) << c.rule;
  }
}

TEST(ModernInterpreter, NearestVgaColours) {
  EXPECT_EQ(platform::NearestVgaColour({0, 0, 0}), 0);
  EXPECT_EQ(platform::NearestVgaColour({255, 255, 255}), 15);
  EXPECT_EQ(platform::NearestVgaColour({170, 85, 0}), 6);  // brown
  EXPECT_EQ(platform::NearestVgaColour({200, 0, 0}), 4);
  EXPECT_EQ(platform::NearestVgaColour({255, 80, 80}), 12);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(VgaColourOf256(static_cast<uint8_t>(i + 8)), VgaColourOf256(static_cast<uint8_t>(i)) | 8);
  EXPECT_EQ(VgaColourOf256(1), 4);   // red
  EXPECT_EQ(VgaColourOf256(21), 1);  // 0000FF: nearer 0000AA than 5555FF
  EXPECT_EQ(VgaColourOf256(63), 9);  // 5F5FFF
  EXPECT_EQ(VgaColourOf256(232), 0);
  EXPECT_EQ(VgaColourOf256(250), 7);   // BCBCBC
  EXPECT_EQ(VgaColourOf256(255), 15);  // EEEEEE
  // The grey ramp (232-255: 08h, 12h ... EEh) on both sides of each point
  // where the nearest VGA grey changes.
  const struct { uint8_t index, colour; } greys[] = {{235, 0}, {236, 8}, {243, 8}, {244, 7}, {252, 7}, {253, 15}};
  for (const auto& g : greys) EXPECT_EQ(VgaColourOf256(g.index), g.colour) << int{g.index};
}

}  // namespace
}  // namespace ansi
