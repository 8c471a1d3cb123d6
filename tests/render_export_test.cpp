// --render=OUT.png FILE: the whole picture as one PNG, and the viewer's own
// answers (exit code, closing line, no output file) when loading fails.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/options.h"
#include "host/render/export.h"
#include "host/render/png.h"
#include "host/render/render.h"
#include "platform/rom_fonts.h"

namespace host {
namespace {

// Exports small ANSI files to PNG, first by calling RenderFileToPng in process and then by running
// the built program, and checks exit code, messages and pixels. Each test writes its input into a
// scratch directory that is made before it and deleted after it, so no output can carry over from
// one test to the next. Export returns the exit code and leaves the two texts in the fixture,
// where the checks and the failure output read them. Pictures are judged by reading the PNG back.
class RenderExport : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's directory.
    dir_ = std::filesystem::temp_directory_path() / ("vorn_export_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = (dir_ / name).string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the path is handed on. Binary mode keeps CR, LF and ESC bytes as given.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string Out(const std::string& name = "out.png") const { return (dir_ / name).string(); }

  int Export(const std::string& file, int dots = 9, const std::string& out = "") {
    HostOptions options;
    options.render_png = out.empty() ? Out() : out;
    options.dots = dots;
    options.program_args = {file};
    // Several exports run within one test, so text left by an earlier one must not satisfy a later
    // check.
    message_.clear();
    error_.clear();
    return RenderFileToPng(options, message_, error_);
  }

  std::filesystem::path dir_;
  std::string message_;
  std::string error_;
};

// Cells of 80 columns, as the ViewBuffer holds them.
std::vector<uint8_t> Cells(int rows) { return std::vector<uint8_t>(static_cast<size_t>(rows) * 160, 0); }

TEST_F(RenderExport, WritesTheInterpretedPictureWithTheRomFont) {
  // Red "HI" at the top, then two line breaks (CR steps down, LF goes to
  // column 0: the interpreter's own rules), then a bright cyan block.
  const std::string file = Write("PIC.ANS", "\x1b[31mHI\r\n\r\n\x1b[1;36m\xdb");
  ASSERT_EQ(Export(file), 0) << message_ << error_;
  Frame png;
  ASSERT_TRUE(ReadPng(Out(), png, error_)) << error_;
  ASSERT_EQ(png.width, 720);
  ASSERT_EQ(png.height, 3 * 16) << "rows 0 to 2: the last written row plus one";

  std::vector<uint8_t> cells = Cells(3);
  // Each cell is a character byte followed by its attribute, so row 2 starts at byte 2 * 160 =
  // 320. ANSI and VGA number the colours differently: 31 (red) becomes 4, and 36 (cyan) becomes 3,
  // plus 8 for bold, giving 0x0B.
  cells[0] = 'H';
  cells[1] = 0x04;
  cells[2] = 'I';
  cells[3] = 0x04;
  cells[2 * 160 + 0] = 0xDB;
  cells[2 * 160 + 1] = 0x0B;
  const TextPicture expected{cells.data(), 3, platform::kRomFont8x16, 16, 16, 9};
  EXPECT_EQ(png, RenderTextPicture(expected));

  ASSERT_EQ(Export(file, 8), 0) << message_ << error_;
  ASSERT_TRUE(ReadPng(Out(), png, error_)) << error_;
  EXPECT_EQ(png.width, 640);
  EXPECT_EQ(png.height, 48);
}

TEST_F(RenderExport, HeightIsTheLargerOfTheCursorRowAndTheLastWrittenRowPlusOne) {
  struct Case {
    const char* what;
    std::string bytes;
    int rows;
  };
  std::string long_picture;
  for (int i = 0; i < 300; ++i) long_picture += "x\r\n";
  // Cursor commands count from 1 and rows here from 0. ESC[11;1H puts the cursor on row 10, and
  // the A on row 0 gives 0 + 1, so the height is 10. An X on row 5 gives 5 + 1 = 6 although the
  // cursor went home. An empty file would come to 0 but still gets one row.
  const std::vector<Case> cases = {
      {"an empty file: one row", "", 1},
      {"one line without a break", "ABC", 1},
      {"a line and its break: the cursor row", "ABC\r\n", 1},
      {"the cursor moved below the picture", "A\x1b[11;1H", 10},
      {"the cursor moved down with nothing drawn", "\x1b[10;1H", 9},
      {"written at row 5, cursor back home", "\x1b[6;1HX\x1b[H", 6},
      {"more than 256 lines: the rows wrap at 256", long_picture, 256},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Export(Write("H.ANS", c.bytes)), 0) << c.what << ": " << message_ << error_;
    Frame png;
    ASSERT_TRUE(ReadPng(Out(), png, error_)) << error_;
    EXPECT_EQ(png.height, c.rows * 16) << c.what;
  }
}

TEST_F(RenderExport, FailuresEndAsTheViewerWouldAndLeaveNoFile) {
  EXPECT_EQ(Export((dir_ / "NOPE.ANS").string()), 1);
  EXPECT_EQ(message_, "File " + (dir_ / "NOPE.ANS").string() + " not found!");
  EXPECT_FALSE(std::filesystem::exists(Out()));

  EXPECT_EQ(Export(Write("BAD.ANS", "AB\x1b[5J")), 1);
  // As the terminal is to show it: ESC as its glyph.
  EXPECT_EQ(message_, "MISSING ANSI COMMAND: \u2190[5J");
  EXPECT_FALSE(std::filesystem::exists(Out()));

  EXPECT_EQ(Export(dir_.string()), 103) << "a directory passes the existence test and cannot be opened";
  EXPECT_FALSE(std::filesystem::exists(Out()));

  // An output that cannot be written: a failure of the host, no file.
  EXPECT_EQ(Export(Write("OK.ANS", "fine"), 9, (dir_ / "no/such/dir/x.png").string()), kHostFailureExitCode);
  EXPECT_NE(error_.find("no/such/dir/x.png"), std::string::npos) << error_;
  // Counts everything in the directory, so a partly written temporary file would show up as well.
  // The inputs are BAD.ANS and OK.ANS; NOPE.ANS was never created.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator{}), 2)
      << "only the two inputs";

  // A failure after a success leaves no file of its own either, and the
  // next export starts from a clean interpreter.
  ASSERT_EQ(Export(Write("A.ANS", "\x1b[1mA")), 0);
  // The picture from A.ANS has to go first, or the check after the failing export would find it.
  std::filesystem::remove(Out());
  EXPECT_EQ(Export(Write("B.ANS", "\x1b[2J\x1b[?5h")), 1);
  EXPECT_FALSE(std::filesystem::exists(Out()));
  ASSERT_EQ(Export(Write("C.ANS", "A")), 0);
  Frame png;
  ASSERT_TRUE(ReadPng(Out(), png, error_));
  // The loop also accepts a cell that is entirely black, so the count of lit dots proves that the
  // A was really drawn. Bold left over from A.ANS would show as colour 15 instead of 7.
  int lit = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 9; ++x) {
      const uint32_t p = png.At(x, y);
      ASSERT_TRUE(p == kVgaPalette[0] || p == kVgaPalette[7]) << "not bold from the earlier picture";
      lit += p == kVgaPalette[7];
    }
  EXPECT_GT(lit, 10);
}

