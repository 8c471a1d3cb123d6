// The modern profile: interpreting 1 MiB of dense colour art (an SGR before
// nearly every cell, LF line ends, cursor moves) into a 25-row window slid
// over a 10 000-row store, as the loader slides the ViewBuffer over
// extended memory; and `vornview --render=OUT.png --modern` of a 2 000-row
// picture, the whole process from spawn to exit (best_ms the fastest run);
// and the survey that reads the file once before it is interpreted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ansi/modern.h"
#include "spawn.h"

namespace {

// Rows of shading in changing colours, each cell with its own SGR, lines
// ended by LF; every few rows a cursor position and a step back.
std::string DenseModernArt(size_t bytes, int max_rows) {
  std::string art;
  const char shades[] = {'\xb0', '\xb1', '\xb2', '\xdb'};
  int cell = 0;
  while (art.size() < bytes) {
    art += "\x1b[" + std::to_string(cell % 2) + ";3" + std::to_string(cell % 8) + ";4" +
           std::to_string((cell / 8) % 8) + "m";
    art += shades[cell % 4];
    if (++cell % 79 == 0) {
      art += "\n";
      const int row = cell / 79;
      if (row % 8 == 0) art += "\x1b[" + std::to_string(row % max_rows + 1) + ";1H\x1b[2C\x1b[2D";
    }
  }
  art.resize(bytes);
  return art;
}

// A 25-row window over a store of 10 000 rows, slid as the loader slides
// the ViewBuffer over extended memory.
struct SlidingWindow {
  static constexpr uint32_t kRows = 25;
  std::vector<uint8_t> store = std::vector<uint8_t>(static_cast<size_t>(ansi::kModernMaxRows) * ansi::kModernRowBytes);
  std::vector<uint8_t> cells = std::vector<uint8_t>(kRows * ansi::kModernRowBytes);

  ansi::ModernRows Fresh() {
    std::fill(cells.begin(), cells.end(), uint8_t{0});
    ansi::ModernRows window{cells.data(), 0, kRows, {}, {}};
    window.clear_kept = [this](uint32_t row) {
      std::memset(&store[row * ansi::kModernRowBytes], 0, ansi::kModernRowBytes);
    };
    window.move_to = [this](ansi::ModernRows& w, uint32_t row) {
      std::memcpy(&store[w.top * ansi::kModernRowBytes], w.cells, w.rows * ansi::kModernRowBytes);
      w.top = row - row % w.rows;
      std::memcpy(w.cells, &store[w.top * ansi::kModernRowBytes], w.rows * ansi::kModernRowBytes);
    };
    return window;
  }
};

void BM_ModernInterpretDenseArt1MiB(benchmark::State& state) {
  constexpr size_t kBytes = 1 << 20;
  const std::string art = DenseModernArt(kBytes, 2000);
  SlidingWindow rows;
  for (auto _ : state) {
    ansi::ModernState s = ansi::ModernStart();
    ansi::ModernRows window = rows.Fresh();
    // In the loader's pieces of 64000 bytes.
    for (size_t at = 0; at < art.size(); at += 64000) {
      ansi::ModernInterpret(s, window, reinterpret_cast<const uint8_t*>(art.data()) + at,
                            std::min<size_t>(64000, art.size() - at));
    }
    benchmark::DoNotOptimize(rows.cells.data());
    benchmark::DoNotOptimize(s.height);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
}
BENCHMARK(BM_ModernInterpretDenseArt1MiB);

// The pass before interpreting that decides how the file is read (UTF-8,
// terminal-style), over the same art in the same pieces.
void BM_ModernSurveyDenseArt1MiB(benchmark::State& state) {
  constexpr size_t kBytes = 1 << 20;
  const std::string art = DenseModernArt(kBytes, 2000);
  for (auto _ : state) {
    ansi::ModernSurvey survey;
    for (size_t at = 0; at < art.size(); at += 64000) {
      ansi::ModernSurveyBytes(survey, reinterpret_cast<const uint8_t*>(art.data()) + at,
                              std::min<size_t>(64000, art.size() - at));
    }
    benchmark::DoNotOptimize(survey.cp437.full_rows);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
}
BENCHMARK(BM_ModernSurveyDenseArt1MiB);

// Files made to cost: 1 MiB of jumps between the first and the last row, and
// of a write at the last row followed by ESC[2J. Each jump moves the window
// (8000 bytes), each erase empties only the rows written since the last.
void BM_ModernJumpsAndErases1MiB(benchmark::State& state) {
  std::string art;
  while (art.size() < (1u << 20)) art += state.range(0) == 0 ? "\x1b[1Hx\x1b[9999Hx" : "\x1b[9999Hx\x1b[2J";
  SlidingWindow rows;
  for (auto _ : state) {
    ansi::ModernState s = ansi::ModernStart();
    ansi::ModernRows window = rows.Fresh();
    ansi::ModernInterpret(s, window, reinterpret_cast<const uint8_t*>(art.data()), art.size());
    benchmark::DoNotOptimize(s.height);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(art.size()));
}
BENCHMARK(BM_ModernJumpsAndErases1MiB)->Arg(0)->Arg(1);

void BM_RenderProcessModern2000Rows(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("vorn_modern_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string input = (dir / "LONG.ANS").string();
  {
    // 2 000 rows of dense art, LF line ends.
    std::string art;
    const char shades[] = {'\xb0', '\xb1', '\xb2', '\xdb'};
    for (int row = 0; row < 2000; ++row) {
      for (int c = 0; c < 79; ++c) {
        art += "\x1b[" + std::to_string(30 + (row + c) % 8) + ";" + std::to_string(40 + row % 8) + "m";
        art += shades[(row + c) % 4];
      }
      art += "\n";
    }
    std::ofstream(input, std::ios::binary).write(art.data(), static_cast<std::streamsize>(art.size()));
  }
  bench::TimeRuns(state, {VORN_BINARY, "--modern", "--render=" + (dir / "LONG.PNG").string(), input});
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}
BENCHMARK(BM_RenderProcessModern2000Rows)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
