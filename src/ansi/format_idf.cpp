// iCE Draw IDF: a 12-byte header (04h "1.4", then the picture's x1, y1,
// x2, y2 as 16-bit numbers), the cells in rows x2 - x1 + 1 wide, and at the
// file's end a font of 256 8x16 glyphs (4096 bytes) and a palette of 16
// colours (48 bytes, 6-bit RGB). In the cells, the pair 01h 00h starts a
// run: a 16-bit count, then the (character, attribute) pair it repeats.
#include "ansi/format_canvas.h"

namespace ansi {

namespace {

constexpr size_t kHeaderSize = 12;
constexpr size_t kFontSize = 4096;
constexpr size_t kPaletteSize = 48;

}  // namespace

DecodeResult DecodeIdf(std::span<const uint8_t> data) {
  if (data.size() < kHeaderSize || data[0] != 0x04 || data[1] != '1' || data[2] != '.' || data[3] != '4')
    return formats::Fail("not an IDF picture: no 04h \"1.4\" signature");
  if (data.size() < kHeaderSize + kFontSize + kPaletteSize)
    return formats::Fail("an IDF picture cut short before its font and palette");
  const int x1 = formats::Le16(data, 4), x2 = formats::Le16(data, 8);
  if (x2 < x1) return formats::Fail("an IDF picture whose right edge is left of its left edge");
  const int columns = x2 - x1 + 1;
  if (columns > kMaxPictureColumns)
    return formats::Fail("an IDF picture wider than " + std::to_string(kMaxPictureColumns) + " columns");
  const size_t cells_end = data.size() - kFontSize - kPaletteSize;
  formats::Canvas canvas(columns);
  size_t at = kHeaderSize;
  const size_t limit = static_cast<size_t>(canvas.MaxRows()) * static_cast<size_t>(columns);
  while (at + 1 < cells_end && canvas.appended() < limit) {
    if (data[at] == 0x01 && data[at + 1] == 0x00 && at + 5 < cells_end) {
      const size_t count = std::min<size_t>(formats::Le16(data, at + 2), limit - canvas.appended());
      for (size_t i = 0; i < count; ++i) canvas.Append(data[at + 4], data[at + 5]);
      at += 6;
    } else {
      canvas.Append(data[at], data[at + 1]);
      at += 2;
    }
  }
  const bool limited = at + 1 < cells_end;
  const size_t made = canvas.appended();
  DecodedPicture picture = canvas.Take(PictureFormat::Idf);
  picture.cut = picture.cut || limited || made % static_cast<size_t>(columns) != 0;
  picture.font.assign(data.begin() + static_cast<std::ptrdiff_t>(cells_end),
                      data.begin() + static_cast<std::ptrdiff_t>(cells_end + kFontSize));
  std::array<platform::DacColour, 16> palette{};
  for (size_t n = 0; n < 16; ++n) {
    const uint8_t* c = &data[cells_end + kFontSize + n * 3];
    palette[n] = {static_cast<uint8_t>(c[0] & 0x3F), static_cast<uint8_t>(c[1] & 0x3F),
                  static_cast<uint8_t>(c[2] & 0x3F)};
  }
  picture.palette = palette;
  picture.ice = true;  // iCE Draw's pictures are drawn in iCE colours
  if (picture.rows == 0) return formats::Fail("an IDF picture with no cells");
  return formats::Done(std::move(picture));
}

}  // namespace ansi
