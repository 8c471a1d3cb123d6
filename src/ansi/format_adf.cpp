// Artworx ADF (ArtWorx's own description, ARTWORX.TXT section 7.2): a
// version byte, a palette of 64 entries (192 bytes of 6-bit RGB) that the
// program loads into the DAC registers the EGA palette registers select, a
// font of 256 8x16 glyphs (4096 bytes), then rows of 80 (character,
// attribute) cells.
#include "ansi/format_canvas.h"
#include "platform/vga_attribute.h"

namespace ansi {

namespace {

constexpr size_t kPaletteAt = 1;
constexpr size_t kFontAt = kPaletteAt + 192;
constexpr size_t kCellsAt = kFontAt + 4096;

}  // namespace

DecodeResult DecodeAdf(std::span<const uint8_t> data) {
  if (data.size() < kCellsAt) return formats::Fail("an ADF picture cut short before its cells");
  DecodedPicture picture;
  // Text colour n shows DAC entry n of palette register n as the BIOS loads
  // it: 0-5, 20 (brown), 7, 56-63.
  std::array<platform::DacColour, 16> palette{};
  for (size_t n = 0; n < 16; ++n) {
    const size_t entry = platform::kAttributeMode03[n];
    const uint8_t* c = &data[kPaletteAt + entry * 3];
    palette[n] = {static_cast<uint8_t>(c[0] & 0x3F), static_cast<uint8_t>(c[1] & 0x3F),
                  static_cast<uint8_t>(c[2] & 0x3F)};
  }
  formats::Canvas canvas(80);
  const size_t end = data.size();
  canvas.AppendPairs(data.data() + kCellsAt, std::min((end - kCellsAt) / 2, kMaxPictureCells));
  const bool odd_row = (end - kCellsAt) % 160 != 0;
  picture = canvas.Take(PictureFormat::Adf);
  picture.palette = palette;
  picture.font.assign(data.begin() + kFontAt, data.begin() + kCellsAt);
  picture.font_height = 16;
  // ArtWorx draws ADF pictures with bright backgrounds (its description's
  // "Turning on iCEColor").
  picture.ice = true;
  picture.cut = picture.cut || odd_row;
  if (picture.rows == 0) return formats::Fail("an ADF picture with no cells");
  return formats::Done(std::move(picture));
}

}  // namespace ansi
