// End-to-end viewing runs of the real binary, headless, with key scripts:
// what the snapshot shows at the end of a script, the exit paths and their
// messages on stderr.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/mini_json.h"
#include "support/run_binary.h"

namespace {

namespace fs = std::filesystem;

class ViewingRun : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vorn_view_" + std::to_string(::getpid()) + "_" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // A picture of 100 rows, "row 0" to "row 99", each ended by CR LF (CR
    // moves down, LF to column 0): its final CursorRow is 100.
    std::ofstream out(dir_ / "LONG.ANS", std::ios::binary);
    for (int r = 0; r < 100; ++r) out << "row " << r << "\r\n";
  }
  void TearDown() override { fs::remove_all(dir_); }

  testbin::Result View(const std::string& keys, const std::string& file = "LONG.ANS") {
    return testbin::Run({"--video=headless", "--keys=" + keys, "--snapshot=" + Prefix(), file}, dir_);
  }
  std::string Prefix() const { return (dir_ / "shot").string(); }
  testjson::Value Snapshot() const { return testjson::Parse(testbin::Slurp(Prefix() + ".json")); }

  fs::path dir_;
};

TEST_F(ViewingRun, EndScrollsToTheLastScreenOfThePicture) {
  // R = 100: ScrollLimit = 16 x 100 - 400 = 1200 scan lines, row 75 line 0.
  const auto r = View("end wait:5000");
  ASSERT_EQ(r.status, 124) << r.err;
  const auto s = Snapshot();
  EXPECT_TRUE(s["exit_code"].IsNull());
  EXPECT_EQ(s["crtc_start"].Int(), 75 * 80);
  EXPECT_EQ(s["preset_row_scan"].Int(), 0);
  EXPECT_EQ(s["bda_regen_start"].Int(), 75 * 80);
  EXPECT_EQ(s["text"][0].Str().substr(0, 7), "row 75 ");
  EXPECT_EQ(s["text"][24].Str().substr(0, 7), "row 99 ");
  EXPECT_EQ(s["keyboard_vector"].Str(), "program");
  EXPECT_FALSE(s["numlock"].Bool());
  EXPECT_FALSE(s["cursor_visible"].Bool());
  EXPECT_TRUE(fs::exists(Prefix() + ".png"));
}

TEST_F(ViewingRun, DownHeldScrollsScanLineByScanLine) {
  const auto r = View("down*300 wait:100");
  ASSERT_EQ(r.status, 124) << r.err;
  const auto s = Snapshot();
  const long pos = s["crtc_start"].Int() / 80 * 16 + s["preset_row_scan"].Int();
  EXPECT_EQ(s["crtc_start"].Int() % 80, 0);
  // Each step waits SpeedDelay (5) ms and a blanking: about 60 steps in 300 ms.
  EXPECT_GT(pos, 40);
  EXPECT_LE(pos, 61);
}

TEST_F(ViewingRun, PlusSwitchesTo80x50) {
  const auto r = View("equals wait:100");
  ASSERT_EQ(r.status, 124) << r.err;
  const auto s = Snapshot();
  EXPECT_EQ(s["rows"].Int(), 50);
  EXPECT_EQ(s["char_height"].Int(), 8);
  EXPECT_EQ(s["text"][49].Str().substr(0, 7), "row 49 ");
}

TEST_F(ViewingRun, EscEndsTheViewWithACleared80x25Screen) {
  const auto r = View("wait:50 esc wait:1000");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
  const auto s = Snapshot();
  EXPECT_EQ(s["exit_code"].Int(), 0);
  EXPECT_EQ(s["keyboard_vector"].Str(), "bios");
  EXPECT_EQ(s["rows"].Int(), 25);
  EXPECT_EQ(s["crtc_start"].Int(), 0);
  EXPECT_EQ(s["text"][0].Str(), std::string(80, ' '));
}

TEST_F(ViewingRun, MissingFileSaysSoOnStderrAndExits1) {
  const auto r = View("wait:100", "NOPE.ANS");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "File NOPE.ANS not found!\n");
  const auto s = Snapshot();
  EXPECT_EQ(s["exit_code"].Int(), 1);
  EXPECT_EQ(s["text"][0].Str().substr(0, 24), "File NOPE.ANS not found!");
  EXPECT_EQ(s["keyboard_vector"].Str(), "bios");
}

TEST_F(ViewingRun, TheClosingMessageShowsControlBytesAsGlyphs) {
  // A name with an ESC in it never reaches the terminal raw: ESC shows as ←.
  const auto r = View("wait:100", "A\x1b[2JB.ANS");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "File A\u2190[2JB.ANS not found!\n");
}

TEST_F(ViewingRun, AnUnsupportedSequenceEndsWithItsMessage) {
  std::ofstream(dir_ / "BAD.ANS", std::ios::binary) << "ok\x1b[2h";
  const auto r = View("wait:100", "BAD.ANS");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("MISSING ANSI COMMAND: \u2190[2h", 0), 0u) << r.err;
  EXPECT_EQ(Snapshot()["keyboard_vector"].Str(), "bios");
}

}  // namespace
