// The modern profile's picture: read with the modern interpreter into
// extended memory, up to 10 000 rows from files up to 8 MiB, without the
// SAUCE record at the file's end. Its rows are 80 cells wide, or as wide as
// ModernWidthOf says (SAUCE TInfo1 or --columns, up to 1 000 columns; a wide
// picture has at most kMaxPictureCells cells, 4 194 rows of 1 000).
//
// The file goes through the FileBuffer in pieces of 64000 bytes; the
// interpreter writes into the ViewBuffer as a window of 400 rows over the
// picture in extended memory, slid there and back when the cursor leaves
// it. Afterwards the display reads the rows it needs from extended memory
// (ReadModernRows): 200 at a time into the text page, 120 at a time for
// the overview.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ansi/modern.h"
#include "ansi/sauce.h"
#include "platform/machine.h"

namespace ansi {

struct ModernPicture {
  platform::Machine::XmsHandle handle = 0;
  uint32_t rows = 0;                  // the picture's height: rows up to the lowest one written
  uint32_t columns = kModernColumns;  // its width: the cells of a row in extended memory
  // The top row of the screen the picture ended on, where it went on to
  // draw on the 25-row screen after scrolling (an ANSImation: see
  // ModernState::screen_drawn), else 0. The view opens there: the rows
  // above are those that scrolled off, for scrolling back.
  uint32_t screen_top = 0;
  bool ice = false;  // ?33h, the SAUCE flag (or --ice, which the loader adds)
  // The tunes of ANSI music in the picture's bytes, in their order (see
  // ansi::ModernTune), and how many past the kept ones were dropped.
  std::vector<ModernTune> tunes;
  uint32_t tunes_dropped = 0;
  std::optional<SauceRecord> sauce;
  // The 24-bit colours the picture gave its colour numbers (ModernState's
  // rgb, rgb_given), which the view programs into the DAC.
  std::array<platform::Rgb, 16> rgb{};
  uint16_t rgb_given = 0;
};
extern thread_local ModernPicture Modern;

// The width the modern profile reads ANSI text at, and where it comes from.
struct ModernWidth {
  uint32_t columns = kModernColumns;
  // "" for the usual 80; else "SAUCE width", "--columns", or why a width
  // was not taken ("SAUCE width 1200 is more than 1000: 80 columns").
  std::string source;
};
// `columns_option` (--columns, 0 when not given) first, up to
// kModernMaxColumns; else SAUCE's TInfo1 of ASCII, ANSi or ANSiMation
// (DataType 1, FileType 0-2) when it is 81 to kModernMaxColumns; else 80. A TInfo1 of 0 to 80 keeps
// 80 columns; one above kModernMaxColumns is not believed (80).
ModernWidth ModernWidthOf(const std::optional<SauceRecord>& sauce, int columns_option);

// How the modern profile reads a file, from the survey of its picture's
// bytes and the font of its SAUCE record (empty without one): a font that
// names a code page (IBM VGA 437, IBM EGA 850, ...) keeps the bytes in that
// code page, never UTF-8.
ModernReading ModernReadingFor(const ModernSurvey& survey, std::string_view sauce_font);

// Reads and interprets ViewFileName into Modern, nothing shown (the viewing
// pass shows it: shell/load_picture; PNG export reads its rows). A picture
// cut at the row or size limit says so in one line on the standard error
// handle.
void ReadModernPicture(uint32_t columns = kModernColumns);
// The same in steps, for a picture drawn as it arrives: Begin opens the
// file, reads its SAUCE record and prepares Modern (empty); Feed interprets
// up to `bytes` more of the picture (it returns how many; Modern.rows
// follows the height); Read says the bytes are used up; Finish closes the
// file and completes Modern as ReadModernPicture leaves it. `columns` is
// the width to read it at (ModernWidthOf).
void BeginModernPicture(uint32_t columns = kModernColumns);
size_t FeedModernPicture(size_t bytes);
bool ModernPictureRead();
void FinishModernPicture();
// While a picture is read in steps: the interpreter's state (its cursor,
// modes and tunes so far); and the rows of its window stored, so that
// ReadModernRows gives every row as drawn up to now.
const ModernState& ModernReadingState();
void StoreModernWindow();
// Rows [first, first + count) of the picture into `to`, 80 cells (160
// bytes) a row: the first 80 columns of a wider picture, a narrower one's
// row filled out with blanks (zero); rows past the picture are blank.
void ReadModernRows(uint32_t first, uint32_t count, uint8_t* to);
// The same rows at the picture's own width (Modern.columns cells a row).
void ReadWholeModernRows(uint32_t first, uint32_t count, uint8_t* to);
// Gives the extended memory back and forgets the picture (and the window
// title it gave).
void FreeModernPicture();

}  // namespace ansi
