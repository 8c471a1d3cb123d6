// The picture formats this viewer reads besides ANSI text, as pure
// decoders: bytes in; cells, geometry, colours and font out. No decoder
// touches the machine: the viewing pass programs the VGA from what they
// return (shell/load_picture).
//
// Each decoder takes any bytes. Nothing in a header is trusted: a picture
// is as large as its data makes it, never larger than kMaxPictureCells, and
// a file that ends early gives the rows it holds (`cut` says so).
//
// Layouts (from the formats' public descriptions; docs/picture-formats.md
// says where each comes from):
//   BIN     (character, attribute) pairs, rows of `columns` cells
//   XBin    "XBIN" 1Ah, width, height, font height, flags; palette, font,
//           cells (raw or in runs)
//   ADF     version byte, 64 6-bit palette entries, 8x16 font, 80-column cells
//   IDF     04h "1.4", x1 y1 x2 y2; cells with runs; font and palette at the end
//   TND     18h "TUNDRA24"; characters and commands of 24-bit colour
//   PCBoard text with @X (colours), @CLS@ and @POS:n@ codes
//   Avatar  text with the AVT/0 codes of FSC-0025
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ansi/sauce.h"
#include "platform/vga_dac.h"

namespace ansi {

enum class PictureFormat : uint8_t { Ansi, Bin, XBin, Adf, Idf, Tundra, PcBoard, Avatar };

// The formats, their names and the extensions that name them: the one list
// that the selection screen's masks and a batch's file choice read.
struct PictureFormatInfo {
  PictureFormat format;
  const char* name;
  std::array<const char*, 6> extensions;  // upper case with the dot; nullptr ends the list
};
const std::vector<PictureFormatInfo>& PictureFormats();
const PictureFormatInfo& FormatInfo(PictureFormat format);

// The format of a file: from its SAUCE record's DataType and FileType
// first, then its extension (any case), then its first bytes (an XBin's
// "XBIN" 1Ah, a TundraDraw header, an IDF's 04h "1.4"); ANSI text else.
PictureFormat DetectPictureFormat(std::span<const uint8_t> head, const std::optional<SauceRecord>& sauce,
                                  std::string_view file_name);

// The most cells a decoded picture holds (8 MiB of cells): a 1 000 x 4 000
// picture fits; a header that claims more gets what its data holds, up to
// this.
constexpr size_t kMaxPictureCells = size_t{4} << 20;
constexpr int kMaxPictureColumns = 4096;

struct DecodedPicture {
  PictureFormat format = PictureFormat::Bin;
  int columns = 80;
  int rows = 0;
  std::vector<uint8_t> cells;  // rows x columns x (character, attribute)
  // The colours of the 16 colour numbers (6-bit DAC values), when the
  // picture brings its own.
  std::optional<std::array<platform::DacColour, 16>> palette;
  // The font, `font_height` bytes a glyph, 256 glyphs (512 with
  // `fonts_512`: the second 256 for attributes with bit 3 set); empty for
  // the VGA's own font of that height.
  int font_height = 16;
  std::vector<uint8_t> font;
  bool fonts_512 = false;
  bool ice = false;  // attribute bit 7 is a bright background
  bool cut = false;  // the data ended before the picture (or the cell limit was met)
};

// The result of a decoder: the picture, or why there is none.
struct DecodeResult {
  std::optional<DecodedPicture> picture;
  std::string error;  // "not an XBin: no XBIN signature", ...
};

// `data` is the picture's bytes without its SAUCE record. `columns` > 0
// overrides the width of the formats that have one (BIN, and the text
// formats), as --columns does.
DecodeResult DecodeBin(std::span<const uint8_t> data, int columns);
DecodeResult DecodeXBin(std::span<const uint8_t> data);
DecodeResult DecodeAdf(std::span<const uint8_t> data);
DecodeResult DecodeIdf(std::span<const uint8_t> data);
DecodeResult DecodeTundra(std::span<const uint8_t> data, int columns);
DecodeResult DecodePcBoard(std::span<const uint8_t> data, int columns);
DecodeResult DecodeAvatar(std::span<const uint8_t> data, int columns);

// A whole file: its SAUCE record read and cut off, the format detected, the
// width taken from `columns` (> 0), else SAUCE (BIN: FileType x 2; text:
// TInfo1), else the format's own; then decoded. ANSI text is no decoder's
// (the interpreters read it): it gives an error.
DecodeResult DecodePictureFile(std::span<const uint8_t> file, std::string_view file_name, int columns = 0);

// The width SAUCE gives a picture of `format`, or 0.
int SauceColumns(const SauceRecord& sauce, PictureFormat format);

}  // namespace ansi
