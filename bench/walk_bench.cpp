// Batch export over a chain of folders far deeper than any path may be
// (PATH_MAX): the whole `vornview --out-dir --recursive` run, its time and
// its peak resident memory, which stay flat as the tree deepens (the walk
// holds one directory descriptor and the chain's names, never a path a
// level).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "spawn.h"

namespace {

namespace fs = std::filesystem;

// A chain of `depth` folders with a picture at levels 10 and 100, made and
// removed with openat (no path call takes the deep ones).
void MakeChain(const fs::path& top, int depth) {
  int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
  for (int level = 1; fd >= 0 && level <= depth; ++level) {
    mkdirat(fd, "dddddddddd", 0755);
    const int down = openat(fd, "dddddddddd", O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = down;
    if (level == 10 || level == 100) {
      const int file = openat(fd, "PIC.ANS", O_WRONLY | O_CREAT, 0644);
      if (file >= 0 && write(file, "HI", 2) == 2) close(file);
    }
  }
  if (fd >= 0) close(fd);
}

void RemoveChain(const fs::path& top, int depth) {
  int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
  for (int level = 1; fd >= 0 && level <= depth; ++level) {
    const int down = openat(fd, "dddddddddd", O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = down;
  }
  for (int level = depth; fd >= 0 && level >= 1; --level) {
    unlinkat(fd, "PIC.ANS", 0);
    const int up = openat(fd, "..", O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = up;
    if (fd >= 0) unlinkat(fd, "dddddddddd", AT_REMOVEDIR);
  }
  if (fd >= 0) close(fd);
}

void BM_BatchWalkOfADeepTree(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  const fs::path dir = fs::temp_directory_path() / ("vorn_walk_bench_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "tree");
  MakeChain(dir / "tree", depth);
  const std::vector<std::string> args = {VORN_BINARY, "--out-dir=" + (dir / "png").string(), "--recursive",
                                         (dir / "tree").string()};
  for (auto _ : state) {
    if (bench::Spawn(args) != 0) {
      state.SkipWithError("the batch failed");
      break;
    }
  }
  const long peak_kib = bench::PeakKib(args);
  if (peak_kib < 0) state.SkipWithError("the traced run gave no peak");
  state.counters["peak_MiB"] = static_cast<double>(peak_kib) / 1024.0;
  RemoveChain(dir / "tree", depth);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}
BENCHMARK(BM_BatchWalkOfADeepTree)->Arg(300)->Arg(3000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
