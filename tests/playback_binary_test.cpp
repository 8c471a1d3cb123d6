// Modem-speed playback, ANSImations and ANSI music as a user meets them:
// the real binary, headless in virtual time, with key scripts, on pictures
// of our own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "host/render/png.h"
#include "support/mini_json.h"
#include "support/run_binary.h"

namespace {

namespace fs = std::filesystem;

const std::string kEsc = "\x1b";

// `count` letters A-Z over and over, no line ends: 80 a row.
std::string Letters(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += static_cast<char>('A' + i % 26);
  return out;
}

// "row 0" to "row N-1", CR LF after each.
std::string Rows(int rows) {
  std::string out;
  for (int r = 0; r < rows; ++r) out += "row " + std::to_string(r) + "\r\n";
  return out;
}

using Course = std::vector<std::pair<int, int>>;

class Playback : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("pb" + std::to_string(::getpid() % 1000000));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Write(const std::string& bytes) { std::ofstream(dir_ / "PIC.ANS", std::ios::binary) << bytes; }
  testbin::Result View(const std::vector<std::string>& options, const std::string& keys) {
    std::vector<std::string> args = {"--video=headless", "--keys=" + keys, "--snapshot=" + Prefix()};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("PIC.ANS");
    return testbin::Run(args, dir_);
  }
  std::string Prefix() const { return (dir_ / "shot").string(); }
  testjson::Value Snapshot(const std::string& suffix = "") const {
    return testjson::Parse(testbin::Slurp(Prefix() + suffix + ".json"));
  }
  static std::string Row(const testjson::Value& s, int row, size_t width = 10) {
    return s["text"][static_cast<size_t>(row)].Str().substr(0, width);
  }
  // The characters on the screen that are not blanks.
  static int Drawn(const testjson::Value& s) {
    int count = 0;
    for (size_t r = 0; r < 25; ++r) {
      for (const char c : s["text"][r].Str()) count += c != ' ';
    }
    return count;
  }
  static Course Speaker(const testjson::Value& s) {
    Course course;
    for (size_t i = 0; i < s["speaker"].array.size(); ++i) {
      course.emplace_back(static_cast<int>(s["speaker"][i][size_t{0}].Int()),
                          static_cast<int>(s["speaker"][i][1].Int()));
    }
    return course;
  }

  fs::path dir_;
};

// Ten bits a byte: 240 characters a second at 2400 bit/s, 960 at 9600. The
// screen shows them a frame (1/70 s) at a time, and the program takes a
// few milliseconds to start: a little less than the rate's figure is drawn.
TEST_F(Playback, WhatIsDrawnAfterASecondFollowsTheRate) {
  Write(Letters(1500));
  for (const auto& [baud, bytes] : {std::pair{2400, 240}, std::pair{9600, 960}}) {
    const auto r = View({"--baud=" + std::to_string(baud)}, "wait:1000");
    ASSERT_EQ(r.status, 124) << r.err;
    const auto s = Snapshot();
    EXPECT_EQ(s["time_ms"].Int(), 1000);
    EXPECT_LE(Drawn(s), bytes) << baud;
    EXPECT_GE(Drawn(s), bytes - bytes / 20) << baud;
    EXPECT_EQ(s["window_title"].Str(), std::to_string(baud) + " bit/s");
  }
  // Without --baud the picture is there at once.
  ASSERT_EQ(View({"--modern"}, "wait:100").status, 124);
  EXPECT_EQ(Drawn(Snapshot()), 1500);
}

TEST_F(Playback, SpaceDrawsTheRestAtOnce) {
  Write(Letters(1500));
  const auto r = View({"--baud=2400"}, "wait:500 snap space wait:100");
  ASSERT_EQ(r.status, 124) << r.err;
  EXPECT_LT(Drawn(Snapshot("-1")), 130);
  EXPECT_EQ(Drawn(Snapshot()), 1500);
}

