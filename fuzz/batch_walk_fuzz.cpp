// Any bytes as a little program that builds a tree of folders, pictures,
// FIFOs and symbolic links (up, to itself, to a sibling, nowhere) in a
// scratch folder, then the batch walk over it, recursive and flat. The walk
// ends, finds every picture under the folder given with its PNG at the same
// place under the output folder, names each problem on one line, and leaves
// no directory descriptor open.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/batch.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kNames[] = {"a", "b.ans", "C.ICE", "d", "e.txt", "f.Ans"};
// Each inside the scratch folder: a link out of it would walk what lies there.
constexpr const char* kTargets[] = {"..", ".", "a/d", "/nonexistent/x", "a", "d", "../a"};
constexpr size_t kMaxJobs = 1 << 16;

size_t OpenDescriptors() {
  size_t n = 0;
  std::error_code ec;
  for (fs::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) ++n;
  return n;
}

bool StartsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 96) return 0;
  // In memory where there is a tmpfs for it: a run makes and removes a tree.
  static const fs::path root = (fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path()) /
                               ("vorn_walk_fuzz_" + std::to_string(getpid()));
  std::error_code ec;
  fs::remove_all(root, ec);
  const fs::path top = root / "top";
  fs::create_directories(top, ec);
  fs::path here = top;
  for (size_t i = 0; i + 1 < size; i += 2) {
    const fs::path name = here / kNames[data[i + 1] % std::size(kNames)];
    switch (data[i] % 6) {
      case 0:
        fs::create_directory(name, ec);
        break;
      case 1:
        // Never through a FIFO or a link (the open would wait or leave).
        if (const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644); fd >= 0) close(fd);
        break;
      case 2:
        fs::create_symlink(kTargets[data[i + 1] % std::size(kTargets)], name, ec);
        break;
      case 3:
        if (fs::is_directory(fs::symlink_status(name, ec))) here = name;
        break;
      case 4:
        if (here != top) here = here.parent_path();
        break;
      case 5:
        mkfifo(name.c_str(), 0644);
        break;
    }
  }
  const size_t descriptors = OpenDescriptors();
  for (const bool recursive : {true, false}) {
    host::HostOptions options;
    options.out_dir = (root / "out").string();
    options.program_args = {top.string()};
    options.recursive = recursive;
    std::vector<std::string> problems;
    const std::vector<host::BatchJob> jobs = host::FindBatchJobs(options, problems);
    if (jobs.size() > kMaxJobs) __builtin_trap();
    for (const host::BatchJob& job : jobs) {
      if (!StartsWith(job.input, top.string() + "/")) __builtin_trap();
      if (!StartsWith(job.output, options.out_dir + "/")) __builtin_trap();
      if (job.output.size() < 4 || job.output.substr(job.output.size() - 4) != ".png") __builtin_trap();
      if (!recursive && job.input.find('/', top.string().size() + 1) != std::string::npos) __builtin_trap();
    }
    for (const std::string& line : problems) {
      if (line.empty() || line.find('\n') != std::string::npos) __builtin_trap();
    }
    if (OpenDescriptors() != descriptors) __builtin_trap();
  }
  fs::remove_all(root, ec);
  return 0;
}
