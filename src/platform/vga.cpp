// The text scan-out read from the CRT controller registers, and the
// matching of other colour sets to the VGA's.
#include "platform/vga.h"

#include <cstdlib>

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

namespace {

int Distance(Rgb a, Rgb b) {
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

int NearestCubeLevel(uint8_t v) {
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    if (std::abs(v - kXtermCubeLevels[i]) < std::abs(v - kXtermCubeLevels[best])) best = i;
  }
  return best;
}

}  // namespace

Rgb Xterm256Rgb(uint8_t index) {
  if (index >= 232) {
    const auto v = static_cast<uint8_t>(8 + 10 * (index - 232));
    return {v, v, v};
  }
  if (index < 16) return kVgaPalette[index < 8 ? VgaColourOfAnsi(index) : 8 + VgaColourOfAnsi(index - 8)];
  const int i = index - 16;
  return {kXtermCubeLevels[i / 36], kXtermCubeLevels[(i / 6) % 6], kXtermCubeLevels[i % 6]};
}

uint8_t NearestVgaColour(Rgb colour) {
  uint8_t best = 0;
  for (uint8_t i = 1; i < 16; ++i) {
    if (Distance(colour, kVgaPalette[i]) < Distance(colour, kVgaPalette[best])) best = i;
  }
  return best;
}

uint8_t NearestXterm256(Rgb colour) {
  const int r = NearestCubeLevel(colour.r), g = NearestCubeLevel(colour.g), b = NearestCubeLevel(colour.b);
  uint8_t best = static_cast<uint8_t>(16 + 36 * r + 6 * g + b);
  int best_distance = Distance(colour, Xterm256Rgb(best));
  for (int i = 232; i < 256; ++i) {
    const int d = Distance(colour, Xterm256Rgb(static_cast<uint8_t>(i)));
    if (d < best_distance) {
      best_distance = d;
      best = static_cast<uint8_t>(i);
    }
  }
  return best;
}

}  // namespace platform
