#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/terminal/colour.h"
#include "host/terminal/palette_probe.h"

namespace host::terminal {
namespace {

TEST(TerminalColour, DepthFromTheEnvironment) {
  struct Case {
    const char* colorterm;
    const char* term;
    ColourDepth depth;
  } cases[] = {
      {"truecolor", "xterm-256color", ColourDepth::TrueColour},
      {"24bit", "xterm", ColourDepth::TrueColour},
      {nullptr, "xterm-kitty", ColourDepth::TrueColour},
      {nullptr, "xterm-direct", ColourDepth::TrueColour},
      {nullptr, "screen-256color", ColourDepth::Xterm256},
      {"", "tmux-256color", ColourDepth::Xterm256},
      {nullptr, "xterm", ColourDepth::Ansi16},
      {nullptr, "linux", ColourDepth::Ansi16},
      {nullptr, nullptr, ColourDepth::Ansi16},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DetectColourDepth(c.colorterm, c.term), c.depth)
        << (c.colorterm ? c.colorterm : "-") << " " << (c.term ? c.term : "-");
  }
}

// A compiled terminfo entry with the given `colors` number, in the legacy
// (16-bit) or the 32-bit number format of term(5).
std::string TerminfoEntry(int64_t colours, bool wide) {
  std::string e;
  auto put16 = [&](int v) {
    e.push_back(static_cast<char>(v & 0xFF));
    e.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  const std::string names = "test|a test terminal";
  put16(wide ? 01036 : 0432);
  put16(static_cast<int>(names.size() + 1));
  put16(3);   // booleans
  put16(14);  // numbers: colors is the 14th
  put16(0);
  put16(0);
  e += names;
  e.push_back('\0');
  e += std::string(3, '\1');
  if (e.size() % 2) e.push_back('\0');
  for (int i = 0; i < 14; ++i) {
    const int64_t v = i == 13 ? colours : (wide ? 0xFFFFFFFF : 0xFFFF);
    put16(static_cast<int>(v & 0xFFFF));
    if (wide) put16(static_cast<int>((v >> 16) & 0xFFFF));
  }
  return e;
}

// Entries written to a terminfo directory of the test's own, read through
// libtinfo as the terminal host reads them.
class TerminfoDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("vorn_terminfo_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_ / "v");
    const char* old = std::getenv("TERMINFO");
    had_old_ = old != nullptr;
    if (had_old_) old_ = old;
    setenv("TERMINFO", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (had_old_) {
      setenv("TERMINFO", old_.c_str(), 1);
    } else {
      unsetenv("TERMINFO");
    }
    std::filesystem::remove_all(dir_);
  }
  void Write(const std::string& name, const std::string& entry) {
    std::ofstream(dir_ / "v" / name, std::ios::binary) << entry;
  }
  std::filesystem::path dir_;
  bool had_old_ = false;
  std::string old_;
};

TEST_F(TerminfoDirectory, TheEntrySaysHowManyColours) {
  Write("vorn-8", TerminfoEntry(8, false));
  Write("vorn-256", TerminfoEntry(256, false));
  Write("vorn-direct", TerminfoEntry(1 << 24, true));
  Write("vorn-absent", TerminfoEntry(0xFFFF, false));
  Write("vorn-junk", "junk");
  Write("vorn-cut", TerminfoEntry(256, false).substr(0, 30));
  EXPECT_EQ(TerminfoColours("vorn-8"), 8);
  EXPECT_EQ(TerminfoColours("vorn-256"), 256);
  EXPECT_EQ(TerminfoColours("vorn-direct"), 1 << 24);
  EXPECT_EQ(TerminfoColours("vorn-absent"), -1);
  EXPECT_EQ(TerminfoColours("vorn-junk"), -1);
  EXPECT_EQ(TerminfoColours("vorn-cut"), -1) << "cut short";
  EXPECT_EQ(TerminfoColours("no-such-terminal-here"), -1);
  EXPECT_EQ(TerminfoColours("../etc/passwd"), -1);
  EXPECT_EQ(TerminfoColours(""), -1);
  EXPECT_EQ(TerminfoColours(nullptr), -1);
}

TEST(TerminalColour, TheEntryOutranksTheNameAndColortermBoth) {
  EXPECT_EQ(DetectColourDepth(nullptr, "odd-256color", 8), ColourDepth::Ansi16);
  EXPECT_EQ(DetectColourDepth(nullptr, "oddterm", 256), ColourDepth::Xterm256);
  EXPECT_EQ(DetectColourDepth(nullptr, "oddterm", 1 << 24), ColourDepth::TrueColour);
  EXPECT_EQ(DetectColourDepth("truecolor", "oddterm", 8), ColourDepth::TrueColour);
  // The machine's own database, where it has the entry.
  if (TerminfoColours("xterm-256color") != -1) {
    EXPECT_EQ(TerminfoColours("xterm-256color"), 256);
  }
}

TEST(TerminalColour, VgaPaletteInTheXtermSet) {
  // Cube levels 0, 95, 135, 175, 215, 255; the grey ramp 8 + 10n.
  EXPECT_EQ(Nearest256(kVgaPalette[0]), 16);   // black: cube 0,0,0
  EXPECT_EQ(Nearest256(kVgaPalette[4]), 124);  // AA0000: cube 3,0,0
  EXPECT_EQ(Nearest256(kVgaPalette[6]), 130);  // brown AA5500: cube 3,1,0
  EXPECT_EQ(Nearest256(kVgaPalette[7]), 248);  // AAAAAA: grey 168 beats cube 175
  EXPECT_EQ(Nearest256(kVgaPalette[8]), 240);  // 555555: grey 88 beats cube 95
  EXPECT_EQ(Nearest256(kVgaPalette[9]), 63);   // 5555FF: cube 1,1,5
  EXPECT_EQ(Nearest256(kVgaPalette[15]), 231);
  EXPECT_EQ(Xterm256Rgb(130), (Rgb{175, 95, 0}));
  EXPECT_EQ(Xterm256Rgb(232), (Rgb{8, 8, 8}));
}

TEST(TerminalColour, ReductionKeepsEveryVgaColourApart) {
  // 24-bit -> 256 -> 16 gives each VGA colour back, so nothing merges.
  for (uint8_t i = 0; i < 16; ++i) {
    EXPECT_EQ(Nearest16(kVgaPalette[i]), i);
    EXPECT_EQ(Nearest16(Xterm256Rgb(Nearest256(kVgaPalette[i]))), i) << int{i};
  }
  EXPECT_EQ(Nearest16({200, 10, 10}), 4);
  EXPECT_EQ(Nearest16({250, 250, 120}), 14);
  EXPECT_EQ(Nearest16({120, 60, 10}), 6);
}

TEST(TerminalColour, AnsiNumbersSwapRedAndBlue) {
  EXPECT_EQ(AnsiColourOf(1), 4);  // VGA blue is ANSI 4
  EXPECT_EQ(AnsiColourOf(4), 1);  // VGA red is ANSI 1
  EXPECT_EQ(AnsiColourOf(6), 3);  // brown shows as ANSI yellow
  EXPECT_EQ(AnsiColourOf(2), 2);
}

// The answers to the start-up probe of a 16-colour terminal, taken out of
// what it sends; the user's keys in between stay.
TEST(ColourProbe, AnswersAreTakenOutAndKeysStay) {
  const struct {
    std::string in, left;
    bool fenced, palette, xterm256;
  } cases[] = {
      {"\x1b]4;3;rgb:cdcd/cdcd/0000\x1b\\\x1bP1$r0;48;5;130m\x1b\\\x1b[?64;1c", "", true, true, true},
      {"\x1b]4;3;rgb:cd/cd/00\x07\x1b[?1;2c", "", true, true, false},
      {"\x1bP0$r\x1b\\\x1b[?6c", "", true, false, false},                 // DECRQSS not taken
      {"\x1bP1$r0;48:5:130m\x1b\\\x1b[?6c", "", true, false, true},       // the colon form
      {"\x1bP1$r0m\x1b\\\x1b[?6c", "", true, false, false},               // the colour not kept
      {"a\x1b[A\x1b[?1;2cb", "a\x1b[Ab", true, false, false},             // keys around the fence
      {"\x1b]4;3;rgb:cd/cd", "\x1b]4;3;rgb:cd/cd", false, false, false},  // not whole yet
      {"\x1b[?1;2", "\x1b[?1;2", false, false, false},
      {"x", "x", false, false, false},
  };
  for (const auto& c : cases) {
    std::string input = c.in;
    const ColourAnswers a = TakeColourAnswers(input);
    EXPECT_EQ(input, c.left) << c.in;
    EXPECT_EQ(a.fenced, c.fenced) << c.in;
    EXPECT_EQ(a.palette, c.palette) << c.in;
    EXPECT_EQ(a.xterm256, c.xterm256) << c.in;
  }
  // The palette set: ANSI colour 3 is the VGA's brown, 9 its bright red.
  const std::string palette = VgaPaletteSequence();
  EXPECT_EQ(palette.rfind("\x1b]4;0;rgb:00/00/00;1;rgb:aa/00/00;", 0), 0u) << palette;
  EXPECT_NE(palette.find(";3;rgb:aa/55/00;"), std::string::npos) << palette;
  EXPECT_NE(palette.find(";9;rgb:ff/55/55;"), std::string::npos) << palette;
  EXPECT_EQ(palette.substr(palette.size() - 2), "\x1b\\");
}

}  // namespace
}  // namespace host::terminal
