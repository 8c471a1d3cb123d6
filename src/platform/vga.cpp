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
  out.blink_enabled = machine.BlinkEnabled();
  return out;
}

}  // namespace platform
