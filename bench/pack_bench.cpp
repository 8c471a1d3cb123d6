// Batch export of a pack of 1 800 pictures, as art packs hold them (most of
// a screen or two, some longer), in both profiles with one worker and with
// as many as the machine has cores (at most 15): `vornview [--modern]
// --out-dir=OUT -j N PACK`, whole processes. The four runs alternate, one
// of each a round, so that a change in the machine's load falls on all;
// the counters are the medians of each (seconds), how much faster the most
// workers are than one (aim: at least 10 at 15), the modern profile's time
// against the classic one's with the most workers (aim: at most 1.2), and
// the load average when the benchmark began. VORN_BENCH_PACK names a folder
// of real pictures to convert instead of the generated ones.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "spawn.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPictures = 1800;

// Picture `n` of the pack: 8 to 67 rows of colour, shades and text.
std::string PackPicture(int n) {
  std::string art;
  const char shades[] = {'\xb0', '\xb1', '\xb2', '\xdb', '\xdc', '\xdf', ' ', ' '};
  const int rows = 8 + (n * 37) % 60;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < 79; ++column) {
      const int cell = n + row * 80 + column;
      if (cell % 11 == 0) {
        art += "\x1b[" + std::to_string(cell % 2) + ";3" + std::to_string(cell % 8) + ";4" +
               std::to_string((cell / 11) % 8) + "m";
      }
      art += row % 7 == 3 ? static_cast<char>('a' + cell % 26) : shades[(cell * 5) % 8];
    }
    art += "\x1b[0m\r\n";
  }
  return art;
}

void BM_BatchPackOfPicturesByProfileAndWorkers(benchmark::State& state) {
  double load = 0;
  std::ifstream("/proc/loadavg") >> load;
  const fs::path dir = fs::temp_directory_path() / ("vorn_pack_bench_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "pack");
  const char* given = std::getenv("VORN_BENCH_PACK");
  std::vector<fs::path> real;
  if (given != nullptr) {
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(given, ec)) {
      std::string ext = entry.path().extension().string();
      std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
      if (entry.is_regular_file() && ext == ".ans") real.push_back(entry.path());
    }
    std::sort(real.begin(), real.end());
  }
  for (int n = 0; n < kPictures; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "P%04d.ANS", n);
    if (!real.empty()) {
      fs::copy_file(real[static_cast<size_t>(n) % real.size()], dir / "pack" / name);
    } else {
      const std::string art = PackPicture(n);
      std::ofstream(dir / "pack" / name, std::ios::binary).write(art.data(), static_cast<std::streamsize>(art.size()));
    }
  }
  const timespec an_hour_ago[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  utimensat(AT_FDCWD, (dir / "pack").c_str(), an_hour_ago, 0);

  const int most = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 15u));
  struct Config {
    bool modern;
    int workers;
    std::vector<double> seconds;
  };
  std::vector<Config> configs = {{false, 1, {}}, {false, most, {}}, {true, 1, {}}, {true, most, {}}};
  for (auto _ : state) {
    for (Config& c : configs) {
      fs::remove_all(dir / "png");
      std::vector<std::string> args = {VORN_BINARY, "--out-dir=" + (dir / "png").string(), "-j",
                                       std::to_string(c.workers), (dir / "pack").string()};
      if (c.modern) args.insert(args.begin() + 1, "--modern");
      const auto start = std::chrono::steady_clock::now();
      // Real art may have pictures the classic profile refuses (status 1).
      if (bench::Spawn(args) < 0) {
        state.SkipWithError("the batch did not run");
        break;
      }
      c.seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
  }
  const double classic_1 = bench::Median(configs[0].seconds), classic_most = bench::Median(configs[1].seconds);
  const double modern_1 = bench::Median(configs[2].seconds), modern_most = bench::Median(configs[3].seconds);
  state.counters["workers"] = most;
  state.counters["classic_1_s"] = classic_1;
  state.counters["classic_most_s"] = classic_most;
  state.counters["modern_1_s"] = modern_1;
  state.counters["modern_most_s"] = modern_most;
  state.counters["classic_scaling"] = classic_most > 0 ? classic_1 / classic_most : 0;
  state.counters["modern_scaling"] = modern_most > 0 ? modern_1 / modern_most : 0;
  state.counters["modern_per_classic"] = classic_most > 0 ? modern_most / classic_most : 0;
  state.counters["load"] = load;
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}
BENCHMARK(BM_BatchPackOfPicturesByProfileAndWorkers)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

}  // namespace
