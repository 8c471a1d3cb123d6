// End-to-end: the real binary run headless on files of our own, for the ways
// a command-line view ends: its status, its line on stderr and the state of
// the machine in the final snapshot.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/mini_json.h"
#include "support/run_binary.h"

namespace {

namespace fs = std::filesystem;

class ShellBinary : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vorn_shellbin_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "ART");
    prefix_ = (dir_ / "snap").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  testbin::Result View(const std::string& name, const std::string& keys = "enter wait:500") {
    return testbin::Run({"--video=headless", "--keys=" + keys, "--snapshot=" + prefix_, name}, dir_);
  }
  testbin::Result ModernView(const std::string& name, const std::string& keys) {
    return testbin::Run({"--modern", "--video=headless", "--keys=" + keys, "--snapshot=" + prefix_, name}, dir_);
  }
  testjson::Value Snapshot() const { return testjson::Parse(testbin::Slurp(prefix_ + ".json")); }

  fs::path dir_;
  std::string prefix_;
};

TEST_F(ShellBinary, ViewEndsWithStatus0OnAClearedScreen) {
  Write("Cool Art.ans", "\x1b[1;31mHELLO\r\n");
  const auto r = View((dir_ / "Cool Art.ans").string());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
  const auto snap = Snapshot();
  EXPECT_EQ(snap["exit_code"].Int(), 0);
  EXPECT_EQ(snap["video_mode"].Int(), 3);
  EXPECT_EQ(snap["rows"].Int(), 25);
  EXPECT_EQ(snap["keyboard_vector"].Str(), "bios");
  EXPECT_EQ(snap["text"][0].Str(), std::string(80, ' '));
}

// iCE art in the classic profile: --ice reads SGR 5 as bit 7 (kept by the
// foreground after it) and shows it as a bright background; without --ice
// the picture is read and shown as the 1990s program did, bit 7 never set.
TEST_F(ShellBinary, IceGivesBrightBackgroundsInTheClassicProfileToo) {
  Write("ICE.ANS", "\x1b[5;44;33mX\x1b[0;5mY\r\n");
  struct Case {
    std::vector<std::string> options;
    std::string cells;  // the first two cells
    bool blink;
  };
  const Case cases[] = {{{}, "58165907", true}, {{"--ice"}, "58965987", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.empty() ? "classic" : "--ice");
    std::vector<std::string> args = c.options;
    for (const std::string& a : {std::string("--video=headless"), std::string("--keys=wait:300"),
                                 "--snapshot=" + prefix_, std::string("ICE.ANS")}) {
      args.push_back(a);
    }
    const auto r = testbin::Run(args, dir_);
    EXPECT_EQ(r.status, 124) << r.err;
    const auto snap = Snapshot();
    EXPECT_EQ(snap["cells"][0].Str().substr(0, 8), c.cells);
    EXPECT_EQ(snap["blink_enabled"].Bool(), c.blink);
  }
  // --render draws bit 7 as the bright background.
  const auto plain = testbin::Run({"--render=" + (dir_ / "plain.png").string(), "ICE.ANS"}, dir_);
  const auto ice = testbin::Run({"--ice", "--render=" + (dir_ / "ice.png").string(), "ICE.ANS"}, dir_);
  ASSERT_EQ(plain.status, 0);
  ASSERT_EQ(ice.status, 0);
  EXPECT_NE(testbin::Slurp(dir_ / "plain.png"), testbin::Slurp(dir_ / "ice.png"));
}

TEST_F(ShellBinary, MissingFileSaysSoWithStatus1) {
  const auto r = View("nothere.ans");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "File nothere.ans not found!\n");
  const auto snap = Snapshot();
  EXPECT_EQ(snap["text"][0].Str().substr(0, 27), "File nothere.ans not found!");
  EXPECT_EQ(snap["keyboard_vector"].Str(), "bios");
}

TEST_F(ShellBinary, UnsupportedSequenceIsShownAsGlyphsNeverRaw) {
  Write("BAD.ANS", "AB\x1b[1;31m\x1b[0J\x07\x1b[2J");
  const auto r = View("BAD.ANS");
  EXPECT_EQ(r.status, 1);
  // ESC as its CP437 glyph; after the program's line, the host's on what it met.
  EXPECT_EQ(r.err,
            "MISSING ANSI COMMAND: \u2190[0J\n"
            "BAD.ANS: a sequence it does not know, which the classic profile does not show as drawn; try --modern\n");
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
  const auto snap = Snapshot();
  EXPECT_EQ(snap["exit_code"].Int(), 1);
  EXPECT_EQ(snap["keyboard_vector"].Str(), "bios");
}

TEST_F(ShellBinary, DirectoryIsRunError103) {
  const auto r = View("ART");
  EXPECT_EQ(r.status, 103);
  EXPECT_EQ(r.err, "Runtime error 103\nvornview: ART: a directory, not a file\n");
}

// A folder as FILE with --modern: the host starts the run in it with no
// FILE, so the selection screen lists it, and a picture chosen there is
// shown. (The program itself still ends a folder given to it with run-time
// error 103, as the classic profile shows above.)
TEST_F(ShellBinary, WithModernAFolderAsFileOpensTheSelectionScreenThere) {
  Write("ART/INSIDE.ANS", "\x1b[1;33mINSIDE THE FOLDER");
  const auto screen = [this] {
    std::string all;
    for (size_t row = 0; row < 25; ++row) all += Snapshot()["text"][row].Str() + "\n";
    return all;
  };
  for (const std::string& folder : std::vector<std::string>{"ART", "ART/", (dir_ / "ART").string()}) {
    SCOPED_TRACE(folder);
    auto r = ModernView(folder, "wait:300");
    EXPECT_EQ(r.status, 124) << r.err;
    EXPECT_NE(screen().find("\\ART\\*.*"), std::string::npos) << screen();
    EXPECT_NE(screen().find("INSIDE.ANS"), std::string::npos) << screen();
    // The bar on "..": Right, then Enter shows the picture.
    r = ModernView(folder, "wait:300 right enter wait:500");
    EXPECT_EQ(r.status, 124) << r.err;
    EXPECT_EQ(screen().rfind("INSIDE THE FOLDER", 0), 0u) << screen();
  }
}

// The long example picture scrolled to its end: 230 rows give the full
// limit of 2800 scan lines, shown from row 175 in 80x25.
TEST_F(ShellBinary, EndShowsTheEndOfTheLongExample) {
  const auto r = View(std::string(VORN_SOURCE_DIR) + "/examples/TOWER.ANS", "end wait:5000");
  EXPECT_EQ(r.status, 124) << r.err;
  const auto snap = Snapshot();
  EXPECT_EQ(snap["crtc_start"].Int(), 175 * 80);
  EXPECT_EQ(snap["preset_row_scan"].Int(), 0);
  EXPECT_EQ(snap["keyboard_vector"].Str(), "program");
  EXPECT_FALSE(snap["numlock"].Bool());
}

}  // namespace
