// The modern interpreter: a picture read the way today's art tools and
// terminals read it, beside the classic interpreter and sharing nothing of
// its state.
//
//   bytes --> [parser: text | ESC | ESC [ params intermediates final]
//         --> [actions: cells, cursor, attribute, modes] --> rows of cells
//
// - LF goes to column 0 of the next row, CR to column 0 of the same row,
//   HT to the next multiple of 8, SUB ends the picture; every other byte is
//   drawn as its glyph. A character in the last column moves the cursor to
//   column 0 of the next row at once, as ANSI.SYS and the DOS art editors
//   did: whatever follows (a line end, a cursor move, a character) acts
//   from there.
// - A terminal-style file (ModernSurvey decides it before interpreting: its
//   every full row is followed by a line end) is the exception: there the
//   line end right after a full row ends that row, giving no empty one.
// - A control sequence (ECMA-48 5.4) is ESC [, parameter bytes 30h-3Fh,
//   intermediate bytes 20h-2Fh and one final byte 40h-7Eh. It ends at its
//   final byte, always; a byte that cannot be part of it ends it unread and
//   is taken as text. ESC followed by anything but [, ], P, _, ^ or X is
//   dropped alone.
// - Control strings (ECMA-48 5.6: OSC ESC ], DCS ESC P, APC ESC _, PM ESC ^,
//   SOS ESC X) are consumed, never drawn, up to BEL or ST (ESC \). A string
//   also ends, unterminated, before any other ESC, CR, LF or SUB and after
//   kModernMaxStringBytes, so that a lost terminator costs a line at most:
//   that byte is read as if the string had ended.
// - Music: ESC [ M or ESC [ N without parameters, then music-macro text up
//   to SO (0Eh), is a tune: consumed, not drawn, and kept in state.tunes.
//   Text that ends otherwise (a byte that no tune holds, or past
//   kModernMaxTuneBytes) was no tune and is drawn as text. ESC [ M with
//   parameters is delete-line (read and ignored, as other unknown forms).
// - Erasing: EL (K) writes blanks in the current attribute, as ANSI.SYS
//   erases a line; ED (J) empties the rows it erases other than the
//   cursor's (ED 2 empties the whole picture and homes the cursor).
// - Known: CUU A, CUD B, CUF C, CUB D, CUP H f, ED J, EL K, SCP s, RCP u,
//   SGR m, and the private modes ?33 (iCE colours) and ?7 (wrap) with h and
//   l. Everything else is read and ignored: no byte ends the program.
// - A UTF-8 file (ModernSurvey decides that too) has each code point drawn
//   as the CP437 character that shows it.
// - Parameters are clamped at 65535, never wrapped; rows at the picture's
//   limit (what falls past it is dropped and counted as cut).
// - The screen: rows are the picture's, as an art editor's canvas has
//   them, until the text has scrolled past the 25 rows of the screen that
//   BBS art was watched on (a line end, or drawing on a row a wrap led to,
//   below row 25; a cursor movement scrolls nothing) and the picture then
//   addresses the screen: a cursor position (CUP, HVP) or ED 2. From then on,
//   as on that terminal, rows are those of the 25-row screen the cursor
//   scrolled to (ModernState::screen_top, the rows that went off its top
//   before it): CUP and HVP count from its top row and stop at its bottom,
//   CUU and CUD stop at its edges, ED 2 erases it alone and homes the
//   cursor to its top, ED 1 erases from its top; LF and a wrap from the
//   bottom row scroll it. The rows scrolled off stay above, as a terminal's
//   scrollback: an ANSImation that scrolls and then redraws its screen ends
//   as the screen showed it, with what went off above. A picture that only
//   parks the cursor at the end (ESC[H, ESC[25;1H) draws nothing more and
//   is as before.
//
// The interpreter writes into a window of rows that the caller keeps (the
// whole picture, or a band of it that the caller slides over a larger
// store when the cursor leaves it), and it can be fed in pieces: its whole
// state lives in ModernState.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/vga.h"

