#include "ansi/diz.h"

namespace ansi {

std::vector<std::string> DizLines(std::string_view bytes, size_t max_lines, size_t max_columns) {
  bytes = bytes.substr(0, bytes.find('\x1a'));
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < bytes.size() && lines.size() <= max_lines; ++i) {
    const char c = bytes[i];
    if (c == '\n') {
      lines.emplace_back();
      continue;
    }
    std::string& line = lines.back();
    if (c == '\r') {
      continue;
    } else if (c == '\x1b') {
      // ESC [ parameters final: the final byte is 40h-7Eh.
      if (i + 1 < bytes.size() && bytes[i + 1] == '[') {
        i += 2;
        while (i < bytes.size() && (static_cast<unsigned char>(bytes[i]) < 0x40 || bytes[i] == '\x7f')) ++i;
      }
    } else if (c == '\t') {
      line.append(8 - line.size() % 8, ' ');
    } else {
      line += c;
    }
    if (lines.back().size() > max_columns) lines.back().resize(max_columns);
  }
  if (lines.size() > max_lines) lines.resize(max_lines);
  for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace ansi
