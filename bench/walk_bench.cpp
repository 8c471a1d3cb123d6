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
#include "support/deep_tree.h"

namespace {

namespace fs = std::filesystem;

void BM_BatchWalkOfADeepTree(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  const fs::path dir = fs::temp_directory_path() / ("vorn_walk_bench_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "tree");
  if (!testsupport::MakeDeepTree(dir / "tree", depth, {10, 100})) state.SkipWithError("the tree could not be made");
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
  testsupport::RemoveDeepTree(dir / "tree", depth);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}
BENCHMARK(BM_BatchWalkOfADeepTree)->Arg(300)->Arg(3000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
