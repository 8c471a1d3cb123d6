// End-to-end: the real binary, its command line and headless runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/mini_json.h"
#include "support/run_binary.h"

namespace {

namespace fs = std::filesystem;

TEST(Binary, VersionAndHelp) {
  const auto v = testbin::Run({"--version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, std::string("vornview ") + VORN_VERSION + "\n");
  const auto h = testbin::Run({"--help"});
  EXPECT_EQ(h.status, 0);
  EXPECT_NE(h.out.find("Usage: vornview [OPTIONS] [FILE [IGNORED...]]"), std::string::npos);
}

TEST(Binary, BadCommandLinesStopWithOneLineAndStatus2) {
  struct Case {
    std::vector<std::string> args;
    std::string names;
  };
  const fs::path never = fs::temp_directory_path() / ("vorn_never_" + std::to_string(::getpid()));
  const Case cases[] = {
      {{"--bogus", "x.ans"}, "'--bogus'"},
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

TEST(Binary, AutoWithoutDisplayOrTerminalRunsHeadless) {
  const fs::path prefix = fs::temp_directory_path() / ("vorn_auto_" + std::to_string(::getpid()));
  const auto r = testbin::Run({"--keys=wait:10", "--snapshot=" + prefix.string()}, {}, {"DISPLAY", "WAYLAND_DISPLAY"});
  EXPECT_TRUE(r.status == 124 || r.status == 0 || r.status == 2) << r.status << r.err;
  EXPECT_TRUE(fs::exists(prefix.string() + ".json")) << r.err;  // only the headless host writes it without a display
  fs::remove(prefix.string() + ".json");
  fs::remove(prefix.string() + ".png");
}

}  // namespace
