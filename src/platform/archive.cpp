// Archives through libarchive: the headers on entering, the bytes of every
// member in one pass on the first open (see archive.h).
#include "platform/archive.h"

#include <sys/stat.h>

#include <algorithm>
#include <unordered_map>

#ifdef VORN_LIBARCHIVE
#include <archive.h>
#include <archive_entry.h>

#include <mutex>

#include "platform/runtime_library.h"
#endif

namespace platform {
namespace {

#ifdef VORN_LIBARCHIVE
// libarchive, loaded when an archive is first read. The program links none
// of it: a run that reads no archive (a --render of one picture) does not
// pay for loading it and the ten libraries of formats it brings along,
// which takes longer than reading a small picture.
// clang-format off
#define VORN_ARCHIVE_FUNCTIONS(X) X(archive_entry_filetype) X(archive_entry_mtime) X(archive_entry_pathname) X(archive_entry_pathname_utf8) X(archive_entry_size) X(archive_entry_size_is_set) X(archive_error_string) X(archive_read_data) X(archive_read_data_skip) X(archive_read_free) X(archive_read_new) X(archive_read_next_header) X(archive_read_open_filename) X(archive_read_support_filter_bzip2) X(archive_read_support_filter_gzip) X(archive_read_support_filter_lzip) X(archive_read_support_filter_xz) X(archive_read_support_filter_zstd) X(archive_read_support_format_7zip) X(archive_read_support_format_cab) X(archive_read_support_format_lha) X(archive_read_support_format_rar) X(archive_read_support_format_rar5) X(archive_read_support_format_tar) X(archive_read_support_format_zip)
// clang-format on

struct ArchiveLibrary {
// NOLINTNEXTLINE(bugprone-macro-parentheses): `name` is a declarator, which takes no parentheses
#define VORN_ARCHIVE_POINTER(name) decltype(&::name) name = nullptr;
  VORN_ARCHIVE_FUNCTIONS(VORN_ARCHIVE_POINTER)
#undef VORN_ARCHIVE_POINTER
};

// The library, loaded once for the process; nullptr with `error` set when
// it is not installed or lacks a function.
const ArchiveLibrary* LoadArchiveLibrary(std::string& error) {
  static std::once_flag once;
  static ArchiveLibrary library;
  static const ArchiveLibrary* loaded = nullptr;
  static std::string load_error;
  std::call_once(once, [] {
    RuntimeLibrary archive(VORN_LIBARCHIVE_SONAME, "the libarchive library");
#define VORN_ARCHIVE_RESOLVE(name) archive.Find(library.name, #name);
    VORN_ARCHIVE_FUNCTIONS(VORN_ARCHIVE_RESOLVE)
#undef VORN_ARCHIVE_RESOLVE
    load_error = archive.error();
    if (load_error.empty()) loaded = &library;
  });
  if (loaded == nullptr) error = load_error;
  return loaded;
}

// The functions of the loaded library: only a Reader that opened its
// archive (and so found the library) calls them.
const ArchiveLibrary& Api() {
  std::string ignored;
  return *LoadArchiveLibrary(ignored);
}
#endif

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EndsWith(std::string_view name, std::string_view tail) {
  return name.size() > tail.size() && name.substr(name.size() - tail.size()) == tail;
}

std::string Mib(uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

#ifdef VORN_LIBARCHIVE
// The folders of a member path, or none when it may not be shown: "." and
// empty components dropped, ".." refused.
bool SplitMemberPath(std::string_view path, std::vector<std::string>& parts) {
  parts.clear();
  size_t i = 0;
  while (i <= path.size()) {
    size_t end = path.find_first_of("/\\", i);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(i, end - i);
    if (part == "..") return false;
    if (!part.empty() && part != ".") parts.emplace_back(part);
    i = end + 1;
  }
  return !parts.empty();
}

std::string JoinParts(const std::vector<std::string>& parts, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  return out;
}

// A reader of every format and compression this machine enters, none of
// them through an outside program.
struct Reader {
  std::string load_error;
  const ArchiveLibrary* library = LoadArchiveLibrary(load_error);
  archive* a = library != nullptr ? library->archive_read_new() : nullptr;
  ~Reader() {
    if (a != nullptr) Api().archive_read_free(a);
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  Reader() {
    if (a == nullptr) return;
    Api().archive_read_support_filter_gzip(a);
    Api().archive_read_support_filter_bzip2(a);
    Api().archive_read_support_filter_xz(a);
    Api().archive_read_support_filter_zstd(a);
    Api().archive_read_support_filter_lzip(a);
    Api().archive_read_support_format_zip(a);
    Api().archive_read_support_format_7zip(a);
    Api().archive_read_support_format_lha(a);
    Api().archive_read_support_format_rar(a);
    Api().archive_read_support_format_rar5(a);
    Api().archive_read_support_format_tar(a);
    Api().archive_read_support_format_cab(a);
  }
  bool Open(const std::string& path) {
    return a != nullptr && Api().archive_read_open_filename(a, path.c_str(), 1 << 16) == ARCHIVE_OK;
  }
  std::string Error() const {
    if (a == nullptr) return load_error.empty() ? "out of memory" : load_error;
    const char* text = Api().archive_error_string(a);
    return text ? text : "unreadable";
  }
};

std::string MemberPath(archive_entry* entry) {
  if (const char* utf8 = Api().archive_entry_pathname_utf8(entry)) return utf8;
  const char* raw = Api().archive_entry_pathname(entry);
  return raw ? raw : "";
}
#endif

}  // namespace

bool IsArchiveName(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = Lower(c);
  for (std::string_view ext : {".zip", ".7z", ".lha", ".lzh", ".rar", ".arj", ".cab", ".tar", ".tar.gz", ".tgz",
                               ".tar.bz2", ".tbz", ".tbz2", ".tar.xz", ".txz", ".tar.zst", ".tzst", ".tar.lz"}) {
    if (EndsWith(lower, ext)) return true;
  }
  return false;
}

const std::map<std::string, ArchiveNode>* ArchiveIndex::Folder(const std::string& inner) const {
  auto it = folders_.find(inner);
  return it == folders_.end() ? nullptr : &it->second;
}

const ArchiveNode* ArchiveIndex::Node(const std::string& inner) const {
  static const ArchiveNode top{true, 0, 0, -1};
  if (inner.empty()) return &top;
  size_t slash = inner.rfind('/');
  const auto* folder = Folder(slash == std::string::npos ? std::string() : inner.substr(0, slash));
  if (!folder) return nullptr;
  auto it = folder->find(slash == std::string::npos ? inner : inner.substr(slash + 1));
  return it == folder->end() ? nullptr : &it->second;
}

std::vector<std::string> ArchiveIndex::Files() const {
  std::vector<std::string> files;
  for (const auto& [folder, entries] : folders_) {
    for (const auto& [name, node] : entries) {
      if (!node.directory) files.push_back(folder.empty() ? name : folder + "/" + name);
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::shared_ptr<const ArchiveIndex> ArchiveIndex::Open(const std::string& host_path, std::string& why) {
  struct stat st;
  if (stat(host_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    why = "no such archive";
    return nullptr;
  }
  std::string lower = host_path;
  for (char& c : lower) c = Lower(c);
  if (EndsWith(lower, ".arj")) {
    why = "an ARJ archive, which this viewer cannot read (unpack it first)";
    return nullptr;
  }
#ifdef VORN_LIBARCHIVE
  auto index = std::shared_ptr<ArchiveIndex>(new ArchiveIndex);
  index->host_path_ = host_path;
  index->archive_time_ = st.st_mtim.tv_sec;
  index->folders_[""];
  Reader reader;
  if (!reader.Open(host_path)) {
    why = "not an archive this viewer reads, or a damaged one: " + reader.Error();
    return nullptr;
  }
  archive_entry* entry = nullptr;
  std::vector<std::string> parts;
  for (;;) {
    int status = Api().archive_read_next_header(reader.a, &entry);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) {
      why = "a damaged archive: " + reader.Error();
      return nullptr;
    }
    if (index->member_paths_.size() >= kMaxArchiveMembers) {
      why = "more than " + std::to_string(kMaxArchiveMembers) + " members";
      return nullptr;
    }
    std::string path = MemberPath(entry);
    index->member_paths_.push_back(path);
    const auto member = static_cast<int64_t>(index->member_paths_.size() - 1);
    const mode_t type = Api().archive_entry_filetype(entry);
    if (type != AE_IFREG && type != AE_IFDIR) continue;  // links, devices: nothing to show
    if (!SplitMemberPath(path, parts)) continue;
    for (size_t i = 0; i < parts.size(); ++i) {
      auto& folder = index->folders_[JoinParts(parts, i)];
      const bool last = i + 1 == parts.size();
      ArchiveNode& node = folder[parts[i]];
      if (!last || type == AE_IFDIR) {
        if (!node.directory && node.member >= 0) break;  // a file's name used as a folder: the file keeps it
        node.directory = true;
        index->folders_[JoinParts(parts, i + 1)];
        if (last) node.mtime = Api().archive_entry_mtime(entry);
      } else if (!node.directory) {
        node.size = Api().archive_entry_size_is_set(entry) ? static_cast<uint64_t>(Api().archive_entry_size(entry)) : 0;
        node.mtime = Api().archive_entry_mtime(entry);
        node.member = member;
      }
    }
    // The bytes are read on the first open; a zip skips them by seeking.
    if (Api().archive_read_data_skip(reader.a) < ARCHIVE_WARN) {
      why = "a damaged archive: " + reader.Error();
      return nullptr;
    }
  }
  return index;
#else
  why = "archives are not read in this build";
  return nullptr;
#endif
}

std::shared_ptr<const ArchiveIndex> ArchiveIndex::Cached(const std::string& host_path, std::string& why) {
  struct Kept {
    dev_t device;
    ino_t inode;
    off_t size;
    timespec mtime;
    uint64_t used;
    std::shared_ptr<const ArchiveIndex> index;
  };
  // A few archives: each may hold up to kMaxArchiveBytes once unpacked.
  constexpr size_t kKeptArchives = 4;
  static std::mutex mutex;
  static std::unordered_map<std::string, Kept> kept;
  static uint64_t clock = 0;
  struct stat st;
  if (stat(host_path.c_str(), &st) != 0) {
    why = "no such archive";
    return nullptr;
  }
  {
    const std::lock_guard<std::mutex> lock(mutex);
    auto it = kept.find(host_path);
    if (it != kept.end() && it->second.device == st.st_dev && it->second.inode == st.st_ino &&
        it->second.size == st.st_size && it->second.mtime.tv_sec == st.st_mtim.tv_sec &&
        it->second.mtime.tv_nsec == st.st_mtim.tv_nsec) {
      it->second.used = ++clock;
      return it->second.index;
    }
  }
  auto index = Open(host_path, why);
  if (!index) return nullptr;
  const std::lock_guard<std::mutex> lock(mutex);
  if (kept.size() >= kKeptArchives && kept.find(host_path) == kept.end()) {
    auto oldest = std::min_element(kept.begin(), kept.end(),
                                   [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
    kept.erase(oldest);
  }
  kept[host_path] = {st.st_dev, st.st_ino, st.st_size, st.st_mtim, ++clock, index};
  return index;
}

void ArchiveIndex::Unpack() const {
  unpacked_ = true;
  data_.assign(member_paths_.size(), nullptr);
  failures_.assign(member_paths_.size(), std::string());
#ifdef VORN_LIBARCHIVE
  // Which members are files worth keeping: those the folders show.
  std::vector<bool> wanted(member_paths_.size(), false);
  for (const auto& [folder, entries] : folders_) {
    for (const auto& [name, node] : entries) {
      if (!node.directory && node.member >= 0) wanted[static_cast<size_t>(node.member)] = true;
    }
  }
  Reader reader;
  std::string damage;
  uint64_t total = 0;
  size_t done = 0;
  if (!reader.Open(host_path_)) damage = "a damaged archive: " + reader.Error();
  archive_entry* entry = nullptr;
  std::vector<uint8_t> chunk(1 << 16);
  for (; damage.empty() && done < member_paths_.size(); ++done) {
    int status = Api().archive_read_next_header(reader.a, &entry);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) {
      damage = "a damaged archive: " + reader.Error();
      break;
    }
    if (!wanted[done]) continue;
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    for (;;) {
      la_ssize_t n = Api().archive_read_data(reader.a, chunk.data(), chunk.size());
      if (n == 0) break;
      if (n < 0) {
        failures_[done] = "damaged: " + reader.Error();
        break;
      }
      if (bytes->size() + static_cast<size_t>(n) > kMaxMemberBytes) {
        failures_[done] = "unpacks to more than " + Mib(kMaxMemberBytes) + " (an archive bomb?)";
        break;
      }
      if (total + static_cast<uint64_t>(n) > kMaxArchiveBytes) {
        failures_[done] = "the archive unpacks to more than " + Mib(kMaxArchiveBytes) + " (an archive bomb?)";
        break;
      }
      total += static_cast<uint64_t>(n);
      bytes->insert(bytes->end(), chunk.data(), chunk.data() + n);
    }
    if (failures_[done].empty()) {
      data_[done] = std::move(bytes);
    } else if (failures_[done].rfind("damaged", 0) == 0) {
      damage = failures_[done];  // the stream is lost from here on
      ++done;
      break;
    }
  }
  for (; done < member_paths_.size(); ++done) {
    if (failures_[done].empty()) failures_[done] = damage.empty() ? "missing from the archive" : damage;
  }
#endif
}

std::shared_ptr<const std::vector<uint8_t>> ArchiveIndex::Read(const std::string& inner, std::string& why) const {
  const ArchiveNode* node = Node(inner);
  if (!node || node->directory || node->member < 0) {
    why = "no such member";
    return nullptr;
  }
  const auto member = static_cast<size_t>(node->member);
  if (node->size > kMaxMemberBytes) {
    why = "unpacks to more than " + Mib(kMaxMemberBytes) + " (an archive bomb?)";
    return nullptr;
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!unpacked_) Unpack();
  if (!data_[member]) {
    why = failures_[member];
    return nullptr;
  }
  return data_[member];
}

}  // namespace platform
