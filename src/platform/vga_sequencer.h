// The VGA's sequencer (FreeVGA, "Sequencer Registers"), for what text
// modes read of it: the dot width of a character (Clocking Mode) and which
// of the eight fonts in plane 2 a character is drawn from (Character Map
// Select). A program writes an index to 3C4h and the value to 3C5h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace platform {

constexpr uint16_t kSequencerIndexPort = 0x3C4;
constexpr uint16_t kSequencerDataPort = 0x3C5;

enum class SequencerRegister : uint8_t {
  Reset = 0x00,
  ClockingMode = 0x01,  // bit 0: 8-dot characters (else 9)
  MapMask = 0x02,
  CharacterMapSelect = 0x03,  // fonts A and B, see below
  MemoryMode = 0x04,
};
constexpr int kSequencerRegisterCount = 0x05;

// Plane 2 holds eight fonts of 256 glyphs, 32 bytes a glyph (8 KiB each),
// in this order of 8 KiB blocks: font 0 at 0000h, 1 at 4000h, 2 at 8000h,
// 3 at C000h, 4 at 2000h, 5 at 6000h, 6 at A000h, 7 at E000h.
constexpr int kFontCount = 8;
constexpr int kGlyphBytes = 32;
constexpr int kFontBytes = 256 * kGlyphBytes;
constexpr size_t kFontPlaneSize = size_t{kFontCount} * kFontBytes;
constexpr size_t FontOffset(int font) { return static_cast<size_t>((font & 3) * 2 + ((font >> 2) & 1)) * kFontBytes; }

namespace sequencer {

// 03h Character Map Select: bits 0-1 and 4 the font of characters whose
// attribute has bit 3 clear (B), bits 2-3 and 5 the font where it is set
// (A). The same font in both is the 256-character mode of the BIOS.
struct CharacterMapSelect {
  uint8_t value = 0;
  constexpr int FontB() const { return (value & 0x03) | ((value >> 2) & 0x04); }
  constexpr int FontA() const { return ((value >> 2) & 0x03) | ((value >> 3) & 0x04); }
  constexpr bool TwoFonts() const { return FontA() != FontB(); }
};

// 01h Clocking Mode.
struct ClockingMode {
  uint8_t value = 0;
  constexpr bool EightDots() const { return (value & 0x01) != 0; }
};

}  // namespace sequencer

constexpr std::array<uint8_t, kSequencerRegisterCount> kSequencerMode03 = {0x03, 0x00, 0x03, 0x00, 0x02};
constexpr std::array<uint8_t, kSequencerRegisterCount> kSequencerMode12 = {0x03, 0x01, 0x0F, 0x00, 0x06};

}  // namespace platform
