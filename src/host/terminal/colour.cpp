#include "host/terminal/colour.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

// term.h defines a macro for every capability name: it comes last.
#include <term.h>

namespace host::terminal {

namespace {

constexpr uint8_t kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

int Distance(Rgb a, Rgb b) {
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

int NearestCubeLevel(uint8_t v) {
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    if (std::abs(v - kCubeLevels[i]) < std::abs(v - kCubeLevels[best])) best = i;
  }
  return best;
}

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

Rgb Xterm256Rgb(uint8_t index) {
  if (index >= 232) {
    const auto v = static_cast<uint8_t>(8 + 10 * (index - 232));
    return {v, v, v};
  }
  if (index < 16) return kVgaPalette[index < 8 ? AnsiColourOf(index) : 8 + AnsiColourOf(index - 8)];
  const int i = index - 16;
  return {kCubeLevels[i / 36], kCubeLevels[(i / 6) % 6], kCubeLevels[i % 6]};
}

uint8_t Nearest256(Rgb colour) {
  const int r = NearestCubeLevel(colour.r), g = NearestCubeLevel(colour.g), b = NearestCubeLevel(colour.b);
  uint8_t best = static_cast<uint8_t>(16 + 36 * r + 6 * g + b);
  int best_distance = Distance(colour, Xterm256Rgb(best));
  for (int i = 232; i < 256; ++i) {
    const int d = Distance(colour, Xterm256Rgb(static_cast<uint8_t>(i)));
    if (d < best_distance) {
      best_distance = d;
      best = static_cast<uint8_t>(i);
    }
  }
  return best;
}

uint8_t Nearest16(Rgb colour) {
  uint8_t best = 0;
  for (uint8_t i = 1; i < 16; ++i) {
    if (Distance(colour, kVgaPalette[i]) < Distance(colour, kVgaPalette[best])) best = i;
  }
  return best;
}

}  // namespace host::terminal
