/*
 * Translates a browser's key names and wheel movements into the terms of a PC keyboard and of
 * whole wheel notches. The key half has no state: a constant table is searched for the name, and
 * the row found gives the make code and the E0h flag. The wheel half scales each event to notches
 * and adds it to a remainder kept for the next event, so one object has to see a wheel's events in
 * order. The two halves share no data.
 */
#include "host/web/dom_keys.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace host {

namespace {

// `make` alone does not identify a key: 0x1C is Enter with `extended` false and NumpadEnter with
// it true, so both fields have to travel together.
struct DomKey {
  std::string_view code;
  uint8_t make;
  bool extended;
};

// clang-format off
constexpr std::array kDomKeys = {
    DomKey{"Escape", 0x01, false}, DomKey{"Digit1", 0x02, false}, DomKey{"Digit2", 0x03, false},
    DomKey{"Digit3", 0x04, false}, DomKey{"Digit4", 0x05, false}, DomKey{"Digit5", 0x06, false},
    DomKey{"Digit6", 0x07, false}, DomKey{"Digit7", 0x08, false}, DomKey{"Digit8", 0x09, false},
    DomKey{"Digit9", 0x0A, false}, DomKey{"Digit0", 0x0B, false}, DomKey{"Minus", 0x0C, false},
    DomKey{"Equal", 0x0D, false}, DomKey{"Backspace", 0x0E, false}, DomKey{"Tab", 0x0F, false},
    DomKey{"KeyQ", 0x10, false}, DomKey{"KeyW", 0x11, false}, DomKey{"KeyE", 0x12, false},
    DomKey{"KeyR", 0x13, false}, DomKey{"KeyT", 0x14, false}, DomKey{"KeyY", 0x15, false},
    DomKey{"KeyU", 0x16, false}, DomKey{"KeyI", 0x17, false}, DomKey{"KeyO", 0x18, false},
    DomKey{"KeyP", 0x19, false}, DomKey{"BracketLeft", 0x1A, false}, DomKey{"BracketRight", 0x1B, false},
    DomKey{"Enter", 0x1C, false}, DomKey{"ControlLeft", 0x1D, false}, DomKey{"KeyA", 0x1E, false},
    DomKey{"KeyS", 0x1F, false}, DomKey{"KeyD", 0x20, false}, DomKey{"KeyF", 0x21, false},
    DomKey{"KeyG", 0x22, false}, DomKey{"KeyH", 0x23, false}, DomKey{"KeyJ", 0x24, false},
    DomKey{"KeyK", 0x25, false}, DomKey{"KeyL", 0x26, false}, DomKey{"Semicolon", 0x27, false},
    DomKey{"Quote", 0x28, false}, DomKey{"Backquote", 0x29, false}, DomKey{"ShiftLeft", 0x2A, false},
    DomKey{"Backslash", 0x2B, false}, DomKey{"KeyZ", 0x2C, false}, DomKey{"KeyX", 0x2D, false},
    DomKey{"KeyC", 0x2E, false}, DomKey{"KeyV", 0x2F, false}, DomKey{"KeyB", 0x30, false},
    DomKey{"KeyN", 0x31, false}, DomKey{"KeyM", 0x32, false}, DomKey{"Comma", 0x33, false},
    DomKey{"Period", 0x34, false}, DomKey{"Slash", 0x35, false}, DomKey{"ShiftRight", 0x36, false},
    DomKey{"NumpadMultiply", 0x37, false}, DomKey{"AltLeft", 0x38, false}, DomKey{"Space", 0x39, false},
    DomKey{"CapsLock", 0x3A, false}, DomKey{"F1", 0x3B, false}, DomKey{"F2", 0x3C, false},
    DomKey{"F3", 0x3D, false}, DomKey{"F4", 0x3E, false}, DomKey{"F5", 0x3F, false},
    DomKey{"F6", 0x40, false}, DomKey{"F7", 0x41, false}, DomKey{"F8", 0x42, false},
    DomKey{"F9", 0x43, false}, DomKey{"F10", 0x44, false}, DomKey{"NumLock", 0x45, false},
    DomKey{"ScrollLock", 0x46, false}, DomKey{"Numpad7", 0x47, false}, DomKey{"Numpad8", 0x48, false},
    DomKey{"Numpad9", 0x49, false}, DomKey{"NumpadSubtract", 0x4A, false}, DomKey{"Numpad4", 0x4B, false},
    DomKey{"Numpad5", 0x4C, false}, DomKey{"Numpad6", 0x4D, false}, DomKey{"NumpadAdd", 0x4E, false},
    DomKey{"Numpad1", 0x4F, false}, DomKey{"Numpad2", 0x50, false}, DomKey{"Numpad3", 0x51, false},
    DomKey{"Numpad0", 0x52, false}, DomKey{"NumpadDecimal", 0x53, false}, DomKey{"IntlBackslash", 0x56, false},
    DomKey{"F11", 0x57, false}, DomKey{"F12", 0x58, false},
    // The grey keys: E0h first.
    DomKey{"NumpadEnter", 0x1C, true}, DomKey{"ControlRight", 0x1D, true}, DomKey{"NumpadDivide", 0x35, true},
    DomKey{"PrintScreen", 0x37, true}, DomKey{"AltRight", 0x38, true}, DomKey{"Home", 0x47, true},
    DomKey{"ArrowUp", 0x48, true}, DomKey{"PageUp", 0x49, true}, DomKey{"ArrowLeft", 0x4B, true},
    DomKey{"ArrowRight", 0x4D, true}, DomKey{"End", 0x4F, true}, DomKey{"ArrowDown", 0x50, true},
    DomKey{"PageDown", 0x51, true}, DomKey{"Insert", 0x52, true}, DomKey{"Delete", 0x53, true},
    DomKey{"MetaLeft", 0x5B, true}, DomKey{"MetaRight", 0x5C, true}, DomKey{"ContextMenu", 0x5D, true},
};
// clang-format on

constexpr double kPixelsPerNotch = 100;  // deltaMode 0
constexpr double kLinesPerNotch = 3;     // deltaMode 1

}  // namespace

