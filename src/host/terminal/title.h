// The terminal's title (its window's, or the pane's in a multiplexer): the
// viewer's window title, set with OSC 2 whenever the program's title
// changes. The terminal's own title is pushed on its title stack at the
// start (XTWINOPS CSI 22;2t) and popped at every way out (CSI 23;2t).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host::terminal {

extern const std::string_view kPushTitle;
extern const std::string_view kPopTitle;

// Characters of a title at most (the viewer's name and the program's title).
constexpr size_t kMaxTitleCharacters = 100;

// The OSC 2 sequence that sets the title to ViewerWindowTitle of
// `program_title` (CP437). Nothing of the title can act on the terminal:
// every byte of it is a glyph (a control byte is the CP437 glyph it shows
// on the PC's screen, a no-break space a space), no C0 or C1 control and
// no DEL is left in it, and it is cut at kMaxTitleCharacters.
std::string TitleSequence(std::string_view program_title);

}  // namespace host::terminal
