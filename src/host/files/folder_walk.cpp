// The walk keeps one directory descriptor open: a folder is entered with
// openat() from its parent's and left through its "..", which is checked to
// be the parent it came from (device and inode); only a folder entered
// through a symbolic link keeps its parent's descriptor, since its ".." is
// the link target's parent. Each level of the chain holds its own sorted
// names and the device and inode that find loops.
#include "host/files/folder_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace host {

namespace {

constexpr size_t kShownPathBytes = 120;

std::string Why(int error) {
  std::string text = std::strerror(error);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

struct Entry {
  std::string name;
  bool folder = false;
  dev_t dev = 0;
  ino_t ino = 0;
};

struct Level {
  std::vector<Entry> entries;
  size_t next = 0;
  size_t path_size = 0;  // of the path up to and with this folder
  int parent_fd = -1;    // kept when the folder was entered through a link
  dev_t dev = 0;
  ino_t ino = 0;
};

// The entries of the folder at `fd`, sorted; false with errno.
bool ReadEntries(int fd, bool recursive, const FolderWalk& walk, std::vector<Entry>& entries) {
  const int copy = dup(fd);
  if (copy < 0) return false;
  DIR* dir = fdopendir(copy);
  if (dir == nullptr) {
    const int saved = errno;
    close(copy);
    errno = saved;
    return false;
  }
  errno = 0;
  while (const dirent* e = readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    const bool maybe_folder = e->d_type == DT_DIR || e->d_type == DT_LNK || e->d_type == DT_UNKNOWN;
    if (!recursive && !walk.wanted(name)) continue;
    Entry entry{std::string(name)};
    struct stat st;
    // Through a link; one that leads nowhere is a file (the viewer says why
    // it cannot show it).
    if (maybe_folder && fstatat(fd, e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode)) {
      if (!recursive) continue;
      entry.folder = true;
      entry.dev = st.st_dev;
      entry.ino = st.st_ino;
    } else if (!walk.wanted(name)) {
      continue;
    }
    entries.push_back(std::move(entry));
    errno = 0;
  }
  const int saved = errno;
  closedir(dir);
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  errno = saved;
  return saved == 0;
}

}  // namespace

std::string PathForMessage(const std::string& path) {
  if (path.size() <= 2 * kShownPathBytes) return path;
  return path.substr(0, kShownPathBytes) + "...(" + std::to_string(path.size() - 2 * kShownPathBytes) + " bytes)..." +
         path.substr(path.size() - kShownPathBytes);
}

void WalkFolder(const std::string& top, bool recursive, const FolderWalk& walk) {
  int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    walk.problem(PathForMessage(top) + ": the folder cannot be read: " + Why(errno));
    if (fd >= 0) close(fd);
    return;
  }
  std::string path = top;
  while (!path.empty() && path.back() == '/') path.pop_back();  // "/" itself: its entries are "/NAME"
  const size_t top_size = path.size();
  std::vector<Level> chain(1);
  chain.back().path_size = path.size();
  chain.back().dev = st.st_dev;
  chain.back().ino = st.st_ino;
  std::set<std::pair<dev_t, ino_t>> on_chain = {{st.st_dev, st.st_ino}};
  if (!ReadEntries(fd, recursive, walk, chain.back().entries)) {
    walk.problem(PathForMessage(top) + ": the folder cannot be read: " + Why(errno));
  }
  while (!chain.empty()) {
    Level& level = chain.back();
    if (level.next == level.entries.size()) {
      // Back up to the parent.
      const int parent_fd = level.parent_fd;
      on_chain.erase({level.dev, level.ino});
      chain.pop_back();
      if (chain.empty()) break;
      int up = parent_fd;
      if (up < 0) {
        up = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (up < 0 || fstat(up, &st) != 0 || st.st_dev != chain.back().dev || st.st_ino != chain.back().ino) {
          walk.problem(PathForMessage(path) + ": the folder moved while it was read");
          if (up >= 0) close(up);
          break;
        }
      }
      close(fd);
      fd = up;
      path.resize(chain.back().path_size);
      continue;
    }
    const Entry entry = level.entries[level.next++];
    // The entry's path, made in place: a deep tree's paths are long.
    path.resize(level.path_size);
    path += '/';
    path += entry.name;
    const std::string& child = path;
    if (!entry.folder) {
      if (child.size() >= PATH_MAX) {
        walk.problem(PathForMessage(child) + ": not converted: its path is longer than files can be opened by (" +
                     std::to_string(PATH_MAX) + " bytes)");
      } else {
        walk.file(child, child.substr(top_size + 1));
      }
      continue;
    }
    if (on_chain.count({entry.dev, entry.ino}) != 0) {
      walk.problem(PathForMessage(child) + ": not entered: a link to a folder above it");
      continue;
    }
    struct stat link;
    const bool through_link = fstatat(fd, entry.name.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(link.st_mode);
    const int down = openat(fd, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (down < 0 || fstat(down, &st) != 0 || st.st_dev != entry.dev || st.st_ino != entry.ino) {
      walk.problem(PathForMessage(child) + ": the folder cannot be read: " + (down < 0 ? Why(errno) : "it moved"));
      if (down >= 0) close(down);
      continue;
    }
    Level next;
    next.path_size = child.size();
    next.dev = st.st_dev;
    next.ino = st.st_ino;
    if (!ReadEntries(down, recursive, walk, next.entries)) {
      walk.problem(PathForMessage(child) + ": the folder cannot be read: " + Why(errno));
      close(down);
      continue;
    }
    if (through_link) {
      next.parent_fd = fd;
    } else {
      close(fd);
    }
    fd = down;
    on_chain.insert({next.dev, next.ino});
    chain.push_back(std::move(next));
  }
  close(fd);
  for (const Level& l : chain) {
    if (l.parent_fd >= 0) close(l.parent_fd);
  }
}

}  // namespace host
