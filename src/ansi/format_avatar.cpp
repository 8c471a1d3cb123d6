// Avatar level 0 (FSC-0025, with FSC-0037's definitions of the current
// attribute): text with these codes
//   ^L          clear the screen, the attribute to 3, the cursor home
//   ^Y c n      character c, n times
//   ^V ^A a     the attribute to a (bit 7, blink, cleared)
//   ^V ^B       blink on (attribute bit 7)
//   ^V ^C..^F   the cursor up, down, left, right
//   ^V ^G       clear to the end of the line in the current attribute
//   ^V ^H r c   the cursor to row r, column c (from 1)
// CR and LF act as in text; Ctrl-Z ends it.
#include "ansi/format_canvas.h"

namespace ansi {

namespace {

constexpr uint8_t kClear = 0x0C, kRepeat = 0x19, kCommand = 0x16;

}  // namespace

DecodeResult DecodeAvatar(std::span<const uint8_t> data, int columns) {
  formats::Canvas canvas(columns > 0 ? columns : 80);
  formats::TextCursor cursor{canvas};
  const size_t n = data.size();
  size_t at = 0;
  while (at < n && !canvas.full()) {
    const uint8_t c = data[at++];
    switch (c) {
      case 0x1A:
        at = n;
        break;
      case '\r':
        cursor.CarriageReturn();
        break;
      case '\n':
        cursor.LineFeed();
        break;
      case kClear:
        canvas.Clear();
        cursor.row = cursor.column = 0;
        cursor.attribute = 0x03;
        break;
      case kRepeat:
        if (at + 1 < n) {
          const uint8_t character = data[at];
          for (int i = 0; i < data[at + 1] && !canvas.full(); ++i) cursor.Write(character);
        }
        at += 2;
        break;
      case kCommand: {
        if (at >= n) break;
        const uint8_t command = data[at++];
        switch (command) {
          case 0x01:
            if (at < n) cursor.attribute = static_cast<uint8_t>(data[at++] & 0x7F);
            break;
          case 0x02:
            cursor.attribute |= 0x80;
            break;
          case 0x03:
            cursor.row = std::max(cursor.row - 1, 0);
            break;
          case 0x04:
            ++cursor.row;
            break;
          case 0x05:
            cursor.column = std::max(cursor.column - 1, 0);
            break;
          case 0x06:
            cursor.column = std::min(cursor.column + 1, canvas.columns() - 1);
            break;
          case 0x07:
            for (int col = cursor.column; col < canvas.columns(); ++col)
              canvas.Put(cursor.row, col, ' ', cursor.attribute);
            break;
          case 0x08:
            if (at + 1 < n) {
              cursor.row = std::max(data[at] - 1, 0);
              cursor.column = std::clamp(data[at + 1] - 1, 0, canvas.columns() - 1);
            }
            at += 2;
            break;
          default:
            break;  // a code of a later level: read and ignored
        }
        break;
      }
      default:
        cursor.Write(c);
        break;
    }
  }
  DecodedPicture picture = cursor.Take(PictureFormat::Avatar);
  if (picture.rows == 0) return formats::Fail("an empty Avatar picture");
  return formats::Done(std::move(picture));
}

}  // namespace ansi
