// --info FILE: the picture's SAUCE record as lines of text, nothing shown.
#pragma once

#include <string>

namespace host {

// Reads the end of the host file `path` and puts the lines --info prints
// (UTF-8, every byte of the record shown as its CP437 glyph) in `out`.
// Returns 0, or 1 with `error` set when the file cannot be read. `columns`
// is --columns (0 when not given), for the width --modern reads it at.
int SauceInfoText(const std::string &path, std::string &out, std::string &error, int columns = 0);

}  // namespace host