// Searches the table from the top for an exact, case-sensitive match; if two rows had the same
// name, the first would win.
std::optional<platform::ScanKey> Set1FromDomCode(std::string_view code) {
  for (const DomKey& key : kDomKeys) {
    if (key.code == code) return platform::ScanKey{key.make, key.extended};
  }
  return std::nullopt;
}

int WheelNotches::Add(double delta_y, int delta_mode) {
  // A NaN or infinity would stay in `rest_` and spoil every later sum, so it is dropped before it
  // touches the state.
  if (!std::isfinite(delta_y)) return 0;
  // Any mode other than 0 and 1 takes the delta itself as notches.
  const double per_notch = delta_mode == 0 ? kPixelsPerNotch : delta_mode == 1 ? kLinesPerNotch : 1;
  // Pixel deltas of 60, 60 and -30 bring the rest to 0.6, then 1.2 (one notch returned, 0.2 kept),
  // then -0.1 (none returned).
  rest_ += delta_y / per_notch;
  // A notch of a real wheel is whole; a touchpad's parts add up to one.
  const double whole = std::trunc(rest_);
  // Truncation is towards zero, so what remains keeps its sign and stays between -1 and 1,
  // whichever way the wheel turns.
  rest_ -= whole;
  constexpr double kMostAtOnce = 20;  // a flung touchpad is not a page of notches
  // The whole part has already left `rest_`, so notches over the limit are discarded, not returned
  // later: 2500 pixels make 25 notches, of which 20 are returned. Clamping before the cast also
  // keeps a huge delta within the range of int.
  return static_cast<int>(std::clamp(whole, -kMostAtOnce, kMostAtOnce));
}

}  // namespace host
