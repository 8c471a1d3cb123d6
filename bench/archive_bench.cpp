// Packs: entering an archive of 1 000 members (its headers read and its
// top folder listed through the DOS layer, as the selection screen lists
// it), and batch export and the gallery of 1 000 pictures from a zip
// against the same pictures unpacked in a folder (whole processes, in
// alternating rounds; the counters give the ratios).
#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/dos.h"
#include "spawn.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMembers = 1000;

std::string Example(int i) {
  const char* examples[] = {"VORN", "TOWER", "COLOURS", "CURSOR"};
  std::ifstream in(fs::path(VORN_SOURCE_DIR) / "examples" / (std::string(examples[i % 4]) + ".ANS"), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string MemberName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "P%04d.ANS", i);
  return name;
}

// 1 000 pictures as a zip (or a tar.gz) at `archive`, and unpacked in `folder` when given.
void MakePack(const fs::path& archive, bool zip, const fs::path& folder = {}) {
  struct archive* a = archive_write_new();
  if (zip) {
    archive_write_set_format_zip(a);
  } else {
    archive_write_set_format_pax_restricted(a);
    archive_write_add_filter_gzip(a);
  }
  archive_write_open_filename(a, archive.c_str());
  if (!folder.empty()) fs::create_directories(folder);
  for (int i = 0; i < kMembers; ++i) {
    const std::string bytes = Example(i);
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, MemberName(i).c_str());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, static_cast<la_int64_t>(bytes.size()));
    archive_write_header(a, e);
    archive_write_data(a, bytes.data(), bytes.size());
    archive_entry_free(e);
    if (!folder.empty()) std::ofstream(folder / MemberName(i), std::ios::binary) << bytes;
  }
  archive_write_close(a);
  archive_write_free(a);
}

void BM_EnterArchiveOf1000Members(benchmark::State& state) {
  const bool zip = state.range(0) == 0;
  const fs::path dir = fs::temp_directory_path() / ("vorn_archive_bench_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string name = zip ? "PACK.ZIP" : "PACK.TGZ";
  MakePack(dir / name, zip);
  time_t stamp = time(nullptr) - 3600;
  size_t listed = 0;
  for (auto _ : state) {
    // A new time on the archive each round: it is read afresh, not found
    // among the archives the process keeps.
    state.PauseTiming();
    const timespec times[2] = {{++stamp, 0}, {stamp, 0}};
    utimensat(AT_FDCWD, (dir / name).c_str(), times, 0);
    state.ResumeTiming();
    platform::DosFileSystem dos(dir.string());
    platform::SearchRec rec;
    listed = 0;
    for (int e = dos.FindFirst(name + "\\*.*", 0x37, rec); e == 0; e = dos.FindNext(rec)) ++listed;
  }
  if (listed != kMembers + 2) state.SkipWithError("the archive's members were not all listed");
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}
BENCHMARK(BM_EnterArchiveOf1000Members)->ArgName("tgz")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A whole run's time, and the processor time it took (user and system,
// over all its threads), which a loaded machine disturbs less.
struct RunTime {
  double wall = -1;
  double cpu = -1;
};

RunTime Timed(const std::vector<std::string>& args) {
  const auto start = std::chrono::steady_clock::now();
  rusage usage{};
  if (bench::Spawn(args, &usage) != 0) return {};
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

// Medians over rounds that alternate the two runs.
void BM_BatchAndGalleryFromAZipAgainstAFolder(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("vorn_archive_batch_bench_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  MakePack(dir / "pack.zip", true, dir / "pack");
  const timespec an_hour_ago[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  utimensat(AT_FDCWD, (dir / "pack").c_str(), an_hour_ago, 0);
  constexpr int kRounds = 7;
  std::vector<RunTime> folder, archive, gallery;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      fs::remove_all(dir / "out");
      folder.push_back(Timed({VORN_BINARY, "--out-dir=" + (dir / "out").string(), (dir / "pack").string()}));
      fs::remove_all(dir / "out");
      archive.push_back(Timed({VORN_BINARY, "--out-dir=" + (dir / "out").string(), (dir / "pack.zip").string()}));
      fs::remove_all(dir / "site");
      gallery.push_back(Timed({VORN_BINARY, "--gallery=" + (dir / "site").string(), (dir / "pack.zip").string()}));
    }
  }
  auto median = [](const std::vector<RunTime>& runs, double RunTime::*field) {
    std::vector<double> v;
    for (const RunTime& r : runs) v.push_back(r.*field);
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
  };
  if (std::min({median(folder, &RunTime::wall), median(archive, &RunTime::wall), median(gallery, &RunTime::wall)}) <
      0) {
    state.SkipWithError("a run failed");
  }
  for (auto [name, field] : {std::pair{"", &RunTime::wall}, {"cpu_", &RunTime::cpu}}) {
    const std::string prefix = name;
    state.counters[prefix + "folder_s"] = median(folder, field);
    state.counters[prefix + "zip_s"] = median(archive, field);
    state.counters[prefix + "gallery_s"] = median(gallery, field);
    state.counters[prefix + "zip_per_folder"] = median(archive, field) / median(folder, field);
    state.counters[prefix + "gallery_per_zip_batch"] = median(gallery, field) / median(archive, field);
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}
BENCHMARK(BM_BatchAndGalleryFromAZipAgainstAFolder)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
