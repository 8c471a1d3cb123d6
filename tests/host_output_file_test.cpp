// The files the host writes: whole or not at all, through symbolic and hard
// links, never over a device, FIFO, socket or directory; and, through the
// binary, the statuses of --render and --snapshot when they cannot write
// (2 for a path that is no file, 125 for a write that fails).
//
// A full disk is played by RLIMIT_FSIZE (with SIGXFSZ ignored, the write
// fails with EFBIG as it would with ENOSPC), which needs no mount.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/files/output_file.h"
#include "support/mini_json.h"
#include "support/run_binary.h"

namespace host {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// Every file write of this process (and of a child it starts meanwhile)
// fails beyond `bytes`, as on a full disk.
class FullDisk {
 public:
  explicit FullDisk(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FullDisk() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit saved_{};
  sighandler_t old_handler_;
};

class OutputFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vorn_output_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  void Put(const std::string& name, const std::string& bytes, mode_t mode = 0644) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
    ASSERT_EQ(chmod(Path(name).c_str(), mode), 0);
  }
  std::string Get(const std::string& name) const { return testbin::Slurp(Path(name)); }
  // The names in the directory: a temporary file left behind shows here.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  static mode_t ModeOf(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
  }

  fs::path dir_;
  std::string error_;
};

TEST_F(OutputFiles, ANewFileGetsTheModeOfANewFileAndAnOldOneKeepsItsOwn) {
  const mode_t old_mask = umask(027);
  EXPECT_EQ(WriteOutputFile(Path("new.png"), "one", error_), OutputStatus::Written) << error_;
  umask(old_mask);
  EXPECT_EQ(Get("new.png"), "one");
  EXPECT_EQ(ModeOf(Path("new.png")) & 07777, 0640u);

  // A private file stays private when it is written again.
  Put("private.png", "old", 0600);
  EXPECT_EQ(WriteOutputFile(Path("private.png"), "two", error_), OutputStatus::Written) << error_;
  EXPECT_EQ(Get("private.png"), "two");
  EXPECT_EQ(ModeOf(Path("private.png")) & 07777, 0600u);
  EXPECT_EQ(Names(), (std::vector<std::string>{"new.png", "private.png"})) << "no temporary file left";
}

TEST_F(OutputFiles, LinksAreWrittenThrough) {
  fs::create_directories(dir_ / "real");
  Put("real/target.png", "old");
  fs::create_symlink("real/target.png", dir_ / "link.png");
  fs::create_symlink("link.png", dir_ / "link-to-link.png");
  fs::create_symlink("real/new.png", dir_ / "dangling.png");
  fs::create_hard_link(dir_ / "real/target.png", dir_ / "hard.png");

  EXPECT_EQ(WriteOutputFile(Path("link-to-link.png"), "through two links", error_), OutputStatus::Written) << error_;
  EXPECT_TRUE(S_ISLNK(ModeOf(Path("link.png"))));
  EXPECT_TRUE(S_ISLNK(ModeOf(Path("link-to-link.png"))));
  EXPECT_EQ(Get("real/target.png"), "through two links");
  EXPECT_EQ(Get("hard.png"), "through two links") << "the other name of the file sees it too";

  EXPECT_EQ(WriteOutputFile(Path("hard.png"), "by the other name", error_), OutputStatus::Written) << error_;
  EXPECT_EQ(Get("real/target.png"), "by the other name");
  EXPECT_TRUE(fs::equivalent(dir_ / "hard.png", dir_ / "real/target.png")) << "the hard link is kept";

  // A link to a name that does not exist yet makes that file.
  EXPECT_EQ(WriteOutputFile(Path("dangling.png"), "made", error_), OutputStatus::Written) << error_;
  EXPECT_TRUE(S_ISLNK(ModeOf(Path("dangling.png"))));
  EXPECT_EQ(Get("real/new.png"), "made");

  fs::create_symlink("loop.png", dir_ / "loop.png");
  EXPECT_EQ(WriteOutputFile(Path("loop.png"), "x", error_), OutputStatus::Failed);
  EXPECT_NE(error_.find(Path("loop.png")), std::string::npos) << error_;
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"dangling.png", "hard.png", "link-to-link.png", "link.png", "loop.png", "real"}));
}

