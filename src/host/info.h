// --info FILE: the picture's SAUCE record as lines of text, nothing shown.
#pragma once

#include <string>

namespace host {

// Reads the end of the host file `path` and puts the lines --info prints
// (UTF-8, every byte of the record shown as its CP437 glyph) in `out`.
// Returns 0, or 1 with `error` set when the file cannot be read.
int SauceInfoText(const std::string &path, std::string &out, std::string &error);

}  // namespace host
