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
    // A UTF-8 sequence: its length from the lead byte, each continuation
    // 10xxxxxx, no overlong form, no surrogate, nothing above U+10FFFF, and no
    // C1 control (U+0080-U+009F).
    size_t n = 0;
    uint32_t cp = 0;
    if (b >= 0xC2 && b <= 0xDF)
      n = 2, cp = b & 0x1F;
    else if (b >= 0xE0 && b <= 0xEF)
      n = 3, cp = b & 0x0F;
    else if (b >= 0xF0 && b <= 0xF4)
      n = 4, cp = b & 0x07;
    bool valid = n > 0 && i + n <= text.size();
    for (size_t k = 1; valid && k < n; ++k) {
      const auto c = static_cast<uint8_t>(text[i + k]);
      if ((c & 0xC0) != 0x80) valid = false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (valid) {
      if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF) ||
          (cp >= 0x80 && cp <= 0x9F)) {
        valid = false;
      }
    }
    if (!valid) {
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
