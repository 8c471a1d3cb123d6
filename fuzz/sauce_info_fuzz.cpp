// Any bytes as a file's contents: its SAUCE record as the reader finds it
// and as --info prints it. The record never reaches past the file (the
// picture's end inside it, the comment lines counted); the printed text is
// one header and lines of clean UTF-8 (no byte a terminal acts on, every
// line ended), and a file without a record says so.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ansi/sauce.h"
#include "host/info.h"
#include "host/terminal_text.h"

namespace {

// Lines ended by line breaks, each one that the terminal filter leaves as
// it is: well-formed UTF-8 with no byte a terminal acts on.
bool CleanLines(const std::string& text) {
  if (text.empty() || text.back() != '\n') return false;
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string_view line(text.data() + at, end - at);
    if (host::SafeForTerminal(line) != line) return false;
  }
  return true;
}

// One in-memory file for every input, named by its /proc path as --info
// is given a file.
int File() {
  static const int fd = memfd_create("sauce", 0);
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  const size_t tail = std::min(size, ansi::kSauceTailSize);
  const auto record = ansi::ReadSauce(data + size - tail, tail, size);
  if (record) {
    if (record->data_end > size || record->comment_lines.size() > record->comment_count) __builtin_trap();
    if (ansi::SauceInfoLines(*record).empty()) __builtin_trap();
  }

  const int fd = File();
  if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  std::string text;
  std::string error;
  if (host::SauceInfoText(path, text, error) != 0) __builtin_trap();  // a regular file that reads
  if (!CleanLines(text)) __builtin_trap();
  const bool says_none = text.rfind(path + ": no SAUCE record\n", 0) == 0;  // notes on the reading may follow
  if (says_none == record.has_value()) __builtin_trap();
  return 0;
}
