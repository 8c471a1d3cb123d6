/*
 * Walks the text once from left to right; the byte at each position decides whether it is copied,
 * replaced by a glyph or decoded as UTF-8.
 */
#include "host/terminal_text.h"

#include <cstdint>

#include "platform/cp437.h"

namespace host {

std::string SafeForTerminal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<uint8_t>(text[i]);
    if (b < 0x20 || b == 0x7F) {
      platform::AppendGlyphUtf8(out, b);
      ++i;
      continue;
    }
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    // A valid UTF-8 sequence passes, but not a C1 control (U+0080-U+009F).
    const platform::Utf8Sequence sequence = platform::DecodeUtf8(text.substr(i));
    const size_t n = sequence.length;
    // Just one byte is consumed, so decoding resumes at the next: C2 9B (U+009B) becomes two
    // glyphs.
    if (n == 0 || (sequence.code_point >= 0x80 && sequence.code_point <= 0x9F)) {
      platform::AppendGlyphUtf8(out, b);
      ++i;
      continue;
    }
    out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace host
