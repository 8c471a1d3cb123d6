// The whole process: `vornview --render=OUT.png FILE` on a 64000-byte
// picture of dense colour art, from the spawn to the exit, as a user runs it
// from a shell. Wall time per run, and the peak resident memory of the
// child as the kernel counts it; best_ms is the fastest single run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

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

void BM_RenderProcess64000Bytes(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("vorn_render_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string input = (dir / "ART.ANS").string();
  const std::string output = "--render=" + (dir / "ART.PNG").string();
  {
    const std::string art = DenseArt();
    std::ofstream(input, std::ios::binary).write(art.data(), static_cast<std::streamsize>(art.size()));
  }
  std::vector<std::string> args = {VORN_BINARY, output, input};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  long peak_kib = 0;
  double best_ms = 1e9;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("cannot start the binary");
      break;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the render failed");
      break;
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (ms < best_ms) best_ms = ms;
    if (usage.ru_maxrss > peak_kib) peak_kib = usage.ru_maxrss;
  }
  posix_spawn_file_actions_destroy(&actions);
  // The fastest run: what the process costs when nothing else wants the CPU.
  state.counters["best_ms"] = best_ms;
  state.counters["peak_MiB"] = static_cast<double>(peak_kib) / 1024.0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 64000);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}
BENCHMARK(BM_RenderProcess64000Bytes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
