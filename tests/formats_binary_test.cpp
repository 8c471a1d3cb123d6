// Pictures of the decoded formats through the real binary: viewed headless
// (the VGA programmed with the picture's colours and font, a wide picture
// scrolled sideways a dot at a time), exported with --render over the whole
// width, and a file no decoder can read ending the run with a reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/render/png.h"
#include "host/render/render.h"
#include "support/mini_json.h"
#include "support/run_binary.h"
#include "support/sauce_fixture.h"

namespace {

namespace fs = std::filesystem;

std::string Le16(int v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }

// An XBin 3 columns wide and 2 rows tall with a palette (colour n: red 4n,
// green 3Fh, blue 0) and an 8-line font whose glyphs are solid.
std::string SmallXBin() {
  std::string file = std::string("XBIN\x1A") + Le16(3) + Le16(2) + '\x08' + '\x03';
  for (int n = 0; n < 16; ++n) file += {static_cast<char>(n * 4), '\x3F', '\x00'};
  file += std::string(256 * 8, '\xFF');
  for (int i = 0; i < 6; ++i) file += {'A', static_cast<char>(i == 0 ? 0x05 : 0x00)};
  return file;
}

// A BIN of 160 columns (SAUCE says nothing): column c holds the letter
// 'A' + c % 26, blue on the left half, red on the right, in row 0; solid
// blocks below.
std::string WideBin(int rows) {
  std::string file;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < 160; ++c)
      file += {r == 0 ? static_cast<char>('A' + c % 26) : '\xDB', static_cast<char>(c < 80 ? 0x01 : 0x04)};
  return file;
}

// The same picture as ANSI text with a SAUCE width of 160: each row blue
// on the left half, red on the right, with no line ends (the rows follow
// from the width).
std::string WideAnsi(int rows) {
  std::string text;
  for (int r = 0; r < rows; ++r) {
    for (int half = 0; half < 2; ++half) {
      text += half == 0 ? "\x1b[34m" : "\x1b[31m";
      for (int c = half * 80; c < half * 80 + 80; ++c) text += r == 0 ? static_cast<char>('A' + c % 26) : '\xDB';
    }
  }
  testsauce::Fields fields;
  fields.width = 160;
  fields.height = static_cast<uint16_t>(rows);
  return testsauce::WithSauce(text, fields);
}

class FormatsRun : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vorn_formats_" + std::to_string(::getpid()) + "_" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return name;
  }
  std::string Prefix() const { return (dir_ / "shot").string(); }
  testjson::Value Snapshot() const { return testjson::Parse(testbin::Slurp(Prefix() + ".json")); }
  fs::path dir_;
};

TEST_F(FormatsRun, AnXBinProgramsItsPaletteAndFontIntoTheVga) {
  const auto r = testbin::Run(
      {"--video=headless", "--keys=wait:100", "--snapshot=" + Prefix(), Write("PIC.XB", SmallXBin())}, dir_);
  ASSERT_EQ(r.status, 124) << r.err;
  const auto s = Snapshot();
  EXPECT_EQ(s["font_height"].Int(), 8);
  EXPECT_EQ(s["rows"].Int(), 50);
  EXPECT_EQ(s["palette"][5].Str(), "#51FF00");  // 14h, 3Fh, 0 at 8 bits
  EXPECT_EQ(s["row_stride"].Int(), 80);         // no wider than the screen: rows as in any text mode
  host::Frame png;
  std::string error;
  ASSERT_TRUE(host::ReadPng(Prefix() + ".png", png, error)) << error;
  EXPECT_EQ(png.At(2, 2), 0xFF51FF00u);   // the solid glyph in colour 5
  EXPECT_EQ(png.At(2, 12), 0xFF00FF00u);  // row 1: colour 0
}

