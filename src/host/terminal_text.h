// Text that is safe to print on the user's terminal.
#pragma once

#include <string>
#include <string_view>

namespace host {

// `text` with every byte that a terminal could act on shown as a glyph
// instead: C0 controls and DEL as their CP437 glyphs (ESC as ←), C1 controls
// and bytes that are not UTF-8 as the CP437 glyph of each byte. Valid UTF-8
// text passes unchanged.
std::string SafeForTerminal(std::string_view text);

}  // namespace host