int RunBinary(const std::vector<std::string>& args, std::string& err) {
  std::string command = VORN_BINARY;
  for (const auto& a : args) command += " '" + a + "'";
  // The order matters: stderr is pointed at the pipe first, and only then is stdout discarded. The
  // other way round, both would be lost.
  command += " 2>&1 >/dev/null";
  FILE* p = popen(command.c_str(), "r");
  char buffer[512];
  err.clear();
  while (std::fgets(buffer, sizeof buffer, p) != nullptr) err += buffer;
  const int status = pclose(p);
  // A program ended by a signal has no exit code; -1 keeps that apart from the 0 and 1 the tests
  // expect.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(RenderExport, TheBinaryNeedsNoDisplay) {
  const std::string file = Write("ART.ANS", "\x1b[44m  \x1b[0mok\r\n");
  std::string err;
  EXPECT_EQ(RunBinary({"--render=" + Out(), file}, err), 0) << err;
  Frame png;
  ASSERT_TRUE(ReadPng(Out(), png, err)) << err;
  EXPECT_EQ(png.width, 720);
  EXPECT_EQ(png.height, 16);
  // Dot (4, 8) lies inside the first cell, a space, so only its background shows: ANSI 44 is blue,
  // palette entry 1.
  EXPECT_EQ(png.At(4, 8), kVgaPalette[1]);

  EXPECT_EQ(RunBinary({"--render=" + Out("bad.png"), Write("X.ANS", "\x1b[3h")}, err), 1);
  // The three bytes are U+2190 in UTF-8, the same arrow the in-process test expects in message_.
  EXPECT_NE(err.find("MISSING ANSI COMMAND: \xe2\x86\x90[3h"), std::string::npos) << err << " (ESC shown as its glyph)";
  EXPECT_FALSE(std::filesystem::exists(Out("bad.png")));
  EXPECT_EQ(RunBinary({"--render=" + Out("none.png"), (dir_ / "GONE.ANS").string()}, err), 1);
  EXPECT_NE(err.find("not found!"), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(Out("none.png")));
}

}  // namespace
}  // namespace host
