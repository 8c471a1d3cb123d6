// The attribute controller's registers and its port (FreeVGA, "Attribute
// Controller Registers").
#include "platform/vga_attribute.h"

namespace platform {

namespace {

constexpr uint8_t kIndexMask = 0x1F;         // 3C0h index bits 0-4
constexpr uint8_t kPaletteValueMask = 0x3F;  // a palette register holds 6 bits

// Bits each register keeps (the rest read back as 0).
constexpr uint8_t WritableBits(uint8_t index) {
  if (index < kPaletteRegisterCount) return kPaletteValueMask;
  switch (static_cast<AttributeRegister>(index)) {
    case AttributeRegister::ColorPlaneEnable:
    case AttributeRegister::HorizontalPelPanning:
    case AttributeRegister::ColorSelect:
      return 0x0F;
    default:
      return 0xFF;
  }
}

}  // namespace

uint8_t AttributeController::PortIn(uint16_t port) const {
  if (port == kAttributeAddressDataPort) return index_;
  if (port == kAttributeDataReadPort) return index_ < kAttributeRegisterCount ? registers_[index_] : 0xFF;
  return 0xFF;
}

void AttributeController::PortOut(uint16_t port, uint8_t value) {
  if (port != kAttributeAddressDataPort) return;
  if (!writing_data_) {
    // Bit 5 (Palette Address Source) blanks the screen while clear, so that
    // a program loads the palette unseen; the picture is shown either way
    // here, since a program that forgets to set it again is no better seen
    // as black.
    index_ = static_cast<uint8_t>(value & kIndexMask);
  } else if (index_ < kAttributeRegisterCount) {
    registers_[index_] = static_cast<uint8_t>(value & WritableBits(index_));
  }
  writing_data_ = !writing_data_;
}

void AttributeController::SetRegister(AttributeRegister reg, uint8_t value) {
  const auto index = static_cast<uint8_t>(reg);
  if (index < kAttributeRegisterCount) registers_[index] = static_cast<uint8_t>(value & WritableBits(index));
}

uint8_t AttributeController::DacIndex(uint8_t colour_number) const {
  const uint8_t plane_enable = Register(AttributeRegister::ColorPlaneEnable);
  uint8_t index = PaletteRegister(colour_number & plane_enable & 0x0F);
  const uint8_t select = Register(AttributeRegister::ColorSelect);
  if (Mode().PaletteBits54()) index = static_cast<uint8_t>((index & 0x0F) | (select & 0x03) << 4);
  return static_cast<uint8_t>(index | (select & 0x0C) << 4);
}

int AttributeController::PanningDots(bool nine_dot_text) const {
  const int value = Register(AttributeRegister::HorizontalPelPanning) & 0x0F;
  if (nine_dot_text) return value >= 8 ? 0 : value + 1;
  return value & 0x07;
}

}  // namespace platform