// A file with other names that is replaced while its new contents are
// made (between the look at it and the copy into it) is left to whoever
// replaced it: the write fails, and neither the new file nor the other
// name of the old one changes.
TEST_F(OutputFiles, AFileReplacedWhileItIsWrittenIsLeftAlone) {
  Put("picture.png", "old");
  fs::create_hard_link(dir_ / "picture.png", dir_ / "other.png");
  const ProduceFn replace = [this](std::FILE* stream, std::string&) {
    fs::remove(dir_ / "picture.png");
    std::ofstream(Path("picture.png"), std::ios::binary) << "someone else's";
    std::fputs("new", stream);
    return true;
  };
  EXPECT_EQ(WriteOutputFile(Path("picture.png"), replace, error_), OutputStatus::Failed);
  EXPECT_EQ(error_.rfind("cannot write " + Path("picture.png") + ": ", 0), 0u) << error_;
  EXPECT_EQ(Get("picture.png"), "someone else's");
  EXPECT_EQ(Get("other.png"), "old");
  EXPECT_EQ(Names(), (std::vector<std::string>{"other.png", "picture.png"})) << "no temporary file left";
}

// What is no regular file is refused, by the check and by the writer, and
// left exactly as it was: the same inode of the same kind, and no file
// beside it.
TEST_F(OutputFiles, DevicesFifosSocketsAndDirectoriesAreRefusedAndLeftAlone) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
  fs::create_directories(dir_ / "folder");
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = Path("socket");
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  fs::create_symlink("fifo", dir_ / "link-to-fifo");
  struct Case {
    std::string name;
    std::string kind;
  };
  std::vector<Case> cases = {
      {"fifo", "a FIFO"}, {"folder", "a directory"}, {"socket", "a socket"}, {"link-to-fifo", "a FIFO"}};
  // A device node of our own (the null device's numbers), not /dev/null.
  if (geteuid() == 0) {
    ASSERT_EQ(mknod(Path("device").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    cases.push_back({"device", "a device"});
  }
  const auto before = Names();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    struct stat was;
    ASSERT_EQ(lstat(Path(c.name).c_str(), &was), 0);
    EXPECT_EQ(CheckOutputPath(Path(c.name), error_), OutputStatus::Refused);
    EXPECT_EQ(error_, "cannot write " + Path(c.name) + ": " + c.kind + ", not a file");
    EXPECT_EQ(WriteOutputFile(Path(c.name), "x", error_), OutputStatus::Refused);
    struct stat now;
    ASSERT_EQ(lstat(Path(c.name).c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, was.st_ino);
    EXPECT_EQ(now.st_mode, was.st_mode);
  }
  EXPECT_EQ(Names(), before);
  close(sock);
  // A path that is only to be made, or a regular file, passes the check.
  EXPECT_EQ(CheckOutputPath(Path("new.png"), error_), OutputStatus::Written);
  EXPECT_EQ(CheckOutputPath(Path("no/such/dir/new.png"), error_), OutputStatus::Written);
}

TEST_F(OutputFiles, AWriteThatFailsLeavesTheOldFileAndNothingElse) {
  Put("picture.png", "the old picture");
  {
    FullDisk full(4096);
    EXPECT_EQ(WriteOutputFile(Path("picture.png"), std::string(100000, 'x'), error_), OutputStatus::Failed);
  }
  EXPECT_EQ(error_, "cannot write " + Path("picture.png") + ": file too large");
  // So does a producer that gives up half-way.
  const ProduceFn half_way = [](std::FILE* stream, std::string& reason) {
    std::fputs("half", stream);
    reason = "the picture is too large";
    return false;
  };
  EXPECT_EQ(WriteOutputFile(Path("picture.png"), half_way, error_), OutputStatus::Failed);
  EXPECT_EQ(error_, "cannot write " + Path("picture.png") + ": the picture is too large");
  EXPECT_EQ(WriteOutputFile(Path("missing/picture.png"), "x", error_), OutputStatus::Failed);
  EXPECT_EQ(error_, "cannot write " + Path("missing/picture.png") + ": no such directory");
  EXPECT_EQ(Get("picture.png"), "the old picture");
  EXPECT_EQ(Names(), std::vector<std::string>{"picture.png"});
}

// A file the user may not write is not replaced, though the directory would
// let a rename do it. As the super-user the write runs as "nobody" in a
// directory of nobody's, on a file of root's.
TEST_F(OutputFiles, AFileTheUserMayNotWriteIsNotReplaced) {
  const bool root = geteuid() == 0;
  Put("theirs.png", "not yours", root ? 0644 : 0444);
  if (root) {
    ASSERT_EQ(chown(dir_.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(seteuid(kNobody), 0);
  }
  const OutputStatus status = WriteOutputFile(Path("theirs.png"), "overwritten", error_);
  if (root) {
    ASSERT_EQ(seteuid(0), 0);
  }
  EXPECT_EQ(status, OutputStatus::Failed);
  EXPECT_EQ(error_, "cannot write " + Path("theirs.png") + ": permission denied");
  EXPECT_EQ(Get("theirs.png"), "not yours");
  EXPECT_EQ(Names(), std::vector<std::string>{"theirs.png"});
}

// --- Through the binary ------------------------------------------------------

// Lines of the picture to render and to snapshot.
constexpr const char* kArt = "\x1b[1;33mHELLO\r\n";

TEST_F(OutputFiles, TheBinaryRefusesAnOutputThatIsNoFileWithStatus2) {
  Put("ART.ANS", kArt);
  ASSERT_EQ(mkfifo(Path("fifo.png").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo(Path("shot.json").c_str(), 0644), 0);
  std::vector<std::string> refused = {Path("fifo.png")};
  if (geteuid() == 0) {
    ASSERT_EQ(mknod(Path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    refused.push_back(Path("null"));
  }
  for (const std::string& out : refused) {
    SCOPED_TRACE(out);
    const auto r = testbin::Run({"--render=" + out, Path("ART.ANS")});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "vornview: cannot write " + out + ": " + (out == Path("null") ? "a device" : "a FIFO") +
                         ", not a file\n");
  }
  // A snapshot whose JSON would go into a FIFO: refused before the run.
  const auto r = testbin::Run({"--video=headless", "--keys=wait:10", "--snapshot=" + Path("shot"), Path("ART.ANS")});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "vornview: cannot write " + Path("shot.json") + ": a FIFO, not a file\n");
  EXPECT_FALSE(fs::exists(Path("shot.png")));
  EXPECT_TRUE(S_ISFIFO(ModeOf(Path("fifo.png"))));
  EXPECT_TRUE(S_ISFIFO(ModeOf(Path("shot.json"))));
}

TEST_F(OutputFiles, TheBinaryRendersThroughASymbolicLink) {
  Put("ART.ANS", kArt);
  fs::create_directories(dir_ / "pictures");
  fs::create_symlink("pictures/art.png", dir_ / "latest.png");
  const auto r = testbin::Run({"--render=" + Path("latest.png"), Path("ART.ANS")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(S_ISLNK(ModeOf(Path("latest.png"))));
  EXPECT_EQ(Get("pictures/art.png").substr(1, 3), "PNG");
}

// Outputs that cannot be written end the run with 125 after one line naming
// the file; no cut file is left under its name.
TEST_F(OutputFiles, TheBinaryEndsWith125WhenAnOutputCannotBeWritten) {
  std::string art;  // 40 rows of text: a PNG of several KiB
  for (int row = 0; row < 40; ++row) {
    art += "\x1b[1;3" + std::to_string(row % 8) + "mROW " + std::to_string(row) + " " +
           std::string(60, static_cast<char>('A' + row % 26)) + "\r\n";
  }
  Put("ART.ANS", art);
  Put("old.png", "the old picture");
  Put("old.json", "{}");
  struct Case {
    std::string what;
    std::vector<std::string> args;
    std::string names;  // the file the message names
  };
  const Case cases[] = {
      {"a render onto a full disk", {"--render=" + Path("old.png"), Path("ART.ANS")}, Path("old.png")},
      {"a render into no directory", {"--render=" + Path("none/x.png"), Path("ART.ANS")}, Path("none/x.png")},
      {"a numbered snapshot onto a full disk",
       {"--video=headless", "--keys=snap wait:10", "--snapshot=" + Path("old"), Path("ART.ANS")},
       Path("old-1.png")},
      {"the final snapshot onto a full disk",
       {"--video=headless", "--keys=wait:10", "--snapshot=" + Path("old"), Path("ART.ANS")},
       Path("old.png")},
      {"the final snapshot of a program that ended",
       {"--video=headless", "--keys=wait:200 esc wait:500", "--snapshot=" + Path("old"), Path("ART.ANS")},
       Path("old.png")},
      {"a snapshot into no directory",
       {"--video=headless", "--keys=wait:10", "--snapshot=" + Path("none/shot"), Path("ART.ANS")},
       Path("none/shot.png")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testbin::Result r;
    {
      FullDisk full(1000);  // the picture alone is larger; the program's own output is not
      r = testbin::Run(c.args);
    }
    EXPECT_EQ(r.status, 125) << r.err;
    EXPECT_NE(r.err.find("vornview: cannot write " + c.names + ": "), std::string::npos) << r.err;
    EXPECT_EQ(Get("old.png"), "the old picture");
    EXPECT_EQ(Get("old.json"), "{}");
    EXPECT_EQ(Names(), (std::vector<std::string>{"ART.ANS", "old.json", "old.png"}));
  }
}

// A small tmpfs at DIR/small, mounted when the tests run as the super-user
// where mounting is allowed; mounted() false (the test skips) elsewhere.
class SmallFileSystem {
 public:
  SmallFileSystem(const fs::path& at, const char* size) : at_(at) {
    fs::create_directories(at_);
    mounted_ = geteuid() == 0 && mount("tmpfs", at_.c_str(), "tmpfs", 0, size) == 0;
  }
  ~SmallFileSystem() {
    if (mounted_) umount(at_.c_str());
  }
  bool mounted() const { return mounted_; }
  // Fills it up to `keep` bytes left free (whole pages of 4 KiB).
  void Fill(uintmax_t keep) const {
    const uintmax_t free = fs::space(at_).available;
    ASSERT_GE(free, keep);
    std::ofstream filler(at_ / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    for (uintmax_t left = free - keep; left >= block.size(); left -= block.size()) {
      filler.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    if (keep == 0) {
      while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
      }
    }
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(at_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  fs::path at_;
  bool mounted_ = false;
};

// A file system that is really full (else skipped, the RLIMIT_FSIZE cases
// above stand in).
TEST_F(OutputFiles, OnAFullFileSystemTheOldFileStaysAndTheRunEndsWith125) {
  const SmallFileSystem small(dir_ / "small", "size=64k");
  if (!small.mounted()) GTEST_SKIP() << "no small file system can be mounted here";
  Put("ART.ANS", kArt);
  Put("small/old.png", "the old picture");
  small.Fill(0);
  const auto r = testbin::Run({"--render=" + Path("small/old.png"), Path("ART.ANS")});
  EXPECT_EQ(r.status, 125);
  EXPECT_EQ(r.err, "vornview: cannot write " + Path("small/old.png") + ": no space left on the device\n");
  EXPECT_EQ(Get("small/old.png"), "the old picture");
  EXPECT_EQ(small.Names(), (std::vector<std::string>{"filler", "old.png"})) << "no temporary file left";

  // A PNG larger than the stream's buffer fails inside libpng's own write:
  // the batch says why all the same.
  std::string art;
  for (int row = 0; row < 40; ++row)
    art += "\x1b[1;3" + std::to_string(row % 8) + "mROW " + std::string(70, char('A' + row % 26)) + "\r\n";
  Put("BIG.ANS", art);
  const auto batch = testbin::Run({"--out-dir=" + Path("small"), Path("BIG.ANS")});
  EXPECT_EQ(batch.status, 1);
  EXPECT_EQ(batch.err, "vornview: cannot write " + Path("small/BIG.png") +
                           ": no space left on the device\n"
                           "vornview: 0 converted, 0 refused, 1 failed\n");
  EXPECT_EQ(small.Names(), (std::vector<std::string>{"filler", "old.png"})) << "no temporary file left";
}

// A file with two names, rewritten on a disk with room for the new PNG
// beside it but not for the new PNG in it as well: it is left whole under
// both names; with room for both, both names see the new PNG.
TEST_F(OutputFiles, AFileWithTwoNamesIsRewrittenOnlyWhenTheNewPictureFits) {
  const SmallFileSystem small(dir_ / "small", "size=512k");
  if (!small.mounted()) GTEST_SKIP() << "no small file system can be mounted here";
  std::string art;  // 60 rows of varied text: a PNG of tens of KiB
  for (int row = 0; row < 60; ++row) {
    for (int col = 0; col < 79; ++col)
      art += "\x1b[" + std::to_string(30 + (row * 7 + col) % 8) + "m" + char('!' + (row * 31 + col * 17) % 90);
    art += "\r\n";
  }
  Put("ART.ANS", art);
  ASSERT_EQ(testbin::Run({"--render=" + Path("new.png"), Path("ART.ANS")}).status, 0);
  const uintmax_t png = fs::file_size(Path("new.png"));
  ASSERT_GT(png, 3 * 4096u);
  const std::string old(4096, 'o');
  Put("small/a.png", old);
  fs::create_hard_link(dir_ / "small/a.png", dir_ / "small/b.png");
  small.Fill((png + 4095) / 4096 * 4096 + 4096);  // the temporary file and one page more

  auto r = testbin::Run({"--render=" + Path("small/a.png"), Path("ART.ANS")});
  EXPECT_EQ(r.status, 125);
  EXPECT_EQ(r.err, "vornview: cannot write " + Path("small/a.png") + ": no space left on the device\n");
  EXPECT_TRUE(Get("small/a.png") == old) << "the file is left whole";
  EXPECT_TRUE(Get("small/b.png") == old);
  EXPECT_EQ(small.Names(), (std::vector<std::string>{"a.png", "b.png", "filler"})) << "no temporary file left";

  fs::remove(dir_ / "small/filler");
  r = testbin::Run({"--render=" + Path("small/a.png"), Path("ART.ANS")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Get("small/b.png") == Get("new.png"));
  EXPECT_TRUE(fs::equivalent(dir_ / "small/a.png", dir_ / "small/b.png"));
}

}  // namespace
}  // namespace host
