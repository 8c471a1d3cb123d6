// Batch export: which pictures a command line names and where their PNGs
// go; the progress bar on a terminal.
#include "host/batch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/deep_tree.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Found(const host::HostOptions& options, std::vector<std::string>& problems) {
  std::vector<std::string> pairs;
  for (const host::BatchJob& job : host::FindBatchJobs(options, problems))
    pairs.push_back(job.input + " > " + job.output);
  return pairs;
}

TEST(BatchJobs, FilesAsGivenFoldersByNameAndTheirFoldersWithRecursive) {
  testsupport::TempDir dir;
  for (const char* file : {"art/B.ANS", "art/a.ans", "art/C.Ice", "art/readme.txt", "art/sub/D.ANS",
                           "art/sub/deeper/E.ANS", "other/F.ANS", "shared/G.ANS"}) {
    dir.File(file);
  }
  fs::create_symlink(dir.path() / "art", dir.path() / "art/sub/up");  // a link back up is not followed
  fs::create_symlink("../../shared", dir.path() / "art/sub/linked");  // a link to another folder is
  const fs::path cwd = fs::current_path();
  fs::current_path(dir.path());
  host::HostOptions options;
  options.out_dir = "out";
  options.program_args = {"art", "other/F.ANS", "missing.ans"};
  std::vector<std::string> problems;
  const std::vector<std::string> flat = Found(options, problems);
  options.recursive = true;
  const std::vector<std::string> deep = Found(options, problems);
  fs::current_path(cwd);

  EXPECT_EQ(flat, (std::vector<std::string>{"art/B.ANS > out/B.png", "art/C.Ice > out/C.png", "art/a.ans > out/a.png",
                                            "other/F.ANS > out/F.png", "missing.ans > out/missing.png"}));
  EXPECT_EQ(deep,
            (std::vector<std::string>{"art/B.ANS > out/B.png", "art/C.Ice > out/C.png", "art/a.ans > out/a.png",
                                      "art/sub/D.ANS > out/sub/D.png", "art/sub/deeper/E.ANS > out/sub/deeper/E.png",
                                      "art/sub/linked/G.ANS > out/sub/linked/G.png", "other/F.ANS > out/F.png",
                                      "missing.ans > out/missing.png"}));
  EXPECT_EQ(problems, std::vector<std::string>{"art/sub/up: not entered: a link to a folder above it"});
}

