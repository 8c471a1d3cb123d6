// DOS file services over the host file system.
//
// How a DOS call finds its host file:
//   1. Parse decides the form of a path. One that exists on the host as
//      written is a host path (a shell passes "/home/x/a\b.ans" or "c:x" so),
//      with "/" as its only separator; any other is a DOS path: an optional
//      drive (only C: exists), "\" or "/" between components, relative to the
//      current directory unless it starts with a separator.
//   2. WalkDirectories follows the directory components. Each one matches a
//      host entry by its exact host name, then case-insensitively, then by
//      its 8.3 alias; "." stays, ".." goes up (and stays at the root).
//   3. The last component is a name, matched the same way, or (for find
//      first) a DOS wildcard pattern, compared with the aliases in the
//      11-character form of a DOS directory entry ("LOGO    ANS").
//
// A Listing holds the host names of one directory, sorted by their bytes,
// with the alias of each. Aliases are made as Windows makes them on a FAT
// volume: a name that fits 8.3 is its upper-cased self (the first of two that
// upper-case alike keeps it); any other becomes the first free BASE~N.EXT.
// Sorting makes them stable for an unchanged directory. A listing is built in
// one pass over the directory and kept, once the directory has settled,
// until it changes.
#include "platform/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "platform/archive.h"
#include "platform/cp437.h"

