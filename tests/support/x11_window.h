// A test's hand on the windows of its own X server, as a window manager's
// would be (Xlib kept out of the tests' headers: its macros clash).
#pragma once

#include <string>

namespace testx11 {

// Resizes the top-level window titled `title` on `display`; false when there
// is none.
bool ResizeWindow(const std::string& display, const std::string& title, int width, int height);

// One notch of the mouse wheel over that window.
bool TurnWheel(const std::string& display, const std::string& title, bool down);

}  // namespace testx11
