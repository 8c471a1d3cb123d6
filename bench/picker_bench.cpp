// The selection screen's list of a 10 000-entry directory: ReadEntries for
// the subdirectories and for the files, as Rescan calls it, then SortList,
// on the heap of the machine. Once on a directory that was just written (the
// DOS layer builds its listing and aliases again) and once on a settled one.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "picker/file_list.h"
#include "picker/picker_window.h"
#include "platform/machine.h"

namespace {

// 10 000 pictures with long names, in the order the host lists them.
class PictureDirectory {
 public:
  PictureDirectory() {
    char name[] = "/tmp/vpbXXXXXX";
    if (!mkdtemp(name)) std::abort();
    path_ = name;
    char file[64];
    for (int n = 0; n < 10000; ++n) {
      std::snprintf(file, sizeof file, "/Picture %05d of the pack.ans", (n * 7919) % 10000);
      const int fd = open((path_ + file).c_str(), O_CREAT | O_WRONLY, 0644);
      if (fd >= 0) close(fd);
    }
  }
  ~PictureDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  void Settle() const {
    const timespec times[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
    utimensat(AT_FDCWD, path_.c_str(), times, 0);
  }
  void Touch() const { utimensat(AT_FDCWD, path_.c_str(), nullptr, 0); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void ReadAndSort(benchmark::State& state, bool settled) {
  PictureDirectory dir;
  platform::MachineOptions options;
  options.start_directory = dir.path();
  options.heap_bytes = 1024 * 1024;
  platform::Machine machine(options);
  picker::ResetPickerState();
  if (settled) dir.Settle();
  for (auto _ : state) {
    if (!settled) {
      state.PauseTiming();
      dir.Touch();  // the listing is built again, as for a directory just copied in
      state.ResumeTiming();
    }
    platform::RunProgram(machine, [] {
      picker::PickerState.CurrentDir = "";
      picker::PickerState.List.Count = 0;
      picker::ReadEntries("*.*", 0x10);
      picker::ReadEntries("*.ANS", 0x21);
      picker::SortList();
    });
    if (picker::PickerState.List.Count != 10001) state.SkipWithError("listing incomplete");
    platform::RunProgram(machine, [] { picker::FreeList(); });
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}

void BM_ReadAndSort10000Entries(benchmark::State& state) { ReadAndSort(state, false); }
void BM_ReadAndSort10000EntriesSettled(benchmark::State& state) { ReadAndSort(state, true); }
BENCHMARK(BM_ReadAndSort10000Entries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndSort10000EntriesSettled)->Unit(benchmark::kMillisecond);

}  // namespace
