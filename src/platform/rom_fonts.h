// The VGA BIOS ROM fonts, generated at build time (tools/fontgen).
#pragma once

#include <cstdint>

namespace platform {

// 256 glyphs of 16 scan lines, then 256 of 8; one byte a scan line, bit 7 left.
extern const uint8_t kRomFont8x16[256 * 16];
extern const uint8_t kRomFont8x8[256 * 8];

// The fonts of the PC's national code pages (850, 857, 865 in 8 and 16
// lines; 866 in 16), from Debian's console-data: 256 glyphs of `height`
// lines in the code page's order. The list ends with code_page 0.
struct CodePageFont {
  int code_page;
  int height;
  const uint8_t* glyphs;
};
extern const CodePageFont kCodePageFonts[];

// The font of `code_page` and `height`, or nullptr.
inline const uint8_t* CodePageGlyphs(int code_page, int height) {
  for (const CodePageFont* f = kCodePageFonts; f->code_page != 0; ++f)
    if (f->code_page == code_page && f->height == height) return f->glyphs;
  return nullptr;
}

}  // namespace platform
