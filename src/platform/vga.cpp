// The text scan-out and the display timing read from the CRT controller
// registers.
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
  out.blink_enabled = machine.BlinkEnabled();
  return out;
}

DisplayTiming ReadDisplayTiming(const Machine& machine) {
  const auto reg = [&](CrtcRegister r) { return int{machine.Crtc(r)}; };
  // Overflow (07h) holds bits 8 and 9 of the vertical counts: bits 0/5 of the
  // total, 1/6 of the display end, 2/7 of the retrace start.
  const int overflow = reg(CrtcRegister::Overflow);
  const auto vertical = [&](CrtcRegister r, int bit8, int bit9) {
    return reg(r) | ((overflow >> bit8) & 1) << 8 | ((overflow >> bit9) & 1) << 9;
  };
  const bool text = machine.TextMode();
  DisplayTiming t;
  t.dot_clock_hz = text ? 28'322'000 : 25'175'000;
  t.dots_per_char = text ? 9 : 8;
  t.dots_per_line = (reg(CrtcRegister::HorizontalTotal) + 5) * t.dots_per_char;
  t.visible_dots = (reg(CrtcRegister::EndHorizontalDisplay) + 1) * t.dots_per_char;
  t.lines = vertical(CrtcRegister::VerticalTotal, 0, 5) + 2;
  t.visible_lines = vertical(CrtcRegister::VerticalDisplayEnd, 1, 6) + 1;
  t.retrace_first = vertical(CrtcRegister::VerticalRetraceStart, 2, 7);
  // The retrace ends when the low four bits of the line counter reach the
  // end value: 1 to 16 lines.
  const int length = (reg(CrtcRegister::VerticalRetraceEnd) - t.retrace_first) & 0x0F;
  t.retrace_lines = length == 0 ? 16 : length;
  return t;
}

}  // namespace platform
