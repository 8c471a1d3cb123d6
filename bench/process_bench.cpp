// The whole process: `vornview --render=OUT.png FILE` on a 64000-byte
// picture of dense colour art, from the spawn to the exit, as a user runs it
// from a shell. Wall time per run, and the peak resident memory of the
// child's own address space at its exit; best_ms is the fastest single run.
//
// The peak is not wait4's ru_maxrss: at exec the kernel carries the peak of
// the address space being replaced (here the benchmark's own, shared by
// posix_spawn) over into the child's count. So one extra run is traced to
// its exit, where /proc still shows the child's VmHWM.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// The peak resident memory of one run of `argv`, in KiB: VmHWM of the child
// when it stops at its exit (PTRACE_O_TRACEEXIT); -1 when it cannot be had.
long ChildPeakKib(std::vector<char*>& argv) {
  const pid_t pid = fork();
  if (pid == 0) {
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    const int in = open("/dev/null", O_RDONLY);
    if (in >= 0) dup2(in, STDIN_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (pid < 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return -1;  // stopped at the exec
  ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
  ptrace(PTRACE_CONT, pid, nullptr, nullptr);
  long peak = -1;
  while (waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
    int signal = WSTOPSIG(status);
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      std::ifstream proc("/proc/" + std::to_string(pid) + "/status");
      for (std::string line; std::getline(proc, line);) {
        if (line.rfind("VmHWM:", 0) == 0) peak = std::atol(line.c_str() + 6);
      }
      signal = 0;
    } else if (signal == SIGTRAP) {
      signal = 0;
    }
    ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(signal)));
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? peak : -1;
}

// Times `vornview --render=OUT FILE` per iteration; best_ms and the peak of
// one traced run as counters.
void TimeRenders(benchmark::State& state, const std::string& input, const std::string& output) {
  std::vector<std::string> args = {VORN_BINARY, "--render=" + output, input};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  double best_ms = 1e9;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (bench::Spawn(args) != 0) {
      state.SkipWithError("the render failed");
      break;
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (ms < best_ms) best_ms = ms;
  }
  const long peak_kib = ChildPeakKib(argv);
  if (peak_kib < 0) state.SkipWithError("the traced run gave no peak");
  // The fastest run: what the process costs when nothing else wants the CPU.
  state.counters["best_ms"] = best_ms;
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

}  // namespace
