// Messages and refusals of the host through the binary: output lost on
// standard output fails the run as coreutils do; no PNG is written over a
// picture of its own run; and the lines that say why a run cannot go on
// name the real reason.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kArt = "\x1b[1;33mHELLO\r\n";

// The binary with standard output into a pipe whose reader is gone and
// SIGPIPE ignored (as a shell or a program that ignores it starts it).
testbin::Result RunIntoClosedPipe(const std::vector<std::string>& args, const fs::path& err) {
  std::vector<std::string> argv_s = {VORN_BINARY};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) return {};
  close(fds[0]);
  const pid_t pid = fork();
  if (pid == 0) {
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (e < 0) _exit(126);
    dup2(fds[1], STDOUT_FILENO);
    dup2(e, STDERR_FILENO);
    signal(SIGPIPE, SIG_IGN);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  testbin::Result r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.err = testbin::Slurp(err);
  return r;
}

TEST(HostMessages, OutputLostOnStandardOutputEndsWith125AndAWriteError) {
  testsupport::TempDir dir;
  dir.File("ART.ANS", kArt);
  const std::vector<std::vector<std::string>> runs = {
      {"--help"}, {"--version"}, {"--info", (dir.path() / "ART.ANS").string()}};
  for (const auto& args : runs) {
    SCOPED_TRACE(args.front());
    std::vector<std::string> argv = {"sh", "-c", "exec \"$0\" \"$@\" >/dev/full", VORN_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto full = testbin::RunCommand(argv);
    EXPECT_EQ(full.status, 125);
    EXPECT_EQ(full.err, "vornview: write error: No space left on device\n");
    const auto pipe = RunIntoClosedPipe(args, dir.path() / "err.txt");
    EXPECT_EQ(pipe.status, 125);
    EXPECT_EQ(pipe.err, "vornview: write error: Broken pipe\n");
  }
}

// --out-dir=D D/pic.png, a PNG of one picture that is another picture of
// the run, and --render=x x: refused, the pictures left as they were.
TEST(HostMessages, NoPngIsWrittenOverAPictureOfItsOwnRun) {
  testsupport::TempDir dir;
  dir.File("D/pic.png", kArt);
  dir.File("A.ANS", kArt);
  dir.File("D/A.png", kArt);
  auto r = testbin::Run({"--out-dir=D", "D/pic.png", "A.ANS", "D/A.png"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "vornview: D/pic.png: not converted: its PNG D/pic.png is a picture this run reads\n"
            "vornview: A.ANS: not converted: its PNG D/A.png is a picture this run reads\n"
            "vornview: D/A.png: not converted: its PNG D/A.png is a picture this run reads\n"
            "vornview: 0 converted, 0 refused, 3 failed\n");
  r = testbin::Run({"--render=D/pic.png", "D/pic.png"}, dir.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "vornview: cannot write D/pic.png: it is the picture D/pic.png itself\n");
  for (const char* name : {"D/pic.png", "D/A.png", "A.ANS"}) EXPECT_EQ(testbin::Slurp(dir.path() / name), kArt) << name;
}

TEST(HostMessages, TheLinesThatEndARunNameTheRealReason) {
  testsupport::TempDir dir;
  dir.File("ART.ANS", kArt);
  dir.Dir("shots");
  fs::create_symlink("nowhere", dir.path() / "dangling");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  std::vector<Case> cases = {
      {{"--out-dir=/proc/self", "ART.ANS"},
       1,
       "vornview: cannot write /proc/self/ART.png: its folder takes no new files\n"
       "vornview: 0 converted, 0 refused, 1 failed\n"},
      {{"--out-dir=dangling", "ART.ANS"},
       2,
       "vornview: --out-dir=dangling: a symbolic link to nowhere, which leads nowhere\n"},
      {{"--out-dir=ART.ANS", "ART.ANS"}, 2, "vornview: --out-dir=ART.ANS: not a folder\n"},
      {{"--video=headless", "--keys=wait:10", "--snapshot=shots/", "ART.ANS"},
       2,
       "vornview: --snapshot=shots/: PREFIX names the files, not a folder (as in --snapshot=shots/shot for shot.png "
       "and shot.json)\n"},
      // A name of UTF-8 characters is shown as typed, however short.
      {{"--render=x.png", "h\xc3\xa9llo.ans"}, 1, "File h\xc3\xa9llo.ans not found!\n"},
      {{"--video=headless", "--keys=wait:10", "\xc3\xa9.ans"}, 1, "File \xc3\xa9.ans not found!\n"},
  };
  // A file that is shorter than the kernel says (sysfs gives a page).
  if (fs::exists("/sys/class/net/lo/address")) {
    cases.push_back({{"--info", "/sys/class/net/lo/address"}, 0, ""});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    const auto r = testbin::Run(c.args, dir.path());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_TRUE(fs::is_empty(dir.path() / "shots")) << "no hidden shots/.png";
}

}  // namespace