namespace ansi {

constexpr uint32_t kModernMaxRows = 10000;
constexpr uint32_t kModernMaxFileBytes = 8u * 1024 * 1024;
// The width of a picture: 80 columns, or as many as its SAUCE record (or
// --columns) gives, up to kModernMaxColumns.
constexpr uint32_t kModernColumns = 80;
constexpr uint32_t kModernRowBytes = kModernColumns * 2;
constexpr uint32_t kModernMaxColumns = 1000;
constexpr uint32_t kModernMaxStringBytes = 4096;
constexpr uint32_t kModernMaxTuneBytes = 16384;
constexpr uint32_t kModernMaxTunes = 1024;
// The rows of the screen that BBS art was drawn for.
constexpr uint32_t kModernScreenRows = 25;

// A tune of ANSI music, kept for a player: BBS art played these on the PC
// speaker in the music-macro language of BASIC's PLAY (notes A-G with # + -,
// O octave, < >, L length, T tempo, P/N pauses and notes, MF/MB/MN/ML/MS).
struct ModernTune {
  // Where the tune's ESC lies: its offset from the first byte of the
  // picture, and the cursor when it was met (where the picture stood).
  uint64_t offset = 0;
  uint32_t row = 0;
  uint32_t col = 0;
  // The music-macro text as written, from the letter after ESC [ (M or N)
  // up to, not including, SO: "MFT120O4L8CDE", "N t200 cde", "MB ...".
  // A leading MF or MB (either case) is the foreground or background mode
  // as PLAY reads it; a bare leading M or N is only the introducer.
  std::string text;
};

// Bytes consumed and never drawn, from their introducer to their end: a
// control string or a tune. One type for the interpreter and the survey,
// so that both skip exactly the same bytes.
struct ModernSkip {
  uint32_t length = 0;  // bytes so far
  bool escape = false;  // in a string, an ESC was read: a backslash after it is ST
  std::string tune;     // a tune's text so far
};

// Rows [top, top + rows) of the picture, at `cells` in the layout of text
// memory (character and attribute), as many cells a row as the state's
// `columns`.
struct ModernRows {
  uint8_t* cells = nullptr;
  uint32_t top = 0;
  uint32_t rows = 0;
  // Makes `row` one of the window's rows (the old ones kept where they
  // belong). Empty when the window is the whole picture.
  std::function<void(ModernRows& window, uint32_t row)> move_to;
  // Empties one row that lies outside the window, where it is kept.
  std::function<void(uint32_t row)> clear_kept;
};

// A UTF-8 sequence being read (RFC 3629, strict: no overlong form, no
// surrogate, nothing past U+10FFFF).
struct ModernUtf8 {
  uint32_t code_point = 0;
  uint8_t need = 0;                 // continuation bytes still to come
  uint8_t low = 0x80, high = 0xBF;  // the range of the next one
};

struct ModernState {
  // Where the next character goes; row reaches max_rows at most (the first
  // row past the picture, where nothing is written).
  uint32_t row = 0;
  uint32_t col = 0;
  uint32_t saved_row = 0;
  uint32_t saved_col = 0;
  uint32_t max_rows = kModernMaxRows;
  // The picture's width: where a character wraps, where the cursor stops
  // and what erasing a line erases (1 to kModernMaxColumns).
  uint32_t columns = kModernColumns;
  // The rows up to the lowest one written.
  uint32_t height = 0;
  // The top row of the 25-row screen that the text has scrolled to: the
  // lowest row that a line end or the drawing has brought the cursor to,
  // less 24 (0 while the text has stayed in the first 25 rows).
  uint32_t screen_top = 0;
  bool wrapped = false;  // the cursor wrapped to its row, and nothing is drawn there yet
  // Since a cursor position or ED 2 after the screen scrolled, rows are
  // addressed on that screen (see the rules above).
  bool screen_addressing = false;
  // Since then, something was drawn or erased: the picture ends as that
  // screen shows it (one that only parked the cursor ends as before).
  bool screen_drawn = false;
  // The drawing attribute and the rendition it is made from.
  uint8_t attr = 0x07;
  uint8_t fg = 7;  // 0-7, PC colour numbers
  uint8_t bg = 0;  // 0-7
  bool bold = false;
  bool blink = false;  // also the bright background of iCE colours
  bool reverse = false;
  // PabloDraw's 24-bit colours (ESC[0;R;G;Bt background, ESC[1;R;G;Bt
  // foreground): the colour each colour number was given, for the DAC
  // register it shows; bit n of `rgb_given` once colour n has one.
  std::array<platform::Rgb, 16> rgb{};
  uint16_t rgb_given = 0;
  // Modes the picture set: iCE colours (?33h) and wrap at the last column (?7).
  bool ice = false;
  bool wrap = true;
  // The file's line ends after full rows end those rows (ModernReading).
  bool terminal_style = false;
  // In a terminal-style file, the cursor has just wrapped from a full row:
  // a line end here (CR, LF, CR LF) ends that row and moves nothing.
  bool line_end_closes_row = false;
  bool ended = false;  // a SUB was met; nothing more is read
  bool cut = false;    // something fell past max_rows
  // The rows that hold something, one bit a row: erasing the picture (or a
  // part of it) empties only them, so that no file can make the erasing
  // cost more than its own drawing did.
  std::array<uint64_t, (kModernMaxRows + 63) / 64> written{};

