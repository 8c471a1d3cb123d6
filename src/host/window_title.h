// The title of the viewer's window, as every host that has one shows it.
#pragma once

#include <string>
#include <string_view>

namespace host {

inline constexpr char kViewerName[] = "VORN ANSI VIEWER";

// The viewer's name, and after it the program's title (CP437: the SAUCE
// title of the picture shown, the rate of a picture playing) as UTF-8.
std::string ViewerWindowTitle(std::string_view program_title);

}  // namespace host
