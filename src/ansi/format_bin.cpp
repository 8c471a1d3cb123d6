// BIN: a dump of text memory, (character, attribute) pairs row after row;
// the width is not in the file (SAUCE's FileType gives half of it, or the
// user does), 160 columns when nothing says. A screen that does not fill
// whole rows of 160 but fills whole rows of 80 is 80 wide: the BBS doors'
// screens kept without SAUCE (80 x 21, 80 x 23, 80 x 25 dumps of text
// memory) are, and read 160 wide they would show two rows side by side
// and a last half row.
#include "ansi/format_canvas.h"

namespace ansi {

DecodeResult DecodeBin(std::span<const uint8_t> data, int columns) {
  const size_t pairs = data.size() / 2;
  if (columns <= 0) columns = pairs % 160 != 0 && pairs % 80 == 0 ? 80 : 160;
  formats::Canvas canvas(columns);
  const size_t limit = static_cast<size_t>(canvas.MaxRows()) * static_cast<size_t>(canvas.columns());
  canvas.AppendPairs(data.data(), std::min(pairs, limit));
  DecodedPicture picture = canvas.Take(PictureFormat::Bin);
  // A last row that the data does not fill, or a lone byte, is a file cut short.
  picture.cut =
      picture.cut || pairs > limit || data.size() % 2 != 0 || pairs % static_cast<size_t>(picture.columns) != 0;
  if (picture.rows == 0) return formats::Fail("an empty BIN picture");
  return formats::Done(std::move(picture));
}

}  // namespace ansi
