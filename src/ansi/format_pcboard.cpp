// PCBoard's colour codes in text: @X followed by two hexadecimal digits,
// the background then the foreground (a text attribute's high and low
// nibble), @CLS@ (clear the screen and home the cursor) and @POS:n@ (the
// cursor to column n, from 1). Every other @ and @...@ code stays as it
// stands. Ctrl-Z ends the text. A line feed begins the next row at its
// first column, with or without the CR before it: real display files come
// with DOS line ends and with bare LFs (files kept in today's version
// control); both end a line.
#include <cctype>

#include "ansi/format_canvas.h"

namespace ansi {

namespace {

int HexDigit(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool MatchesUpper(std::span<const uint8_t> d, size_t at, std::string_view word) {
  if (at + word.size() > d.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (std::toupper(d[at + i]) != word[i]) return false;
  return true;
}

}  // namespace

DecodeResult DecodePcBoard(std::span<const uint8_t> data, int columns) {
  formats::Canvas canvas(columns > 0 ? columns : 80);
  formats::TextCursor cursor{canvas};
  size_t at = 0;
  while (at < data.size() && !canvas.full()) {
    const uint8_t c = data[at];
    if (c == 0x1A) break;
    if (c == '@') {
      if (at + 3 < data.size() && (data[at + 1] == 'X' || data[at + 1] == 'x')) {
        const int bg = HexDigit(data[at + 2]);
        const int fg = HexDigit(data[at + 3]);
        if (bg >= 0 && fg >= 0) {
          cursor.attribute = static_cast<uint8_t>(bg << 4 | fg);
          at += 4;
          continue;
        }
      }
      if (MatchesUpper(data, at, "@CLS@")) {
        canvas.Clear();
        cursor.row = cursor.column = 0;
        at += 5;
        continue;
      }
      if (MatchesUpper(data, at, "@POS:")) {
        size_t end = at + 5;
        int value = 0;
        while (end < data.size() && end < at + 9 && std::isdigit(data[end])) value = value * 10 + (data[end++] - '0');
        if (end > at + 5 && end < data.size() && data[end] == '@') {
          cursor.column = std::clamp(value - 1, 0, canvas.columns() - 1);
          at = end + 1;
          continue;
        }
      }
    }
    if (c == '\r') {
      cursor.CarriageReturn();
    } else if (c == '\n') {
      cursor.CarriageReturn();
      cursor.LineFeed();
    } else {
      cursor.Write(c);
    }
    ++at;
  }
  DecodedPicture picture = cursor.Take(PictureFormat::PcBoard);
  if (picture.rows == 0) return formats::Fail("an empty PCBoard picture");
  return formats::Done(std::move(picture));
}

}  // namespace ansi
