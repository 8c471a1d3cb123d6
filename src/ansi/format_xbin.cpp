// XBin (the eXtended BIN description, ACiD 1996): an 11-byte header
//   0 "XBIN" 1Ah   5 width (16-bit)   7 height (16-bit)   9 font height
//   10 flags: bit 0 palette, 1 font, 2 compressed, 3 non-blink, 4 512 characters
// then, as the flags say, a palette of 16 colours (48 bytes, 6-bit RGB), a
// font (font height x 256 bytes, x 512 with bit 4) and the cells.
// Compressed cells are runs: a byte whose bits 6-7 give the kind (0 pairs
// as they are, 1 one character then attributes, 2 one attribute then
// characters, 3 one pair repeated) and bits 0-5 the length - 1.
#include "ansi/format_canvas.h"

namespace ansi {

namespace {

constexpr size_t kHeaderSize = 11;
constexpr uint8_t kFlagPalette = 0x01, kFlagFont = 0x02, kFlagCompressed = 0x04, kFlagNonBlink = 0x08, kFlag512 = 0x10;

}  // namespace

DecodeResult DecodeXBin(std::span<const uint8_t> data) {
  if (data.size() < kHeaderSize || data[0] != 'X' || data[1] != 'B' || data[2] != 'I' || data[3] != 'N' ||
      data[4] != 0x1A)
    return formats::Fail("not an XBin: no \"XBIN\" signature");
  const int width = formats::Le16(data, 5);
  const int height = formats::Le16(data, 7);
  const int font_height = data[9];
  const uint8_t flags = data[10];
  if (width == 0) return formats::Fail("an XBin 0 columns wide");
  if (width > kMaxPictureColumns)
    return formats::Fail("an XBin wider than " + std::to_string(kMaxPictureColumns) + " columns");
  size_t at = kHeaderSize;
  DecodedPicture picture;
  if (flags & kFlagPalette) {
    if (data.size() < at + 48) return formats::Fail("an XBin cut short in its palette");
    std::array<platform::DacColour, 16> palette{};
    for (size_t i = 0; i < 16; ++i) {
      const uint8_t* c = &data[at + i * 3];
      palette[i] = {static_cast<uint8_t>(c[0] & 0x3F), static_cast<uint8_t>(c[1] & 0x3F),
                    static_cast<uint8_t>(c[2] & 0x3F)};
    }
    picture.palette = palette;
    at += 48;
  }
  // The description allows font heights 1-32 only; without a font of its
  // own the height matters for nothing but the mode, so 0 reads as 16 there.
  int shown_height = font_height;
  if (flags & kFlagFont) {
    if (font_height < 1 || font_height > 32)
      return formats::Fail("an XBin with a font " + std::to_string(font_height) + " lines tall");
    const size_t glyphs = (flags & kFlag512) ? 512 : 256;
    const size_t bytes = glyphs * static_cast<size_t>(font_height);
    if (data.size() < at + bytes) return formats::Fail("an XBin cut short in its font");
    picture.font.assign(data.begin() + static_cast<std::ptrdiff_t>(at),
                        data.begin() + static_cast<std::ptrdiff_t>(at + bytes));
    picture.fonts_512 = (flags & kFlag512) != 0;
    at += bytes;
  } else if (font_height < 1 || font_height > 32) {
    shown_height = 16;
  }

  formats::Canvas canvas(width);
  const size_t wanted = std::min(static_cast<size_t>(width) * static_cast<size_t>(height),
                                 static_cast<size_t>(canvas.MaxRows()) * static_cast<size_t>(width));
  const size_t end = data.size();
  if (flags & kFlagCompressed) {
    while (at < end && canvas.appended() < wanted) {
      const uint8_t control = data[at++];
      const int kind = control >> 6;
      const size_t count = std::min<size_t>((control & 0x3F) + 1u, wanted - canvas.appended());
      if (kind == 0) {
        const size_t n = std::min(count, (end - at) / 2);
        canvas.AppendPairs(&data[at], n);
        at += n * 2;
      } else if (kind == 1 || kind == 2) {
        if (at >= end) break;
        const uint8_t fixed = data[at++];
        for (size_t i = 0; i < count && at < end; ++i, ++at) {
          if (kind == 1)
            canvas.Append(fixed, data[at]);
          else
            canvas.Append(data[at], fixed);
        }
      } else {
        if (at + 1 >= end) break;
        for (size_t i = 0; i < count; ++i) canvas.Append(data[at], data[at + 1]);
        at += 2;
      }
    }
  } else {
    canvas.AppendPairs(data.data() + at, std::min((end - at) / 2, wanted));
  }
  const bool limited = wanted < static_cast<size_t>(width) * static_cast<size_t>(height);
  const size_t made = canvas.appended();
  DecodedPicture cells = canvas.Take(PictureFormat::XBin);
  // A file cut short (or a header that claims more rows than it holds)
  // gives the rows its data reaches, the last one filled with blanks.
  const size_t w = static_cast<size_t>(width);
  const int rows = static_cast<int>(made < wanted ? (made + w - 1) / w : wanted / w);
  cells.cells.resize(static_cast<size_t>(rows) * static_cast<size_t>(width) * 2, 0);
  picture.format = PictureFormat::XBin;
  picture.columns = width;
  picture.rows = rows;
  picture.cells = std::move(cells.cells);
  picture.font_height = shown_height;
  picture.ice = (flags & kFlagNonBlink) != 0;
  picture.cut = limited || made < wanted;
  if (rows == 0) return formats::Fail("an XBin of 0 rows");
  return formats::Done(std::move(picture));
}

}  // namespace ansi