// B cycles the rate while a picture plays and once it is drawn, where it
// plays the picture again from its start.
TEST_F(Playback, BTakesTheNextRateAndPlaysThePictureAgain) {
  Write(Letters(1500));
  const auto r = View({"--modern"}, "wait:100 snap b wait:500 snap b wait:200 snap");
  ASSERT_EQ(r.status, 124) << r.err;
  EXPECT_EQ(Drawn(Snapshot("-1")), 1500);
  EXPECT_EQ(Snapshot("-1")["window_title"].Str(), "");
  const auto replay = Snapshot("-2");
  EXPECT_EQ(replay["window_title"].Str(), "2400 bit/s");
  EXPECT_LT(Drawn(replay), 130);
  const auto faster = Snapshot("-3");
  EXPECT_EQ(faster["window_title"].Str(), "9600 bit/s");
  EXPECT_GT(Drawn(faster) - Drawn(replay), 150);
}

// A picture taller than the screen scrolls as on a 25-row terminal while it
// plays (the cursor's row at the bottom), and can be scrolled once drawn.
TEST_F(Playback, ATallPictureScrollsAsItPlaysAndIsScrolledOnceDrawn) {
  Write(Rows(60));  // 8 bytes a row: 30 rows a second at 2400 bit/s
  const auto r = View({"--baud=2400"}, "wait:1500 snap wait:1500 snap home wait:3000 snap end wait:3000");
  ASSERT_EQ(r.status, 124) << r.err;
  const auto playing = Snapshot("-1");
  EXPECT_GT(playing["crtc_start"].Int(), 0);
  EXPECT_EQ(playing["preset_row_scan"].Int(), 0);
  // Rows N to N + 23 whole, the cursor's row below them.
  const int top = std::stoi(Row(playing, 0).substr(4));
  EXPECT_GT(top, 10);
  EXPECT_EQ(Row(playing, 23), "row " + std::to_string(top + 23) + std::string(top + 23 < 100 ? 4 : 3, ' '));
  EXPECT_EQ(Row(Snapshot("-2"), 24), "row 59    ");
  EXPECT_EQ(Row(Snapshot("-3"), 0), "row 0     ");
  EXPECT_EQ(Row(Snapshot(), 0), "row 35    ");
  EXPECT_EQ(Row(Snapshot(), 24), "row 59    ");
}

// An ANSImation: each frame clears the screen and draws again from the top.
// Every frame is seen as it is drawn, and what a frame erases is gone.
TEST_F(Playback, AnAnsimationPlaysItsFramesInOrder) {
  std::string anim;
  for (int f = 0; f < 4; ++f) anim += kEsc + "[2J" + kEsc + "[HFrame " + std::to_string(f) + "\r\n" + Letters(220);
  Write(anim);  // 236 bytes a frame: 0.98 s at 2400 bit/s
  const auto r = View({"--baud=2400"}, "wait:500 snap wait:1000 snap wait:1000 snap wait:3000");
  ASSERT_EQ(r.status, 124) << r.err;
  EXPECT_EQ(Row(Snapshot("-1"), 0, 7), "Frame 0");
  EXPECT_EQ(Row(Snapshot("-2"), 0, 7), "Frame 1");
  EXPECT_EQ(Row(Snapshot("-3"), 0, 7), "Frame 2");
  const auto last = Snapshot();
  EXPECT_EQ(Row(last, 0, 7), "Frame 3");
  EXPECT_EQ(Drawn(last), 6 + 220);
}

