// A terminal of 16 (or 8) colours asked, once at start-up, what it can do
// beyond them: whether it answers a palette query (OSC 4), so that its 16
// colours can be set to the VGA's for the run and given back at the end
// (OSC 104), and whether it keeps a colour of the xterm 256-colour set (SGR
// 48;5;n, read back with DECRQSS). A DA1 query last is the fence: every
// terminal answers it, after the others (xterm's ctlseqs).
#pragma once

#include <string>
#include <string_view>

namespace host::terminal {

// What goes to the terminal: the palette query for colour 3 (brown on a
// VGA), the 256-colour probe, DA1.
extern const std::string_view kColourProbe;
// Gives the terminal's own 16 colours back (OSC 104 without a number).
extern const std::string_view kResetPalette;

struct ColourAnswers {
  bool fenced = false;    // the DA1 answer came: nothing more will
  bool palette = false;   // the OSC 4 query was answered
  bool xterm256 = false;  // the 256-colour SGR was kept
};

// Takes the answers to kColourProbe out of `input` (what the terminal sent
// since, the user's keys too, which stay) and says what they were. An
// answer not yet whole is left in `input` for more bytes to come.
ColourAnswers TakeColourAnswers(std::string& input);

// The OSC 4 sequence that sets the terminal's 16 colours to the VGA
// palette: ANSI colour n to the VGA colour of the same name (ANSI 3 yellow
// to the VGA's brown, AA5500h), the bright ones (8-15) likewise.
std::string VgaPaletteSequence();

}  // namespace host::terminal
