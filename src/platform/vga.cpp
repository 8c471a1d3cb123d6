// The text scan-out read from the CRT controller registers.
#include "platform/vga.h"

namespace platform {

TextScanOut ReadTextScanOut(const Machine& machine) {
  TextScanOut out;
  out.start = machine.CrtcStartAddress();
  out.row_stride = static_cast<uint32_t>(machine.Crtc(CrtcRegister::Offset)) * 2;
  out.char_height = crtc::MaximumScanLine{machine.Crtc(CrtcRegister::MaximumScanLine)}.CharHeight();
  out.preset_row_scan = crtc::PresetRowScan{machine.Crtc(CrtcRegister::PresetRowScan)}.RowScan();
  const crtc::CursorStart cursor_start{machine.Crtc(CrtcRegister::CursorStart)};
  out.cursor_first = cursor_start.FirstLine();
  out.cursor_last = crtc::CursorEnd{machine.Crtc(CrtcRegister::CursorEnd)}.LastLine();
  out.cursor_shown =
      !cursor_start.Disabled() && out.cursor_first <= out.cursor_last && out.cursor_first < out.char_height;
  out.cursor_location = (static_cast<uint32_t>(machine.Crtc(CrtcRegister::CursorLocationHigh)) << 8) |
                        machine.Crtc(CrtcRegister::CursorLocationLow);
  const AttributeController& attribute = machine.Attribute();
  out.blink_enabled = machine.BlinkEnabled();
  out.line_graphics = attribute.Mode().LineGraphics();
  const bool eight_dots = sequencer::ClockingMode{machine.Sequencer(SequencerRegister::ClockingMode)}.EightDots();
  out.pel_panning = attribute.PanningDots(!eight_dots);
  const sequencer::CharacterMapSelect maps{machine.Sequencer(SequencerRegister::CharacterMapSelect)};
  out.font_offset[0] = FontOffset(maps.FontB());
  out.font_offset[1] = FontOffset(maps.FontA());
  return out;
}

Rgb DacRgb(const Machine& machine, uint8_t dac_index) {
  const DacColour c = machine.Dac().Get(static_cast<uint8_t>(dac_index & machine.Dac().PelMask()));
  return {DacLevel(c.r), DacLevel(c.g), DacLevel(c.b)};
}

std::array<Rgb, 16> ShownColours(const Machine& machine) {
  std::array<Rgb, 16> colours{};
  for (uint8_t i = 0; i < 16; ++i) colours[i] = DacRgb(machine, machine.Attribute().DacIndex(i));
  return colours;
}

}  // namespace platform
