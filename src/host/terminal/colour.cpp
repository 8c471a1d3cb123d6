#include "host/terminal/colour.h"

#include <cstring>
#include <mutex>
#include <string_view>

#include "platform/runtime_library.h"

// term.h defines a macro for every capability name: it comes last.
#include <term.h>

namespace host::terminal {

namespace {

bool Contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

// libtinfo's functions, the library loaded when a terminal's entry is first
// read: a run that never asks (--render, the window) does not pay for
// loading and binding it at start-up.
struct TinfoLibrary {
  decltype(&::setupterm) setupterm = nullptr;
  decltype(&::tigetnum) tigetnum = nullptr;
  decltype(&::set_curterm) set_curterm = nullptr;
  decltype(&::del_curterm) del_curterm = nullptr;
};

// The library, loaded once for the process; nullptr when it is not
// installed or lacks a function (then no terminal has an entry).
const TinfoLibrary* LoadTinfoLibrary() {
  static std::once_flag once;
  static TinfoLibrary library;
  static const TinfoLibrary* loaded = nullptr;
  std::call_once(once, [] {
    platform::RuntimeLibrary tinfo(VORN_TINFO_SONAME, "the libtinfo library");
    tinfo.Find(library.setupterm, "setupterm");
    tinfo.Find(library.tigetnum, "tigetnum");
    tinfo.Find(library.set_curterm, "set_curterm");
    tinfo.Find(library.del_curterm, "del_curterm");
    if (tinfo.error().empty()) loaded = &library;
  });
  return loaded;
}

}  // namespace

ColourDepth DetectColourDepth(const char* colorterm, const char* term, int terminfo_colours) {
  const std::string_view ct = colorterm ? colorterm : "";
  const std::string_view t = term ? term : "";
  if (ct == "truecolor" || ct == "24bit") return ColourDepth::TrueColour;
  if (Contains(t, "-direct") || t == "xterm-kitty") return ColourDepth::TrueColour;
  if (terminfo_colours >= (1 << 24)) return ColourDepth::TrueColour;
  if (terminfo_colours >= 256) return ColourDepth::Xterm256;
  if (terminfo_colours >= 0) return ColourDepth::Ansi16;
  if (Contains(t, "256color")) return ColourDepth::Xterm256;
  return ColourDepth::Ansi16;
}

int TerminfoColours(const char* term) {
  // A name with a slash would be a path, not an entry of the database.
  if (term == nullptr || *term == '\0' || std::strchr(term, '/') != nullptr) return -1;
  // libtinfo looks where ncurses looks ($TERMINFO, ~/.terminfo,
  // $TERMINFO_DIRS, the system's directories). No file descriptor: only the
  // entry is wanted, not the terminal's size or modes.
  const TinfoLibrary* tinfo = LoadTinfoLibrary();
  if (tinfo == nullptr) return -1;
  int error = 0;
  if (tinfo->setupterm(term, -1, &error) != 0) return -1;  // curses.h names 0 OK
  const int colours = tinfo->tigetnum("colors");           // -1 absent or cancelled, -2 not a number
  // set_curterm gives back the entry setupterm made current.
  tinfo->del_curterm(tinfo->set_curterm(nullptr));
  return colours >= 0 ? colours : -1;
}

}  // namespace host::terminal
