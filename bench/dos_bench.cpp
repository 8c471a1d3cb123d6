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

// What the command-line view and --render do with their file: find it by
// its host name, open, read, close, on a DOS layer as fresh as a new
// process has, beside none and beside 49 999 neighbours with long names.
// The two figures should stay within 1.5x of each other: the alias of a
// name that fits 8.3 is found without listing the folder.
void BM_OpenOnePictureAmongNeighbours(benchmark::State& state) {
  TempDirectory dir(static_cast<int>(state.range(0)) - 1);
  const std::string picture = dir.path() + "/tower.ans";
  if (int fd = open(picture.c_str(), O_CREAT | O_WRONLY, 0644); fd >= 0) {
    if (write(fd, "TOWER\r\n", 7) != 7) state.SkipWithError("cannot write the picture");
    close(fd);
  }
  static uint8_t buffer[64000];
  for (auto _ : state) {
    platform::DosFileSystem dos(dir.path());
    platform::SearchRec rec;
    int handle = -1;
    uint32_t done = 0;
    if (dos.FindFirst("tower.ans", 0x3F, rec) != 0 || rec.name != "TOWER.ANS" || dos.Open("tower.ans", handle) != 0 ||
        dos.Read(handle, buffer, sizeof buffer, done) != 0 || dos.Close(handle) != 0) {
      state.SkipWithError("the picture was not found and read");
      break;
    }
    benchmark::DoNotOptimize(done);
  }
}
BENCHMARK(BM_OpenOnePictureAmongNeighbours)->Arg(1)->Arg(50000)->Unit(benchmark::kMicrosecond);

}  // namespace