TEST_F(FormatsRun, RightScrollsAWidePictureADotAtATimeAndRenderWritesItsWholeWidth) {
  const std::string name = Write("WIDE.BIN", WideBin(30));
  // 100 ms of Right at speed 5: a dot every 5 ms or so.
  const auto r = testbin::Run({"--video=headless", "--keys=right*100 wait:50", "--snapshot=" + Prefix(), name}, dir_);
  ASSERT_EQ(r.status, 124) << r.err;
  const auto s = Snapshot();
  const long dots = (s["text"][0].Str()[0] - 'A') * 9 + s["pel_panning"].Int();
  EXPECT_GT(dots, 9);
  EXPECT_LE(dots, 25);
  EXPECT_EQ(s["row_stride"].Int(), 160);  // the whole width in text memory, for hosts that show more
  const long first = dots / 9 + 1;
  EXPECT_EQ(s["window_title"].Str(), "columns " + std::to_string(first) + "-" + std::to_string(first + 79) + " of 160");

  const auto e = testbin::Run({"--render=" + (dir_ / "wide.png").string(), name}, dir_);
  ASSERT_EQ(e.status, 0) << e.err;
  host::Frame png;
  std::string error;
  ASSERT_TRUE(host::ReadPng((dir_ / "wide.png").string(), png, error)) << error;
  EXPECT_EQ(png.width, 160 * 9);
  EXPECT_EQ(png.height, 30 * 16);
  EXPECT_EQ(png.At(0, 16), host::kVgaPalette[1]);
  EXPECT_EQ(png.At(159 * 9, 16), host::kVgaPalette[4]);

  const auto c = testbin::Run({"--columns=80", "--render=" + (dir_ / "narrow.png").string(), name}, dir_);
  ASSERT_EQ(c.status, 0) << c.err;
  ASSERT_TRUE(host::ReadPng((dir_ / "narrow.png").string(), png, error)) << error;
  EXPECT_EQ(png.width, 720);
  EXPECT_EQ(png.height, 60 * 16);
}

// ANSI text of the modern profile as wide as SAUCE says goes the ways of a
// wide BIN: the whole width exported, rows 160 apart in text memory,
// sideways scrolling with the columns in the title; played at a modem's
// rate, then shown whole. The classic profile reads it 80 wide.
TEST_F(FormatsRun, AnsiTextOfTheModernProfileIsAsWideAsItsSauceSays) {
  const std::string name = Write("WIDE.ANS", WideAnsi(30));
  host::Frame png;
  std::string error;
  const auto modern = testbin::Run({"--modern", "--dots=8", "--render=" + (dir_ / "m.png").string(), name}, dir_);
  ASSERT_EQ(modern.status, 0) << modern.err;
  ASSERT_TRUE(host::ReadPng((dir_ / "m.png").string(), png, error)) << error;
  EXPECT_EQ(png.width, 1280);
  EXPECT_EQ(png.height, 30 * 16);
  EXPECT_EQ(png.At(0, 16), host::kVgaPalette[1]);
  EXPECT_EQ(png.At(159 * 8, 16), host::kVgaPalette[4]);
  EXPECT_EQ(png.At(159 * 8, 29 * 16), host::kVgaPalette[4]);

  const auto classic = testbin::Run({"--dots=8", "--render=" + (dir_ / "c.png").string(), name}, dir_);
  ASSERT_EQ(classic.status, 0) << classic.err;
  ASSERT_TRUE(host::ReadPng((dir_ / "c.png").string(), png, error)) << error;
  EXPECT_EQ(png.width, 640);
  EXPECT_EQ(png.height, 60 * 16);

  const auto narrow =
      testbin::Run({"--modern", "--columns=80", "--dots=8", "--render=" + (dir_ / "n.png").string(), name}, dir_);
  ASSERT_EQ(narrow.status, 0) << narrow.err;
  ASSERT_TRUE(host::ReadPng((dir_ / "n.png").string(), png, error)) << error;
  EXPECT_EQ(png.width, 640);
  EXPECT_EQ(png.height, 60 * 16);

  const auto r =
      testbin::Run({"--modern", "--video=headless", "--keys=right*100 wait:50", "--snapshot=" + Prefix(), name}, dir_);
  ASSERT_EQ(r.status, 124) << r.err;
  const auto s = Snapshot();
  EXPECT_EQ(s["row_stride"].Int(), 160);
  const long dots = (s["text"][0].Str()[0] - 'A') * 9 + s["pel_panning"].Int();
  EXPECT_GT(dots, 9);
  const long first = dots / 9 + 1;
  EXPECT_EQ(s["window_title"].Str(), "columns " + std::to_string(first) + "-" + std::to_string(first + 79) + " of 160");

  // Played at 115 200 bit/s: frames of its first 80 columns, the last one the whole picture's view.
  const auto played = testbin::Run({"--baud=115200", "--render-frames=" + (dir_ / "frames").string(), name}, dir_);
  ASSERT_EQ(played.status, 0) << played.err;
  std::vector<fs::path> frames;
  for (const auto& entry : fs::directory_iterator(dir_ / "frames")) frames.push_back(entry.path());
  std::sort(frames.begin(), frames.end());
  ASSERT_GE(frames.size(), 2u);
  const auto shown =
      testbin::Run({"--modern", "--video=headless", "--keys=wait:50", "--snapshot=" + Prefix(), name}, dir_);
  ASSERT_EQ(shown.status, 124) << shown.err;
  host::Frame last, view;
  ASSERT_TRUE(host::ReadPng(frames.back().string(), last, error)) << error;
  ASSERT_TRUE(host::ReadPng(Prefix() + ".png", view, error)) << error;
  EXPECT_TRUE(last == view);

  // --info says the width and where it comes from; a width past 1000 is not believed.
  auto info = testbin::Run({"--info", name}, dir_);
  EXPECT_NE(info.out.find("--modern reads it 160 columns wide (SAUCE width)"), std::string::npos) << info.out;
  info = testbin::Run({"--info", "--columns=132", name}, dir_);
  EXPECT_NE(info.out.find("--modern reads it 132 columns wide (--columns)"), std::string::npos) << info.out;
  // A BIN is decoded as wide in both profiles: no line on --modern's reading.
  const std::string bin = Write("WIDE.BIN", std::string(160 * 2, '\x1f'));
  info = testbin::Run({"--info", "--columns=40", bin}, dir_);
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_EQ(info.out.find("--modern"), std::string::npos) << info.out;
  testsauce::Fields fields;
  fields.width = 65535;
  const std::string huge = Write("HUGE.ANS", testsauce::WithSauce("A\r\n", fields));
  info = testbin::Run({"--info", huge}, dir_);
  EXPECT_NE(
      info.out.find("--modern reads it 80 columns wide (SAUCE width 65535 is more than 1000 columns, not believed)"),
      std::string::npos)
      << info.out;
  const auto refused = testbin::Run({"--modern", "--render=" + (dir_ / "h.png").string(), huge}, dir_);
  ASSERT_EQ(refused.status, 0) << refused.err;
  EXPECT_NE(
      refused.err.find("HUGE.ANS: its SAUCE width 65535 is more than 1000 columns, not believed: read 80 columns wide"),
      std::string::npos)
      << refused.err;
  ASSERT_TRUE(host::ReadPng((dir_ / "h.png").string(), png, error)) << error;
  EXPECT_EQ(png.width, 720);
}

