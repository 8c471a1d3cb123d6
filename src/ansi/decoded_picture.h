// A picture of a format of its own (BIN, XBin, ADF, IDF, TundraDraw,
// PCBoard, Avatar), read through DOS and decoded (ansi/formats.h): the
// viewing pass programs the VGA from it and shows its cells.
#pragma once

#include <optional>
#include <string>

#include "ansi/formats.h"

namespace ansi {

// The picture of the pass, once read.
extern thread_local std::optional<DecodedPicture> Decoded;

// The format of the file `name` (a DOS name): its SAUCE record and first
// bytes read through DOS, then DetectPictureFormat. A file that cannot be
// opened is ANSI text (whose reading then says what is wrong).
// With `sauce`, the record is kept there too, and with `size` the file's
// length (0 when it cannot be opened).
PictureFormat SniffPictureFormat(const std::string& name, std::optional<SauceRecord>* sauce = nullptr,
                                 uint64_t* size = nullptr);

// Reads ViewFileName (up to 8 MiB, without its SAUCE record) and decodes
// it into Decoded, `columns` > 0 giving the width (--columns). A file no
// decoder can read ends the program with exit code 1 and the line
// "NAME: not a FORMAT picture (REASON)"; one cut short says so in a line on
// the standard error handle.
void ReadDecodedPicture(int columns = 0);

// The modern picture (ansi::Modern, read), as Decoded: its cells at its
// own width, the 24-bit colours it gave its colour numbers as the palette,
// the font its SAUCE record names (8x8, or a code page's), iCE colours.
// The view of a decoded picture then shows ANSI text wider than 80 columns
// as it shows a wide BIN.
void DecodedFromModernPicture();

void FreeDecodedPicture();

}  // namespace ansi
