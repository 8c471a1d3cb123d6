// FILE_ID.DIZ: the description that ships in a pack, plain CP437 text of
// about ten lines of 45 characters, as BBS file lists showed it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ansi {

constexpr std::string_view kDizName = "FILE_ID.DIZ";

// The lines of a description: cut at a Ctrl-Z, split at LF (a CR before it
// or alone is dropped), tabs to the next multiple of 8, escape sequences
// (some descriptions colour themselves) taken out, blanks at line ends
// and empty lines at the end dropped; at most `max_lines` lines of at most
// `max_columns` characters. Every other byte stays a CP437 code.
std::vector<std::string> DizLines(std::string_view bytes, size_t max_lines = 24, size_t max_columns = 80);

}  // namespace ansi
