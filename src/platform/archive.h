// Archives read as folders: the table of contents of a zip, 7z, LHA, RAR or
// tar file (through libarchive) and the bytes of its members, in memory only.
//
// An archive is read in two passes at most: its headers when it is first
// entered (for a zip only the central directory, so entering a pack of a
// thousand pictures costs a few milliseconds), and every member's bytes in
// one pass over the archive when the first member is opened, so that
// opening the members one after another (a batch export, next picture)
// reads a compressed tar once, not once a member. Both are kept for the
// process's life, shared by every machine (a batch export runs one machine
// a picture, on several threads), while the archive file is unchanged.
//
// Untrusted names: a member path is cut into its folders at "/" and "\";
// "." and empty components are dropped; a member with a ".." component is
// left out (it would name something outside the archive). Every other byte
// of a name is kept as it is: whoever shows or writes it makes it safe.
//
// Bounds: at most kMaxMembers members, kMaxMemberBytes unpacked bytes a
// member and kMaxTotalBytes for the whole archive. An archive bomb (a few
// KiB that unpack to GiB) is stopped at the bound with a message that says
// so, never by running out of memory.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

constexpr size_t kMaxArchiveMembers = 65536;
constexpr uint64_t kMaxMemberBytes = 16u << 20;
constexpr uint64_t kMaxArchiveBytes = 256u << 20;

// True for the names of the archive types this machine enters as folders:
// .zip .7z .lha .lzh .rar .arj .cab .tar and the compressed tars (.tar.gz,
// .tgz, .tar.bz2, .tbz, .tbz2, .tar.xz, .txz, .tar.zst, .tzst), in any case.
bool IsArchiveName(std::string_view name);

struct ArchiveNode {
  bool directory = false;
  uint64_t size = 0;  // as the header says (the bytes read are bounded apart)
  time_t mtime = 0;
  int64_t member = -1;  // index in the archive's reading order, -1 for a folder only implied
};

class ArchiveIndex {
 public:
  // The members of the folder `inner` ("" the archive's top, "ART/GROUP"),
  // by name in byte order; null when there is no such folder.
  const std::map<std::string, ArchiveNode>* Folder(const std::string& inner) const;
  // The node `inner` names ("" is the top folder); null when none.
  const ArchiveNode* Node(const std::string& inner) const;
  // Every file member, by its path inside the archive ("ART/LOGO.ANS").
  std::vector<std::string> Files() const;
  const std::string& HostPath() const { return host_path_; }
  time_t ArchiveTime() const { return archive_time_; }

  // The bytes of the file member `inner`; on failure null and `why` says
  // why ("unpacks to more than 16 MiB (an archive bomb?)", "damaged: ...").
  std::shared_ptr<const std::vector<uint8_t>> Read(const std::string& inner, std::string& why) const;

  // Reads the headers of the archive at `host_path`; null and `why` when it
  // is no archive this machine reads, or a damaged one.
  static std::shared_ptr<const ArchiveIndex> Open(const std::string& host_path, std::string& why);
  // Open, kept for the process (the last few archives entered) while the
  // file keeps its size, time and inode.
  static std::shared_ptr<const ArchiveIndex> Cached(const std::string& host_path, std::string& why);

 private:
  void Unpack() const;  // the one pass over every member's bytes (under mutex_)

  std::string host_path_;
  time_t archive_time_ = 0;
  std::map<std::string, std::map<std::string, ArchiveNode>> folders_;  // folder -> its entries
  std::vector<std::string> member_paths_;                              // by reading order
  mutable std::mutex mutex_;
  mutable bool unpacked_ = false;
  mutable std::vector<std::shared_ptr<const std::vector<uint8_t>>> data_;  // by reading order
  mutable std::vector<std::string> failures_;                              // by reading order: why no data
};

}  // namespace platform
