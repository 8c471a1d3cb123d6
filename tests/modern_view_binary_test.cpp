// The modern profile as a user meets it: the real binary, headless, with
// key scripts, on pictures of our own that the classic profile cannot show
// as drawn (LF line ends, long pictures, SAUCE records, iCE colours).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/render/png.h"
#include "support/mini_json.h"
#include "support/run_binary.h"
#include "support/sauce_fixture.h"

namespace {

namespace fs = std::filesystem;

// "row 0" to "row N-1", each ended by a lone LF.
std::string LfRows(int rows) {
  std::string out;
  for (int r = 0; r < rows; ++r) out += "row " + std::to_string(r) + "\n";
  return out;
}

class ModernView : public testing::Test {
 protected:
  void SetUp() override {
    // A name that fits 8.3, so that its DOS name is itself: the selection
    // screen remembers the folder by its DOS name, and the ~N alias of a
    // long name can change while other tests make folders beside it.
    dir_ = fs::temp_directory_path() / ("vm" + std::to_string(::getpid() % 1000000));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  testbin::Result View(const std::vector<std::string>& options, const std::string& keys,
                       const std::string& file = "PIC.ANS") {
    std::vector<std::string> args = {"--video=headless", "--keys=" + keys, "--snapshot=" + Prefix()};
    args.insert(args.end(), options.begin(), options.end());
    if (!file.empty()) args.push_back(file);
    return testbin::Run(args, dir_);
  }
  std::string Prefix() const { return (dir_ / "shot").string(); }
  testjson::Value Snapshot(const std::string& suffix = "") const {
    return testjson::Parse(testbin::Slurp(Prefix() + suffix + ".json"));
  }
  std::string Row(const testjson::Value& s, int row) const {
    return s["text"][static_cast<size_t>(row)].Str().substr(0, 10);
  }

  fs::path dir_;
};

TEST_F(ModernView, LineFeedsEndLinesAndEndHomeReachTheWholePicture) {
  Write("PIC.ANS", LfRows(300));
  // Classic: every LF returns to column 0 of the same row.
  auto r = View({}, "wait:100");
  ASSERT_EQ(r.status, 124) << r.err;
  EXPECT_EQ(Row(Snapshot(), 1), std::string(10, ' '));

  // Modern: 300 rows; End shows rows 275-299, Home rows 0-24, both past
  // the 200 rows a text page holds.
  r = View({"--modern"}, "wait:100 snap end wait:6000 snap home wait:6000");
  ASSERT_EQ(r.status, 124) << r.err;
  EXPECT_EQ(Row(Snapshot("-1"), 1), "row 1     ");
  const auto end = Snapshot("-2");
  EXPECT_EQ(Row(end, 0), "row 275   ");
  EXPECT_EQ(Row(end, 24), "row 299   ");
  EXPECT_EQ(end["preset_row_scan"].Int(), 0);
  EXPECT_EQ(Row(Snapshot(), 0), "row 0     ");
  EXPECT_TRUE(r.err.empty()) << r.err;
}

TEST_F(ModernView, ScrollingTimesExactlyAsInTheClassicProfile) {
  // CR LF ends a line in both profiles: the same picture, the same keys,
  // the same scan line reached.
  std::string crlf;
  for (int r = 0; r < 100; ++r) crlf += "row " + std::to_string(r) + "\r\n";
  Write("PIC.ANS", crlf);
  // (End and Home are the modern view's own: QuickEndsTakeKeysAndReachTenThousandRowsInTwoSeconds.)
  for (const std::string keys : {"down*300 wait:100", "9 pgdn wait:10 pgdn wait:2000"}) {
    ASSERT_EQ(View({}, keys).status, 124);
    const auto classic = Snapshot();
    ASSERT_EQ(View({"--modern"}, keys).status, 124);
    const auto modern = Snapshot();
    EXPECT_EQ(modern["crtc_start"].Int(), classic["crtc_start"].Int()) << keys;
    EXPECT_EQ(modern["preset_row_scan"].Int(), classic["preset_row_scan"].Int()) << keys;
  }
}

// End and Home in the modern view: the scroll speeds up as it goes, so 10 000
// rows go by within two seconds at any speed; the speed sets its pace at the
// start; a key pressed meanwhile (Esc, Enter, any other) acts at once.
TEST_F(ModernView, QuickEndsTakeKeysAndReachTenThousandRowsInTwoSeconds) {
  Write("PIC.ANS", LfRows(10000));
  for (const std::string speed : {"1", "5", "9"}) {
    SCOPED_TRACE("speed " + speed);
    auto r = View({"--modern"}, speed + " end wait:2000 snap home wait:2000");
    ASSERT_EQ(r.status, 124) << r.err;
    EXPECT_EQ(Row(Snapshot("-1"), 0), "row 9975  ");
    EXPECT_EQ(Row(Snapshot("-1"), 24), "row 9999  ");
    EXPECT_EQ(Row(Snapshot(), 0), "row 0     ");
  }
  // The pace at the start: after 150 ms speed 9 (SPEED 9, 1 ms a step) is
  // further than speed 1 (9 ms a step).
  auto scrolled = [&](const std::string& speed) {
    EXPECT_EQ(View({"--modern"}, speed + " end wait:150").status, 124);
    const auto s = Snapshot();
    return s["crtc_start"].Int() * 2 + s["preset_row_scan"].Int();
  };
  EXPECT_GT(scrolled("9"), scrolled("1"));
  // Keys act during the scroll: Esc ends the view, Up stops it and scrolls.
  auto r = View({"--modern"}, "end wait:300 esc wait:100");
  EXPECT_EQ(r.status, 0) << "Esc during End ended the view";
  r = View({"--modern"}, "end wait:300 snap down*200 wait:100");
  ASSERT_EQ(r.status, 124);
  const std::string stopped = Row(Snapshot("-1"), 0);
  EXPECT_NE(stopped, "row 9975  ") << "End ran on past the key";
  EXPECT_NE(Row(Snapshot(), 0), "row 9975  ");
}

TEST_F(ModernView, ALongPictureIsCutAtTenThousandRowsWithOneNote) {
  Write("PIC.ANS", LfRows(10050));
  const auto r = View({"--modern"}, "equals wait:10 end wait:90000");
  ASSERT_EQ(r.status, 124) << r.err;
  const auto s = Snapshot();
  EXPECT_EQ(s["rows"].Int(), 50);
  EXPECT_EQ(Row(s, 49), "row 9999  ");
  EXPECT_EQ(r.err, "PIC.ANS: the picture is cut at 10000 rows\n");
}

TEST_F(ModernView, AFileBeyondEightMebibytesIsReadToThereWithOneNote) {
  // 9 MiB that draw one row: every piece homes the cursor and writes its
  // letter, so the row shows the last letter read.
  std::string big;
  big.reserve(9u << 20);
  for (size_t i = 0; big.size() < (9u << 20); ++i)
    big += std::string("\x1b[H") + static_cast<char>('a' + (i >> 20) % 26);
  // At 8 MiB the letter is the one of the 8 MiB / 4 bytes' piece.
  const char at_limit = static_cast<char>('a' + (((8u << 20) / 4 - 1) >> 20) % 26);
  Write("PIC.ANS", big);
  const auto r = View({"--modern"}, "wait:100");
  ASSERT_EQ(r.status, 124) << r.err;
  EXPECT_EQ(Snapshot()["text"][0].Str().substr(0, 2), std::string(1, at_limit) + " ");
  EXPECT_EQ(r.err, "PIC.ANS: only the first 8 MiB are shown\n");
}

TEST_F(ModernView, TheSauceRecordIsNeverDrawnAndItsIceFlagCounts) {
  testsauce::Fields f;
  f.ctrl_z = false;
  f.flags = 0x01;
  Write("PIC.ANS", testsauce::WithSauce("\x1b[5;44mHi\x1b[0m\r\n", f));
  auto r = View({}, "wait:100");
  ASSERT_EQ(r.status, 124);
  auto s = Snapshot();
  EXPECT_NE(s["text"][1].Str().find("SAUCE00Tower"), std::string::npos) << "classic: drawn as text";
  EXPECT_TRUE(s["blink_enabled"].Bool());

  r = View({"--modern"}, "wait:100");
  ASSERT_EQ(r.status, 124);
  s = Snapshot();
  EXPECT_EQ(s["text"][0].Str().substr(0, 3), "Hi ");
  for (size_t row = 0; row < 25; ++row) EXPECT_EQ(s["text"][row].Str().find("SAUCE"), std::string::npos);
  EXPECT_FALSE(s["blink_enabled"].Bool()) << "the SAUCE iCE flag";
  EXPECT_EQ(s["cells"][0].Str().substr(0, 4), "4897");  // 'H', bit 7: bright blue behind it
}

TEST_F(ModernView, TheWindowIsNamedAfterTheSauceRecordWhileThePictureIsViewed) {
  testsauce::Fields f;
  f.title = "Tower \x1b]0;x\x07";  // bytes no title may pass on
  f.group = "";
  Write("PIC.ANS", testsauce::WithSauce("Hi\n", f));
  Write("NONE.ANS", "Hi\n");
  auto r = View({"--modern"}, "wait:100 snap");
  ASSERT_EQ(r.status, 124);
  EXPECT_EQ(Snapshot("-1")["window_title"].Str(), "Tower \u2190]0;x\u2022 - Vorn");
  // From the selection screen (.., NONE.ANS, PIC.ANS): named while a
  // picture with a record is viewed, unnamed otherwise.
  r = View({"--modern"},
           "wait:300 right enter wait:200 snap esc wait:300 snap right enter wait:200 snap esc wait:300 snap", "");
  ASSERT_EQ(r.status, 124) << r.err;
  EXPECT_EQ(Snapshot("-1")["text"][0].Str().substr(0, 2), "Hi");
  EXPECT_EQ(Snapshot("-1")["window_title"].Str(), "");
  EXPECT_EQ(Snapshot("-2")["window_title"].Str(), "");
  EXPECT_EQ(Snapshot("-3")["text"][0].Str().substr(0, 2), "Hi");
  EXPECT_EQ(Snapshot("-3")["window_title"].Str(), "Tower \u2190]0;x\u2022 - Vorn");
  EXPECT_EQ(Snapshot("-4")["window_title"].Str(), "");
}

TEST_F(ModernView, IceFromTheSequenceOrTheOptionSurvivesModeSwitches) {
  Write("PIC.ANS", "\x1b[?33h\x1b[104mX\r\n");
  // The classic profile ends at ?33h; --ice works on a picture it reads.
  Write("PLAIN.ANS", "\x1b[44mX\r\n");
  struct Case {
    std::vector<std::string> options;
    std::string file;
    bool blink;
  };
  const Case cases[] = {{{"--modern"}, "PIC.ANS", false},
                        {{"--modern", "--ice"}, "PIC.ANS", false},
                        {{"--modern"}, "PLAIN.ANS", true},
                        {{"--ice"}, "PLAIN.ANS", false},
                        {{}, "PLAIN.ANS", true}};
  for (const Case& c : cases) {
    const auto r =
        View(c.options, "wait:50 snap equals wait:50 snap equals wait:50 minus wait:50 minus wait:50", c.file);
    ASSERT_EQ(r.status, 124) << r.err;
    EXPECT_EQ(Snapshot("-1")["blink_enabled"].Bool(), c.blink) << c.file;
    EXPECT_EQ(Snapshot("-2")["blink_enabled"].Bool(), c.blink) << "80x50, " << c.file;
    const auto back = Snapshot();
    EXPECT_EQ(back["rows"].Int(), 25);
    EXPECT_EQ(back["blink_enabled"].Bool(), c.blink) << "back from HiRes, " << c.file;
  }
}

TEST_F(ModernView, OverviewPagesTurnWithPgDnAndPgUp) {
  Write("PIC.ANS", LfRows(1000));  // three pages of 480 rows
  const auto r = View({"--modern"},
                      "equals wait:10 equals wait:100 snap pgdn wait:100 snap pgdn wait:100 snap "
                      "pgdn wait:100 snap pgup wait:100 pgup wait:100 snap minus wait:100");
  ASSERT_EQ(r.status, 124) << r.err;
  const std::string first = testbin::Slurp(Prefix() + "-1.png");
  const std::string second = testbin::Slurp(Prefix() + "-2.png");
  const std::string third = testbin::Slurp(Prefix() + "-3.png");
  EXPECT_NE(first, second);
  EXPECT_NE(second, third);
  EXPECT_EQ(testbin::Slurp(Prefix() + "-4.png"), third) << "PgDn on the last page";
  EXPECT_EQ(testbin::Slurp(Prefix() + "-5.png"), first);
  // Page three holds rows 960-999: one column of 40 rows, the rest black.
  // The 'r' of each row's "row" lights the right pixel of its block's
  // second pixel row.
  host::Frame frame;
  std::string error;
  ASSERT_TRUE(host::ReadPng(Prefix() + "-3.png", frame, error)) << error;
  const uint32_t black = 0xFF000000u;
  EXPECT_NE(frame.At(1, 1), black);
  EXPECT_NE(frame.At(1, 4 * 39 + 1), black);
  EXPECT_EQ(frame.At(1, 4 * 40 + 1), black);
  EXPECT_EQ(frame.At(161, 1), black);
  // '-' from the first page: 80x50 at its first row.
  EXPECT_EQ(Row(Snapshot(), 0), "row 0     ");
}

TEST_F(ModernView, EveryPictureViewedFromTheSelectionScreenIsModern) {
  Write("PIC.ANS", LfRows(40));
  // The list: "..", then PIC.ANS.
  const auto r = View({"--modern"}, "wait:300 right enter wait:300", "");
  ASSERT_EQ(r.status, 124) << r.err;
  const auto s = Snapshot();
  EXPECT_EQ(Row(s, 0), "row 0     ");
  EXPECT_EQ(Row(s, 24), "row 24    ");
}

TEST_F(ModernView, AnyBytesAreShownAndNothingEndsTheProgram) {
  std::string noise;
  uint32_t x = 12345;
  for (int i = 0; i < 200000; ++i) {
    x = x * 1103515245 + 12345;
    noise += static_cast<char>((x >> 16) & 0xFF);
  }
  noise += "\x1b[J\x1b[?33h\x1b[=7h\x1b[999999999999999999A\x1b[";
  Write("PIC.ANS", noise);
  const auto r = View({"--modern"}, "end wait:2000 pgup wait:3000 equals wait:10 equals wait:100");
  EXPECT_EQ(r.status, 124) << r.err;
}

TEST_F(ModernView, RenderUsesTheSauceLetterSpacingUnlessDotsIsGiven) {
  testsauce::Fields f;
  f.flags = 1 << 1;  // 8-dot letters
  Write("PIC.ANS", testsauce::WithSauce(LfRows(2000), f));
  const std::string png = (dir_ / "out.png").string();
  struct Case {
    std::vector<std::string> args;
    int width, height;
  };
  const Case cases[] = {
      {{"--modern", "--render=" + png, "PIC.ANS"}, 640, 2000 * 16},
      {{"--modern", "--dots=9", "--render=" + png, "PIC.ANS"}, 720, 2000 * 16},
      // Classic: every LF overprints row 0; 9 dots without --dots.
      {{"--render=" + png, "PIC.ANS"}, 720, 16},
  };
  for (const Case& c : cases) {
    const auto r = testbin::Run(c.args, dir_);
    ASSERT_EQ(r.status, 0) << r.err;
    host::Frame frame;
    std::string error;
    ASSERT_TRUE(host::ReadPng(png, frame, error)) << error;
    EXPECT_EQ(frame.width, c.width);
    EXPECT_EQ(frame.height, c.height);
  }
}

// What today's files carry besides pictures, as a user meets it in the
// binary: UTF-8 text, a hyperlink and a window title, a tune, and full rows
// of a terminal capture.
TEST_F(ModernView, Utf8TextStringsTunesAndTerminalCapturesReadAsDrawn) {
  const std::string utf8 = "\u2554\u2550\u2557 caf\u00e9 \U0001F600\r\n";
  struct Case {
    const char* what;
    std::string bytes;
    bool sauce_437;  // a SAUCE record whose font names code page 437
    std::string row0, row1;
  };
  const std::string full(80, '#');
  const Case cases[] = {
      {"UTF-8 in CP437 glyphs", utf8, false, "\u2554\u2550\u2557 caf\u00e9 \u00bf", "    "},
      {"UTF-8 kept as bytes under IBM VGA 437", utf8, true, "\u0393\u00f2\u00f6\u0393\u00f2\u00c9", "    "},
      {"strings and a tune never drawn",
       "\x1b]0;title\x07\x1b]8;;http://x.org/\x1b\\link\x1b]8;;\x1b\\\x1b[MFT120O4CDE\x0e!\r\n", false, "link!",
       "    "},
      {"a terminal capture: full rows and their line ends", full + "\r\n" + full + "\r\nend\r\n", false, full, full},
      // One full row runs on into the next: a DOS file, where the line end
      // after a full row leaves an empty row.
      {"DOS: a full row then CR LF makes an empty row", full + "\r\n" + full + "x", false, full, "    "},
  };
  for (const Case& c : cases) {
    testsauce::Fields f;
    f.font = "IBM VGA 437";
    Write("PIC.ANS", c.sauce_437 ? testsauce::WithSauce(c.bytes, f) : c.bytes);
    const auto r = View({"--modern"}, "wait:100");
    ASSERT_EQ(r.status, 124) << c.what << ": " << r.err;
    const auto s = Snapshot();
    EXPECT_EQ(s["text"][0].Str().substr(0, c.row0.size()), c.row0) << c.what;
    EXPECT_EQ(s["text"][1].Str().substr(0, c.row1.size()), c.row1) << c.what;
  }
}

}  // namespace
