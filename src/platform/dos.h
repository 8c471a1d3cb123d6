// DOS file services over the host file system.
//
// Drive C: is the host root "/"; the current directory of C: is the host
// directory the program was started in. Every host name is seen through an
// 8.3 alias (a name that fits 8.3 is its upper-cased self; any other gets a
// unique ~N alias, stable within its directory). Matching is case-insensitive
// and wildcards are DOS ones (* and ? on the 8 and the 3 parts). Paths in DOS
// form (C:\ART\LOGO.ANS, ..\ART\, LOGO.ANS) and in host form (as a shell
// passes them on the command line: /home/x/Cool Art.ans, ./x.ans) both
// resolve.
//
// Every call returns a DOS error number: 0 success, 1 invalid function (a
// bad seek origin or a seek before the start of a file), 2 file not found,
// 3 path not found, 4 too many open files, 5 access denied, 6 invalid handle,
// 15 invalid drive, 18 no more files.
//
// Archives as folders: a path that runs through an archive file (.zip, .7z,
// .lha/.lzh, .rar, .cab, .tar and the compressed tars; see archive.h) goes on
// among its members, C:\ART\PACK.ZIP\GROUP\LOGO.ANS, read-only: find first
// and next list a folder of it (files 21h, read-only), open and read give a
// member's bytes from memory (nothing is unpacked to disk). The archive file
// itself stays a file in every listing. An archive that cannot be read makes
// the path not found (3), a member over the bounds of archive.h access
// denied (5), each with the reason in LastFailure.
//
// Long file names (INT 21h AX=71xxh, as the DOS box of a late-1990s Windows
// offered them): the same files by their host names, alongside the 8.3
// aliases that the classic calls keep using.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

namespace dos_attr {
constexpr uint8_t kReadOnly = 0x01;
constexpr uint8_t kHidden = 0x02;
constexpr uint8_t kSystem = 0x04;
constexpr uint8_t kVolumeLabel = 0x08;
constexpr uint8_t kDirectory = 0x10;
constexpr uint8_t kArchive = 0x20;
}  // namespace dos_attr

namespace dos_error {
constexpr int kNone = 0;
constexpr int kInvalidFunction = 1;
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kInvalidHandle = 6;
constexpr int kInvalidDrive = 15;
constexpr int kNoMoreFiles = 18;
}  // namespace dos_error

// The host's side of a file service that failed: the host file it was
// about and why, in the words a user of the host would use ("a directory,
// not a file", "permission denied"). DOS itself has only the error number.
struct HostFailure {
  std::string host_path;
  std::string reason;
};

// The DOS search record (the DTA of find first / find next).
struct SearchRec {
  uint8_t attr = 0;   // attribute of the match
  uint32_t time = 0;  // packed DOS date (high word) and time (low word)
  int32_t size = 0;   // size in bytes (clamped to 2^31 - 1)
  std::string name;   // 8.3 name as DOS reports it: upper case, "NAME.EXT", "..", "."
  // Search state, private to DosFileSystem.
  std::vector<SearchRec> pending;
  size_t next = 0;
};

// The find data of the long-name search (INT 21h AX=714Eh/714Fh), the
// Win32 find record less what this machine has no use for.
struct LfnFindRec {
  uint8_t attr = 0;
  uint32_t time = 0;  // packed DOS date and time (SI=1 on the call)
  uint64_t size = 0;
  std::string long_name;   // the host's name, its bytes as they are (UTF-8 or not)
  std::string short_name;  // its 8.3 alias, "NAME.EXT"
};

class DosFileSystem {
 public:
  // `start_directory`: the host directory that is C:'s current directory
  // ("" means the process's working directory).
  explicit DosFileSystem(const std::string& start_directory = {});
  ~DosFileSystem();
  DosFileSystem(const DosFileSystem&) = delete;
  DosFileSystem& operator=(const DosFileSystem&) = delete;

  // INT 21h AH=4Eh / 4Fh. Normal files always match; hidden, system and
  // directory entries only when their bit is in `attr`; a volume label never
  // exists on this machine. "." and ".." are in every directory but the root.
  int FindFirst(std::string_view path, uint8_t attr, SearchRec& rec);
  int FindNext(SearchRec& rec);

  // INT 21h AX=714Eh: find first by long name. `path` is a path whose last
  // component is a Windows pattern ('*' any run, '?' one character, "*.*"
  // everything), matched case-insensitively with the long name or the
  // alias. Entries qualify as for 4Eh with `allowed` (CL), and must have
  // every bit of `required` (CH). `search` is the handle for 714Fh/71A1h.
  int LfnFindFirst(std::string_view path, uint8_t allowed, uint8_t required, int& search, LfnFindRec& rec);
  int LfnFindNext(int search, LfnFindRec& rec);  // AX=714Fh: 18 at the end
  int LfnFindClose(int search);                  // AX=71A1h

  // INT 21h AX=716Ch: extended open, by long or short name. Only opening an
  // existing file for reading exists here (BX access 0, DX action 01h);
  // anything that would write or create is access denied. `action_taken`
  // (CX) is 1, opened.
  int LfnOpen(std::string_view path, uint16_t mode, uint16_t action, int& handle, uint16_t& action_taken);

  // INT 21h AX=7160h: the true name of `path`, absolute from C:\. CL=0 and
  // CL=1 give the short form (every component its 8.3 alias), CL=2 the long
  // form (every component its host name).
  int LfnTrueName(std::string_view path, uint8_t form, std::string& result) const;

  // INT 21h AH=3Dh (read only), 3Fh, 42h, 3Eh.
  int Open(std::string_view path, int& handle);
  int Read(int handle, uint8_t* buffer, uint32_t count, uint32_t& done);
  int Seek(int handle, int32_t offset, int whence, int32_t& position);  // whence 0 start, 1 current, 2 end
  int Close(int handle);

  // INT 21h AH=19h (0 = A:) and AH=47h through the run-time's GetDir:
  // `drive` 0 = the current drive, 1 = A:, 3 = C:; the result has drive,
  // colon and backslash: "C:\ART", "C:\".
  uint8_t CurrentDrive() const;  // 2 = C:
  int GetDir(uint8_t drive, std::string& directory) const;

  // The host path a DOS or host path names (for tests and error messages).
  int Resolve(std::string_view path, std::string& host_path) const;

  // The DOS form of the host file or directory `host_path` names (absolute,
  // or relative to C:'s current directory): "C:\" and the 8.3 alias of
  // every component, "C:\ART\COOLAR~1.ANS". With `directory`, also the
  // host directory the last component is in. 2 when there is no such file.
  int DosPathOf(std::string_view host_path, std::string& dos_path, std::string* directory = nullptr) const;

  // A short name for `name` that names nothing in the host directory
  // `host_directory`: the name upper-cased when it fits 8.3, else the first
  // BASE~N.EXT that no entry has.
  std::string UnusedAlias(const std::string& host_directory, std::string_view name) const;

  // The last open or read that failed, for the host's closing message;
  // a successful open forgets it. Empty when nothing has failed.
  const std::optional<HostFailure>& LastFailure() const;

  // For tests: called with the path at the start of every Open, so that a
  // test can change a file between two opens of it, as another program may.
  std::function<void(std::string_view path)> before_open;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
