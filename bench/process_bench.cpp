// The whole process: `vornview --render=OUT.png FILE` on a 64000-byte
// picture of dense colour art, on the tallest example and on a picture
// 1 000 cells wide and tall, from the spawn to the exit, as a user runs it
// from a shell. Wall time per run, and the peak resident memory of the
// child's own address space at its exit; best_ms is the fastest single run.
// The peak is bench::PeakKib's, of one extra run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "spawn.h"

namespace {

std::string DenseArt() {
  std::string art;
  const char shades[] = {'\xb0', '\xb1', '\xb2', '\xdb'};
  for (int cell = 0; art.size() < 64000; ++cell) {
    art += "\x1b[" + std::to_string(cell % 2) + ";3" + std::to_string(cell % 8) + ";4" +
           std::to_string((cell / 8) % 8) + "m";
    art += shades[cell % 4];
    if (cell % 80 == 79) art += "\r\n";
  }
  art.resize(64000);
  return art;
}

// Times `vornview OPTIONS --render=OUT FILE` per iteration; best_ms and the
// peak of one traced run as counters.
void TimeRenders(benchmark::State& state, const std::string& input, const std::string& output,
                 const std::vector<std::string>& options = {}) {
  std::vector<std::string> args = {VORN_BINARY};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back("--render=" + output);
  args.push_back(input);
  bench::TimeRuns(state, args);
  const long peak_kib = bench::PeakKib(args);
  if (peak_kib < 0) state.SkipWithError("the traced run gave no peak");
  state.counters["peak_MiB"] = static_cast<double>(peak_kib) / 1024.0;
}

void BM_RenderProcess64000Bytes(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("vorn_render_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string input = (dir / "ART.ANS").string();
  {
    const std::string art = DenseArt();
    std::ofstream(input, std::ios::binary).write(art.data(), static_cast<std::streamsize>(art.size()));
  }
  TimeRenders(state, input, (dir / "ART.PNG").string());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 64000);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}
BENCHMARK(BM_RenderProcess64000Bytes)->Unit(benchmark::kMillisecond)->UseRealTime();

// --render of one small picture, tower.ans, alone in its folder and beside
// 49 999 neighbours with long names: opening a picture should not cost more
// for its neighbours (the two within 1.5x), since the alias of a name that
// fits 8.3 is found without listing the folder.
void BM_RenderProcessAmongNeighbours(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("vorn_neighbours_bench_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  char name[64];
  for (int n = 1; n < state.range(0); ++n) {
    std::snprintf(name, sizeof name, "Long picture number %05d.ans", n);
    std::ofstream(dir / name) << "x";
  }
  std::ofstream(dir / "tower.ans") << "\x1b[1;33mTOWER\r\n";
  TimeRenders(state, (dir / "tower.ans").string(),
              (fs::temp_directory_path() / ("vorn_neighbours_" + std::to_string(getpid()) + ".png")).string());
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  fs::remove(fs::temp_directory_path() / ("vorn_neighbours_" + std::to_string(getpid()) + ".png"), ignored);
}
BENCHMARK(BM_RenderProcessAmongNeighbours)->Arg(1)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The tallest example, LONGHALL.ICE in the modern profile (601 rows, a PNG
// of 720 x 9 616 compressed in bands on several threads), and a BIN picture
// 1 000 columns wide and 1 000 rows tall (--columns=1000: 9 000 x 16 000
// dots, rows of 4 501 bytes), dense colour cells: the tall and the wide
// end of what --render draws.
void BM_RenderProcessTallest(benchmark::State& state) {
  const std::string output =
      (std::filesystem::temp_directory_path() / ("vorn_tallest_" + std::to_string(getpid()) + ".png")).string();
  TimeRenders(state, std::string(VORN_SOURCE_DIR) + "/examples/LONGHALL.ICE", output, {"--modern"});
  std::remove(output.c_str());
}
BENCHMARK(BM_RenderProcessTallest)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderProcessWide(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("vorn_wide_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string input = (dir / "WIDE.BIN").string();
  {
    std::string cells;
    const char shades[] = {'\xb0', '\xb1', '\xb2', '\xdb', '\xdc', '\xdf', ' ', 'A'};
    for (int i = 0; i < 1000 * 1000; ++i) {
      const int run = i / 5;  // a few cells of one shade and colour, as art draws
      cells += shades[run % 8];
      cells += static_cast<char>(run * 13 % 128);
    }
    std::ofstream(input, std::ios::binary).write(cells.data(), static_cast<std::streamsize>(cells.size()));
  }
  TimeRenders(state, input, (dir / "WIDE.PNG").string(), {"--columns=1000"});
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}
BENCHMARK(BM_RenderProcessWide)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
