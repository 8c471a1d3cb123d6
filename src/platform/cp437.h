// Code page 437: the character set of the PC's text modes, and the Unicode
// glyph that shows each of its 256 codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The glyph of every code, the control codes 01h-1Fh and 7Fh included (as the
// VGA ROM font draws them). Code 00h is blank and maps to a space, FFh (also
// blank) to a no-break space.
extern const char32_t kCp437ToUnicode[256];

// Appends the UTF-8 form of a Unicode code point (up to U+10FFFF).
void AppendUtf8(std::string& out, char32_t code_point);

// One UTF-8 sequence from the start of `text`: its code point and its length
// in bytes (1 to 4). Strict, as RFC 3629 has it: the continuation bytes are
// 10xxxxxx, and no overlong form, surrogate (U+D800-U+DFFF) or code point
// above U+10FFFF is one. `length` is 0 when `text` is empty or does not start
// with a whole valid sequence (a stray continuation, C0h, C1h or F5h-FFh, a
// sequence cut short).
struct Utf8Sequence {
  char32_t code_point = 0;
  size_t length = 0;
};
Utf8Sequence DecodeUtf8(std::string_view text);

// Appends the UTF-8 form of one code's glyph.
void AppendGlyphUtf8(std::string& out, uint8_t code);

// The code of a character of 80h-FFh (accented letters, Greek, box drawing)
// for a Unicode character, or -1 when code page 437 has none (ASCII
// included: it is its own code).
int UnicodeToCp437(char32_t character);

// Every byte shown as its glyph, so that no byte of a file or a name ever
// reaches a terminal as a control.
std::string Cp437ToUtf8(std::string_view bytes);

}  // namespace platform
