// Batch export against one process a picture: 1 000 pictures (the four
// examples in turn) in a folder converted by one `vornview --out-dir=DIR
// FOLDER`, and by 1 000 runs of `vornview --render=OUT.png FILE` one after
// another, as a shell loop runs them. The counters give both times and
// their ratio (the batch should take under a fifth of the loop).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "spawn.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPictures = 1000;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_Batch1000PicturesAgainst1000Runs(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("vorn_batch_bench_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "art");
  const char* examples[] = {"VORN", "TOWER", "COLOURS", "CURSOR"};
  for (int i = 0; i < kPictures; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "P%04d.ANS", i);
    fs::copy_file(fs::path(VORN_SOURCE_DIR) / "examples" / (std::string(examples[i % 4]) + ".ANS"), dir / "art" / name);
  }
  // An art folder as a user has it: written a while ago.
  const timespec an_hour_ago[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  utimensat(AT_FDCWD, (dir / "art").c_str(), an_hour_ago, 0);

  double batch_s = 0;
  double runs_s = 0;
  for (auto _ : state) {
    fs::remove_all(dir / "png");
    auto start = std::chrono::steady_clock::now();
    if (bench::Spawn({VORN_BINARY, "--out-dir=" + (dir / "png").string(), (dir / "art").string()}) != 0) {
      state.SkipWithError("the batch failed");
      break;
    }
    batch_s = Seconds(start);
    start = std::chrono::steady_clock::now();
    for (const auto& entry : fs::directory_iterator(dir / "art")) {
      if (bench::Spawn({VORN_BINARY, "--render=" + (dir / "one.png").string(), entry.path().string()}) != 0) {
        state.SkipWithError("a single run failed");
        break;
      }
    }
    runs_s = Seconds(start);
  }
  state.counters["batch_s"] = batch_s;
  state.counters["runs_s"] = runs_s;
  state.counters["batch_per_runs"] = runs_s > 0 ? batch_s / runs_s : 0;
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}
BENCHMARK(BM_Batch1000PicturesAgainst1000Runs)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
