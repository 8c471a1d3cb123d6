#include "host/window_title.h"

#include "platform/cp437.h"

namespace host {

std::string ViewerWindowTitle(std::string_view program_title) {
  std::string title(kViewerName);
  if (!program_title.empty()) title += " - " + platform::Cp437ToUtf8(program_title);
  return title;
}

}  // namespace host
