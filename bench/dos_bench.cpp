// Directory search over 10 000 long host names: a directory just changed
// (its listing and aliases built again on every search) and a settled one
// (the kept listing reused), and opening one file by its alias.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "platform/dos.h"

namespace {

class TempDirectory {
 public:
  explicit TempDirectory(int files) {
    char name[] = "/tmp/vdbXXXXXX";
    if (!mkdtemp(name)) std::abort();
    path_ = name;
    char file[64];
    for (int n = 0; n < files; ++n) {
      std::snprintf(file, sizeof file, "/Long picture number %05d.ans", n);
      int fd = open((path_ + file).c_str(), O_CREAT | O_WRONLY, 0644);
      if (fd >= 0) close(fd);
    }
  }
  ~TempDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // Dates the directory an hour back, as a directory nobody is writing to.
  void Settle() const {
    timespec times[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
    utimensat(AT_FDCWD, path_.c_str(), times, 0);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void ListAll(platform::DosFileSystem& dos, benchmark::State& state) {
  platform::SearchRec rec;
  int count = 0;
  for (int error = dos.FindFirst("*.*", 0x10, rec); error == 0; error = dos.FindNext(rec)) ++count;
  if (count < 10000) state.SkipWithError("listing incomplete");
  benchmark::DoNotOptimize(count);
}

void BM_ListChangedDirectory(benchmark::State& state) {
  TempDirectory dir(10000);
  platform::DosFileSystem dos(dir.path());
  for (auto _ : state) ListAll(dos, state);
}
BENCHMARK(BM_ListChangedDirectory)->Unit(benchmark::kMillisecond);

void BM_ListSettledDirectory(benchmark::State& state) {
  TempDirectory dir(10000);
  dir.Settle();
  platform::DosFileSystem dos(dir.path());
  for (auto _ : state) ListAll(dos, state);
}
BENCHMARK(BM_ListSettledDirectory)->Unit(benchmark::kMillisecond);

void BM_OpenByAliasInSettledDirectory(benchmark::State& state) {
  TempDirectory dir(10000);
  dir.Settle();
  platform::DosFileSystem dos(dir.path());
  for (auto _ : state) {
    int handle = -1;
    if (dos.Open("LON~9999.ANS", handle) != 0) state.SkipWithError("open failed");
    dos.Close(handle);
  }
}
BENCHMARK(BM_OpenByAliasInSettledDirectory)->Unit(benchmark::kMicrosecond);

}  // namespace
