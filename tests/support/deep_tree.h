// A chain of folders deeper than any path may be (PATH_MAX), for the tests
// and the benchmark of batch export's walk: made and removed with openat and
// mkdirat from a descriptor a level, since no path call takes the deep ones.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

constexpr char kDeepFolder[] = "dddddddddd";

inline std::string DeepPictureName(int level) { return "L" + std::to_string(level) + ".ANS"; }

// `depth` folders kDeepFolder under `top`, with a picture DeepPictureName(n)
// at each level n in `pictures`. False when a step fails.
inline bool MakeDeepTree(const std::filesystem::path& top, int depth, const std::vector<int>& pictures) {
  int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
  for (int level = 1; fd >= 0 && level <= depth; ++level) {
    const int down = mkdirat(fd, kDeepFolder, 0755) == 0 ? openat(fd, kDeepFolder, O_RDONLY | O_DIRECTORY) : -1;
    close(fd);
    fd = down;
    if (fd >= 0 && std::find(pictures.begin(), pictures.end(), level) != pictures.end()) {
      const int file = openat(fd, DeepPictureName(level).c_str(), O_WRONLY | O_CREAT, 0644);
      const bool written = file >= 0 && write(file, "HI", 2) == 2;
      if (file >= 0) close(file);
      if (!written) {
        close(fd);
        return false;
      }
    }
  }
  if (fd < 0) return false;
  close(fd);
  return true;
}

// Removes the chain MakeDeepTree made, from its bottom up, one descriptor
// open at a time.
inline void RemoveDeepTree(const std::filesystem::path& top, int depth) {
  int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
  for (int level = 1; fd >= 0 && level <= depth; ++level) {
    const int down = openat(fd, kDeepFolder, O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = down;
  }
  for (int level = depth; fd >= 0 && level >= 1; --level) {
    unlinkat(fd, DeepPictureName(level).c_str(), 0);
    const int up = openat(fd, "..", O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = up;
    if (fd >= 0) unlinkat(fd, kDeepFolder, AT_REMOVEDIR);
  }
  if (fd >= 0) close(fd);
}

}  // namespace testsupport