// A wide ANSImation that scrolled past the screen's 25 rows, then homed the
// cursor to draw its next frame, opens on the screen it ended on.
TEST_F(FormatsRun, AWideAnsimationOpensOnTheScreenItEndedOn) {
  const auto frame = [](char name, int rows) {
    std::string out;
    for (int r = 0; r < rows; ++r) out += std::string(1, name) + " row " + std::to_string(10 + r) + "\r\n";
    return out;
  };
  testsauce::Fields fields;
  fields.width = 160;
  std::string second = frame('B', 25);
  second.resize(second.size() - 2);  // no line end after the screen's last row
  const std::string name = Write("ANIM.ANS", testsauce::WithSauce(frame('A', 30) + "\x1b[H" + second, fields));
  const auto r = testbin::Run(
      {"--modern", "--video=headless", "--keys=wait:100 snap home wait:100", "--snapshot=" + Prefix(), name}, dir_);
  ASSERT_EQ(r.status, 124) << r.err;
  EXPECT_EQ(testjson::Parse(testbin::Slurp(Prefix() + "-1.json"))["text"][0].Str().substr(0, 8), "B row 10");
  EXPECT_EQ(Snapshot()["text"][0].Str().substr(0, 8), "A row 10");
  EXPECT_EQ(Snapshot()["row_stride"].Int(), 160);
}

// The overview shows the whole width: a 160-column picture in blocks of 4
// dots, blue columns 0-79 on the left half, red ones on the right; '-'
// goes back to the text screen in the picture's font.
TEST_F(FormatsRun, TheOverviewOfAWidePictureShowsItsWholeWidth) {
  const std::string name = Write("WIDE.BIN", WideBin(30));
  const auto r = testbin::Run({"--video=headless", "--keys=equals wait:50", "--snapshot=" + Prefix(), name}, dir_);
  ASSERT_EQ(r.status, 124) << r.err;
  EXPECT_EQ(Snapshot()["video_mode"].Int(), 0x12);
  host::Frame png;
  std::string error;
  ASSERT_TRUE(host::ReadPng(Prefix() + ".png", png, error)) << error;
  EXPECT_EQ(png.At(10, 20), host::kVgaPalette[1]);
  EXPECT_EQ(png.At(630, 20), host::kVgaPalette[4]);
  EXPECT_EQ(png.At(10, 479), host::kVgaPalette[0]);  // 30 rows of 8 dots: below them, nothing

  const auto back =
      testbin::Run({"--video=headless", "--keys=equals wait:50 minus wait:50", "--snapshot=" + Prefix(), name}, dir_);
  ASSERT_EQ(back.status, 124) << back.err;
  EXPECT_EQ(Snapshot()["video_mode"].Int(), 3);
  EXPECT_EQ(Snapshot()["row_stride"].Int(), 160);
}