// The exit status says whether every picture was converted: 1 for a batch
// with nothing to convert, and for one whose every picture is refused.
TEST(BatchJobs, TheStatusIsZeroOnlyWhenEveryPictureIsConverted) {
  const struct {
    const char* what;
    std::vector<std::string> files;
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {"an empty folder",
       {},
       {"art"},
       1,
       "vornview: no pictures (*.ans, *.ice, *.bin, *.xb, *.adf, *.idf, *.tnd, *.pcb, *.avt) to convert\n"},
      {"a folder of no pictures",
       {"art/notes.txt"},
       {"art"},
       1,
       "vornview: no pictures (*.ans, *.ice, *.bin, *.xb, *.adf, *.idf, *.tnd, *.pcb, *.avt) to convert\n"},
      {"every picture refused",
       {"art/A.ANS", "art/B.ANS"},
       {"art"},
       1,
       "vornview: art/A.ANS: MISSING ANSI COMMAND: \u2190[5nth\n"
       "vornview: art/B.ANS: MISSING ANSI COMMAND: \u2190[5nth\n"
       "vornview: 0 converted, 2 refused, 0 failed\n"},
      {"one of two refused",
       {"art/A.ANS", "art/GOOD.ANS"},
       {"art"},
       1,
       "vornview: art/A.ANS: MISSING ANSI COMMAND: \u2190[5nth\n"
       "vornview: 1 converted, 1 refused, 0 failed\n"},
      {"every picture converted", {"art/GOOD.ANS"}, {"art"}, 0, "vornview: 1 converted, 0 refused, 0 failed\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    dir.Dir("art");
    // An unknown final runs on to the h: the classic program refuses it.
    for (const std::string& file : c.files)
      dir.File(file, file.find("GOOD") != std::string::npos ? "good\r\n" : "ok\x1b[5nthere");
    std::vector<std::string> args = {"--out-dir=png", "-j", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const testbin::Result r = testbin::Run(args, dir.path());
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err, c.err);
  }
}

// An XBIN of 80x30 cells with a palette of its own and a font of 8 lines.
std::string XbinWithFontAndPalette() {
  std::string xb = "XBIN\x1a";
  xb += std::string("\x50\x00\x1e\x00\x08\x03", 6);  // 80 x 30, 8 lines, palette and font
  for (int i = 0; i < 48; ++i) xb += static_cast<char>((i * 7) % 64);
  for (int i = 0; i < 256 * 8; ++i) xb += static_cast<char>(i * 37);
  for (int cell = 0; cell < 80 * 30; ++cell) {
    xb += static_cast<char>(cell % 256);
    xb += static_cast<char>(cell % 128 + 1);
  }
  return xb;
}

// A worker converts its pictures one after another on one machine, reset
// between them: a picture after others that brought their own font and
// palette, or filled many rows of extended memory, comes out byte for byte
// as it does alone, in either profile.
TEST(BatchJobs, APictureComesOutAsAloneAfterOthersOnTheSameWorker) {
  testsupport::TempDir dir;
  dir.Dir("art");
  dir.File("art/A.XB", XbinWithFontAndPalette());
  std::string tall;
  for (int row = 0; row < 120; ++row) {
    tall += "\x1b[" + std::to_string(row % 2) + ";3" + std::to_string(row % 8) + ";4" + std::to_string((row + 3) % 8) +
            "m" + std::string(79, static_cast<char>(0xB0 + row % 3)) + "\r\n";
  }
  dir.File("art/B.ANS", tall);
  // Rows left unwritten (cursor down) between written ones, past the 25
  // rows of a screen.
  dir.File("art/C.ANS", "\x1b[1;33mtop\r\n\x1b[40B\x1b[0;36mbelow a gap\r\n\x1b[3Bend\r\n");
  for (const std::vector<std::string>& profile : {std::vector<std::string>{}, std::vector<std::string>{"--modern"}}) {
    SCOPED_TRACE(profile.empty() ? "classic" : "modern");
    fs::remove_all(dir.path() / "all");
    fs::remove_all(dir.path() / "alone");
    auto run = [&](std::vector<std::string> args) {
      args.insert(args.begin(), profile.begin(), profile.end());
      const testbin::Result r = testbin::Run(args, dir.path());
      EXPECT_EQ(r.status, 0) << r.err;
    };
    run({"--out-dir=all", "-j", "1", "art"});
    run({"--out-dir=alone", "art/B.ANS", "art/C.ANS"});
    for (const char* png : {"B.png", "C.png"}) {
      const std::string after = testbin::Slurp(dir.path() / "all" / png);
      EXPECT_FALSE(after.empty()) << png;
      EXPECT_TRUE(after == testbin::Slurp(dir.path() / "alone" / png)) << png;
    }
  }
}

// Standard error on a pseudo terminal: the bar is drawn over itself with
// carriage returns, cleared for a note of the program (a modern picture cut
// at its last row) and before the summary.
TEST(BatchProgress, ABarOnATerminalGoneBeforeTheSummary) {
  testsupport::TempDir dir;
  std::string rows;
  for (int i = 0; i < 10001; ++i) rows += "x\n";
  dir.File("art/BIG.ANS", rows);
  for (int i = 0; i < 12; ++i)
    dir.File("art/P" + std::to_string(10 + i) + ".ANS", "\x1b[1;3" + std::to_string(i % 8) + "mX");
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string slave_name = ::ptsname(master);
  const std::string art = (dir.path() / "art").string();
  const std::string out = "--out-dir=" + (dir.path() / "png").string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    const int slave = ::open(slave_name.c_str(), O_RDWR);
    struct winsize ws = {25, 80, 0, 0};
    ::ioctl(slave, TIOCSWINSZ, &ws);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(slave, 2);
    ::execl(VORN_BINARY, VORN_BINARY, "--modern", out.c_str(), "-j", "2", art.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(pid, 0);
  // Everything it writes, until the terminal's other end is closed.
  std::string written;
  for (;;) {
    struct pollfd p = {master, POLLIN, 0};
    if (::poll(&p, 1, 60000) <= 0) break;
    char buffer[4096];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    written.append(buffer, static_cast<size_t>(n));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << written;
  EXPECT_NE(written.find("\r[="), std::string::npos) << written;
  EXPECT_NE(written.find("] 13/13"), std::string::npos) << written;
  EXPECT_NE(written.find("\r\x1b[K" + art + "/BIG.ANS: the picture is cut at 10000 rows\r\n"), std::string::npos)
      << written;
  const std::string end = "\r\x1b[Kvornview: 13 converted, 0 refused, 0 failed\r\n";
  ASSERT_GE(written.size(), end.size()) << written;
  EXPECT_EQ(written.substr(written.size() - end.size()), end) << written;
  for (const char c : written) EXPECT_TRUE(c == '\r' || c == '\n' || c == '\x1b' || (c >= ' ' && c < 127)) << written;
}

}  // namespace

using testsupport::MakeDeepTree;
using testsupport::RemoveDeepTree;

// A tree deeper than any path can name: the picture within reach is
// converted, the one beyond it is named, and the run fails.
TEST(BatchJobs, ATreeDeeperThanPathMaxIsWalkedAndWhatCannotBeReachedIsNamed) {
  testsupport::TempDir dir;
  fs::create_directories(dir.path() / "tree");
  ASSERT_TRUE(MakeDeepTree(dir.path() / "tree", 1500, {50, 1500}));
  const auto r = testbin::Run({"--out-dir=out", "--recursive", "tree"}, dir.path());
  EXPECT_EQ(r.status, 1);
  const std::string near = "out/" + [] {
    std::string p;
    for (int i = 0; i < 50; ++i) p += "dddddddddd/";
    return p;
  }() + "L50.png";
  EXPECT_TRUE(fs::exists(dir.path() / near)) << r.err;
  EXPECT_NE(r.err.find("L1500.ANS: not converted: its path is longer than files can be opened by (4096 bytes)\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("vornview: 1 converted, 0 refused, 1 failed\n"), std::string::npos) << r.err;
  RemoveDeepTree(dir.path() / "tree", 1500);
}
