// Output files, written whole beside their target and renamed into place.
//
// The order of a write:
//   1. Resolve: follow symbolic links to the name that is really written,
//      and look at what is there (nothing, a regular file, something else).
//   2. Refuse what is no regular file, and a file the user may not write.
//   3. Create a temporary file in the target's directory (so that the rename
//      stays on one file system), with O_EXCL and mode 0666, which the kernel
//      narrows by the umask and the directory's default ACL exactly as for
//      any new file; an existing file's permission bits are copied onto it.
//   4. Let the producer write it; flush and close, every error checked.
//   5. Rename it over the target, or, for a file with other hard links, copy
//      it into the target in place; then it is removed.
#include "host/files/output_file.h"

#include <fcntl.h>  // fallocate (_GNU_SOURCE, as g++ and clang++ define it)
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

namespace host {

namespace {

constexpr int kMaxLinks = 40;  // as the kernel follows them (MAXSYMLINKS)
constexpr int kTemporaryTries = 100;
constexpr size_t kTemporaryBaseLength = 64;  // the target's name in the temporary one, cut to fit NAME_MAX

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What is at a resolved output path.
struct Target {
  std::string path;  // after every symbolic link
  bool exists = false;
  struct stat st {};
};

// The kind of a file that is not a regular one, as the user would name it.
const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "no regular file";
}

std::string Reason(int error) {
  switch (error) {
    case ENOENT:
      return "no such directory";
    case EACCES:
    case EPERM:
      return "permission denied";
    case ENOSPC:
      return "no space left on the device";
    case EDQUOT:
      return "the disk quota is used up";
    case EFBIG:
      return "file too large";  // beyond the file size limit (ulimit -f)
    case EROFS:
      return "a read-only file system";
    default: {
      std::string text = std::strerror(error);  // "Input/output error": within a line, in lower case
      if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
      return text;
    }
  }
}

OutputStatus Resolve(const std::string& path, Target& target, std::string& error) {
  target.path = path;
  for (int hops = 0;; ++hops) {
    if (lstat(target.path.c_str(), &target.st) != 0) {
      if (errno == ENOENT) {
        target.exists = false;  // a new file; a missing directory shows when it is created
        return OutputStatus::Written;
      }
      error = "cannot write " + path + ": " + Reason(errno);
      return OutputStatus::Failed;
    }
    if (!S_ISLNK(target.st.st_mode)) break;
    if (hops == kMaxLinks) {
      error = "cannot write " + path + ": " + Reason(ELOOP);
      return OutputStatus::Failed;
    }
    std::vector<char> link(static_cast<size_t>(target.st.st_size > 0 ? target.st.st_size : PATH_MAX) + 1);
    const ssize_t n = readlink(target.path.c_str(), link.data(), link.size());
    if (n < 0 || static_cast<size_t>(n) >= link.size()) {
      error = "cannot write " + path + ": " + Reason(n < 0 ? errno : ENAMETOOLONG);
      return OutputStatus::Failed;
    }
    const std::string to(link.data(), static_cast<size_t>(n));
    target.path = to.front() == '/' ? to : DirectoryOf(target.path) + "/" + to;
  }
  target.exists = true;
  if (!S_ISREG(target.st.st_mode)) {
    error = "cannot write " + path + ": " + KindOf(target.st.st_mode) + ", not a file";
    return OutputStatus::Refused;
  }
  return OutputStatus::Written;
}

// A new file beside `target` that nobody else has opened: O_EXCL on a name
// of its own. Its descriptor, or -1 with errno.
int CreateTemporary(const std::string& target, std::string& temporary) {
  const std::string stem = DirectoryOf(target) + "/." + BaseOf(target).substr(0, kTemporaryBaseLength) + ".";
  uint64_t seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                  (static_cast<uint64_t>(getpid()) << 32);
  for (int i = 0; i < kTemporaryTries; ++i) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;  // Knuth's MMIX step
    char tail[17];
    std::snprintf(tail, sizeof tail, "%016llx", static_cast<unsigned long long>(seed));
    temporary = stem + tail + ".tmp";
    const int fd = open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Copies the finished temporary file (at `fd`) into the target in place,
// for a file with several names; false with errno. The old contents are
// touched only once the new ones are known to fit: the blocks they need are
// reserved in the target first (the file's size and contents unchanged),
// so a full disk leaves the file whole. Where the file system cannot
// reserve blocks, a file is overwritten in place only within the blocks it
// already has.
bool CopyInPlace(int fd, const Target& target) {
  struct stat made;
  if (fstat(fd, &made) != 0) return false;
  const int out = open(target.path.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (out < 0) return false;
  struct stat now;
  // Still the file that was looked at: no FIFO or device put in its place.
  bool ok =
      fstat(out, &now) == 0 && S_ISREG(now.st_mode) && now.st_dev == target.st.st_dev && now.st_ino == target.st.st_ino;
  if (!ok) errno = EBUSY;
  if (ok && made.st_size > 0 && fallocate(out, FALLOC_FL_KEEP_SIZE, 0, made.st_size) != 0) {
    // ENOSPC: it does not fit, and nothing of the file has changed.
    const bool unsupported = errno == EOPNOTSUPP || errno == ENOSYS;
    ok = unsupported && made.st_size <= now.st_size && now.st_blocks * 512 >= now.st_size;
    if (!ok && unsupported) errno = ENOSPC;
  }
  ok = ok && lseek(fd, 0, SEEK_SET) == 0;
  char buffer[1 << 16];
  off_t at = 0;
  while (ok) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    for (ssize_t done = 0; ok && done < n;) {
      const ssize_t w = pwrite(out, buffer + done, static_cast<size_t>(n - done), at);
      if (w < 0 && errno == EINTR) continue;
      ok = w > 0;
      done += w > 0 ? w : 0;
      at += w > 0 ? w : 0;
    }
  }
  ok = ok && ftruncate(out, made.st_size) == 0;  // an old file longer than the new one loses its tail
  const int saved = errno;
  if (close(out) != 0 && ok) return false;
  errno = saved;
  return ok;
}

// The temporary files that exist now, so that a run ended by a signal
// removes them on its way out.
std::mutex& TemporariesMutex() {
  static std::mutex mutex;
  return mutex;
}
std::set<std::string>& Temporaries() {
  static std::set<std::string> names;
  return names;
}
std::atomic<bool> outputs_interrupted{false};
std::atomic<bool> signals_in_handler{false};
constexpr const char* kInterrupted = "interrupted";

// The lock of the temporary files' list, held with the run's signals
// blocked in this thread while a handler takes them.
class TemporariesLock {
 public:
  TemporariesLock() {
    if (signals_in_handler.load()) {
      const sigset_t set = RunEndingSignals();
      masked_ = pthread_sigmask(SIG_BLOCK, &set, &previous_) == 0;
    }
    TemporariesMutex().lock();
  }
  ~TemporariesLock() {
    TemporariesMutex().unlock();
    if (masked_) pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  TemporariesLock(const TemporariesLock&) = delete;
  TemporariesLock& operator=(const TemporariesLock&) = delete;

 private:
  sigset_t previous_{};
  bool masked_ = false;
};

}  // namespace

OutputStatus CheckOutputPath(const std::string& path, std::string& error) {
  Target target;
  const OutputStatus status = Resolve(path, target, error);
  if (status == OutputStatus::Refused) return status;
  error.clear();  // anything else shows when the file is written
  return OutputStatus::Written;
}

OutputStatus WriteOutputFile(const std::string& path, const ProduceFn& produce, std::string& error) {
  Target target;
  if (const OutputStatus status = Resolve(path, target, error); status != OutputStatus::Written) return status;
  auto fail = [&](const std::string& reason) {
    error = "cannot write " + path + ": " + reason;
    return OutputStatus::Failed;
  };
  if (target.exists && faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0) return fail(Reason(errno));
  if (OutputsInterrupted()) return fail(kInterrupted);

  std::string temporary;
  int fd = -1;
  {
    const TemporariesLock lock;
    fd = CreateTemporary(target.path, temporary);
    if (fd < 0) {
      const int saved = errno;
      struct stat folder;
      // A folder that is there but takes no file (/proc/self).
      if (saved == ENOENT && stat(DirectoryOf(target.path).c_str(), &folder) == 0 && S_ISDIR(folder.st_mode)) {
        return fail("its folder takes no new files");
      }
      return fail(Reason(saved));
    }
    Temporaries().insert(temporary);
  }
  // The temporary file removed (it is one no more) under the lock that a
  // run ended by a signal takes to remove the others.
  auto forget = [&](bool remove) {
    const TemporariesLock lock;
    if (remove) unlink(temporary.c_str());
    Temporaries().erase(temporary);
  };
  if (target.exists) {
    // The file keeps its permissions (a private file stays private) and,
    // where the user may give it, its owner.
    fchmod(fd, target.st.st_mode & 0777);
    if (fchown(fd, target.st.st_uid, target.st.st_gid) != 0) {
      // Not the super-user: the new file is the user's, as a copy would be.
    }
  }
  std::FILE* stream = fdopen(fd, "w+b");
  if (stream == nullptr) {
    const int saved = errno;
    close(fd);
    forget(true);
    return fail(Reason(saved));
  }
  std::string reason;
  errno = 0;
  bool ok = produce(stream, reason);
  // A write the producer saw fail ("Write Error") has its reason in errno.
  if (!ok && std::ferror(stream) != 0 && errno != 0) reason = Reason(errno);
  if (ok && (std::fflush(stream) != 0 || std::ferror(stream) != 0)) {
    reason = Reason(errno);
    ok = false;
  }
  if (ok && OutputsInterrupted()) {
    reason = kInterrupted;
    ok = false;
  }
  const bool in_place = target.exists && target.st.st_nlink > 1;
  if (ok && in_place && !CopyInPlace(fileno(stream), target)) {
    reason = Reason(errno);
    ok = false;
  }
  if (std::fclose(stream) != 0 && ok) {
    reason = Reason(errno);
    ok = false;
  }
  if (ok && !in_place) {
    const TemporariesLock lock;
    if (std::rename(temporary.c_str(), target.path.c_str()) != 0) {
      reason = Reason(errno);
      ok = false;
    } else {
      Temporaries().erase(temporary);
    }
  }
  if (!ok || in_place) forget(true);
  if (!ok) return fail(reason.empty() ? "the contents could not be made" : reason);
  return OutputStatus::Written;
}

void InterruptOutputs() { outputs_interrupted.store(true); }

sigset_t RunEndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : kRunEndingSignals) sigaddset(&set, s);
  return set;
}

void TakeRunSignalsInHandler(bool taken) { signals_in_handler.store(taken); }

bool OutputsInterrupted() { return outputs_interrupted.load(); }

void RemoveTemporariesAndExit(int code) {
  // Held to the end: no file is made or renamed meanwhile. (Called by the
  // signals' handler, which no thread holding it runs.)
  TemporariesMutex().lock();
  for (const std::string& temporary : Temporaries()) unlink(temporary.c_str());
  _exit(code);
}

OutputStatus WriteOutputFile(const std::string& path, std::string_view contents, std::string& error) {
  return WriteOutputFile(
      path,
      [contents](std::FILE* stream, std::string& reason) {
        if (std::fwrite(contents.data(), 1, contents.size(), stream) == contents.size()) return true;
        reason = Reason(errno);
        return false;
      },
      error);
}

}  // namespace host
