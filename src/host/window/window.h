// The window host (SDL2): the display in a resizable window, the keyboard as
// set-1 scan codes, the mouse, and the speaker as a square wave.
//
// Threads: the program runs on its own thread and meets the host only in
// Pump and Present. A display thread owns everything of SDL's video: it
// creates the window, takes the desktop's events and presents frames with
// vsync. So the program never waits for the monitor: Present renders the
// frame (a fraction of a millisecond) and hands it over, and the display
// thread shows the newest frame at the monitor's own rate.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "host/host.h"
#include "host/options.h"
#include "platform/scan_codes.h"

namespace host {

// The PC key of an SDL scancode (SDL_Scancode values): its set-1 make code,
// and whether it is a grey key that sends E0h first. nullopt for keys a
// PC/AT keyboard does not have.
std::optional<platform::ScanKey> Set1FromSdlScancode(int sdl_scancode);

// Window geometry: the client size for --scale=N (N >= 1), and for scale 0
// the largest whole scale of that size that fits `usable` (at least 1).
struct WindowSize {
  int width = 0;
  int height = 0;
};
constexpr int kWindowBaseWidth = 720;  // 4:3 at the text modes' 720 dots
constexpr int kWindowBaseHeight = 540;
WindowSize WindowSizeFor(int scale, int usable_width, int usable_height);

// The largest 4:3 rectangle centred in an output of w x h pixels.
struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};
Rect FourByThreeIn(int w, int h);

}  // namespace host
