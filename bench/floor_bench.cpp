// The whole process against the floor (floor/floor.c: a plain C reader that
// draws the same glyphs into the same pixels and writes the PNG with libpng
// at level 6 on one thread): `vornview --render=OUT.png FILE` of a picture
// of 22 rows, an 8.3 name among 180 neighbours with long names, as a
// picture of an art pack lies. The runs alternate, one of each an
// iteration, so that a change in the machine's load falls on both; the
// counters are their medians over 400 iterations and the ratio of the
// medians (aim: at most 1.2), and the load average when the benchmark
// began. The two PNGs are
// checked to decode to the same pixels.
//
// Both programs run as installed: copies of the two build outputs written
// whole into the benchmark's folder, as an installation writes a binary. A
// file as the linker wrote it starts slower than a copy of it (here
// vornview's by 4 to 8%, the floor's by up to 5%): the build outputs
// themselves are timed too, interleaved with the copies, as the counters
// vornview_linked_ms, floor_linked_ms and ratio_linked.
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
#include <vector>

#include "host/render/png.h"
#include "spawn.h"

namespace {

namespace fs = std::filesystem;

// 22 rows of blocks, shades and text in every colour, as a pack's small
// pictures have them: CR LF line ends, SGR, cursor forward.
std::string SmallPicture() {
  std::string art;
  const char shades[] = {'\xb0', '\xb1', '\xb2', '\xdb', '\xdc', '\xdf', '\xc4', '\xcd'};
  for (int row = 0; row < 22; ++row) {
    for (int column = 0; column < 79;) {
      const int cell = row * 80 + column;
      if (cell % 37 == 5) {
        art += "\x1b[3C";
        column += 3;
        continue;
      }
      if (cell % 9 == 0) {
        art += "\x1b[" + std::to_string(cell % 2) + ";3" + std::to_string(cell % 8) + ";4" +
               std::to_string((cell / 9) % 8) + "m";
      }
      art += (row % 5 == 2 && column > 20 && column < 60) ? static_cast<char>('A' + column % 26) : shades[cell % 8];
      ++column;
    }
    art += "\x1b[0m\r\n";
  }
  return art;
}

double LoadAverage() {
  double one = 0;
  std::ifstream("/proc/loadavg") >> one;
  return one;
}

double TimedRun(const std::vector<std::string>& args) {
  const auto start = std::chrono::steady_clock::now();
  if (bench::Spawn(args) != 0) return -1;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Args: 0 the classic profile, 1 --modern.
void BM_RenderSmallPictureAgainstFloor(benchmark::State& state) {
  const double load = LoadAverage();
  const fs::path dir = fs::temp_directory_path() / ("vorn_floor_bench_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "pack");
  char name[64];
  for (int n = 1; n <= 180; ++n) {
    std::snprintf(name, sizeof name, "Picture number %03d of the pack.ans", n);
    std::ofstream(dir / "pack" / name) << "\x1b[1;3" << n % 8 << "mx\r\n";
  }
  const std::string input = (dir / "pack" / "SMALL.ANS").string();
  {
    const std::string art = SmallPicture();
    std::ofstream(input, std::ios::binary).write(art.data(), static_cast<std::streamsize>(art.size()));
  }
  // A pack as a user has it: written a while ago.
  const timespec an_hour_ago[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  utimensat(AT_FDCWD, (dir / "pack").c_str(), an_hour_ago, 0);

  // The installed copies.
  const std::string ours_binary = (dir / "vornview").string();
  const std::string floor_binary = (dir / "vorn_floor").string();
  fs::copy_file(VORN_BINARY, ours_binary);
  fs::copy_file(VORN_FLOOR, floor_binary);

  const std::string ours_png = (dir / "ours.png").string();
  const std::string floor_png = (dir / "floor.png").string();
  std::vector<std::string> ours = {ours_binary, "--render=" + ours_png, input};
  if (state.range(0) == 1) ours.insert(ours.begin() + 1, "--modern");
  const std::vector<std::string> floor = {floor_binary, floor_png, input};
  std::vector<std::string> ours_linked = ours;
  ours_linked.front() = VORN_BINARY;
  std::vector<std::string> floor_linked = floor;
  floor_linked.front() = VORN_FLOOR;
  std::vector<double> ours_ms, floor_ms, ours_linked_ms, floor_linked_ms;
  for (auto _ : state) {
    const double f = TimedRun(floor);
    const double o = TimedRun(ours);
    const double fl = TimedRun(floor_linked);
    const double ol = TimedRun(ours_linked);
    if (f < 0 || o < 0 || fl < 0 || ol < 0) {
      state.SkipWithError("a run failed");
      break;
    }
    floor_ms.push_back(f);
    ours_ms.push_back(o);
    floor_linked_ms.push_back(fl);
    ours_linked_ms.push_back(ol);
  }
  host::Frame a, b;
  std::string error;
  if (!host::ReadPng(ours_png, a, error) || !host::ReadPng(floor_png, b, error) || !(a == b)) {
    state.SkipWithError("the two PNGs differ");
  }
  state.counters["vornview_ms"] = bench::Median(ours_ms);
  state.counters["floor_ms"] = bench::Median(floor_ms);
  state.counters["ratio"] = bench::Median(floor_ms) > 0 ? bench::Median(ours_ms) / bench::Median(floor_ms) : 0;
  state.counters["vornview_linked_ms"] = bench::Median(ours_linked_ms);
  state.counters["floor_linked_ms"] = bench::Median(floor_linked_ms);
  state.counters["ratio_linked"] =
      bench::Median(floor_linked_ms) > 0 ? bench::Median(ours_linked_ms) / bench::Median(floor_linked_ms) : 0;
  state.counters["load"] = load;
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}
BENCHMARK(BM_RenderSmallPictureAgainstFloor)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(400)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