// PabloDraw's 24-bit colours in the modern profile: each follows the SGR
// that chose the nearest of the 16, whose DAC register it then programs; a
// second colour for the same number takes a number not yet given one (the
// nearest by its own colour), the same colour again the same number.
TEST_F(FormatsRun, TwentyFourBitColoursProgramTheDacEntriesOfTheirColourNumbers) {
  const std::string name = Write("TRUE.ANS",
                                 "\x1b[1;31m\x1b[1;255;128;0tA\x1b[0;34m\x1b[0;0;0;100tB"
                                 "\x1b[1;31m\x1b[1;0;255;0tC\x1b[1;31m\x1b[1;255;128;0tD\r\n");
  const auto r =
      testbin::Run({"--modern", "--video=headless", "--keys=wait:100", "--snapshot=" + Prefix(), name}, dir_);
  ASSERT_EQ(r.status, 124) << r.err;
  const auto s = Snapshot();
  EXPECT_EQ(s["palette"][12].Str(), "#FF8200");  // 255, 128, 0 at the DAC's 6 bits
  EXPECT_EQ(s["palette"][0].Str(), "#000065");
  EXPECT_EQ(s["palette"][2].Str(), "#00FF00");
  EXPECT_EQ(s["cells"][0].Str().substr(0, 16),
            "410C420143024"
            "40C");
  const auto e = testbin::Run({"--modern", "--render=" + (dir_ / "true.png").string(), name}, dir_);
  ASSERT_EQ(e.status, 0) << e.err;
  host::Frame png;
  std::string error;
  ASSERT_TRUE(host::ReadPng((dir_ / "true.png").string(), png, error)) << error;
  EXPECT_EQ(png.At(8, 15), 0xFF000065u);  // A's background, colour 0

  // In a file whose SAUCE asks for iCE colours, a background after SGR 5
  // is a bright one: 24-bit bright green there is colour 10 (as the BBS
  // menus drawn this way have it), and colour 2 keeps its own green.
  testsauce::Fields ice;
  ice.flags = 0x01;
  const std::string bright =
      Write("BRIGHT.ANS", testsauce::WithSauce("\x1b[5;42;30m\x1b[0;87;255;87t\x1b[1;0;0;0tX\r\n", ice));
  const auto b =
      testbin::Run({"--modern", "--video=headless", "--keys=wait:100", "--snapshot=" + Prefix(), bright}, dir_);
  ASSERT_EQ(b.status, 124) << b.err;
  const auto bs = Snapshot();
  EXPECT_EQ(bs["palette"][10].Str(), "#55FF55");
  EXPECT_EQ(bs["palette"][2].Str(), "#00AA00");
  EXPECT_EQ(bs["cells"][0].Str().substr(0, 4), "58A0");
}

