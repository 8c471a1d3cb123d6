#include "host/terminal/colour.h"

#include <cstring>
#include <string_view>

// term.h defines a macro for every capability name: it comes last.
#include <term.h>

namespace host::terminal {

namespace {

bool Contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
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
  int error = 0;
  if (setupterm(term, -1, &error) != 0) return -1;  // curses.h names 0 OK
  const int colours = tigetnum("colors");           // -1 absent or cancelled, -2 not a number
  del_curterm(cur_term);
  return colours >= 0 ? colours : -1;
}

}  // namespace host::terminal
