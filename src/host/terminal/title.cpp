#include "host/terminal/title.h"

#include "host/window_title.h"
#include "platform/cp437.h"

namespace host::terminal {

const std::string_view kPushTitle = "\x1b[22;2t";
const std::string_view kPopTitle = "\x1b[23;2t";

std::string TitleSequence(std::string_view program_title) {
  const std::string title = ViewerWindowTitle(program_title);
  std::string sequence = "\x1b]2;";
  size_t characters = 0;
  for (size_t i = 0; i < title.size() && characters < kMaxTitleCharacters;) {
    const platform::Utf8Sequence s = platform::DecodeUtf8(std::string_view(title).substr(i));
    if (s.length == 0) {  // not UTF-8: never made by ViewerWindowTitle, and never sent
      ++i;
      continue;
    }
    const char32_t c = s.code_point;
    if (c == 0xA0) {
      sequence += ' ';
      ++characters;
    } else if (c >= 0x20 && (c < 0x7F || c > 0x9F)) {
      sequence.append(title, i, s.length);
      ++characters;
    }
    i += s.length;
  }
  return sequence + "\x1b\\";
}

}  // namespace host::terminal
