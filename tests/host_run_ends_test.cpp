// How a batch export or a --render ends when the world stops it: a file size
// limit (each PNG that would pass it fails as "file too large", and a batch
// goes on) and the signals that end a run (SIGINT, SIGTERM, SIGHUP, SIGQUIT:
// what was done is said, no temporary file is left, the status is 128 + the
// signal). The binary runs as a child of the test, its limit set between
// fork and exec with SIGXFSZ at its default, as a shell's `ulimit -f` leaves
// it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The binary started in `cwd` with standard error into `err`, its file size
// limit `fsize` bytes (0: none).
pid_t Start(const std::vector<std::string>& args, const fs::path& cwd, const fs::path& err, rlim_t fsize = 0) {
  std::vector<std::string> argv_s = {VORN_BINARY};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (null < 0 || e < 0 || chdir(cwd.c_str()) != 0) _exit(126);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(e, STDERR_FILENO);
    for (const int s : {SIGXFSZ, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (fsize != 0) {
      const rlimit limit{fsize, fsize};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// "exit N" or "signal N".
std::string Ending(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return "lost";
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "?";
}

// True once the process has a handler for `signal`: it has begun to take it.
bool Takes(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1) != 0;
  }
  return false;
}

// Waits for `ready` while the child runs; false when it ended first.
template <typename Ready>
bool WaitWhileRunning(pid_t pid, const Ready& ready) {
  while (!ready()) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) {
      return false;  // it ended (left to Ending to collect)
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // waiting for the child, not timing it
  }
  return true;
}

struct Names {
  size_t pngs = 0;
  std::vector<std::string> temporary;
};
Names Under(const fs::path& dir) {
  Names names;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() > 4 && name.substr(name.size() - 4) == ".tmp") names.temporary.push_back(name);
    if (name.size() > 4 && name.substr(name.size() - 4) == ".png") ++names.pngs;
  }
  return names;
}

std::string LastLine(const std::string& text) {
  const size_t end = text.find_last_not_of('\n');
  if (end == std::string::npos) return "";
  const size_t start = text.rfind('\n', end);
  return text.substr(start == std::string::npos ? 0 : start + 1,
                     end - (start == std::string::npos ? 0 : start + 1) + 1);
}

// 40 rows of text: a PNG of tens of KiB.
std::string LargeArt() {
  std::string art;
  for (int row = 0; row < 40; ++row) {
    art += "\x1b[1;3" + std::to_string(row % 8) + "mROW " + std::to_string(row) + " " +
           std::string(60, static_cast<char>('A' + row % 26)) + "\r\n";
  }
  return art;
}

TEST(RunEnds, PastTheFileSizeLimitEachPngFailsAsTooLargeAndTheBatchGoesOn) {
  testsupport::TempDir dir;
  dir.File("in/BIG1.ANS", LargeArt());
  dir.File("in/BIG2.ANS", LargeArt());
  dir.File("in/SMALL.ANS", "");  // an empty picture: a PNG of a few hundred bytes
  const fs::path err = dir.path() / "err.txt";

  pid_t pid = Start({"--out-dir=out", "-j", "1", "in"}, dir.path(), err, 4096);
  EXPECT_EQ(Ending(pid), "exit 1");
  std::string text = testbin::Slurp(err);
  EXPECT_NE(text.find("vornview: cannot write out/BIG1.png: file too large\n"), std::string::npos) << text;
  EXPECT_NE(text.find("vornview: cannot write out/BIG2.png: file too large\n"), std::string::npos) << text;
  EXPECT_EQ(LastLine(text), "vornview: 1 converted, 0 refused, 2 failed");
  Names names = Under(dir.path() / "out");
  EXPECT_EQ(names.pngs, 1u);
  EXPECT_TRUE(names.temporary.empty()) << names.temporary.front();

  pid = Start({"--render=one.png", "in/BIG1.ANS"}, dir.path(), err, 4096);
  EXPECT_EQ(Ending(pid), "exit 125");
  EXPECT_EQ(testbin::Slurp(err), "vornview: cannot write one.png: file too large\n");
  names = Under(dir.path());
  EXPECT_TRUE(names.temporary.empty()) << names.temporary.front();
  EXPECT_FALSE(fs::exists(dir.path() / "one.png"));
}

// Each signal sent once the batch has written its first PNG: the workers
// finish the pictures they hold without putting them in place, and the run
// says how far it came.
TEST(RunEnds, ASignalEndsABatchWithWhatItDidAndNoTemporaryFile) {
  testsupport::TempDir dir;
  constexpr int kPictures = 1500;
  dir.File("in/P0.ANS", LargeArt());
  for (int i = 1; i < kPictures; ++i) {
    fs::create_hard_link(dir.path() / "in/P0.ANS", dir.path() / ("in/P" + std::to_string(i) + ".ANS"));
  }
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(signal));
    fs::remove_all(dir.path() / "out");
    const fs::path err = dir.path() / "err.txt";
    const pid_t pid = Start({"--out-dir=out", "-j", "2", "in"}, dir.path(), err);
    ASSERT_TRUE(WaitWhileRunning(pid, [&] { return Takes(pid, signal) && Under(dir.path() / "out").pngs > 0; }))
        << "the batch ended before it could be interrupted";
    ASSERT_EQ(kill(pid, signal), 0);
    EXPECT_EQ(Ending(pid), "exit " + std::to_string(128 + signal));
    const Names names = Under(dir.path() / "out");
    EXPECT_TRUE(names.temporary.empty()) << names.temporary.front();
    EXPECT_LT(names.pngs, static_cast<size_t>(kPictures));
    EXPECT_EQ(LastLine(testbin::Slurp(err)),
              "vornview: interrupted: " + std::to_string(names.pngs) + " converted, 0 refused, 0 failed");
  }
}

// A --render of a tall modern picture, signalled while it is drawn.
TEST(RunEnds, ASignalEndsARenderWithoutItsPngOrATemporaryFile) {
  testsupport::TempDir dir;
  std::string art;
  for (int row = 0; row < 9000; ++row) {
    for (int col = 0; col < 80; ++col)
      art += "\x1b[" + std::to_string(30 + (row + col) % 8) + "m" + char('A' + col % 26);
  }
  dir.File("TALL.ANS", art);
  const fs::path err = dir.path() / "err.txt";
  const pid_t pid = Start({"--modern", "--render=tall.png", "TALL.ANS"}, dir.path(), err);
  ASSERT_TRUE(WaitWhileRunning(pid, [&] { return Takes(pid, SIGTERM); }));
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(Ending(pid), "exit 143");
  EXPECT_EQ(testbin::Slurp(err), "vornview: interrupted: tall.png was not written\n");
  const Names names = Under(dir.path());
  EXPECT_TRUE(names.temporary.empty()) << names.temporary.front();
  EXPECT_EQ(names.pngs, 0u);
}

}  // namespace
