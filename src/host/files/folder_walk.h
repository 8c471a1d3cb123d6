// The walk of batch export through a folder: by directory descriptors
// (openat, fdopendir), so that a tree of any depth costs what its deepest
// chain of names costs, and no path is ever handed to the kernel whole.
//
//   - Entries come in name order (byte order), a folder's pictures and its
//     folders interleaved as they sort.
//   - With `recursive`, folders are entered, also through symbolic links;
//     a link that leads back to a folder of the chain above it (a loop, found
//     by device and inode) is named as a problem and not followed.
//   - What cannot be read (a folder the user may not list, one that went
//     away) is a problem, and the walk goes on with the rest.
//   - A picture whose path is too long to be opened by name (PATH_MAX) is a
//     problem too: the viewer opens its file by name.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace host {

struct FolderWalk {
  // True for the names of the files to report.
  std::function<bool(std::string_view name)> wanted;
  // A file wanted: its path (top/RELATIVE) and RELATIVE.
  std::function<void(const std::string& path, const std::string& relative)> file;
  // One line of what could not be read or followed, naming it.
  std::function<void(const std::string& line)> problem;
};

void WalkFolder(const std::string& top, bool recursive, const FolderWalk& walk);

// A path for a message: whole when it is short, else its start and end
// around the number of bytes left out (deep trees make paths of megabytes).
std::string PathForMessage(const std::string& path);

}  // namespace host
