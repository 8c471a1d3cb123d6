/*
 * Acts on another program's window through Xlib, finding it by its title. Each call opens its own
 * connection to the given display, searches, acts and closes it again, so no state is kept between
 * calls. The result tells only whether the window was found, not whether the program has reacted
 * yet.
 */
#include "support/x11_window.h"

#include <X11/Xlib.h>

namespace testx11 {

namespace {

// Calls `act` on the top-level window titled `title`; false when there is none.
template <typename Act>
bool WithWindow(const std::string& display, const std::string& title, Act act) {
  ::Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) return false;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  bool found = false;
  // Only direct children of the root are searched, so a window that a window manager has put
  // inside a frame is not found by its own title.
  if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count) != 0) {
    for (unsigned int i = 0; i < count && !found; ++i) {
      char* name = nullptr;
      if (XFetchName(x, children[i], &name) != 0 && name != nullptr) {
        if (title == name) {
          act(x, children[i]);
          found = true;
        }
        XFree(name);
      }
    }
    if (children != nullptr) XFree(children);
  }
  // Sends the buffered requests and waits until the server has processed them.
  XSync(x, False);
  XCloseDisplay(x);
  return found;
}

}  // namespace

bool ResizeWindow(const std::string& display, const std::string& title, int width, int height) {
  return WithWindow(display, title, [&](::Display* x, Window w) {
    // Both sizes must be positive: X answers a zero with a BadValue error.
    XResizeWindow(x, w, static_cast<unsigned int>(width), static_cast<unsigned int>(height));
  });
}

bool TurnWheel(const std::string& display, const std::string& title, bool down) {
  return WithWindow(display, title, [&](::Display* x, Window w) {
    // A notch: the press and release of button 4 (up) or 5 (down), as the
    // X server reports a wheel.
    for (const int type : {ButtonPress, ButtonRelease}) {
      XEvent e{};
      e.xbutton.type = type;
      e.xbutton.display = x;
      e.xbutton.window = w;
      e.xbutton.root = DefaultRootWindow(x);
      e.xbutton.x = e.xbutton.y = 100;
      e.xbutton.same_screen = True;
      e.xbutton.button = down ? Button5 : Button4;
      XSendEvent(x, w, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
    }
  });
}

}  // namespace testx11
