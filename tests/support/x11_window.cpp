#include "support/x11_window.h"

#include <X11/Xlib.h>

namespace testx11 {

bool ResizeWindow(const std::string& display, const std::string& title, int width, int height) {
  ::Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) return false;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  bool found = false;
  if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count) != 0) {
    for (unsigned int i = 0; i < count && !found; ++i) {
      char* name = nullptr;
      if (XFetchName(x, children[i], &name) != 0 && name != nullptr) {
        if (title == name) {
          XResizeWindow(x, children[i], static_cast<unsigned int>(width), static_cast<unsigned int>(height));
          found = true;
        }
        XFree(name);
      }
    }
    if (children != nullptr) XFree(children);
  }
  XSync(x, False);
  XCloseDisplay(x);
  return found;
}

}  // namespace testx11
