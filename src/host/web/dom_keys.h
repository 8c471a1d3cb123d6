// The keys of a web page as a PC keyboard sends them: the browser names each
// physical key by its position on a US keyboard (KeyboardEvent.code, "KeyA",
// "ArrowDown", "Numpad5"), which maps one to one onto the set-1 make codes.
// Kept free of emscripten so that the table is tested natively.
#pragma once

#include <optional>
#include <string_view>

#include "platform/scan_codes.h"

namespace host {

// The set-1 make code of a KeyboardEvent.code, and whether the key is a grey
// one that sends E0h first; nullopt for keys a PC/AT keyboard does not have.
std::optional<platform::ScanKey> Set1FromDomCode(std::string_view code);

// The wheel as the other hosts turn it into keys: each notch is a short hold
// of Up or Down, which scrolls a few scan lines in the viewer (more at the
// faster speeds) and moves the selection bar one row. Browsers report a
// notch as 100 pixels, 3 lines or one page of deltaY (deltaMode 0, 1, 2).
class WheelNotches {
 public:
  // Adds one wheel event; returns the whole notches it completes, negative
  // for up (towards the top of the picture).
  int Add(double delta_y, int delta_mode);

 private:
  double rest_ = 0;  // a part of a notch (a touchpad's small steps add up)
};

}  // namespace host
