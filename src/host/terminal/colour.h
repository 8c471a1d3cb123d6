// Colours in a terminal: the VGA's 16-colour palette, and its nearest match
// when the terminal offers only the xterm 256-colour set or the 16 ANSI colours.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/vga.h"

namespace host::terminal {

using platform::Rgb;
// The default palette of the VGA's text modes and of mode 12h.
using platform::kVgaPalette;

enum class ColourDepth : uint8_t { Ansi16, Xterm256, TrueColour };

// What the terminal says it can show: COLORTERM=truecolor/24bit (or a TERM
// of a direct-colour or kitty terminal) for 24-bit; else the `colors` number
// of TERM's terminfo entry (`terminfo_colours`, -1 when there is none): 2^24
// for 24-bit, 256 for the xterm set; without an entry a TERM naming 256color
// for the xterm set; else the 16 ANSI colours. Null pointers count as unset.
ColourDepth DetectColourDepth(const char* colorterm, const char* term, int terminfo_colours = -1);

// The `colors` capability of a terminal's terminfo entry, read with libtinfo
// from where ncurses looks ($TERMINFO, ~/.terminfo, $TERMINFO_DIRS, the
// system's directories); -1 when there is no entry or no such capability.
int TerminfoColours(const char* term);

// The matching of colours to the xterm set and to the 16 colours is the
// VGA module's (platform/vga.h): terminals draw the 16 ANSI colours close to
// the VGA palette, which is therefore the yardstick.
using platform::AnsiColourOf;
using platform::Xterm256Rgb;
inline uint8_t Nearest256(Rgb colour) { return platform::NearestXterm256(colour); }
inline uint8_t Nearest16(Rgb colour) { return platform::NearestVgaColour(colour); }

}  // namespace host::terminal