// An ANSImation that scrolls past the screen's 25 rows and then homes the
// cursor to draw its next frame: as on the 25-row terminal it was made for,
// the home is the top of the screen, where the first frame's rows 6 to 29
// stand, and the 6 rows that scrolled off stay above it.
TEST_F(Playback, AnAnsimationThatScrolledRedrawsItsScreenAndKeepsWhatScrolledOff) {
  const auto frame = [](char name, int rows) {
    std::string out;
    for (int r = 0; r < rows; ++r)
      out += std::string(1, name) + " row " + (r < 10 ? "0" : "") + std::to_string(r) + "\r\n";
    return out;
  };
  std::string second = frame('B', 25);
  second.resize(second.size() - 2);              // no line end after the screen's last row
  Write(frame('A', 30) + kEsc + "[H" + second);  // 10 bytes a row: 300 + 3 + 248 bytes, 2.3 s at 2400 bit/s
  auto r = View({"--baud=2400"}, "wait:1000 snap wait:700 snap wait:2000 snap home wait:1000");
  ASSERT_EQ(r.status, 124) << r.err;
  // After 1 s, 24 rows of the first frame; the screen has not scrolled.
  const auto first = Snapshot("-1");
  EXPECT_EQ(Row(first, 0, 8), "A row 00");
  EXPECT_EQ(Row(first, 22, 8), "A row 22");
  // After 1.7 s, the first rows of the second frame over the first's rows 6 on.
  const auto redrawing = Snapshot("-2");
  EXPECT_EQ(Row(redrawing, 0, 8), "B row 00");
  EXPECT_EQ(Row(redrawing, 5, 8), "B row 05");
  EXPECT_EQ(Row(redrawing, 16, 8), "A row 22");
  EXPECT_EQ(Row(redrawing, 23, 8), "A row 29");
  // Drawn: the second frame fills the screen; Home scrolls back to what scrolled off.
  const auto drawn = Snapshot("-3");
  for (int row = 0; row < 25; ++row)
    EXPECT_EQ(Row(drawn, row, 8), frame('B', 25).substr(static_cast<size_t>(row) * 10, 8));
  const auto back = Snapshot();
  EXPECT_EQ(Row(back, 0, 8), "A row 00");
  EXPECT_EQ(Row(back, 5, 8), "A row 05");
  EXPECT_EQ(Row(back, 6, 8), "B row 00");

  // Read at once, the picture opens on the screen it ended on, and scrolls back the same.
  r = View({"--modern"}, "wait:300 snap home wait:1000");
  ASSERT_EQ(r.status, 124) << r.err;
  EXPECT_EQ(Row(Snapshot("-1"), 0, 8), "B row 00");
  EXPECT_EQ(Row(Snapshot("-1"), 24, 8), "B row 24");
  EXPECT_EQ(Row(Snapshot(), 0, 8), "A row 00");
  // --render: the 6 rows that scrolled off above the screen it ended on.
  r = testbin::Run({"--modern", "--render=" + (dir_ / "all.png").string(), "PIC.ANS"}, dir_);
  ASSERT_EQ(r.status, 0) << r.err;
  host::Frame all;
  std::string error;
  ASSERT_TRUE(host::ReadPng((dir_ / "all.png").string(), all, error)) << error;
  EXPECT_EQ(all.height, 31 * 16);
}

// A still picture taller than the screen that parks the cursor at its end
// (the home, the screen's last row) draws nothing on the screen after: it
// opens at its top as any picture, and ends a playing where it was drawn.
TEST_F(Playback, APictureThatOnlyParksTheCursorAfterScrollingIsShownAsBefore) {
  for (const std::string& park : {kEsc + "[H", kEsc + "[25;1H" + kEsc + "[0m", kEsc + "[1;1f"}) {
    Write(Rows(60) + park);
    auto r = View({"--modern"}, "wait:300");
    ASSERT_EQ(r.status, 124) << r.err;
    EXPECT_EQ(Row(Snapshot(), 0), "row 0     ");
    r = View({"--baud=115200"}, "wait:500");
    ASSERT_EQ(r.status, 124) << r.err;
    EXPECT_EQ(Row(Snapshot(), 24), "row 59    ");
  }
}

// The same at a rate where a frame of the screen is 55 bytes: the cursor's
// moment on the row below the first frame falls between two of them, and
// the screen still shows the screen the text scrolled to, whose frames
// redraw only its top rows.
TEST_F(Playback, AFastAnsimationThatScrolledShowsTheScreenItScrolledTo) {
  std::string anim;
  for (int r = 0; r < 30; ++r) anim += "A row " + std::string(r < 10 ? "0" : "") + std::to_string(r) + "\r\n";
  for (int f = 0; f < 200; ++f) {
    anim += kEsc + "[H";
    for (int r = 0; r < 10; ++r)
      anim += std::string(1, static_cast<char>('a' + f % 26)) + " row 0" + std::to_string(r) + "\r\n";
  }
  Write(anim);  // 20 900 bytes: 5.4 s at 38 400 bit/s
  const auto r = View({"--baud=38400"}, "wait:1000 snap wait:500");
  ASSERT_EQ(r.status, 124) << r.err;
  const auto playing = Snapshot();
  EXPECT_EQ(Row(playing, 0).substr(1, 7), " row 00") << Row(playing, 0);
  EXPECT_EQ(Row(playing, 9).substr(1, 7), " row 09") << Row(playing, 9);
  EXPECT_EQ(Row(playing, 10, 8), "A row 16");
  EXPECT_EQ(Row(playing, 23, 8), "A row 29");
}

