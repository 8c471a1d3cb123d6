// What every picture decoder promises for any bytes: no crash, no read
// past the data (the input is copied into a block of exactly its size, so
// AddressSanitizer sees any such read), and a picture that is what it says
// it is: rows x columns cells, within the cell limit, a font of 256 or 512
// glyphs of its height, or none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "ansi/formats.h"

namespace fuzz {

inline void Check(const ansi::DecodeResult& result) {
  if (!result.picture) {
    if (result.error.empty()) __builtin_trap();
    return;
  }
  const ansi::DecodedPicture& p = *result.picture;
  if (p.columns < 1 || p.columns > ansi::kMaxPictureColumns || p.rows < 1) __builtin_trap();
  const size_t cells = static_cast<size_t>(p.rows) * static_cast<size_t>(p.columns);
  if (cells > ansi::kMaxPictureCells || p.cells.size() != cells * 2) __builtin_trap();
  if (p.font_height < 1 || p.font_height > 32) __builtin_trap();
  if (!p.font.empty() && p.font.size() != static_cast<size_t>(p.font_height) * (p.fonts_512 ? 512 : 256))
    __builtin_trap();
  if (p.palette)
    for (const platform::DacColour c : *p.palette)
      if (c.r > 0x3F || c.g > 0x3F || c.b > 0x3F) __builtin_trap();
}

// The bytes in a block of their own size.
template <typename Decode>
int Run(const uint8_t* data, size_t size, Decode decode) {
  std::unique_ptr<uint8_t[]> copy(new uint8_t[size > 0 ? size : 1]);
  for (size_t i = 0; i < size; ++i) copy[i] = data[i];
  Check(decode(std::span<const uint8_t>(copy.get(), size)));
  return 0;
}

}  // namespace fuzz
