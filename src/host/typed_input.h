// Input that every host with a keyboard or a mouse wheel gives the machine
// in the same way: text (pasted, or typed faster than the program reads it)
// and wheel notches.
#pragma once

#include <cstdint>
#include <deque>
#include <string_view>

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

// The key that carries a character of another layout (the one left of 1):
// any key would do, as the BIOS stores the character the host names.
constexpr uint8_t kTypedCharacterKey = 0x29;

// Pasted text (UTF-8, as a clipboard gives it) as text keys, one tap a
// character: a line end (CR LF, CR or LF) is one Enter and Tab is Tab; every
// other control character is dropped, so that pasted text never acts as
// keys of its own. A character of a US keyboard is its key (with Shift if it
// takes it); any other is typed as its CP437 code, or dropped when CP437 has
// none.
void QueueText(platform::Machine& machine, std::string_view utf8, platform::Ticks now);

// One notch of a mouse wheel as a tap (30 ms) of the grey Up or Down key:
// the selection screen moves its bar one row, as for an arrow key.
void QueueWheelNotch(platform::Machine& machine, bool down, platform::Ticks now);

// The notches of a mouse wheel, played into the machine one after another,
// the same in every host. While a picture is viewed (the viewer's keyboard
// handler in), a notch holds the grey Up or Down key until the picture has
// moved kWheelRows text rows, scan line by scan line at the speed chosen,
// or has stopped moving (at its end, in the overview); elsewhere it is a tap
// (QueueWheelNotch). The host adds notches as they come and calls Play at
// every pump: each scroll step waits at least a millisecond, so every step
// is seen, and the release goes in before the step after the last.
class WheelPlayer {
 public:
  static constexpr int kWheelRows = 3;
  static constexpr int kMostPending = 10;  // notches waiting at most: a spin does not scroll on for long
  void Add(int notches);                   // positive: down, towards the user
  void Play(platform::Machine& machine);

 private:
  std::deque<bool> pending_;  // the notches still to play, true for down
  bool held_ = false;
  bool down_ = false;
  int moved_ = 0;    // scan lines moved while held
  uint32_t at_ = 0;  // the scroll position last seen (start address, preset row scan)
  platform::Ticks still_since_ = 0;
  platform::Ticks pressed_at_ = 0;
};

}  // namespace host
