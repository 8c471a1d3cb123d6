#include "host/terminal/palette_probe.h"

#include <cstdio>

#include "host/terminal/colour.h"

namespace host::terminal {

namespace {

constexpr char kEscape = '\x1b';
constexpr char kBell = '\x07';

// The end of a control string (OSC, DCS) that starts at `from`: the index
// after its BEL or ST (ESC \), or npos while it is not whole.
size_t StringEnd(const std::string& input, size_t from) {
  for (size_t i = from; i < input.size(); ++i) {
    if (input[i] == kBell) return i + 1;
    if (input[i] == kEscape) return i + 1 < input.size() ? (input[i + 1] == '\\' ? i + 2 : i) : std::string::npos;
  }
  return std::string::npos;
}

}  // namespace

// The background set to xterm colour 130 and read back; reset after.
const std::string_view kColourProbe =
    "\x1b]4;3;?\x1b\\"
    "\x1b[0;48;5;130m\x1bP$qm\x1b\\\x1b[0m"
    "\x1b[c";
const std::string_view kResetPalette = "\x1b]104\x1b\\";

ColourAnswers TakeColourAnswers(std::string& input) {
  ColourAnswers answers;
  size_t i = 0;
  while ((i = input.find(kEscape, i)) != std::string::npos) {
    const std::string_view rest = std::string_view(input).substr(i);
    size_t end = std::string::npos;
    if (rest.rfind("\x1b]4;", 0) == 0) {  // OSC 4 ; 3 ; rgb:... ST
      end = StringEnd(input, i + 2);
      if (end != std::string::npos) answers.palette = true;
    } else if (rest.rfind("\x1bP1$r", 0) == 0 || rest.rfind("\x1bP0$r", 0) == 0) {  // DECRQSS: 1 valid, 0 not
      end = StringEnd(input, i + 2);
      if (end != std::string::npos) {
        const std::string_view body = std::string_view(input).substr(i, end - i);
        answers.xterm256 = rest[2] == '1' && (body.find("48;5;130") != std::string_view::npos ||
                                              body.find("48:5:130") != std::string_view::npos);
      }
    } else if (rest.rfind("\x1b[?", 0) == 0) {  // DA1: CSI ? Ps ; ... c
      size_t j = i + 3;
      while (j < input.size() && ((input[j] >= '0' && input[j] <= '9') || input[j] == ';')) ++j;
      if (j < input.size() && input[j] == 'c') {
        end = j + 1;
        answers.fenced = true;
      } else if (j < input.size()) {
        ++i;  // another CSI ? sequence: not ours
        continue;
      }
    } else {
      ++i;
      continue;
    }
    if (end == std::string::npos) break;  // not whole yet
    input.erase(i, end - i);
    if (answers.fenced) break;
  }
  return answers;
}

std::string VgaPaletteSequence() {
  std::string out = "\x1b]4";
  for (int ansi = 0; ansi < 16; ++ansi) {
    const uint8_t vga = static_cast<uint8_t>((ansi & 8) | AnsiColourOf(static_cast<uint8_t>(ansi & 7)));
    const Rgb c = kVgaPalette[vga];
    char entry[32];
    std::snprintf(entry, sizeof entry, ";%d;rgb:%02x/%02x/%02x", ansi, c.r, c.g, c.b);
    out += entry;
  }
  out += "\x1b\\";
  return out;
}

}  // namespace host::terminal