// --render-frames: one PNG a change of the screen, at most 70 a second,
// the last one the screen as the drawing left it.
TEST_F(Playback, RenderFramesWritesEachChangeAndEndsWithThePictureDrawn) {
  std::string anim;
  for (int f = 0; f < 3; ++f) anim += kEsc + "[2J" + kEsc + "[HFrame " + std::to_string(f) + "\r\n" + Letters(200);
  Write(anim);  // 660 bytes: 0.69 s at 9600 bit/s
  const auto r = testbin::Run({"--render-frames=" + (dir_ / "frames").string(), "PIC.ANS"}, dir_);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<fs::path> frames;
  for (const auto& entry : fs::directory_iterator(dir_ / "frames")) frames.push_back(entry.path());
  std::sort(frames.begin(), frames.end());
  EXPECT_GE(frames.size(), 20u);
  EXPECT_LE(frames.size(), 70u * 7 / 10 + 2);
  EXPECT_EQ(frames.front().filename(), "frame-00001.png");

  ASSERT_EQ(View({"--modern"}, "wait:100").status, 124);
  host::Frame last;
  host::Frame shown;
  std::string error;
  ASSERT_TRUE(host::ReadPng(frames.back().string(), last, error)) << error;
  ASSERT_TRUE(host::ReadPng(Prefix() + ".png", shown, error)) << error;
  EXPECT_TRUE(last == shown);
  host::Frame before;
  ASSERT_TRUE(host::ReadPng(frames[frames.size() - 2].string(), before, error)) << error;
  EXPECT_FALSE(before == last);
}

// ANSI music: the notes on the speaker, heard as the drawing reaches them.
// T120 L4 MN: 438 ms of each half second sound.
TEST_F(Playback, TunesPlayOnTheSpeakerWhenThePictureIsDrawn) {
  const Course cde = {{262, 438}, {0, 62}, {294, 438}, {0, 62}, {330, 438}};
  Write("Hello" + kEsc + "[MFT120O3L4CDE\x0eWorld\r\n");
  // At once: the tune is never drawn, and plays.
  auto r = View({"--modern"}, "wait:2000");
  ASSERT_EQ(r.status, 124) << r.err;
  EXPECT_EQ(Row(Snapshot(), 0), "HelloWorld");
  EXPECT_EQ(Speaker(Snapshot()), cde);
  // Played: a tune in the foreground holds the drawing until it ends.
  r = View({"--baud=9600"}, "wait:500 snap wait:1500");
  ASSERT_EQ(r.status, 124) << r.err;
  EXPECT_EQ(Row(Snapshot("-1"), 0), "Hello     ");
  EXPECT_EQ(Row(Snapshot(), 0), "HelloWorld");
  EXPECT_EQ(Speaker(Snapshot()), cde);
  // In the background (MB) the drawing goes on.
  Write("Hello" + kEsc + "[MBT120O3L4CDE\x0eWorld\r\n");
  r = View({"--baud=9600"}, "wait:500");
  ASSERT_EQ(r.status, 124) << r.err;
  EXPECT_EQ(Row(Snapshot(), 0), "HelloWorld");
  EXPECT_EQ(Speaker(Snapshot()), (Course{{262, 438}}));
}

// A tune never keeps the keys waiting: Down scrolls while it plays, and Esc
// leaves the picture and silences it.
TEST_F(Playback, KeysWorkWhileATunePlaysAndEscStopsIt) {
  Write(kEsc + "[MB L1 O3 C D E F G\x0e" + Rows(60));
  auto r = View({"--modern"}, "down*300 wait:200");
  ASSERT_EQ(r.status, 124) << r.err;
  EXPECT_GT(Snapshot()["preset_row_scan"].Int() + Snapshot()["crtc_start"].Int(), 0);
  r = View({"--modern"}, "wait:1000 esc wait:3000");
  ASSERT_EQ(r.status, 0) << r.err;
  const Course course = Speaker(Snapshot());
  ASSERT_EQ(course.size(), 1u);
  EXPECT_EQ(course[0].first, 262);
  EXPECT_NEAR(course[0].second, 1030, 30);
}

}  // namespace
