#include <gtest/gtest.h>

#include "host/terminal/colour.h"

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

}  // namespace
}  // namespace host::terminal
