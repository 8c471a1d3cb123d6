// The VGA BIOS ROM fonts, generated at build time (tools/fontgen).
#pragma once

#include <cstdint>

namespace platform {

// 256 glyphs of 16 scan lines, then 256 of 8; one byte a scan line, bit 7 left.
extern const uint8_t kRomFont8x16[256 * 16];
extern const uint8_t kRomFont8x8[256 * 8];

}  // namespace platform
