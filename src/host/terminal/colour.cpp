#include "host/terminal/colour.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>
#include <string_view>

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

int TerminfoColoursOf(std::string_view entry) {
  // term(5): a header of six little-endian shorts, the names, the booleans
  // (padded to an even offset), then the numbers: shorts in the legacy
  // format (magic 0432), ints in the 32-bit one (magic 01036).
  constexpr size_t kColoursIndex = 13;
  auto le16 = [&](size_t at) {
    return static_cast<int>(static_cast<uint8_t>(entry[at]) | (static_cast<uint8_t>(entry[at + 1]) << 8));
  };
  if (entry.size() < 12) return -1;
  const int magic = le16(0);
  const size_t width = magic == 0432 ? 2 : magic == 01036 ? 4 : 0;
  if (width == 0) return -1;
  const size_t names = static_cast<size_t>(le16(2));
  const size_t booleans = static_cast<size_t>(le16(4));
  const size_t numbers = static_cast<size_t>(le16(6));
  if (numbers <= kColoursIndex) return -1;
  size_t at = 12 + names + booleans;
  if (at % 2 != 0) ++at;
  at += kColoursIndex * width;
  if (at + width > entry.size()) return -1;
  int64_t value = le16(at);
  if (width == 4) value |= static_cast<int64_t>(le16(at + 2)) << 16;
  const int64_t absent = width == 2 ? 0xFFFF : 0xFFFFFFFF;
  if (value == absent || value == absent - 1) return -1;  // absent or cancelled
  if (width == 2 && value >= 0x8000) return -1;
  if (width == 4 && value >= 0x80000000LL) return -1;
  return static_cast<int>(value);
}

int TerminfoColours(const char* term) {
  if (term == nullptr || *term == '\0' || std::strchr(term, '/') != nullptr) return -1;
  std::vector<std::string> dirs;
  if (const char* t = std::getenv("TERMINFO"); t != nullptr && *t) dirs.emplace_back(t);
  if (const char* home = std::getenv("HOME"); home != nullptr && *home) dirs.push_back(std::string(home) + "/.terminfo");
  if (const char* list = std::getenv("TERMINFO_DIRS"); list != nullptr) {
    std::string_view rest = list;
    while (!rest.empty()) {
      const size_t colon = rest.find(':');
      const std::string_view dir = rest.substr(0, colon);
      if (!dir.empty()) dirs.emplace_back(dir);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (const char* d : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) dirs.emplace_back(d);
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
  for (const std::string& dir : dirs) {
    for (const std::string& sub : {std::string(1, term[0]), std::string(hex)}) {
      std::ifstream in(dir + "/" + sub + "/" + term, std::ios::binary);
      if (!in) continue;
      std::string entry(32768, '\0');
      in.read(entry.data(), static_cast<std::streamsize>(entry.size()));
      entry.resize(static_cast<size_t>(in.gcount()));
      return TerminfoColoursOf(entry);
    }
  }
  return -1;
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
