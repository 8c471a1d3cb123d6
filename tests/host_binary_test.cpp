// End-to-end: the real binary, its command line and headless runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "support/mini_json.h"
#include "support/run_binary.h"

namespace {

namespace fs = std::filesystem;

TEST(Binary, VersionAndHelp) {
  for (const char* option : {"--version", "-V"}) {
    const auto v = testbin::Run({option, "x.ans"});
    EXPECT_EQ(v.status, 0) << option;
    EXPECT_EQ(v.out, std::string("vornview ") + VORN_VERSION + "\n");
  }
  for (const char* option : {"--help", "-h"}) {
    const auto h = testbin::Run({"--video=headless", option});
    EXPECT_EQ(h.status, 0) << option;
    EXPECT_NE(h.out.find("Usage: vornview [OPTIONS] [FILE [IGNORED...]]"), std::string::npos);
    EXPECT_NE(h.out.find("  -h, --help"), std::string::npos);
    for (const char* status : {"  0 ", "  1 ", "  2 ", "  124 ", "  125 "}) {
      EXPECT_NE(h.out.find(status), std::string::npos) << "--help lists exit status " << status;
    }
  }
  // After "--", "-h" is a file name like any other.
  const auto file = testbin::Run({"--video=headless", "--", "-h"});
  EXPECT_EQ(file.status, 1);
  EXPECT_EQ(file.err, "File -h not found!\n");
}

TEST(Binary, BadCommandLinesStopWithOneLineAndStatus2) {
  struct Case {
    std::vector<std::string> args;
    std::string names;
  };
  const fs::path never = fs::temp_directory_path() / ("vorn_never_" + std::to_string(::getpid()));
  const Case cases[] = {
      {{"--bogus", "x.ans"}, "'--bogus'"},
      {{"x.ans", "-v"}, "unknown option '-v'"},
      {{"-j", "2", "x.ans"}, "-j is for batch export"},
      {{"--video"}, "--video"},
      {{"--video=vga"}, "vga"},
      {{"--dots=10", "x.ans"}, "--dots"},
      {{"--keys=down*long", "--snapshot=" + never.string(), "--video=headless", "x.ans"}, "'down*long'"},
      {{"--video=headless", "--keys=+shift +shift", "--snapshot=" + never.string()}, "already held"},
  };
  for (const Case& c : cases) {
    const auto r = testbin::Run(c.args);
    EXPECT_EQ(r.status, 2) << c.names;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.rfind("vornview: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
  }
  // Nothing started: no snapshot was written.
  EXPECT_FALSE(fs::exists(never.string() + ".json"));
}

// The options file of the user, read by every run before its command line.
TEST(Binary, TheOptionsFileIsReadFirstAndTheCommandLineWins) {
  const fs::path home = fs::temp_directory_path() / ("vorn_config_" + std::to_string(::getpid()));
  fs::create_directories(home / "vornview");
  const std::string prefix = (home / "shot").string();
  std::ofstream(home / "vornview/options") << "# headless, with a script\n--video=window\n"
                                              "--video=headless --keys='wait:100'\n--snapshot="
                                           << prefix << "\n";
  const std::string art = std::string(VORN_SOURCE_DIR) + "/examples/TOWER.ANS";
  const std::string xdg = "XDG_CONFIG_HOME=" + home.string();
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), VORN_BINARY);
    return testbin::RunCommand(args, {}, {}, {xdg});
  };
  auto r = run({art, "--keys=end wait:3000"});  // after FILE, and winning over the file's
  EXPECT_EQ(r.status, 124) << r.err;
  EXPECT_GT(testjson::Parse(testbin::Slurp(prefix + ".json"))["crtc_start"].Int(), 0)
      << "the command line's script ran";
  r = run({"--no-config", "--video=headless", "--keys=wait:100", art});
  EXPECT_EQ(r.status, 124) << r.err;
  std::ofstream(home / "vornview/options", std::ios::app) << "--video=headless x.ans\n";
  r = run({art});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "vornview: " + (home / "vornview/options").string() +
                       ":5: 'x.ans' is no option (the options file holds options only)\n");
  fs::remove_all(home);
}

// ./vorn.sh view takes FILE (and every other name) from where it was typed,
// and without FILE opens on the bundled art. (Against this build tree, which
// it finds set up and leaves as it is.)
TEST(VornSh, ViewTakesNamesFromWhereTheyWereTyped) {
  const fs::path here = fs::temp_directory_path() / ("vorn_typed_" + std::to_string(::getpid()));
  fs::create_directories(here / "sub");
  std::ofstream(here / "sub/MINE.ANS") << "MINE, NOT THE EXAMPLES'";
  const std::string script = std::string(VORN_SOURCE_DIR) + "/vorn.sh";
  const std::string build_dir = "BUILD_DIR=" + std::string(VORN_BUILD_DIR);
  auto r =
      testbin::RunCommand({script, "view", "--video=headless", "--keys=wait:100", "--snapshot=shot", "sub/MINE.ANS"},
                          here, {}, {build_dir});
  ASSERT_EQ(r.status, 124) << r.out << r.err;
  EXPECT_EQ(testjson::Parse(testbin::Slurp(here / "shot.json"))["text"][0].Str().rfind("MINE, NOT", 0), 0u);
  r = testbin::RunCommand(
      {script, "view", "--video=headless", "--keys=wait:100", "--snapshot=" + (here / "shot").string()}, here, {},
      {build_dir});
  ASSERT_EQ(r.status, 124) << r.out << r.err;
  EXPECT_NE(testbin::Slurp(here / "shot.json").find("TOWER.ANS"), std::string::npos) << "the bundled art is listed";
  fs::remove_all(here);
}

TEST(Binary, HeadlessRunWritesTheSnapshot) {
  const fs::path prefix = fs::temp_directory_path() / ("vorn_bin_" + std::to_string(::getpid()));
  const auto r = testbin::Run({"--video=headless", "--keys=snap wait:10", "--snapshot=" + prefix.string()});
  // Whatever the program does, the run leaves a final snapshot whose
  // exit_code agrees with the status.
  const auto snap = testjson::Parse(testbin::Slurp(prefix.string() + ".json"));
  if (r.status == 124) {
    EXPECT_TRUE(snap["exit_code"].IsNull());
  } else {
    EXPECT_EQ(snap["exit_code"].Int(), r.status);
  }
  EXPECT_TRUE(snap.Has("text"));
  EXPECT_TRUE(fs::exists(prefix.string() + ".png"));
  for (const char* suffix : {".json", ".png", "-1.json", "-1.png"}) fs::remove(prefix.string() + suffix);
}

// A host that cannot show anything here ends the run before it starts, with
// one line that says why and status 125 (standard output is a file here).
TEST(Binary, AHostWithNowhereToShowThePictureSaysSoAndEndsWith125) {
  const fs::path prefix = fs::temp_directory_path() / ("vorn_nohost_" + std::to_string(::getpid()));
  const struct {
    const char* video;
    const char* says;
  } cases[] = {
      {"--video=auto", "nowhere to show the picture: no display"},
      {"--video=window", "no display"},
      {"--video=terminal", "standard output to be a terminal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.video);
    const auto r =
        testbin::Run({c.video, "--keys=wait:10", "--snapshot=" + prefix.string()}, {}, {"DISPLAY", "WAYLAND_DISPLAY"});
    EXPECT_EQ(r.status, 125) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.rfind("vornview: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(prefix.string() + ".json")) << "nothing ran";
  }
}

}  // namespace
