// The DAC's colour registers and their ports (FreeVGA, "DAC Operation").
#include "platform/vga_dac.h"

namespace platform {

void VgaDac::LoadDefault() {
  for (int i = 0; i < kDacEntries; ++i) colours_[static_cast<size_t>(i)] = i < 64 ? EgaColour(i) : DacColour{};
  pel_mask_ = 0xFF;
  write_index_ = read_index_ = 0;
  write_component_ = read_component_ = 0;
  reading_ = false;
}

void VgaDac::Set(uint8_t index, DacColour colour) {
  colours_[index] = {static_cast<uint8_t>(colour.r & kDacValueMask), static_cast<uint8_t>(colour.g & kDacValueMask),
                     static_cast<uint8_t>(colour.b & kDacValueMask)};
}

uint8_t VgaDac::PortIn(uint16_t port) {
  switch (port) {
    case kDacPelMaskPort:
      return pel_mask_;
    case kDacReadIndexPort:  // DAC State: bits 0-1 are 11b after 3C7h, 00b after 3C8h
      return reading_ ? 0x03 : 0x00;
    case kDacWriteIndexPort:
      return write_index_;
    case kDacDataPort: {
      const DacColour& c = colours_[read_index_];
      const uint8_t value = read_component_ == 0 ? c.r : read_component_ == 1 ? c.g : c.b;
      if (++read_component_ == 3) {
        read_component_ = 0;
        ++read_index_;  // wraps at 256, as the 8-bit index does
      }
      return value;
    }
    default:
      return 0xFF;
  }
}

void VgaDac::PortOut(uint16_t port, uint8_t value) {
  switch (port) {
    case kDacPelMaskPort:
      pel_mask_ = value;
      break;
    case kDacReadIndexPort:
      read_index_ = value;
      read_component_ = 0;
      reading_ = true;
      break;
    case kDacWriteIndexPort:
      write_index_ = value;
      write_component_ = 0;
      reading_ = false;
      break;
    case kDacDataPort: {
      // The three components are latched and written together after the
      // blue one, then the index moves on.
      const auto six = static_cast<uint8_t>(value & kDacValueMask);
      if (write_component_ == 0) pending_.r = six;
      if (write_component_ == 1) pending_.g = six;
      if (write_component_ == 2) pending_.b = six;
      if (++write_component_ == 3) {
        colours_[write_index_] = pending_;
        write_component_ = 0;
        ++write_index_;
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace platform
