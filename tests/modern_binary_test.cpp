// The modern profile and SAUCE through the real binary.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/mini_json.h"
#include "support/run_binary.h"
#include "support/sauce_fixture.h"

namespace {

namespace fs = std::filesystem;

class ModernBinary : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vorn_modern_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Write(const std::string &name, const std::string &bytes) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  fs::path dir_;
};

TEST_F(ModernBinary, InfoPrintsTheRecordWithEveryByteAsItsGlyph) {
  testsauce::Fields f;
  f.title = "Tower \x1b[2J\x07";  // bytes a terminal would act on
  f.author = "M\x94ller";         // CP437 o-umlaut
  f.comments = {"first comment"};
  const std::string path = Write("tower.ans", testsauce::WithSauce("Hello\r\n", f));
  for (const char *profile : {"--info", "--modern"}) {
    std::vector<std::string> args = {"--info", path};
    if (std::string(profile) == "--modern") args.insert(args.begin(), "--modern");
    const auto r = testbin::Run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    EXPECT_NE(r.out.find("Title:   Tower \u2190[2J\u2022"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Author:  M\u00f6ller"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Comment: first comment"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  }
}

TEST_F(ModernBinary, InfoSaysHowTheModernProfileReadsTheBytes) {
  const std::string full(80, '#');
  const std::string utf8 = Write("utf8.ans", "\u2591\U0001F600\u4e00\r\n");
  auto r = testbin::Run({"--info", utf8});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            utf8 + ": no SAUCE record\n  --modern reads UTF-8: 2 characters without a CP437 glyph, shown as \u00bf\n");
  // A byte that is no UTF-8, or a record naming code page 437: nothing to say.
  testsauce::Fields f;
  f.font = "IBM VGA 437";
  for (const std::string &bytes : {std::string("\u2591\xb0\r\n"), testsauce::WithSauce("\u2591\r\n", f)}) {
    r = testbin::Run({"--info", Write("cp437.ans", bytes)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("--modern"), std::string::npos) << r.out;
  }
  r = testbin::Run({"--info", Write("capture.ans", full + "\r\n" + full + "\r\n")});
  EXPECT_NE(r.out.find("--modern reads terminal-style line ends"), std::string::npos) << r.out;
}

TEST_F(ModernBinary, InfoOnAFileWithoutARecordOrNoFile) {
  const std::string plain = Write("plain.ans", "just text\r\n");
  auto r = testbin::Run({"--info", plain});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, plain + ": no SAUCE record\n");

  r = testbin::Run({"--info", (dir_ / "missing.ans").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.empty());
  EXPECT_EQ(r.err.rfind("vornview: cannot read ", 0), 0u) << r.err;

  r = testbin::Run({"--info", dir_.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vornview: cannot read " + dir_.string() + ": a directory, not a file\n");

  // A FIFO with no writer: said at once, never waited on.
  const std::string fifo = (dir_ / "pipe.ans").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  r = testbin::Run({"--info", fifo});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vornview: cannot read " + fifo + ": not a regular file\n");

  r = testbin::Run({"--info"});
  EXPECT_EQ(r.status, 2);
}

}  // namespace

namespace {

// Files whose size the kernel does not know (/proc gives 0 and no end to
// seek to) are read to their end, as the classic profile reads them.
TEST(ModernBinaryProc, AFileOfUnknownSizeIsReadToItsEnd) {
  const std::string prefix = (fs::temp_directory_path() / ("vorn_proc_" + std::to_string(::getpid()))).string();
  const auto r =
      testbin::Run({"--modern", "--video=headless", "--keys=wait:200", "--snapshot=" + prefix, "/proc/self/status"});
  EXPECT_EQ(r.status, 124) << r.err;
  const auto snap = testjson::Parse(testbin::Slurp(prefix + ".json"));
  EXPECT_EQ(snap["text"][0].Str().substr(0, 5), "Name:");
  const auto render = testbin::Run({"--modern", "--render=" + prefix + ".png", "/proc/self/status"});
  EXPECT_EQ(render.status, 0) << render.err;
  fs::remove(prefix + ".json");
  fs::remove(prefix + ".png");
}

}  // namespace
