// --info: the SAUCE record of a file, read from its end only, so that a
// file of any size answers at once.
#include "host/info.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "ansi/sauce.h"
#include "host/terminal_text.h"
#include "platform/cp437.h"

namespace host {

int SauceInfoText(const std::string &path, std::string &out, std::string &error) {
  const std::string shown = SafeForTerminal(path);
  // Only a regular file has an end to read: a FIFO or a device would keep
  // the open (or the read) waiting, a directory has no bytes.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    error = "cannot read " + shown + ": " + std::strerror(errno);
    return 1;
  }
  if (!S_ISREG(st.st_mode)) {
    error = "cannot read " + shown + (S_ISDIR(st.st_mode) ? ": a directory, not a file" : ": not a regular file");
    return 1;
  }
  std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (file == nullptr) {
    error = "cannot read " + shown + ": " + std::strerror(errno);
    return 1;
  }
  std::vector<uint8_t> tail(ansi::kSauceTailSize);
  long size = -1;
  if (std::fseek(file.get(), 0, SEEK_END) == 0) size = std::ftell(file.get());
  if (size < 0) {
    error = "cannot read " + shown + ": not a file";
    return 1;
  }
  const size_t want = std::min(tail.size(), static_cast<size_t>(size));
  if (std::fseek(file.get(), size - static_cast<long>(want), SEEK_SET) != 0 ||
      std::fread(tail.data(), 1, want, file.get()) != want) {
    error = "cannot read " + shown + (std::ferror(file.get()) ? std::string(": ") + std::strerror(errno) : "");
    return 1;
  }
  const auto record = ansi::ReadSauce(tail.data(), want, static_cast<uint64_t>(size));
  out.clear();
  if (!record) {
    out = shown + ": no SAUCE record\n";
    return 0;
  }
  out = shown + ":\n";
  for (const std::string &line : ansi::SauceInfoLines(*record)) out += "  " + platform::Cp437ToUtf8(line) + "\n";
  return 0;
}

}  // namespace host
