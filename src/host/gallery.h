// --gallery=DIR FILE|FOLDER|ARCHIVE...: a static web gallery of pictures.
//
//   DIR/index.html                    the top page: every folder and archive
//                                     (its page, its FILE_ID.DIZ) and the
//                                     pictures given on their own
//   DIR/pictures/PLACE/index.html     a page per folder or archive
//   DIR/pictures/PLACE/NAME.png       each picture as --out-dir writes it
//   DIR/thumbnails/PLACE/NAME.png     its thumbnail (the HiRes overview's look)
//
// The pages need no network and no script: plain HTML with its style in
// the page, every name, SAUCE field and description escaped for HTML and
// every link percent-encoded, so a name from an archive can neither break
// the page nor lead out of DIR.
#pragma once

#include <string>

#include "host/options.h"

namespace host {

// Converts the pictures as batch export does (the same messages, progress,
// summary and exit status) and writes the pages. A DIR that is no folder
// is a bad command line (2).
int RunGallery(const HostOptions& options);

// Text for an HTML page: valid UTF-8 kept but for control characters, any
// other byte (and each control character) as its CP437 glyph; & < > " '
// escaped.
std::string HtmlText(std::string_view bytes);

// A relative URL of the path `relative` ("a b/#1.png" -> "a%20b/%231.png").
std::string UrlPath(const std::string& relative);

}  // namespace host
