// The VGA's attribute controller (FreeVGA, "Attribute Controller
// Registers"): it turns the 4-bit colour number of a dot (a text cell's
// foreground or background, a mode-12h pixel) into an index of the DAC.
//
//   colour number & Color Plane Enable (12h)  -> one of 16 palette registers
//   palette register (00h-0Fh, 6 bits)         -> DAC index bits 0-5
//   Color Select (14h) bits 2-3                -> DAC index bits 6-7
//   (bits 4-5 from Color Select bits 0-1 when Mode Control bit 7 is set)
//
// One port takes both the index and the data: a write to 3C0h is an index
// or a data byte by turns, and reading Input Status 1 (3DAh) makes the next
// write an index again. 3C1h reads the register the index names.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace platform {

constexpr uint16_t kAttributeAddressDataPort = 0x3C0;  // index, then data, by turns (W)
constexpr uint16_t kAttributeDataReadPort = 0x3C1;     // the indexed register (R)

enum class AttributeRegister : uint8_t {
  Palette0 = 0x00,  // 00h-0Fh: the 16 palette registers
  ModeControl = 0x10,
  OverscanColor = 0x11,
  ColorPlaneEnable = 0x12,
  HorizontalPelPanning = 0x13,
  ColorSelect = 0x14,
};
constexpr int kAttributeRegisterCount = 0x15;
constexpr int kPaletteRegisterCount = 16;

namespace attribute {

// 10h Attribute Mode Control.
struct ModeControl {
  static constexpr uint8_t kGraphics = 0x01;       // bit 0 ATGE
  static constexpr uint8_t kLineGraphics = 0x04;   // bit 2 LGE: the ninth dot repeats the eighth for C0h-DFh
  static constexpr uint8_t kBlink = 0x08;          // bit 3: attribute bit 7 blinks (else bright background)
  static constexpr uint8_t kPaletteBits54 = 0x80;  // bit 7 P54S
  uint8_t value = 0;
  constexpr bool Blink() const { return (value & kBlink) != 0; }
  constexpr bool LineGraphics() const { return (value & kLineGraphics) != 0; }
  constexpr bool PaletteBits54() const { return (value & kPaletteBits54) != 0; }
};

}  // namespace attribute

// The registers the BIOS loads with modes 03h and 12h (FreeVGA, "VGA
// register values"): the palette registers pick the EGA colours of the
// 16-colour set (colour 6, brown, is DAC entry 14h; the bright eight are
// 38h-3Fh); text blinks and draws line graphics; pel panning 8 is no
// shift in 9-dot text.
constexpr std::array<uint8_t, kAttributeRegisterCount> kAttributeMode03 = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14,
                                                                           0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D,
                                                                           0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00};
constexpr std::array<uint8_t, kAttributeRegisterCount> kAttributeMode12 = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14,
                                                                           0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D,
                                                                           0x3E, 0x3F, 0x01, 0x00, 0x0F, 0x00, 0x00};

class AttributeController {
 public:
  void Load(const std::array<uint8_t, kAttributeRegisterCount>& registers) {
    registers_ = registers;
    writing_data_ = false;
  }

  uint8_t PortIn(uint16_t port) const;
  void PortOut(uint16_t port, uint8_t value);
  // Reading Input Status 1 resets the index/data flip-flop.
  void ResetFlipFlop() { writing_data_ = false; }

  uint8_t Register(AttributeRegister reg) const { return registers_[static_cast<uint8_t>(reg)]; }
  // As a BIOS service writes it (INT 10h AX=1000h, 1001h, 1003h).
  void SetRegister(AttributeRegister reg, uint8_t value);
  uint8_t PaletteRegister(int index) const { return registers_[static_cast<size_t>(index & 0x0F)]; }

  attribute::ModeControl Mode() const { return {Register(AttributeRegister::ModeControl)}; }
  // The DAC index of a dot's 4-bit colour number.
  uint8_t DacIndex(uint8_t colour_number) const;
  // Horizontal Pel Panning (13h bits 0-3) as the dots the picture moves
  // left: in 9-dot text 8 is none and 0-7 are one to eight dots; in 8-dot
  // modes 0-7 are zero to seven.
  int PanningDots(bool nine_dot_text) const;

  const std::array<uint8_t, kAttributeRegisterCount>& Registers() const { return registers_; }

 private:
  std::array<uint8_t, kAttributeRegisterCount> registers_ = kAttributeMode03;
  uint8_t index_ = 0;
  bool writing_data_ = false;
};

}  // namespace platform
