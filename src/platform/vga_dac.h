// The VGA's DAC (FreeVGA, "DAC Operation" and "Colour Registers"): 256
// colour registers of three 6-bit values (red, green, blue), which the
// attribute controller's colour numbers index. A program writes them through
// the DAC Address Write Mode register (3C8h) and the DAC Data register
// (3C9h), three writes a register, the index advancing after each third
// write; it reads them after writing the index to the DAC Address Read Mode
// register (3C7h). The PEL Mask (3C6h) is ANDed with every index looked up.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace platform {

constexpr uint16_t kDacPelMaskPort = 0x3C6;     // PEL Mask (R/W)
constexpr uint16_t kDacReadIndexPort = 0x3C7;   // DAC Address Read Mode (W), DAC State (R)
constexpr uint16_t kDacWriteIndexPort = 0x3C8;  // DAC Address Write Mode (R/W)
constexpr uint16_t kDacDataPort = 0x3C9;        // DAC Data (R/W)

constexpr int kDacEntries = 256;
constexpr uint8_t kDacValueMask = 0x3F;  // each component is 6 bits

// One colour register: 6-bit components.
struct DacColour {
  uint8_t r = 0, g = 0, b = 0;
  friend constexpr bool operator==(DacColour, DacColour) = default;
};

// A 6-bit value scaled to 8 bits as the DAC's output level spreads 0-3Fh
// over the whole range: 2Ah gives AAh, 15h 55h, 3Fh FFh.
constexpr uint8_t DacLevel(uint8_t six_bits) {
  const auto v = static_cast<uint8_t>(six_bits & kDacValueMask);
  return static_cast<uint8_t>(v << 2 | v >> 4);
}

// The 64 colours the BIOS loads into registers 0-3Fh for the 16-colour
// modes: bits 0-2 blue, green, red at 2/3 (2Ah), bits 3-5 the same at 1/3
// (15h), the rgbRGB of the EGA's colour palette.
constexpr DacColour EgaColour(int index) {
  const auto level = [index](int primary, int secondary) {
    return static_cast<uint8_t>(((index >> primary) & 1) * 0x2A + ((index >> secondary) & 1) * 0x15);
  };
  return {level(2, 5), level(1, 4), level(0, 3)};
}

class VgaDac {
 public:
  VgaDac() { LoadDefault(); }

  // The registers as the BIOS's mode set leaves them: the EGA's 64 colours
  // in 0-3Fh, the rest black, the mask FFh, both indexes at 0.
  void LoadDefault();

  uint8_t PortIn(uint16_t port);
  void PortOut(uint16_t port, uint8_t value);

  // INT 10h AX=1010h/1015h: one register, no index changed.
  void Set(uint8_t index, DacColour colour);
  DacColour Get(uint8_t index) const { return colours_[index]; }
  uint8_t PelMask() const { return pel_mask_; }

  const std::array<DacColour, kDacEntries>& Colours() const { return colours_; }

 private:
  std::array<DacColour, kDacEntries> colours_{};
  uint8_t pel_mask_ = 0xFF;
  uint8_t write_index_ = 0;
  uint8_t read_index_ = 0;
  int write_component_ = 0;  // 0 red, 1 green, 2 blue
  int read_component_ = 0;
  DacColour pending_;     // the components written so far
  bool reading_ = false;  // DAC State: the last index written was 3C7h
};

}  // namespace platform