// The font SAUCE names: "IBM VGA50" is the 8x8 font (80x50 in the view,
// 8-line rows in the PNG); a name this viewer has no font for draws in the
// VGA's 8x16 and --info says so.
TEST_F(FormatsRun, TheSauceFontNamePicksTheFont) {
  testsauce::Fields fields;
  fields.font = "IBM VGA50";
  const std::string name = Write("FIFTY.ANS", testsauce::WithSauce("\x1b[31mA\r\nB\r\n", fields));
  const auto r =
      testbin::Run({"--modern", "--video=headless", "--keys=wait:100", "--snapshot=" + Prefix(), name}, dir_);
  ASSERT_EQ(r.status, 124) << r.err;
  EXPECT_EQ(Snapshot()["font_height"].Int(), 8);
  EXPECT_EQ(Snapshot()["rows"].Int(), 50);
  const auto e = testbin::Run({"--modern", "--render=" + (dir_ / "fifty.png").string(), name}, dir_);
  ASSERT_EQ(e.status, 0) << e.err;
  host::Frame png;
  std::string error;
  ASSERT_TRUE(host::ReadPng((dir_ / "fifty.png").string(), png, error)) << error;
  EXPECT_EQ(png.height, 2 * 8);

  // Code page 850 from console-data's font: 9Bh is its o with a stroke,
  // code page 437's cent sign; the two PNGs differ in that cell only.
  fields.font = "IBM VGA 850";
  const std::string cp850 = Write("CP850.ANS", testsauce::WithSauce("A\x9b\r\n", fields));
  fields.font = "IBM VGA";
  const std::string cp437 = Write("CP437.ANS", testsauce::WithSauce("A\x9b\r\n", fields));
  host::Frame png850, png437;
  for (const auto& [file, shown] : {std::pair{cp850, &png850}, std::pair{cp437, &png437}}) {
    const auto run = testbin::Run({"--modern", "--render=" + (dir_ / "cp.png").string(), file}, dir_);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(host::ReadPng((dir_ / "cp.png").string(), *shown, error)) << error;
  }
  ASSERT_EQ(png850.width, png437.width);
  int differing_first = 0, differing_second = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 9; ++x) {
      differing_first += png850.At(x, y) != png437.At(x, y);
      differing_second += png850.At(9 + x, y) != png437.At(9 + x, y);
    }
  EXPECT_EQ(differing_first, 0);
  EXPECT_GT(differing_second, 0);
  const auto viewed =
      testbin::Run({"--modern", "--video=headless", "--keys=wait:100", "--snapshot=" + Prefix(), cp850}, dir_);
  ASSERT_EQ(viewed.status, 124) << viewed.err;
  host::Frame shot;
  ASSERT_TRUE(host::ReadPng(Prefix() + ".png", shot, error)) << error;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 9; ++x) EXPECT_EQ(shot.At(9 + x, y), png850.At(9 + x, y)) << x << "," << y;

  struct Info {
    const char* font;
    const char* says;
  };
  for (const Info& i : {Info{"IBM EGA 865", "IBM EGA 865 (drawn in its 8x16 form)"},
                        Info{"IBM VGA 862", "IBM VGA 862 (not available: drawn in IBM VGA, 8x16)"},
                        Info{"Amiga Topaz 1", "Amiga Topaz 1 (not available: drawn in IBM VGA, 8x16)"}}) {
    fields.font = i.font;
    const auto info = testbin::Run({"--info", Write("INFO.ANS", testsauce::WithSauce("A\r\n", fields))}, dir_);
    EXPECT_NE(info.out.find(i.says), std::string::npos) << info.out;
  }
}

// Batch export takes every format's pictures from a folder, each its whole
// width.
TEST_F(FormatsRun, BatchExportOfAFolderConvertsEveryFormat) {
  fs::create_directories(dir_ / "pack");
  std::ofstream(dir_ / "pack" / "wide.bin", std::ios::binary) << WideBin(2);
  std::ofstream(dir_ / "pack" / "small.XB", std::ios::binary) << SmallXBin();
  std::ofstream(dir_ / "pack" / "notes.txt", std::ios::binary) << "not a picture";
  const auto r = testbin::Run({"--out-dir=" + (dir_ / "out").string(), (dir_ / "pack").string()}, dir_);
  ASSERT_EQ(r.status, 0) << r.err;
  host::Frame png;
  std::string error;
  ASSERT_TRUE(host::ReadPng((dir_ / "out" / "wide.png").string(), png, error)) << error;
  EXPECT_EQ(png.width, 160 * 9);
  ASSERT_TRUE(host::ReadPng((dir_ / "out" / "small.png").string(), png, error)) << error;
  EXPECT_EQ(png.width, 3 * 9);
  EXPECT_EQ(png.height, 2 * 8);
  EXPECT_FALSE(fs::exists(dir_ / "out" / "notes.png"));
}

TEST_F(FormatsRun, AFileNoDecoderCanReadEndsWithItsReason) {
  const auto r = testbin::Run({"--render=" + (dir_ / "bad.png").string(), Write("BAD.XB", "XBIN!")}, dir_);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("not a XBin picture"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "bad.png"));
}

// A picture cut short is shown as far as it goes, with one plain line that
// says so (in both profiles: it is decoded alike).
TEST_F(FormatsRun, APictureCutShortIsWrittenWithALineSayingSo) {
  const std::string name = Write("CUT.BIN", std::string(80 * 2 * 3 + 1, '\x1f'));
  for (const bool modern : {false, true}) {
    std::vector<std::string> args = {"--render=" + (dir_ / "cut.png").string(), name};
    if (modern) args.insert(args.begin(), "--modern");
    const auto r = testbin::Run(args, dir_);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, name + ": the picture ends early (the file is cut short or holds more than 4 Mi cells)\n");
    EXPECT_TRUE(fs::exists(dir_ / "cut.png"));
  }
}

}  // namespace