namespace platform {
namespace {

constexpr int kFirstHandle = 5;    // 0-4 are the standard devices on DOS
constexpr int kHandleLimit = 255;  // DOS handles are bytes in the job file table
constexpr size_t kCachedDirectories = 64;
// Directories whose made aliases are remembered (a recursive batch export
// may pass through many more than a viewer ever shows).
constexpr size_t kRememberedDirectories = 4096;
constexpr uint8_t kSearchableBits = dos_attr::kHidden | dos_attr::kSystem | dos_attr::kDirectory;
// 1980-01-01 00:00:00, the earliest time a DOS directory entry can hold.
constexpr uint32_t kDosEpoch = ((1u << 5) | 1u) << 16;

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

std::string Folded(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

bool HasWildcards(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// --- Host paths (always absolute, no trailing slash but for the root) -------

std::string Join(const std::string& dir, std::string_view name) {
  std::string out = dir;
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string Parent(const std::string& dir) {
  size_t slash = dir.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return dir.substr(0, slash);
}

std::string_view BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
}

// An absolute path with "." and ".." taken out as written, for a start
// directory that realpath cannot resolve (it may not exist).
std::string NormalisePath(const std::string& path) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t end = path.find('/', i);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(i, end - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
    i = end + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

std::string StartDirectory(const std::string& requested) {
  std::string path = requested;
  if (path.empty() || path[0] != '/') {
    char* cwd = getcwd(nullptr, 0);
    std::string base = cwd ? cwd : "/";
    free(cwd);
    path = path.empty() ? base : Join(base, path);
  }
  if (char* real = realpath(path.c_str(), nullptr)) {
    path = real;
    free(real);
    return path;
  }
  return NormalisePath(path);
}

int ErrnoToDos(int error) {
  switch (error) {
    case ENOENT:
      return dos_error::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return dos_error::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return dos_error::kTooManyOpenFiles;
    case EBADF:
      return dos_error::kInvalidHandle;
    default:
      return dos_error::kAccessDenied;  // EACCES, EPERM, EISDIR, EROFS, EIO, ...
  }
}

// Why a host call failed, as a user of the host would say it.
std::string HostReason(int error) {
  switch (error) {
    case ENOENT:
      return "no such file";
    case EACCES:
    case EPERM:
      return "permission denied";
    case ELOOP:
      return "a loop of symbolic links";
    case ENAMETOOLONG:
      return "the name is too long";
    default: {
      std::string text = std::strerror(error);
      if (!text.empty()) text[0] = AsciiLower(text[0]);
      return text;
    }
  }
}

// --- 8.3 names ---------------------------------------------------------------

// Characters a short name may hold besides letters and digits.
bool IsShortNameChar(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return c != 0 && std::string_view("!#$%&'()-@^_`{}~").find(static_cast<char>(c)) != std::string_view::npos;
}

// A name that DOS can hold as it is: 1-8 characters, optionally a dot and
// 1-3 more, all of them valid in a short name.
bool FitsShortName(std::string_view name) {
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8) return false;
  if (dot != std::string_view::npos && (ext.empty() || ext.size() > 3 || ext.find('.') != std::string_view::npos))
    return false;
  for (char c : name.substr(0, base.size())) {
    if (!IsShortNameChar(static_cast<unsigned char>(c))) return false;
  }
  for (char c : ext) {
    if (!IsShortNameChar(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// The characters of `part` as a short name holds them: blanks and dots
// dropped, valid ones upper-cased, any other character (a whole UTF-8
// sequence, or one byte that is not valid UTF-8) as '_'.
void AppendShortChars(std::string_view part, std::string& out) {
  size_t i = 0;
  while (i < part.size()) {
    const auto c = static_cast<unsigned char>(part[i]);
    if (c == ' ' || c == '.') {
      ++i;
    } else if (c < 0x80) {
      out += IsShortNameChar(c) ? AsciiUpper(static_cast<char>(c)) : '_';
      ++i;
    } else {
      size_t length = DecodeUtf8(part.substr(i)).length;
      out += '_';
      i += length ? length : 1;
    }
  }
}

struct AliasBasis {
  std::string base;  // every character of the base, upper-cased
  std::string ext;   // at most 3 characters
};

AliasBasis MakeBasis(std::string_view name) {
  // Leading blanks and dots go first: ".profile" is PROFIL~1, not an
  // extension without a name.
  size_t start = name.find_first_not_of(" .");
  std::string_view rest = start == std::string_view::npos ? std::string_view() : name.substr(start);
  size_t last_dot = rest.rfind('.');
  AliasBasis basis;
  AppendShortChars(rest.substr(0, last_dot), basis.base);
  if (last_dot != std::string_view::npos) AppendShortChars(rest.substr(last_dot + 1), basis.ext);
  if (basis.ext.size() > 3) basis.ext.resize(3);
  if (basis.base.empty()) basis.base = "_";
  return basis;
}

// BASE~N.EXT with the base cut so that the name part keeps 8 characters;
// empty when N no longer fits.
std::string WithTail(const AliasBasis& basis, int n) {
  std::string tail = "~" + std::to_string(n);
  if (tail.size() >= 8) return {};
  std::string alias = basis.base.substr(0, 8 - tail.size()) + tail;
  if (!basis.ext.empty()) alias += "." + basis.ext;
  return alias;
}

// The alias of a name seen without its directory (an unreadable directory).
std::string LoneAlias(std::string_view name) {
  return FitsShortName(name) ? Upper(name) : WithTail(MakeBasis(name), 1);
}

// The 11 characters of a DOS directory entry: name and extension, each
// padded with blanks. "." and ".." are their own names with no extension.
using FcbName = std::array<char, 11>;

FcbName FcbOf(std::string_view alias) {
  FcbName fcb;
  fcb.fill(' ');
  size_t dot = (alias == "." || alias == "..") ? std::string_view::npos : alias.find('.');
  std::string_view base = alias.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : alias.substr(dot + 1);
  std::copy_n(base.begin(), std::min<size_t>(base.size(), 8), fcb.begin());
  std::copy_n(ext.begin(), std::min<size_t>(ext.size(), 3), fcb.begin() + 8);
  return fcb;
}

// A pattern as DOS parses it: upper-cased, split at the first dot, each part
// cut to its 8 or 3 places; '*' fills the rest of its part with '?' (what
// follows it in that part is ignored). '?' matches any character, the blank
// of a short part included, so "A?.ANS" matches A.ANS and "*" matches only
// names without an extension.
FcbName FcbPattern(std::string_view pattern) {
  FcbName fcb;
  fcb.fill(' ');
  size_t dot = pattern.find('.');
  auto fill = [&fcb](std::string_view part, size_t at, size_t width) {
    for (size_t i = 0; i < width && i < part.size(); ++i) {
      if (part[i] == '*') {
        std::fill(fcb.begin() + static_cast<long>(at + i), fcb.begin() + static_cast<long>(at + width), '?');
        return;
      }
      fcb[at + i] = AsciiUpper(part[i]);
    }
  };
  fill(pattern.substr(0, dot), 0, 8);
  if (dot != std::string_view::npos) fill(pattern.substr(dot + 1), 8, 3);
  return fcb;
}

bool FcbMatches(const FcbName& pattern, const FcbName& name) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  }
  return true;
}

// A long-name pattern as Windows reads it: '*' any run of characters, '?'
// one, letters in either case; "*.*" is every name, with a dot or without.
bool LongPatternMatches(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") pattern = "*";
  size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || AsciiLower(pattern[p]) == AsciiLower(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// --- Directory listings
// ---------------------------------------------------------

struct Entry {
  std::string host;   // the host's name
  std::string alias;  // its 8.3 name, "NAME.EXT" or "NAME"
};

struct Listing {
  bool readable = false;
  std::vector<Entry> entries;  // sorted by host name
  std::unordered_map<std::string, uint32_t> by_alias;
  std::unordered_map<std::string, std::vector<uint32_t>> by_folded;  // ASCII lower-cased host names

  const Entry* FindHost(std::string_view host) const {
    auto it = std::lower_bound(entries.begin(), entries.end(), host,
                               [](const Entry& e, std::string_view h) { return e.host < h; });
    return it != entries.end() && it->host == host ? &*it : nullptr;
  }
};

// The ~N aliases a directory's names were given, host name -> alias. A
// name keeps its alias while it lives, as on a FAT volume, where the alias
// is written once: made afresh from the sorted names, a long name's ~N
// would shift as other names come and go beside it, and a path the program
// holds (its current directory, a name from the list) would come to name
// another folder.
using GivenAliases = std::unordered_map<std::string, std::string>;

// True when `alias` is not simply `host` as DOS sees it.
bool HasMadeAlias(const Entry& e) { return !(FitsShortName(e.host) && e.alias == Upper(e.host)); }

// The listing of the names of one directory, sorted by their bytes.
std::shared_ptr<const Listing> ListNames(std::vector<std::string> names, const GivenAliases& given) {
  auto listing = std::make_shared<Listing>();
  listing->readable = true;

  std::vector<std::string> aliases(names.size());
  std::unordered_set<std::string> taken;
  std::vector<size_t> need_tail;
  for (size_t i = 0; i < names.size(); ++i) {
    if (FitsShortName(names[i]) && taken.insert(Upper(names[i])).second) {
      aliases[i] = Upper(names[i]);
    } else {
      need_tail.push_back(i);
    }
  }
  // Names that were given an alias before keep it, unless a name that is
  // its own 8.3 name has come to hold it.
  std::vector<size_t> new_names;
  for (size_t i : need_tail) {
    auto it = given.find(names[i]);
    if (it != given.end() && taken.insert(it->second).second) {
      aliases[i] = it->second;
    } else {
      new_names.push_back(i);
    }
  }
  // Names whose bases agree in their first six characters compete for the
  // same BASE~N candidates; one counter per such group keeps this linear.
  std::unordered_map<std::string, int> next_tail;
  for (size_t i : new_names) {
    AliasBasis basis = MakeBasis(names[i]);
    int& n = next_tail.try_emplace(basis.base.substr(0, 6) + "." + basis.ext, 1).first->second;
    for (std::string candidate = WithTail(basis, n); !candidate.empty(); candidate = WithTail(basis, ++n)) {
      if (taken.insert(candidate).second) {
        aliases[i] = std::move(candidate);
        ++n;
        break;
      }
    }
  }

  listing->entries.reserve(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    if (aliases[i].empty()) continue;  // no BASE~N left: the name stays out of sight
    auto index = static_cast<uint32_t>(listing->entries.size());
    listing->by_alias.emplace(aliases[i], index);
    listing->by_folded[Folded(names[i])].push_back(index);
    listing->entries.push_back({std::move(names[i]), std::move(aliases[i])});
  }
  return listing;
}

std::shared_ptr<const Listing> BuildListing(const std::string& dir, const GivenAliases& given) {
  DIR* d = opendir(dir.c_str());
  if (!d) return std::make_shared<Listing>();
  std::vector<std::string> names;
  while (const dirent* e = readdir(d)) {
    std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return ListNames(std::move(names), given);
}

uint32_t PackDosTime(time_t t) {
  struct tm tm {};
  if (!localtime_r(&t, &tm)) return kDosEpoch;
  int year = tm.tm_year + 1900;
  if (year < 1980) return kDosEpoch;
  if (year > 2107) {
    return ((127u << 9 | 12u << 5 | 31u) << 16) | (23u << 11 | 59u << 5 | 29u);
  }
  auto date = static_cast<uint32_t>((year - 1980) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
  auto time = static_cast<uint32_t>(tm.tm_hour << 11 | tm.tm_min << 5 | std::min(tm.tm_sec / 2, 29));
  return date << 16 | time;
}

bool IsDotName(std::string_view name) { return !name.empty() && name[0] == '.'; }

// Entries of one directory looked at by name, relative to a descriptor of
// the directory so that the kernel does not walk its path for each of them.
class DirectoryHandle {
 public:
  explicit DirectoryHandle(const std::string& dir) : dir_(dir) {
    fd_ = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  ~DirectoryHandle() {
    if (fd_ >= 0) close(fd_);
  }
  DirectoryHandle(const DirectoryHandle&) = delete;
  DirectoryHandle& operator=(const DirectoryHandle&) = delete;

  bool Stat(const std::string& name, struct stat& st) const {
    return fd_ >= 0 ? fstatat(fd_, name.c_str(), &st, 0) == 0 : stat(Join(dir_, name).c_str(), &st) == 0;
  }
  // The entry itself, a symbolic link not followed: whether the name exists.
  bool Lstat(const std::string& name, struct stat& st) const {
    return fd_ >= 0 ? fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
                    : lstat(Join(dir_, name).c_str(), &st) == 0;
  }
  // Whether the user may write the entry: the owner with its write bit on
  // a writable volume is answered from the stat, saving a call per entry.
  bool Writable(const std::string& name, const struct stat& st) const {
    if (!read_only_volume_known_) {
      struct statvfs volume;
      read_only_volume_ = fd_ >= 0 && fstatvfs(fd_, &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0;
      read_only_volume_known_ = true;
    }
    if (read_only_volume_) return false;
    if (st.st_uid == getuid() && (st.st_mode & S_IWUSR) != 0) return true;
    return fd_ >= 0 ? faccessat(fd_, name.c_str(), W_OK, 0) == 0 : access(Join(dir_, name).c_str(), W_OK) == 0;
  }

 private:
  std::string dir_;
  int fd_ = -1;
  mutable bool read_only_volume_known_ = false;
  mutable bool read_only_volume_ = false;
};

uint8_t AttributesOf(const DirectoryHandle& dir, const std::string& name, const struct stat& st) {
  uint8_t hidden = IsDotName(name) ? dos_attr::kHidden : 0;
  if (S_ISDIR(st.st_mode)) return dos_attr::kDirectory | hidden;
  // Read-only when the user cannot write it, and also when nobody may: the
  // super-user can write anything, yet a file without write bits is the one
  // a DOS user would see marked read-only.
  bool read_only = (st.st_mode & 0222) == 0 || !dir.Writable(name, st);
  return dos_attr::kArchive | hidden | (read_only ? dos_attr::kReadOnly : 0);
}

// The search record of the entry `name` of `dir`, reported as `alias`;
// false when it cannot be looked at (a dangling link, a loop of links).
bool MakeRecord(const DirectoryHandle& dir, const std::string& name, std::string alias, SearchRec& rec) {
  struct stat st;
  if (!dir.Stat(name, st)) return false;
  rec.attr = AttributesOf(dir, name, st);
  rec.time = PackDosTime(st.st_mtim.tv_sec);
  rec.size = S_ISDIR(st.st_mode) ? 0 : static_cast<int32_t>(std::min<off_t>(st.st_size, INT32_MAX));
  rec.name = std::move(alias);
  return true;
}

struct ParsedPath {
  std::string start;  // host directory the components start from
  std::vector<std::string> components;
  bool names_directory = false;  // ends with a separator (or is a bare drive)
};

// An archive member opened: its bytes in memory and the file position.
struct MemoryFile {
  std::shared_ptr<const std::vector<uint8_t>> bytes;
  size_t position = 0;
};

// Where a path inside an entered archive leads: the archive and the member
// path ("" for the archive's top folder).
struct ArchivePlace {
  std::shared_ptr<const ArchiveIndex> index;
  std::string inner;
};

}  // namespace

struct DosFileSystem::Impl {
  std::string start;                        // C:'s current directory, absolute
  std::map<int, int> handles;               // DOS handle -> host descriptor (-1: a member in memory_files)
  std::map<int, MemoryFile> memory_files;   // DOS handle -> archive member
  std::map<int, std::string> handle_paths;  // DOS handle -> host path, for LastFailure
  mutable std::optional<HostFailure> last_failure;

  // Notes why a service failed on the host; returns the DOS error.
  int Fail(int dos_error, std::string host_path, std::string reason) const {
    last_failure = HostFailure{std::move(host_path), std::move(reason)};
    return dos_error;
  }

  // The lowest free DOS handle for the host descriptor `fd` (-1 with the
  // archive member `member`).
  int AddHandle(int fd, const std::string& host, MemoryFile member, int& handle) {
    int free_handle = kFirstHandle;
    for (const auto& [used, unused_fd] : handles) {
      if (used != free_handle) break;
      ++free_handle;
    }
    if (free_handle >= kHandleLimit) {
      if (fd >= 0) close(fd);
      return Fail(dos_error::kTooManyOpenFiles, host, "too many open files");
    }
    handles[free_handle] = fd;
    if (fd < 0) memory_files[free_handle] = std::move(member);
    handle_paths[free_handle] = host;
    last_failure.reset();
    handle = free_handle;
    return dos_error::kNone;
  }

  // The long-name searches under way (INT 21h AX=714Eh until 71A1h).
  struct LfnSearch {
    std::vector<LfnFindRec> found;
    size_t next = 0;
  };
  std::map<int, LfnSearch> lfn_searches;

  // --- Archives entered as folders ------------------------------------------
  // A path that reaches an archive file (.zip, .lha, .tar.gz ...) with more
  // components after it goes on inside the archive: its members are under
  // the archive's host path ("/art/pack.zip/GROUP/LOGO.ANS"), read-only. The
  // archive file itself stays a file for every listing, so a directory
  // search shows it as the file it is.
  mutable std::map<std::string, std::shared_ptr<const ArchiveIndex>> mounted;      // by the archive's host path
  mutable std::map<std::string, std::shared_ptr<const Listing>> archive_listings;  // by folder path
  mutable std::optional<HostFailure> archive_failure;  // why the last archive on a path could not be entered

  bool InArchive(const std::string& path, ArchivePlace* place = nullptr) const {
    for (const auto& [archive, index] : mounted) {
      if (path.compare(0, archive.size(), archive) != 0) continue;
      if (path.size() != archive.size() && path[archive.size()] != '/') continue;
      if (place != nullptr) {
        place->index = index;
        place->inner = path.size() == archive.size() ? std::string() : path.substr(archive.size() + 1);
      }
      return true;
    }
    return false;
  }

  // Enters the archive file `name` of `dir` when it is one; false (and the
  // reason noted) when it is none or cannot be read.
  bool EnterArchive(const std::string& dir, std::string_view component, std::string& name) const {
    if (!FindChild(dir, component, false, name) || !IsArchiveName(name)) return false;
    const std::string path = Join(dir, name);
    if (InArchive(path)) return true;
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::string why;
    auto index = ArchiveIndex::Cached(path, why);
    if (!index) {
      archive_failure = HostFailure{path, why};
      return false;
    }
    mounted[path] = std::move(index);
    return true;
  }

  // Enters the archive that an absolute host path runs through, if any (a
  // path the host hands over, a start directory inside an archive).
  bool EnterArchiveOnPath(const std::string& path) const {
    std::string prefix;
    size_t i = 1;
    while (i <= path.size()) {
      size_t end = path.find('/', i);
      if (end == std::string::npos) end = path.size();
      prefix = path.substr(0, end);
      if (InArchive(prefix)) return true;
      struct stat st;
      if (stat(prefix.c_str(), &st) != 0) return false;
      if (S_ISREG(st.st_mode)) {
        std::string name;
        return end < path.size() && EnterArchive(Parent(prefix), BaseName(prefix), name);
      }
      i = end + 1;
    }
    return false;
  }

  // stat(2) for host paths and paths inside entered archives alike.
  bool StatNode(const std::string& path, struct stat& st) const {
    ArchivePlace place;
    if (!InArchive(path, &place)) {
      if (stat(path.c_str(), &st) == 0) return true;
      if (errno != ENOTDIR || !EnterArchiveOnPath(path) || !InArchive(path, &place)) return false;
    }
    const ArchiveNode* node = place.index->Node(place.inner);
    if (node == nullptr) return false;
    st = {};
    st.st_mode = node->directory ? (S_IFDIR | 0555) : (S_IFREG | 0444);
    st.st_size = static_cast<off_t>(std::min<uint64_t>(node->size, INT32_MAX));
    st.st_mtim.tv_sec = node->mtime != 0 ? node->mtime : place.index->ArchiveTime();
    return true;
  }

  // An archive's folders never change while the process keeps it, so their
  // listings are shared by every machine (a batch export's machine a picture
  // would otherwise give a thousand names their aliases a picture).
  std::shared_ptr<const Listing> ArchiveListing(const std::string& dir, const ArchivePlace& place) const {
    auto it = archive_listings.find(dir);
    if (it != archive_listings.end()) return it->second;
    static std::mutex shared_mutex;
    static std::map<std::pair<std::shared_ptr<const ArchiveIndex>, std::string>, std::shared_ptr<const Listing>> shared;
    constexpr size_t kSharedListings = 256;
    const auto key = std::make_pair(place.index, place.inner);
    {
      const std::lock_guard<std::mutex> lock(shared_mutex);
      if (auto found = shared.find(key); found != shared.end()) return archive_listings[dir] = found->second;
    }
    std::vector<std::string> names;
    if (const auto* folder = place.index->Folder(place.inner)) {
      for (const auto& [name, node] : *folder) names.push_back(name);
    }
    auto listing = names.empty() && !place.index->Folder(place.inner) ? std::make_shared<Listing>()
                                                                      : ListNames(std::move(names), {});
    archive_listings[dir] = listing;
    const std::lock_guard<std::mutex> lock(shared_mutex);
    if (shared.size() >= kSharedListings) shared.clear();
    shared.emplace(key, listing);
    return listing;
  }

  // "." or ".." of `dir`: plain directories, whatever their host names.
  bool MakeDotRecord(const std::string& dir, std::string_view dots, SearchRec& rec) const {
    struct stat st;
    if (!StatNode(dots == "." ? dir : Parent(dir), st)) return false;
    rec.attr = dos_attr::kDirectory;
    rec.time = PackDosTime(st.st_mtim.tv_sec);
    rec.size = 0;
    rec.name = std::string(dots);
    return true;
  }

  // The search record of `name` in `dir`, inside an archive or not.
  bool RecordOf(const std::string& dir, const DirectoryHandle& handle, const std::string& name, std::string alias,
                SearchRec& rec) const {
    if (!InArchive(dir)) return MakeRecord(handle, name, std::move(alias), rec);
    struct stat st;
    if (!StatNode(Join(dir, name), st)) return false;
    const uint8_t hidden = IsDotName(name) ? dos_attr::kHidden : 0;
    rec.attr =
        S_ISDIR(st.st_mode) ? (dos_attr::kDirectory | hidden) : (dos_attr::kArchive | dos_attr::kReadOnly | hidden);
    rec.time = PackDosTime(st.st_mtim.tv_sec);
    rec.size = static_cast<int32_t>(st.st_size);
    rec.name = std::move(alias);
    return true;
  }

  struct CachedListing {
    dev_t device;
    ino_t inode;
    timespec mtime;
    timespec ctime;
    std::shared_ptr<const Listing> listing;
  };
  // A listing is the directory's, not the machine's: every machine of the
  // process shares them (batch PNG export makes a machine per picture, on
  // several threads at once, and would list a folder once a picture).
  struct ListingCache {
    std::mutex mutex;
    std::unordered_map<std::string, CachedListing> listings;
    std::unordered_map<std::string, std::shared_ptr<const GivenAliases>> given;  // by directory, for the process's life
  };
  static ListingCache& Cache() {
    static ListingCache cache;
    return cache;
  }

  std::shared_ptr<const Listing> List(const std::string& dir) const {
    if (ArchivePlace place; InArchive(dir, &place)) return ArchiveListing(dir, place);
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::make_shared<Listing>();
    auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
    ListingCache& cache = Cache();
    {
      const std::lock_guard<std::mutex> lock(cache.mutex);
      auto it = cache.listings.find(dir);
      if (it != cache.listings.end() && it->second.device == st.st_dev && it->second.inode == st.st_ino &&
          same(it->second.mtime, st.st_mtim) && same(it->second.ctime, st.st_ctim)) {
        return it->second.listing;
      }
    }
    std::shared_ptr<const GivenAliases> before;
    {
      const std::lock_guard<std::mutex> lock(cache.mutex);
      auto it = cache.given.find(dir);
      if (it != cache.given.end()) before = it->second;
    }
    auto listing = BuildListing(dir, before ? *before : GivenAliases{});
    auto given = std::make_shared<GivenAliases>();
    for (const Entry& e : listing->entries) {
      if (HasMadeAlias(e)) given->emplace(e.host, e.alias);
    }
    // The kernel stamps a directory from a coarse clock, so two changes of
    // its names a few milliseconds apart may leave the same modification
    // time: a listing is kept only once its names have been still a while.
    const std::lock_guard<std::mutex> lock(cache.mutex);
    if (cache.given.size() >= kRememberedDirectories) cache.given.clear();
    cache.given[dir] = std::move(given);
    if (st.st_mtim.tv_sec + 2 < std::time(nullptr)) {
      if (cache.listings.size() >= kCachedDirectories) cache.listings.clear();
      cache.listings[dir] = {st.st_dev, st.st_ino, st.st_mtim, st.st_ctim, listing};
    } else {
      cache.listings.erase(dir);
    }
    return listing;
  }

  std::string AliasOf(const std::string& dir, std::string_view host) const {
    if (InArchive(dir)) {
      const Entry* e = List(dir)->FindHost(host);
      return e ? e->alias : LoneAlias(host);
    }
    // A name that fits 8.3 is its upper-cased self unless a name that
    // differs from it only in case sorts before it: that is asked of the
    // host name by name, so that opening one picture costs the same in a
    // folder of 50 000 as in a folder of one, or, where that would take
    // more lookups than the folder has names, read from the folder's names
    // as they pass, none of them kept or given an alias. Any other alias
    // depends on the neighbours, and needs the listing.
    if (FitsShortName(host) &&
        !(ProbingIsCheaper(dir, host) ? EarlierCaseVariantExists(dir, host) : EarlierCaseVariantRead(dir, host))) {
      return Upper(host);
    }
    auto listing = List(dir);
    const Entry* e = listing->FindHost(host);
    return e ? e->alias : LoneAlias(host);
  }

  // A probe costs a lookup per case variant, a listing a little per entry:
  // in a small folder the listing is cheaper. A folder's size in bytes grows
  // with its entries on the usual file systems (ext4, XFS, Btrfs: bytes of
  // names and records; tmpfs: 20 a name), which tells the two apart well
  // enough; either way gives the same alias.
  static bool ProbingIsCheaper(const std::string& dir, std::string_view host) {
    constexpr uint64_t kCheapProbes = 16;
    constexpr uint64_t kFolderBytesPerEntry = 64;
    uint64_t probes = 0;
    size_t letters_after = 0;
    for (size_t i = host.size(); i-- > 0;) {
      if (!IsAsciiLetter(host[i])) continue;
      if (host[i] >= 'a') probes += uint64_t{1} << letters_after;
      ++letters_after;
    }
    if (probes <= kCheapProbes) return true;
    struct stat st;
    return stat(dir.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_size) >= probes * kFolderBytesPerEntry;
  }

  // Whether `dir` holds a name that differs from `host` only in the case of
  // ASCII letters and sorts before it by its bytes: one with an upper-case
  // letter where `host` has its first flipped letter in lower case. At most
  // 2^11 - 1 names for the 11 letters of an 8.3 name, none for one in upper
  // case. On a file system that ignores case every variant answers, and the
  // listing decides.
  static bool EarlierCaseVariantExists(const std::string& dir, std::string_view host) {
    std::vector<size_t> letters;
    for (size_t i = 0; i < host.size(); ++i) {
      if (IsAsciiLetter(host[i])) letters.push_back(i);
    }
    if (std::none_of(host.begin(), host.end(), [](char c) { return c >= 'a' && c <= 'z'; })) return false;
    const DirectoryHandle handle(dir);
    std::string variant(host);
    struct stat st;
    for (size_t first = 0; first < letters.size(); ++first) {
      if (host[letters[first]] < 'a') continue;  // upper case here: flipping it sorts after
      const size_t rest = letters.size() - first - 1;
      for (uint32_t mask = 0; mask < (1u << rest); ++mask) {
        variant.assign(host);
        variant[letters[first]] = AsciiUpper(host[letters[first]]);
        for (size_t bit = 0; bit < rest; ++bit) {
          if ((mask >> bit) & 1u) {
            char& c = variant[letters[first + 1 + bit]];
            c = c >= 'a' ? AsciiUpper(c) : AsciiLower(c);
          }
        }
        if (handle.Lstat(variant, st)) return true;
      }
    }
    return false;
  }

  // The same answer from one pass over the folder's names (true for a
  // folder that cannot be read: the listing then says what it gives).
  static bool EarlierCaseVariantRead(const std::string& dir, std::string_view host) {
    if (std::none_of(host.begin(), host.end(), [](char c) { return c >= 'a' && c <= 'z'; })) return false;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return true;
    bool found = false;
    while (const dirent* e = readdir(d)) {
      const std::string_view name = e->d_name;
      if (name.size() == host.size() && name < host &&
          std::equal(name.begin(), name.end(), host.begin(),
                     [](char a, char b) { return AsciiLower(a) == AsciiLower(b); })) {
        found = true;
        break;
      }
    }
    closedir(d);
    return found;
  }

  int Parse(std::string_view path, ParsedPath& out) const {
    path = path.substr(0, path.find('\0'));  // DOS paths are ASCIIZ
    if (path.empty()) return dos_error::kFileNotFound;
    bool dos = true;
    bool has_drive = path.size() >= 2 && path[1] == ':' && IsAsciiLetter(path[0]);
    if (has_drive || path.find('\\') != std::string_view::npos) {
      std::string host = path[0] == '/' ? std::string(path) : Join(start, path);
      struct stat st;
      if (lstat(host.c_str(), &st) == 0) dos = false;
    }
    if (dos && has_drive) {
      if (AsciiUpper(path[0]) != 'C') return dos_error::kPathNotFound;
      path.remove_prefix(2);
    }
    auto separator = [dos](char c) { return c == '/' || (dos && c == '\\'); };
    out.start = !path.empty() && separator(path[0]) ? "/" : start;
    out.components.clear();
    size_t i = 0;
    while (i < path.size()) {
      size_t end = i;
      while (end < path.size() && !separator(path[end])) ++end;
      if (end > i) out.components.emplace_back(path.substr(i, end - i));
      i = end + 1;
    }
    out.names_directory = path.empty() || separator(path.back()) || out.components.empty();
    return dos_error::kNone;
  }

  // The host name in `dir` that `query` names: the exact host name, else a
  // host name equal but for case (the one whose alias is the query upper-
  // cased when several are), else an alias. With `want_directory` only
  // directories count.
  bool FindChild(const std::string& dir, std::string_view query, bool want_directory, std::string& host) const {
    struct stat st;
    if (StatNode(Join(dir, std::string(query)), st) && (!want_directory || S_ISDIR(st.st_mode))) {
      host = query;
      return true;
    }
    auto listing = List(dir);
    auto fits = [&](const Entry& e) {
      struct stat est;
      return !want_directory || (StatNode(Join(dir, e.host), est) && S_ISDIR(est.st_mode));
    };
    std::string upper = Upper(query);
    if (auto it = listing->by_folded.find(Folded(query)); it != listing->by_folded.end()) {
      const Entry* pick = nullptr;
      for (uint32_t index : it->second) {
        const Entry& e = listing->entries[index];
        if (!fits(e)) continue;
        if (!pick || e.alias == upper) pick = &e;
        if (e.alias == upper) break;
      }
      if (pick) {
        host = pick->host;
        return true;
      }
    }
    if (auto it = listing->by_alias.find(upper); it != listing->by_alias.end()) {
      const Entry& e = listing->entries[it->second];
      if (fits(e)) {
        host = e.host;
        return true;
      }
    }
    return false;
  }

  int WalkDirectories(const ParsedPath& p, size_t count, std::string& dir) const {
    dir = p.start;
    struct stat st;
    if (!StatNode(dir, st) || !S_ISDIR(st.st_mode)) return dos_error::kPathNotFound;
    for (size_t i = 0; i < count; ++i) {
      const std::string& component = p.components[i];
      if (component == ".") continue;
      if (component == "..") {
        dir = Parent(dir);
        continue;
      }
      std::string name;
      if (!FindChild(dir, component, true, name) && !EnterArchive(dir, component, name)) {
        return dos_error::kPathNotFound;
      }
      std::string next = Join(dir, name);
      if (lstat(next.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // Past a symbolic link the directory's real place counts, so that
        // ".." and its DOS name mean what they mean to the kernel.
        char* real = realpath(next.c_str(), nullptr);
        if (!real) return dos_error::kPathNotFound;
        next = real;
        free(real);
      }
      dir = std::move(next);
    }
    return dos_error::kNone;
  }

  // The host path `p` names, which need not exist when the result is 2.
  int Locate(const ParsedPath& p, std::string& host) const {
    size_t count = p.components.size() - (p.names_directory ? 0 : 1);
    std::string dir;
    if (int error = WalkDirectories(p, count, dir)) return error;
    if (p.names_directory) {
      host = dir;
      return dos_error::kNone;
    }
    const std::string& last = p.components.back();
    std::string name;
    if (last == "." || last == "..") {
      host = last == "." ? dir : Parent(dir);
    } else if (FindChild(dir, last, false, name)) {
      host = Join(dir, name);
    } else {
      host = Join(dir, last);
      return dos_error::kFileNotFound;
    }
    return dos_error::kNone;
  }

  int Search(const ParsedPath& p, uint8_t attr, std::vector<SearchRec>& found) const {
    size_t count = p.components.size() - (p.names_directory ? 0 : 1);
    std::string dir;
    if (WalkDirectories(p, count, dir) != dos_error::kNone) return dos_error::kPathNotFound;
    auto add = [&found, attr](SearchRec&& rec) {
      if ((rec.attr & kSearchableBits & ~attr) == 0) found.push_back(std::move(rec));
    };
    auto result = [&found] { return found.empty() ? dos_error::kFileNotFound : dos_error::kNone; };
    // Each record is made afresh: the last one was moved into the list.
    if (SearchRec rec; p.names_directory) {
      // "art/" as a shell passes it names the directory itself; DOS has no
      // entry for that, so it is reported as its ".".
      if (MakeDotRecord(dir, ".", rec)) {
        if (IsDotName(BaseName(dir))) rec.attr |= dos_attr::kHidden;
        add(std::move(rec));
      }
      return result();
    }
    const std::string& last = p.components.back();
    const bool root = dir == "/";
    if (last == "." || last == "..") {
      if (SearchRec rec; !root && MakeDotRecord(dir, last, rec)) add(std::move(rec));
      return result();
    }
    struct stat st;
    std::string name;
    // A name, or a host name that holds wildcard characters as written.
    if (!HasWildcards(last) || StatNode(Join(dir, last), st)) {
      SearchRec rec;
      if (FindChild(dir, last, false, name) && RecordOf(dir, DirectoryHandle(dir), name, AliasOf(dir, name), rec))
        add(std::move(rec));
      return result();
    }
    const FcbName pattern = FcbPattern(last);
    if (!root) {
      for (std::string_view dots : {".", ".."}) {
        if (SearchRec rec; FcbMatches(pattern, FcbOf(dots)) && MakeDotRecord(dir, dots, rec)) add(std::move(rec));
      }
    }
    auto listing = List(dir);
    const DirectoryHandle handle(dir);
    for (const Entry& e : listing->entries) {
      if (SearchRec rec; FcbMatches(pattern, FcbOf(e.alias)) && RecordOf(dir, handle, e.host, e.alias, rec)) {
        add(std::move(rec));
      }
    }
    return result();
  }

  std::string DosForm(const std::string& host_dir) const {
    std::string out;
    std::string dir = "/";
    size_t i = 1;
    while (i < host_dir.size()) {
      size_t end = host_dir.find('/', i);
      if (end == std::string::npos) end = host_dir.size();
      std::string name = host_dir.substr(i, end - i);
      if (!out.empty()) out += '\\';
      out += AliasOf(dir, name);
      dir = Join(dir, name);
      i = end + 1;
    }
    return out;
  }
};

int DosFileSystem::LfnFindFirst(std::string_view path, uint8_t allowed, uint8_t required, int& search,
                                LfnFindRec& rec) {
  constexpr int kMaxSearches = 64;
  ParsedPath parsed;
  if (int error = impl_->Parse(path, parsed)) return error;
  if (parsed.names_directory) parsed.components.emplace_back("*.*");
  std::string dir;
  if (impl_->WalkDirectories(parsed, parsed.components.size() - 1, dir) != dos_error::kNone) {
    return dos_error::kPathNotFound;
  }
  const std::string& pattern = parsed.components.back();
  Impl::LfnSearch found;
  auto add = [&](SearchRec&& record, std::string long_name) {
    if ((record.attr & kSearchableBits & ~allowed) != 0 || (record.attr & required) != required) return;
    found.found.push_back(
        {record.attr, record.time, static_cast<uint64_t>(record.size), std::move(long_name), std::move(record.name)});
  };
  SearchRec record;
  if (dir != "/") {
    for (std::string_view dots : {".", ".."}) {
      if (LongPatternMatches(pattern, dots) && impl_->MakeDotRecord(dir, dots, record)) {
        add(std::move(record), std::string(dots));
      }
    }
  }
  auto listing = impl_->List(dir);
  const DirectoryHandle handle(impl_->InArchive(dir) ? std::string() : dir);
  for (const Entry& e : listing->entries) {
    if (!LongPatternMatches(pattern, e.host) && !LongPatternMatches(pattern, e.alias)) continue;
    if (impl_->RecordOf(dir, handle, e.host, e.alias, record)) add(std::move(record), e.host);
  }
  if (found.found.empty()) return dos_error::kFileNotFound;
  int free_search = 1;
  for (const auto& [used, unused] : impl_->lfn_searches) {
    if (used != free_search) break;
    ++free_search;
  }
  if (free_search > kMaxSearches) return dos_error::kTooManyOpenFiles;
  impl_->lfn_searches[free_search] = std::move(found);
  search = free_search;
  return LfnFindNext(search, rec);
}

int DosFileSystem::LfnFindNext(int search, LfnFindRec& rec) {
  auto it = impl_->lfn_searches.find(search);
  if (it == impl_->lfn_searches.end()) return dos_error::kInvalidHandle;
  if (it->second.next >= it->second.found.size()) return dos_error::kNoMoreFiles;
  rec = it->second.found[it->second.next++];
  return dos_error::kNone;
}

int DosFileSystem::LfnFindClose(int search) {
  return impl_->lfn_searches.erase(search) != 0 ? dos_error::kNone : dos_error::kInvalidHandle;
}

int DosFileSystem::LfnOpen(std::string_view path, uint16_t mode, uint16_t action, int& handle, uint16_t& action_taken) {
  constexpr uint16_t kAccessMask = 0x0007;
  constexpr uint16_t kOpenExisting = 0x0001;
  if ((mode & kAccessMask) != 0 || (action & 0x00FF) != kOpenExisting) {
    return impl_->Fail(dos_error::kAccessDenied, std::string(path), "only reading is offered here");
  }
  const int error = Open(path, handle);
  if (error == dos_error::kNone) action_taken = 1;
  return error;
}

int DosFileSystem::LfnTrueName(std::string_view path, uint8_t form, std::string& result) const {
  std::string host;
  const int error = Resolve(path, host);
  if (error != dos_error::kNone && error != dos_error::kFileNotFound) return error;
  if (form == 2) {
    result = "C:" + (host == "/" ? std::string("\\") : host);
    std::replace(result.begin(), result.end(), '/', '\\');
  } else {
    result = "C:\\" + impl_->DosForm(host);
  }
  return dos_error::kNone;
}

DosFileSystem::DosFileSystem(const std::string& start_directory) : impl_(std::make_unique<Impl>()) {
  impl_->start = StartDirectory(start_directory);
}

DosFileSystem::~DosFileSystem() {
  for (const auto& [handle, fd] : impl_->handles) {
    if (fd >= 0) close(fd);
  }
}

int DosFileSystem::FindFirst(std::string_view path, uint8_t attr, SearchRec& rec) {
  rec.pending.clear();
  rec.next = 0;
  ParsedPath parsed;
  if (int error = impl_->Parse(path, parsed)) return error;
  std::vector<SearchRec> found;
  if (int error = impl_->Search(parsed, attr, found)) return error;
  rec.pending = std::move(found);
  return FindNext(rec);
}

int DosFileSystem::FindNext(SearchRec& rec) {
  if (rec.next >= rec.pending.size()) return dos_error::kNoMoreFiles;
  const SearchRec& match = rec.pending[rec.next++];
  rec.attr = match.attr;
  rec.time = match.time;
  rec.size = match.size;
  rec.name = match.name;
  return dos_error::kNone;
}

int DosFileSystem::Open(std::string_view path, int& handle) {
  if (before_open) before_open(path);
  const std::string as_given(path.substr(0, path.find('\0')));
  ParsedPath parsed;
  if (int error = impl_->Parse(path, parsed)) return impl_->Fail(error, as_given, "no such file");
  std::string host;
  impl_->archive_failure.reset();
  if (int error = impl_->Locate(parsed, host)) {
    if (impl_->archive_failure) {
      return impl_->Fail(error, impl_->archive_failure->host_path, impl_->archive_failure->reason);
    }
    const bool pattern = !parsed.components.empty() && HasWildcards(parsed.components.back());
    return impl_->Fail(error, host.empty() ? as_given : host,
                       error == dos_error::kPathNotFound ? "no such directory"
                       : pattern                         ? "a pattern, not a file name"
                                                         : "no such file");
  }
  // Only regular files are ever opened: a FIFO or a device could block a
  // read for ever, and a directory has no bytes.
  auto not_a_file = [&](const struct stat& st) {
    return impl_->Fail(dos_error::kAccessDenied, host,
                       S_ISDIR(st.st_mode) ? "a directory, not a file" : "a pipe or device, not a file");
  };
  struct stat st;
  if (ArchivePlace place; impl_->InArchive(host, &place) && !place.inner.empty()) {
    if (impl_->StatNode(host, st) && S_ISDIR(st.st_mode)) return not_a_file(st);
    std::string why;
    auto bytes = place.index->Read(place.inner, why);
    if (!bytes) return impl_->Fail(dos_error::kAccessDenied, host, why);
    return impl_->AddHandle(-1, host, MemoryFile{std::move(bytes), 0}, handle);
  }
  if (stat(host.c_str(), &st) != 0) return impl_->Fail(ErrnoToDos(errno), host, HostReason(errno));
  if (!S_ISREG(st.st_mode)) return not_a_file(st);
  int fd = open(host.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return impl_->Fail(ErrnoToDos(errno), host, HostReason(errno));
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {  // replaced since the stat
    close(fd);
    return not_a_file(st);
  }
  if (int flags = fcntl(fd, F_GETFL); flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return impl_->AddHandle(fd, host, {}, handle);
}

int DosFileSystem::Read(int handle, uint8_t* buffer, uint32_t count, uint32_t& done) {
  done = 0;
  auto it = impl_->handles.find(handle);
  if (it == impl_->handles.end()) return dos_error::kInvalidHandle;
  if (auto member = impl_->memory_files.find(handle); member != impl_->memory_files.end()) {
    MemoryFile& file = member->second;
    const size_t size = file.bytes->size();
    const size_t n = file.position >= size ? 0 : std::min<size_t>(count, size - file.position);
    if (n > 0) std::memcpy(buffer, file.bytes->data() + file.position, n);
    file.position += n;
    done = static_cast<uint32_t>(n);
    return dos_error::kNone;
  }
  while (done < count) {
    ssize_t n = read(it->second, buffer + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return impl_->Fail(ErrnoToDos(errno), impl_->handle_paths[handle], HostReason(errno));
    }
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
  }
  return dos_error::kNone;
}

int DosFileSystem::Seek(int handle, int32_t offset, int whence, int32_t& position) {
  auto it = impl_->handles.find(handle);
  if (it == impl_->handles.end()) return dos_error::kInvalidHandle;
  int host_whence = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : whence == 2 ? SEEK_END : -1;
  if (host_whence < 0) return dos_error::kInvalidFunction;
  if (auto member = impl_->memory_files.find(handle); member != impl_->memory_files.end()) {
    MemoryFile& file = member->second;
    const int64_t base = whence == 0   ? 0
                         : whence == 1 ? static_cast<int64_t>(file.position)
                                       : static_cast<int64_t>(file.bytes->size());
    const int64_t target = base + offset;
    if (target < 0) return dos_error::kInvalidFunction;
    file.position = static_cast<size_t>(target);
    position = static_cast<int32_t>(std::min<int64_t>(target, INT32_MAX));
    return dos_error::kNone;
  }
  off_t result = lseek(it->second, offset, host_whence);
  if (result < 0) return errno == EINVAL ? dos_error::kInvalidFunction : ErrnoToDos(errno);
  position = static_cast<int32_t>(std::min<off_t>(result, INT32_MAX));
  return dos_error::kNone;
}

int DosFileSystem::Close(int handle) {
  auto it = impl_->handles.find(handle);
  if (it == impl_->handles.end()) return dos_error::kInvalidHandle;
  if (it->second >= 0) close(it->second);
  impl_->memory_files.erase(handle);
  impl_->handles.erase(it);
  impl_->handle_paths.erase(handle);
  return dos_error::kNone;
}

const std::optional<HostFailure>& DosFileSystem::LastFailure() const { return impl_->last_failure; }

int DosFileSystem::DosPathOf(std::string_view host_path, std::string& dos_path, std::string* directory) const {
  if (host_path.empty()) return dos_error::kFileNotFound;
  const std::string path = host_path[0] == '/' ? std::string(host_path) : Join(impl_->start, host_path);
  // The directory by its real place (as WalkDirectories sees it past a
  // link), the last component by its own name in it.
  std::string parent = path.substr(0, path.rfind('/'));
  std::string name(BaseName(path));
  if (name.empty() || name == "." || name == "..") {
    parent = path;
    name.clear();
  }
  std::string dir;
  if (char* real = realpath(parent.empty() ? "/" : parent.c_str(), nullptr)) {
    dir = real;
    free(real);
  } else if (struct stat folder; errno == ENOTDIR && impl_->StatNode(NormalisePath(parent), folder)) {
    dir = NormalisePath(parent);  // a folder inside an archive
  } else {
    return errno == ENOENT ? dos_error::kFileNotFound : dos_error::kPathNotFound;
  }
  if (name.empty() && dir != "/") {
    name = std::string(BaseName(dir));
    dir = Parent(dir);
  }
  struct stat st;
  if (!name.empty() && lstat(Join(dir, name).c_str(), &st) != 0 && !impl_->StatNode(Join(dir, name), st)) {
    return dos_error::kFileNotFound;
  }
  const std::string folder = impl_->DosForm(dir);
  dos_path = "C:\\" + folder;
  if (!name.empty()) dos_path += (folder.empty() ? "" : "\\") + impl_->AliasOf(dir, name);
  if (directory != nullptr) *directory = dir;
  return dos_error::kNone;
}

std::string DosFileSystem::UnusedAlias(const std::string& host_directory, std::string_view name) const {
  std::string unused;
  if (FitsShortName(name) && !impl_->FindChild(host_directory, name, false, unused)) return Upper(name);
  const AliasBasis basis = MakeBasis(name);
  for (int n = 1;; ++n) {
    std::string alias = WithTail(basis, n);
    if (alias.empty() || !impl_->FindChild(host_directory, alias, false, unused)) return alias;
  }
}

uint8_t DosFileSystem::CurrentDrive() const { return 2; }

int DosFileSystem::GetDir(uint8_t drive, std::string& directory) const {
  if (drive != 0 && drive != 3) return dos_error::kInvalidDrive;
  directory = "C:\\" + impl_->DosForm(impl_->start);
  return dos_error::kNone;
}

int DosFileSystem::Resolve(std::string_view path, std::string& host_path) const {
  ParsedPath parsed;
  if (int error = impl_->Parse(path, parsed)) return error;
  return impl_->Locate(parsed, host_path);
}

}  // namespace platform
