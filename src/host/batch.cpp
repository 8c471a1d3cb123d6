// Batch export: the pictures are found first (files as given, folders listed
// in name order), then worker threads take them one after another, each
// converting a picture exactly as --render converts one (RenderFileToPng:
// a run of the program on each worker's thread, all at once, on the
// worker's own machine, reset between its pictures). What happens is reported on standard
// error through one Report, which keeps a progress bar on the last line of a
// terminal.
#include "host/batch.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "host/files/folder_walk.h"
#include "host/files/output_file.h"
#include "host/files/run_signals.h"
#include "host/packs.h"
#include "host/program_run.h"
#include "host/render/export.h"
#include "host/terminal_text.h"
#include "platform/cp437.h"
#include "shell/profile.h"

namespace host {

namespace {

namespace fs = std::filesystem;

// Fewer pictures than this are done too soon for a progress bar to help.
constexpr size_t kFewPictures = 8;
// The progress bar is drawn again at most this often.
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

std::string Shown(const fs::path& path) { return SafeForTerminal(path.string()); }

// The pictures of a folder: the files of every picture type the program
// reads (shell/profile.h), in any case.
bool IsPictureName(const fs::path& name) { return shell::IsPictureName(name.filename().string()); }

// "*.ans, *.ice, ...": the picture types, as the message of an empty batch names them.
std::string PictureTypesText() {
  std::string text;
  for (const char c : shell::PicturePatterns()) {
    text +=
        c == ';' ? std::string(", ") : std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return text;
}

// TOWER.ANS -> TOWER.png
fs::path PngName(const fs::path& picture) { return picture.filename().replace_extension(".png"); }

// The pictures in the archive `archive`, their PNGs under `out` at their
// places in it (each folder and name made safe for the output folder).
void FindInArchive(const fs::path& archive, const fs::path& out, std::vector<BatchJob>& jobs,
                   std::vector<std::string>& problems) {
  std::string why;
  auto index = OpenPack(archive.string(), why);
  if (!index) {
    problems.push_back(Shown(archive) + ": the archive cannot be read: " + why);
    return;
  }
  for (const std::string& member : index->Files()) {
    fs::path png = out;
    const fs::path inside(member);
    if (!IsPictureName(inside.filename())) continue;
    for (const fs::path& part : inside.parent_path()) png /= SafeComponent(part.string());
    png /= SafeComponent(PngName(inside).string());
    jobs.push_back({(archive / member).string(), png.string(), {}, false});
  }
}

// The pictures in `dir` (and its folders and archives when `recursive`),
// their PNGs under `out` at the same relative place (an archive's under its
// name less the extension).
void FindInFolder(const fs::path& dir, const fs::path& out, bool recursive, std::vector<BatchJob>& jobs,
                  std::vector<std::string>& problems) {
  FolderWalk walk;
  walk.wanted = [recursive](std::string_view name) {
    return IsPictureName(fs::path(name)) || (recursive && platform::IsArchiveName(name));
  };
  walk.file = [&](const std::string& path, const std::string& relative) {
    const fs::path place(relative);
    if (!IsPictureName(place.filename()) && IsArchiveFile(path)) {
      FindInArchive(path, out / place.parent_path() / SafeComponent(PackStem(place.filename().string())), jobs,
                    problems);
      return;
    }
    // Whatever it is (a link that leads nowhere, a FIFO), the viewer
    // reports why it cannot show it.
    jobs.push_back({path, (out / fs::path(relative).replace_extension(".png")).string(), {}, false});
  };
  walk.problem = [&](const std::string& line) { problems.push_back(SafeForTerminal(line)); };
  WalkFolder(dir.string(), recursive, walk);
}

// Standard error while the workers run: a line per file that went wrong,
// the progress bar, the summary.
class Report {
 public:
  Report(size_t total, bool progress) : total_(total), progress_(progress) {}

  // A line of its own that counts no picture.
  void Note(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    ClearBar();
    std::fprintf(stderr, "%s\n", text.c_str());
    DrawBar();
  }

  void Converted() { Finished(converted_); }
  void Refused(const std::string& text) { Finished(refused_, text); }
  void Failed(const std::string& text) { Finished(failed_, text); }

  // The bar gone and the summary line written ("interrupted: " before it
  // for a run a signal ended); true when every picture was converted.
  bool Summary(bool interrupted = false) {
    std::lock_guard<std::mutex> lock(mutex_);
    ClearBar();
    std::fprintf(stderr, "vornview: %s%zu converted, %zu refused, %zu failed\n", interrupted ? "interrupted: " : "",
                 converted_, refused_, failed_);
    return converted_ == total_ && failed_ == 0;
  }

 private:
  void Finished(size_t& count, const std::string& text = {}) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++count;
    const bool last = converted_ + refused_ + failed_ == total_;
    const auto now = std::chrono::steady_clock::now();
    if (!text.empty()) {
      ClearBar();
      std::fprintf(stderr, "vornview: %s\n", text.c_str());
    } else if (!last && now - drawn_ < kProgressInterval) {
      return;
    }
    DrawBar();
    drawn_ = now;
  }

  void ClearBar() {
    if (progress_) std::fputs("\r\x1b[K", stderr);
  }

  // [=========>          ] 512/1000, as wide as the terminal allows.
  void DrawBar() {
    if (!progress_) return;
    const size_t done = converted_ + refused_ + failed_;
    winsize ws{};
    const size_t columns = ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 ? ws.ws_col : 80;
    const std::string count = " " + std::to_string(done) + "/" + std::to_string(total_);
    // The brackets, the count and a last column left free, so that the line
    // never wraps (a carriage return would then go back to its last part).
    const size_t width = columns > count.size() + 8 ? std::min<size_t>(60, columns - count.size() - 3) : 0;
    std::string bar = "\r";
    if (width > 0) {
      const size_t filled = done * width / total_;
      bar += "[" + std::string(filled, '=');
      if (filled < width) bar += ">" + std::string(width - filled - 1, ' ');
      bar += "]";
    }
    bar += count;
    std::fputs(bar.c_str(), stderr);
    std::fflush(stderr);
  }

  std::mutex mutex_;
  const size_t total_;
  const bool progress_;
  size_t converted_ = 0;
  size_t refused_ = 0;
  size_t failed_ = 0;
  std::chrono::steady_clock::time_point drawn_{};
};

// One picture, as --render converts it, into the folder of its PNG.
void Convert(const HostOptions& options, BatchJob& job, Report& report) {
  std::error_code ec;
  for (const std::string* png : {&job.output, &job.thumbnail}) {
    const fs::path folder = fs::path(*png).parent_path();
    if (!folder.empty() && !fs::is_directory(folder, ec) && !fs::create_directories(folder, ec) && ec) {
      report.Failed(Shown(job.input) + ": cannot make the folder " + Shown(folder) + ": " + ec.message());
      return;
    }
  }
  HostOptions one = options;
  one.out_dir.clear();
  one.png_threads = 1;        // the batch already keeps every core busy with a picture each
  one.classic_notes = false;  // each refused picture has its line; the others need none
  one.render_png = job.output;
  one.program_args = {job.input};
  std::string message;
  std::string error;
  std::string notes;
  const int code = RenderFileToPng(one, message, error, &notes, job.thumbnail);
  // A PNG a signal kept from its place is neither converted nor failed.
  if (code == kHostFailureExitCode && OutputsInterrupted()) return;
  // The program's notes (a picture cut short), one line each, through the
  // report so that they never cut into the progress bar.
  for (size_t at = 0, end; (end = notes.find('\n', at)) != std::string::npos; at = end + 1) {
    report.Note(notes.substr(at, end - at));
  }
  if (code == 0) {
    job.converted = true;
    report.Converted();
  } else if (message.empty()) {
    report.Failed(SafeForTerminal(error));  // the PNG could not be written
  } else {
    // The viewer's own closing line, every byte as its CP437 glyph, and the
    // host's reason for a run-time error.
    std::string text = Shown(job.input) + ": " + message;
    if (!error.empty()) text += " (" + SafeForTerminal(error) + ")";
    report.Refused(text);
  }
}

}  // namespace

std::vector<BatchJob> FindBatchJobs(const HostOptions& options, std::vector<std::string>& problems) {
  std::vector<BatchJob> jobs;
  const fs::path out = options.out_dir;
  for (const std::string& arg : options.program_args) {
    std::error_code ec;
    if (fs::is_directory(arg, ec)) {
      FindInFolder(arg, out, options.recursive, jobs, problems);
    } else if (IsArchiveFile(arg)) {
      FindInArchive(arg, out / SafeComponent(PackStem(fs::path(arg).filename().string())), jobs, problems);
    } else {
      jobs.push_back({arg, (out / PngName(arg)).string(), {}, false});
    }
  }
  if (!options.thumbnail_dir.empty()) {
    for (BatchJob& job : jobs) {
      job.thumbnail = (fs::path(options.thumbnail_dir) / fs::path(job.output).lexically_relative(out)).string();
    }
  }
  return jobs;
}

int RunBatchExport(const HostOptions& options, std::vector<BatchJob>* done) {
  // The folder of the PNGs is made where it is missing; a file, or a link
  // that leads nowhere, in its place is a bad command line.
  std::error_code ec;
  const fs::file_status out_dir = fs::status(options.out_dir, ec);
  if (fs::is_symlink(fs::symlink_status(options.out_dir, ec)) && !fs::exists(out_dir)) {
    std::fprintf(stderr, "vornview: --out-dir=%s: a symbolic link to %s, which leads nowhere\n",
                 Shown(options.out_dir).c_str(), Shown(fs::read_symlink(options.out_dir, ec)).c_str());
    return kUsageExitCode;
  }
  if (fs::exists(out_dir) && !fs::is_directory(out_dir)) {
    std::fprintf(stderr, "vornview: --out-dir=%s: not a folder\n", Shown(options.out_dir).c_str());
    return kUsageExitCode;
  }
  std::vector<std::string> problems;
  std::vector<BatchJob> found = FindBatchJobs(options, problems);

  // Two pictures that would make the same PNG (A.ANS and A.ICE in one
  // folder, or in two folders given): the first is converted, the others are
  // not. One picture named twice is converted once.
  std::vector<BatchJob> jobs;
  std::map<fs::path, const BatchJob*> makers;
  // No PNG is written over a picture of the run (--out-dir=D D/pic.png),
  // as cp copies no file onto itself.
  std::set<std::pair<dev_t, ino_t>> inputs;
  for (const BatchJob& job : found) {
    struct stat st;
    if (stat(job.input.c_str(), &st) == 0) inputs.emplace(st.st_dev, st.st_ino);
  }
  for (const BatchJob& job : found) {
    if (struct stat st; stat(job.output.c_str(), &st) == 0 && inputs.count({st.st_dev, st.st_ino}) != 0) {
      problems.push_back(Shown(job.input) + ": not converted: its PNG " + Shown(job.output) +
                         " is a picture this run reads");
      continue;
    }
    const fs::path key = fs::absolute(job.output).lexically_normal();
    if (const auto it = makers.find(key); it != makers.end()) {
      std::error_code same_ec;
      if (fs::equivalent(job.input, it->second->input, same_ec)) continue;  // one picture named twice
      problems.push_back(Shown(job.input) + ": not converted: its PNG " + Shown(job.output) + " is that of " +
                         Shown(it->second->input));
    } else {
      makers.emplace(key, &job);
      jobs.push_back(job);
    }
  }
  if (jobs.empty() && problems.empty()) {
    std::fprintf(stderr, "vornview: no pictures (%s) to convert\n", PictureTypesText().c_str());
    return 1;
  }

#ifdef __GLIBC__
  // What a worker frees stays with the process for its next picture: a
  // block of 128 KiB or more would otherwise be a mapping of its own, and
  // the top of a worker's heap be given back, each picture, to come back as
  // fresh pages (a page fault each) after an unmapping that stops every core
  // running a worker.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
  const RunSignals signals;  // before the workers make their first temporary file
  Report report(jobs.size() + problems.size(), isatty(STDERR_FILENO) == 1 && jobs.size() > kFewPictures);
  for (const std::string& problem : problems) report.Failed(problem);

  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t workers = std::clamp<size_t>(options.jobs > 0 ? static_cast<size_t>(options.jobs) : cores, 1,
                                            std::max<size_t>(jobs.size(), 1));
  std::atomic<size_t> next{0};
  auto work = [&] {
    const ReusedMachine machine;  // one machine a worker, reset for each picture
    for (size_t i = next++; i < jobs.size() && !OutputsInterrupted(); i = next++) Convert(options, jobs[i], report);
  };
  std::vector<std::thread> threads;
  for (size_t w = 1; w < workers; ++w) threads.emplace_back(work);
  work();
  for (std::thread& t : threads) t.join();
  if (done != nullptr) *done = jobs;
  if (signals.Signal() != 0) {
    report.Summary(true);
    return InterruptedExitCode(signals.Signal());
  }
  return report.Summary() ? 0 : 1;
}

}  // namespace host