  // Tunes met, in the order of the bytes (at most kModernMaxTunes; the
  // ones after those are consumed and counted).
  std::vector<ModernTune> tunes;
  uint32_t tunes_dropped = 0;
  // The offset of the first byte of the current call, and of the last ESC.
  uint64_t offset = 0;
  uint64_t escape_offset = 0;

  // The parser.
  enum class Phase : uint8_t { Text, Escape, Sequence, String, Tune };
  ModernSkip skip;
  bool utf8 = false;  // ModernReading
  ModernUtf8 decoding;
  static constexpr int kMaxParams = 16;
  Phase phase = Phase::Text;
  uint8_t marker = 0;       // a private marker (3Ch-3Fh) as the first parameter byte
  bool odd = false;         // parameter bytes after an intermediate, or an intermediate: ignored at the final
  uint8_t param_count = 0;  // parameters begun
  uint16_t params[kMaxParams] = {};
};

// How a file is to be read, decided once for the whole file before it is
// interpreted (so that no picture is ever read two ways at once).
struct ModernReading {
  bool terminal_style = false;
  // The file is UTF-8: every code point is drawn as the CP437 character that
  // shows it (kModernSubstitute when there is none; U+FEFF, the byte order
  // mark, as nothing).
  bool utf8 = false;
};

// The glyph of a code point that code page 437 cannot show: an inverted
// question mark, visible and rare in art.
constexpr uint8_t kModernSubstitute = 0xA8;

// The CP437 code that shows a code point (any of the 256 glyphs the VGA's
// ROM font draws, and a few near forms), or -1.
int ModernCp437Of(char32_t code_point);

// The column as the interpreter keeps it, in one reading of the bytes,
// and what follows the rows filled to the last column.
struct ModernSurveyColumn {
  uint32_t col = 0;
  uint32_t saved_col = 0;
  bool awaiting = false;          // a full row was written: is a line end next?
  uint32_t full_rows = 0;         // full rows seen
  uint32_t full_rows_run_on = 0;  // full rows followed by anything but a line end
};

// One cheap pass over a file's bytes, fed in pieces like the interpreter,
// that decides the ModernReading:
// - UTF-8 when every byte is valid UTF-8 and there is at least one
//   multi-byte sequence (a BOM counts); any other byte keeps code page 437.
// - Terminal-style when it has rows a character fills to the last column
//   and every one of them is followed by a line end (CR or LF; only SGR
//   sequences may come between, as captures of terminal screens reset the
//   colour before their line ends). A full row at the file's end, or before
//   a SUB, decides nothing. The column is kept as the interpreter keeps it
//   (glyphs, HT, CR, LF, CUF, CUB, CUP, HVP, SCP/RCP, ED 2; strings and
//   tunes skipped), once for each code page, since a UTF-8 character of
//   several bytes is one glyph.
struct ModernSurvey {
  enum class Phase : uint8_t { Text, Escape, Sequence, String, Tune };
  uint32_t columns = kModernColumns;  // the width the picture is read at
  Phase phase = Phase::Text;
  ModernSkip skip;
  bool ended = false;       // a SUB was met
  bool odd = false;         // a private marker or an intermediate in the sequence
  uint8_t param_count = 0;  // parameters begun (at most 2 are kept)
  uint16_t params[2] = {};
  ModernSurveyColumn cp437;
  ModernSurveyColumn utf8;
  ModernUtf8 decoding;       // every byte, for validity
  ModernUtf8 text_decoding;  // the bytes of text, for the UTF-8 column
  bool invalid_utf8 = false;
  bool multi_byte = false;   // a whole sequence of 2-4 bytes was met
  uint32_t substitutes = 0;  // drawn code points without a CP437 glyph, read as UTF-8
};

void ModernSurveyBytes(ModernSurvey& survey, const uint8_t* bytes, size_t size);
ModernReading ModernReadingOf(const ModernSurvey& survey);

// A state to start a picture with: `attr` the attribute of its first cells
// (07h, as after SGR 0), at most `max_rows` rows of `columns` cells (1 to
// kModernMaxColumns), read as `reading` says.
ModernState ModernStart(uint32_t max_rows = kModernMaxRows, ModernReading reading = {},
                        uint32_t columns = kModernColumns);

// Interprets `size` bytes into `window`. Returns the number of bytes taken:
// all of them, or up to and including a SUB (then state.ended is set).
size_t ModernInterpret(ModernState& state, ModernRows& window, const uint8_t* bytes, size_t size);

// The VGA colour (PC colour number) of an index of the 256-colour set: the
// ANSI colours as SGR 30-37 and 90-97 give them, the rest the nearest of
// the 16 (platform::NearestVgaColour).
uint8_t VgaColourOf256(uint8_t index);

}  // namespace ansi
