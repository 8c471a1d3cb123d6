// --info: the SAUCE record of a file, read from its end only, so that a
// file of any size answers at once.
#include "host/info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "ansi/diz.h"
#include "ansi/sauce.h"
#include "host/packs.h"
#include "host/terminal_text.h"
#include "platform/cp437.h"
#include "shell/modern_info.h"

namespace host {

namespace {

// A file whose size the kernel does not know (/proc, /sys: 0 or a page) is
// read from its start, as far as this.
constexpr uint64_t kMaxStreamed = 8u << 20;

// The last bytes of the file at `fd` (at most tail.size(): `want` of them)
// and its size. Read at its end when that is where the kernel says; a file
// that is not as long as it says is read whole. False with errno (0: no end
// within kMaxStreamed).
bool ReadTail(int fd, const struct stat &st, std::vector<uint8_t> &tail, size_t &want, uint64_t &size) {
  const auto said = static_cast<uint64_t>(st.st_size);
  want = static_cast<size_t>(std::min<uint64_t>(tail.size(), said));
  if (said > 0) {
    const ssize_t n = pread(fd, tail.data(), want, static_cast<off_t>(said - want));
    if (n < 0) return false;
    size = said;
    if (static_cast<size_t>(n) == want) {
      uint8_t more;
      const ssize_t beyond = pread(fd, &more, 1, static_cast<off_t>(said));
      if (beyond == 0) return true;  // it ends where it says
    }
  }
  // From the start, keeping the last bytes.
  std::vector<uint8_t> buffer(1 << 16);
  std::vector<uint8_t> last;
  size = 0;
  for (;;) {
    const ssize_t n = pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(size));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    size += static_cast<uint64_t>(n);
    if (size > kMaxStreamed) {
      errno = 0;
      return false;
    }
    last.insert(last.end(), buffer.begin(), buffer.begin() + n);
    if (last.size() > tail.size()) last.erase(last.begin(), last.end() - static_cast<std::ptrdiff_t>(tail.size()));
  }
  want = last.size();
  std::copy(last.begin(), last.end(), tail.begin());
  return true;
}

// An archive: how many members, and its FILE_ID.DIZ as a BBS list showed it.
int PackInfoText(const std::string &path, const std::string &shown, std::string &out, std::string &error) {
  std::string why;
  auto index = OpenPack(path, why);
  if (!index) {
    error = "cannot read " + shown + ": " + why;
    return 1;
  }
  const size_t files = index->Files().size();
  out = shown + ": an archive of " + std::to_string(files) + (files == 1 ? " file\n" : " files\n");
  const auto diz = PackDiz(path);
  if (!diz) {
    out += "  no FILE_ID.DIZ\n";
    return 0;
  }
  out += "  FILE_ID.DIZ:\n";
  for (const std::string &line : ansi::DizLines(*diz, 100)) out += "    " + platform::Cp437ToUtf8(line) + "\n";
  return 0;
}

}  // namespace

int SauceInfoText(const std::string &path, std::string &out, std::string &error, int columns) {
  const std::string shown = SafeForTerminal(path);
  if (IsArchiveFile(path)) return PackInfoText(path, shown, out, error);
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
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    error = "cannot read " + shown + ": " + std::strerror(errno);
    return 1;
  }
  struct Close {
    int fd;
    ~Close() { close(fd); }
  } close_fd{fd};
  std::vector<uint8_t> tail(ansi::kSauceTailSize);
  uint64_t size = 0;
  size_t want = 0;
  if (!ReadTail(fd, st, tail, want, size)) {
    error = "cannot read " + shown + ": " + (errno != 0 ? std::strerror(errno) : "it does not end within 8 MiB");
    return 1;
  }
  const auto record = ansi::ReadSauce(tail.data(), want, size);
  // The picture's bytes (up to the modern profile's limit) for what
  // --modern makes of them.
  shell::ModernReadingInfo reading;
  const uint64_t picture_end =
      std::min<uint64_t>(record ? record->data_end : size, shell::ModernReadingInfo::BytesRead());
  std::vector<uint8_t> piece(1 << 16);
  for (uint64_t at = 0; at < picture_end;) {
    const ssize_t got = pread(fd, piece.data(), static_cast<size_t>(std::min<uint64_t>(piece.size(), picture_end - at)),
                              static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    reading.Feed(piece.data(), static_cast<size_t>(got));
    at += static_cast<uint64_t>(got);
  }
  out.clear();
  if (!record) {
    out = shown + ": no SAUCE record\n";
  } else {
    out = shown + ":\n";
    for (const std::string &line : ansi::SauceInfoLines(*record)) out += "  " + platform::Cp437ToUtf8(line) + "\n";
  }
  for (const std::string &line : reading.Lines(record, path, columns)) {
    out += "  " + line + "\n";
  }
  return 0;
}

}  // namespace host
