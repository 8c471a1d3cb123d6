// Input that every host with a keyboard or a mouse wheel gives the machine
// in the same way: text (pasted, or typed faster than the program reads it)
// and wheel notches.
#pragma once

#include <cstdint>

#include "platform/machine.h"
#include "platform/scan_codes.h"

namespace host {

// One character of text as a tap of its key: the modifiers it needs down
// around it, and, for a character of the user's own layout, the CP437 code
// the BIOS is to store. Every scan code goes in as InputEvent::kText, so the
// machine feeds it to the BIOS key buffer only as the program drains it:
// text of any length arrives whole.
struct TextKey {
  platform::ScanKey key;
  bool shift = false, ctrl = false, alt = false;
  uint8_t typed = 0;  // 0: the BIOS translates the key as a US keyboard
};
void QueueTextKey(platform::Machine& machine, const TextKey& key, platform::Ticks now);

// One notch of a mouse wheel: a short hold of the grey Up or Down key (a
// tap, 30 ms). The viewer scrolls while it is held, a few scan lines at the
// slowest speed and more at the faster ones; the selection screen moves its
// bar one row, as for an arrow key.
void QueueWheelNotch(platform::Machine& machine, bool down, platform::Ticks now);

}  // namespace host
