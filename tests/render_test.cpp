// The renderer: text scan-out as a VGA does it (9-dot cells, start address,
// preset row scan, blink, cursor), mode 12h, the palette, and PNG files.
#include "host/render/render.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "ansi/picture.h"
#include "host/render/png.h"
#include "platform/machine.h"
#include "platform/rom_fonts.h"
#include "render_golden.h"
#include "shell/program.h"
#include "viewer/overview.h"

namespace host {
namespace {

using platform::CrtcRegister;
using platform::kCrtcIndexPort;
using platform::Machine;

void PutCell(Machine& m, int row, int column, uint8_t ch, uint8_t attr) {
  uint8_t* cell = m.TextMemory() + row * 160 + column * 2;
  cell[0] = ch;
  cell[1] = attr;
}

void PutText(Machine& m, int row, int column, const std::string& text, uint8_t attr) {
  for (size_t i = 0; i < text.size(); ++i)
    PutCell(m, row, column + static_cast<int>(i), static_cast<uint8_t>(text[i]), attr);
}

void SetCrtc(Machine& m, CrtcRegister reg, uint8_t value) {
  m.PortOutW(kCrtcIndexPort, static_cast<uint16_t>((value << 8) | static_cast<uint8_t>(reg)));
}

void SetStart(Machine& m, uint16_t start, uint8_t preset) {
  SetCrtc(m, CrtcRegister::StartAddressHigh, static_cast<uint8_t>(start >> 8));
  SetCrtc(m, CrtcRegister::StartAddressLow, static_cast<uint8_t>(start));
  SetCrtc(m, CrtcRegister::PresetRowScan, preset);
}

// A small picture of our own, 60 rows: a double frame with a title, the 16
// colours as backgrounds and foregrounds, shades and blocks, every glyph,
// and row numbers down the left so scrolling shows plainly.
void DrawTestPicture(Machine& m) {
  for (int r = 0; r < 60; ++r) {
    const std::string mark = (r < 10 ? "0" : "") + std::to_string(r);
    PutText(m, r, 0, mark, static_cast<uint8_t>(0x08 + (r % 8)));
  }
  // Frame, rows 1-8, columns 4-75.
  PutCell(m, 1, 4, 0xC9, 0x1F);
  PutCell(m, 1, 75, 0xBB, 0x1F);
  PutCell(m, 8, 4, 0xC8, 0x1F);
  PutCell(m, 8, 75, 0xBC, 0x1F);
  for (int c = 5; c < 75; ++c) {
    PutCell(m, 1, c, 0xCD, 0x1F);
    PutCell(m, 8, c, 0xCD, 0x1F);
  }
  for (int r = 2; r < 8; ++r) {
    PutCell(m, r, 4, 0xBA, 0x1F);
    PutCell(m, r, 75, 0xBA, 0x1F);
    for (int c = 5; c < 75; ++c) PutCell(m, r, c, ' ', 0x10);
  }
  PutText(m, 2, 30, " VORN TEST CARD ", 0x4E);
  for (int i = 0; i < 16; ++i) {
    PutText(m, 4, 6 + i * 4, "   ", static_cast<uint8_t>(i << 4 & 0x70));
    PutText(m, 5, 6 + i * 4, "\xDB\xDB\xDB", static_cast<uint8_t>(i));
  }
  PutText(m, 6, 6, "\xB0\xB0\xB1\xB1\xB2\xB2\xDB\xDB\xDC\xDC\xDF\xDF\xDD\xDE", 0x6E);
  PutText(m, 6, 22, "\xC4\xC4\xC5\xC4\xC4\xB3\xDA\xBF\xC0\xD9\xC3\xB4", 0x1B);
  PutText(m, 6, 40, "blink", 0x9E);
  // Every glyph: rows 10-13, 64 a row.
  for (int ch = 0; ch < 256; ++ch) PutCell(m, 10 + ch / 64, 8 + ch % 64, static_cast<uint8_t>(ch), 0x07);
  // A striped tail so that rows past 25 and 50 differ.
  for (int r = 15; r < 60; ++r)
    for (int c = 4; c < 80; ++c)
      PutCell(m, r, c, static_cast<uint8_t>((r + c) % 3 == 0 ? 0xB1 : 0xFA),
              static_cast<uint8_t>(((r / 5) % 7 + 1) << 4 | (r % 15 + 1)));
  PutText(m, 24, 30, " LAST ROW OF 80x25 ", 0x70);
  PutText(m, 49, 30, " LAST ROW OF 80x50 ", 0x70);
  m.SetCursorPosition(3, 10);
}

TEST(RenderGolden, TextModes) {
  Machine m;
  DrawTestPicture(m);
  EXPECT_TRUE(testing::MatchesGolden(RenderFrame(m, 0), "text_80x25"));

  m.LoadRomFont8x8();
  m.SetCursorPosition(3, 10);
  EXPECT_TRUE(testing::MatchesGolden(RenderFrame(m, 0), "text_80x50"));

  // 17 scan lines down in 80x25: row 1 from its second scan line.
  Machine s;
  DrawTestPicture(s);
  SetStart(s, 80, 1);
  EXPECT_TRUE(testing::MatchesGolden(RenderFrame(s, 0), "text_80x25_scrolled_17"));
}

// The same picture as the HiRes overview draws it, 130 rows so that the
// second screen column is used, through the renderer's mode-12h palette.
TEST(RenderGolden, HiResOverviewOfTheTestPicture) {
  shell::ResetProgramState();
  Machine m;
  DrawTestPicture(m);
  ansi::AllocateBuffers();
  std::memset(ansi::ViewBuffer, 0, ansi::kBufferSize);
  std::memcpy(ansi::ViewBuffer, m.TextMemory(), 60 * 160);
  std::memcpy(ansi::ViewBuffer + 70 * 160, m.TextMemory(), 60 * 160);
  ansi::CursorRow = 129;
  viewer::SetOverviewMode();
  viewer::DrawOverview();
  EXPECT_TRUE(testing::MatchesGolden(RenderFrame(m, 0), "overview_hires"));
  ansi::FreeBuffers();
  shell::ResetProgramState();
}

TEST(RenderGolden, Mode12h) {
  Machine m;
  m.SetVideoMode(0x12);
  // Colour bars, a diagonal and a 2x4 block grid like the overview's.
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      if (y < 40)
        m.WritePixel(x, y, static_cast<uint8_t>(x / 40));
      else if (x == y || x == 639 - y)
        m.WritePixel(x, y, 15);
      else if (y >= 200 && y < 280 && x >= 200 && x < 440 && ((x / 2) + (y / 4)) % 2 == 0)
        m.WritePixel(x, y, static_cast<uint8_t>(((x / 2) + (y / 4)) % 16));
    }
  const Frame frame = RenderFrame(m, 0);
  ASSERT_EQ(frame.width, 640);
  ASSERT_EQ(frame.height, 480);
  EXPECT_TRUE(testing::MatchesGolden(frame, "mode_12h"));
}

TEST(Render, TextFrameIs720x400AndGraphics640x480) {
  Machine m;
  Frame f = RenderFrame(m, 0);
  EXPECT_EQ(f.width, 720);
  EXPECT_EQ(f.height, 400);
  m.SetVideoMode(0x12);
  RenderFrame(m, 0, f);  // the same storage, another size
  EXPECT_EQ(f.width, 640);
  EXPECT_EQ(f.height, 480);
  EXPECT_EQ(f.pixels.size(), 640u * 480u);
}

TEST(Render, PaletteIsTheVgaDefault) {
  // Brown is the DAC's 2Ah,15h,00h, not dark yellow; bright colours add 15h.
  EXPECT_EQ(kVgaPalette[6], 0xFFAA5500u);
  Machine m;
  m.SetCursorShape(0x20, 0);
  for (int i = 0; i < 8; ++i) PutCell(m, 0, i, ' ', static_cast<uint8_t>(i << 4));
  for (int i = 0; i < 16; ++i) PutCell(m, 1, i, 0xDB, static_cast<uint8_t>(i));
  const Frame f = RenderFrame(m, 0);
  EXPECT_EQ(f.At(6 * 9 + 4, 8), 0xFFAA5500u) << "background 6";
  EXPECT_EQ(f.At(6 * 9 + 4, 16 + 8), 0xFFAA5500u) << "foreground 6";
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(f.At(i * 9 + 3, 16 + 8), kVgaPalette[static_cast<size_t>(i)]) << "colour " << i;

  m.SetVideoMode(0x12);
  for (int i = 0; i < 16; ++i) m.WritePixel(i, 0, static_cast<uint8_t>(i));
  const Frame g = RenderFrame(m, 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(g.At(i, 0), kVgaPalette[static_cast<size_t>(i)]) << "mode 12h colour " << i;
}

// Every character on every scan line: the ninth dot repeats the eighth for
// C0h-DFh and is background for all others.
TEST(Render, NinthColumnRepeatsTheEighthOnlyForLineGraphics) {
  Machine m;
  m.SetCursorShape(0x20, 0);
  for (int ch = 0; ch < 256; ++ch) PutCell(m, ch / 80, ch % 80, static_cast<uint8_t>(ch), 0x1E);
  const Frame f = RenderFrame(m, 0);
  const uint32_t fg = kVgaPalette[0x0E];
  const uint32_t bg = kVgaPalette[0x01];
  int ninth_fg_outside = 0;  // chars outside C0h-DFh whose eighth dot is set somewhere
  for (int ch = 0; ch < 256; ++ch) {
    const int x0 = (ch % 80) * 9;
    const int y0 = (ch / 80) * 16;
    const bool line_graphics = ch >= 0xC0 && ch <= 0xDF;
    for (int line = 0; line < 16; ++line) {
      const bool eighth_set = platform::kRomFont8x16[ch * 16 + line] & 1;
      ASSERT_EQ(f.At(x0 + 7, y0 + line), eighth_set ? fg : bg) << "char " << ch << " line " << line;
      const uint32_t want = line_graphics && eighth_set ? fg : bg;
      ASSERT_EQ(f.At(x0 + 8, y0 + line), want) << "char " << ch << " line " << line;
      if (!line_graphics && eighth_set) ++ninth_fg_outside;
    }
  }
  EXPECT_GT(ninth_fg_outside, 0) << "the font should hold glyphs that touch the eighth column outside C0h-DFh";
  // The horizontal line C4h joins its neighbours without a gap.
  int joined = 0;
  for (int line = 0; line < 16; ++line)
    if (platform::kRomFont8x16[0xC4 * 16 + line] == 0xFF && f.At(0xC4 % 80 * 9 + 8, 0xC4 / 80 * 16 + line) == fg)
      ++joined;
  EXPECT_GT(joined, 0);
}

// The scan-out offsets: a picture moved by n scan lines is the same picture
// n lines higher, in both fonts, including a start at the 32 KiB wrap.
TEST(Render, StartAddressAndPresetRowScanMoveThePictureByScanLines) {
  struct Case {
    bool font8x8;
    int scroll;  // in scan lines of the mode
  };
  for (const Case c : {Case{false, 1}, Case{false, 17}, Case{false, 15}, Case{false, 2800}, Case{true, 7},
                       Case{true, 9}, Case{true, 1200}}) {
    Machine m;
    for (int r = 0; r < 200; ++r)
      for (int col = 0; col < 80; ++col)
        PutCell(m, r, col, static_cast<uint8_t>('A' + (r + col) % 26), static_cast<uint8_t>(1 + (r % 15)));
    if (c.font8x8) m.LoadRomFont8x8();
    m.SetCursorShape(0x20, 0);
    const int h = c.font8x8 ? 8 : 16;
    const int row = c.scroll / h;
    // Reference: the picture drawn from row `row` at line 0, tall enough.
    Machine ref;
    for (int r = 0; r < 60; ++r)
      for (int col = 0; col < 80; ++col)
        PutCell(ref, r, col, m.TextMemory()[(row + r) * 160 + col * 2], m.TextMemory()[(row + r) * 160 + col * 2 + 1]);
    if (c.font8x8) ref.LoadRomFont8x8();
    ref.SetCursorShape(0x20, 0);
    const Frame top = RenderFrame(ref, 0);
    SetStart(m, static_cast<uint16_t>(row * 80), static_cast<uint8_t>(c.scroll % h));
    const Frame f = RenderFrame(m, 0);
    const int line = c.scroll % h;
    for (int y = 0; y + line < 400; ++y)
      for (int x = 0; x < 720; ++x)
        ASSERT_EQ(f.At(x, y), top.At(x, y + line)) << "scroll " << c.scroll << " at " << x << "," << y;
  }
}

TEST(Render, RowsContinuePastTheEndOfTheTextWindowByWrapping) {
  Machine m;
  m.SetCursorShape(0x20, 0);
  PutText(m, 0, 0, "FIRST ROW OF THE WINDOW", 0x1F);
  // The last 80 characters of the 16 Ki-character window, then the wrap.
  uint8_t* mem = m.TextMemory();
  for (int c = 0; c < 80; ++c) {
    mem[0x8000 - 160 + c * 2] = 'Z';
    mem[0x8000 - 160 + c * 2 + 1] = 0x2A;
  }
  SetStart(m, 0x4000 - 80, 0);
  const Frame f = RenderFrame(m, 0);
  Machine ref;
  ref.SetCursorShape(0x20, 0);
  for (int c = 0; c < 80; ++c) PutCell(ref, 0, c, 'Z', 0x2A);
  PutText(ref, 1, 0, "FIRST ROW OF THE WINDOW", 0x1F);
  const Frame g = RenderFrame(ref, 0);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 720; ++x) ASSERT_EQ(f.At(x, y), g.At(x, y)) << x << "," << y;
}

TEST(Render, BlinkHidesTheForegroundSixteenFramesOfThirtyTwo) {
  Machine m;
  m.SetCursorShape(0x20, 0);
  PutCell(m, 0, 0, 0xDB, 0x9E);  // blinking yellow on blue
  PutCell(m, 0, 1, 0xDB, 0x1E);  // steady
  PutCell(m, 0, 2, ' ', 0xC0);   // bit 7 with blink on: background is red (4), not bright red
  const platform::Ticks frame = m.FramePeriod();
  struct Phase {
    int64_t frame;
    bool shown;
  };
  for (const Phase p :
       {Phase{0, true}, Phase{15, true}, Phase{16, false}, Phase{31, false}, Phase{32, true}, Phase{48, false}}) {
    const Frame f = RenderFrame(m, p.frame * frame + frame / 2);
    EXPECT_EQ(f.At(4, 8), p.shown ? kVgaPalette[14] : kVgaPalette[1]) << "frame " << p.frame;
    EXPECT_EQ(f.At(9 + 4, 8), kVgaPalette[14]) << "frame " << p.frame;
    EXPECT_EQ(f.At(18 + 4, 8), kVgaPalette[4]) << "frame " << p.frame;
  }
}

TEST(Render, CursorFollowsTheCrtcRegistersAndBlinksEveryEightFrames) {
  Machine m;
  PutCell(m, 2, 5, ' ', 0x1E);
  m.SetCursorPosition(2, 5);  // shape after the mode set: lines 13-14 of 16
  const platform::Ticks period = m.FramePeriod();
  const int x = 5 * 9;
  const int y = 2 * 16;
  auto at = [&](int64_t frame, int dx, int line) {
    return RenderFrame(m, frame * period + period / 2).At(x + dx, y + line);
  };
  for (int dx : {0, 4, 8}) {
    EXPECT_EQ(at(0, dx, 13), kVgaPalette[14]);
    EXPECT_EQ(at(0, dx, 14), kVgaPalette[14]);
  }
  EXPECT_EQ(at(0, 4, 12), kVgaPalette[1]);
  EXPECT_EQ(at(0, 4, 15), kVgaPalette[1]);
  EXPECT_EQ(at(7, 4, 13), kVgaPalette[14]);
  EXPECT_EQ(at(8, 4, 13), kVgaPalette[1]) << "off phase";
  EXPECT_EQ(at(16, 4, 13), kVgaPalette[14]);

  m.SetCursorShape(0x00, 0x0F);  // a full block (emulation keeps 0-15)
  EXPECT_EQ(at(0, 4, 0), kVgaPalette[14]);
  m.SetCursorShape(0x20, 0x07);  // bit 5: off
  for (int line = 0; line < 16; ++line) EXPECT_EQ(at(0, 4, line), kVgaPalette[1]);

  // The cursor moves with the picture: row 2 shown at the top.
  m.SetCursorShape(0x0D, 0x0E);
  SetStart(m, 160, 0);
  EXPECT_EQ(RenderFrame(m, 0).At(x + 4, 13), kVgaPalette[14]);
}

TEST(Render, FontLoadChangesThePictureAsOnAVga) {
  Machine m;
  m.SetCursorShape(0x20, 0);
  PutText(m, 0, 0, "Hg", 0x07);
  PutText(m, 25, 0, "below", 0x07);
  const Frame tall = RenderFrame(m, 0);
  m.LoadRomFont8x8();
  m.SetCursorShape(0x20, 0);
  const Frame small = RenderFrame(m, 0);
  EXPECT_NE(tall, small);
  // In 8x8 row 25 is on screen at scan line 200.
  bool lit = false;
  for (int y = 200; y < 208; ++y)
    for (int x = 0; x < 45; ++x) lit |= small.At(x, y) != kVgaPalette[0];
  EXPECT_TRUE(lit);
  for (int line = 0; line < 8; ++line)
    for (int dot = 0; dot < 8; ++dot) {
      const bool set = platform::kRomFont8x8['H' * 8 + line] & (0x80 >> dot);
      ASSERT_EQ(small.At(dot, line), set ? kVgaPalette[7] : kVgaPalette[0]) << line << "," << dot;
    }
}

TEST(Render, TextPictureMatchesTheScanOutAndHasEightDotCellsOnRequest) {
  Machine m;
  m.SetCursorShape(0x20, 0);
  DrawTestPicture(m);
  m.SetCursorShape(0x20, 0);
  TextPicture picture{m.TextMemory(), 25, platform::kRomFont8x16, 16, 16, 9};
  EXPECT_EQ(RenderTextPicture(picture), RenderFrame(m, 0));

  picture.rows = 60;
  picture.dots = 8;
  const Frame narrow = RenderTextPicture(picture);
  ASSERT_EQ(narrow.width, 640);
  ASSERT_EQ(narrow.height, 960);
  const Frame wide = RenderFrame(m, 0);
  for (int y = 0; y < 400; ++y)
    for (int c = 0; c < 80; ++c)
      for (int d = 0; d < 8; ++d) ASSERT_EQ(narrow.At(c * 8 + d, y), wide.At(c * 9 + d, y));

  std::vector<uint8_t> row(320);
  DrawTextPictureRow(picture, 950, row.data());
  for (int x = 0; x < 640; ++x) {
    const uint8_t two = row[static_cast<size_t>(x / 2)];
    ASSERT_EQ(kVgaPalette[x % 2 ? two & 0x0F : two >> 4], narrow.At(x, 950)) << x;
  }
}

// A host skips frames that would show nothing new; every input of the
// frame must count, and the blink phases only where something blinks.
TEST(Render, DisplayStateTellsWhenTheFrameWouldChange) {
  Machine m;
  m.SetCursorShape(0x20, 0);
  DisplayState state;
  const platform::Ticks frame = m.FramePeriod();
  EXPECT_TRUE(state.Update(m, 0)) << "the first frame";
  EXPECT_FALSE(state.Update(m, frame));
  EXPECT_FALSE(state.Update(m, 16 * frame)) << "no blinking cell: the blink phase changes nothing";
  PutCell(m, 24, 79, 'x', 0x07);
  EXPECT_TRUE(state.Update(m, 16 * frame)) << "text memory";
  SetStart(m, 0, 3);
  EXPECT_TRUE(state.Update(m, 16 * frame)) << "preset row scan";
  EXPECT_FALSE(state.Update(m, 17 * frame));
  PutCell(m, 0, 0, 'b', 0x8F);
  EXPECT_TRUE(state.Update(m, 17 * frame));
  EXPECT_TRUE(state.Update(m, 32 * frame)) << "a blinking cell: the phase shows";
  m.SetCursorShape(0x06, 0x07);
  EXPECT_TRUE(state.Update(m, 32 * frame)) << "cursor registers";
  EXPECT_FALSE(state.Update(m, 33 * frame));
  EXPECT_TRUE(state.Update(m, 40 * frame)) << "an enabled cursor: its phase shows";
  m.LoadRomFont8x8();
  EXPECT_TRUE(state.Update(m, 40 * frame)) << "font memory and character height";
  m.SetVideoMode(0x12);
  EXPECT_TRUE(state.Update(m, 40 * frame)) << "the mode";
  EXPECT_FALSE(state.Update(m, 41 * frame));
  m.WritePixel(639, 479, 9);
  EXPECT_TRUE(state.Update(m, 41 * frame)) << "a pixel";
  EXPECT_FALSE(state.Update(m, 100 * frame)) << "mode 12h does not blink";
}

// A host that draws each frame over the last one keeps the scan lines that
// show again instead of drawing them: after every change, scrolls down and
// up by lines and rows, byte and pel panning, the cursor, a change of the
// text, a change of mode and back, the same pixels as a frame drawn anew;
// and the two frames before it, still shown elsewhere, are as they were.
TEST(Render, AFrameDrawnOverTheLastIsTheFrameDrawnAnew) {
  Machine m;
  DrawTestPicture(m);
  PutCell(m, 30, 10, 'b', 0x8E);  // a blinking cell
  m.SetCursorShape(0x0D, 0x0E);
  m.SetCursorPosition(27, 5);
  const platform::Ticks frame_period = m.FramePeriod();
  const struct {
    const char* what;
    uint16_t start;
    uint8_t preset;
    uint8_t pel = 0;
    bool change_text = false;
  } kSteps[] = {
      {"at rest", 0, 0},
      {"a line down", 0, 1},
      {"more lines down", 0, 9},
      {"into the next row", 80, 2},
      {"many rows down", 80 * 20, 15},
      {"a line up", 80 * 20, 14},
      {"rows up", 80 * 3, 0},
      {"byte panning", 80 * 3, 0x21},
      {"a character across", 81, 3},
      {"pel panning", 80 * 3, 4, 3},
      {"panned, a line down", 80 * 3, 5, 3},
      {"the text changed", 80 * 3, 6, 3, true},
      {"further than a screen", 80 * 40, 7},
      {"back to the top", 0, 0},
      {"mode 12h", 0, 0},
      {"mode 12h, a pixel", 0, 0},
      {"text again", 0, 0},
      {"text again, a line down", 0, 1},
  };
  DisplayState state;
  LineStore store;
  LineFrame over;
  TextLineSources sources{};
  std::vector<uint16_t> free;
  // The frames handed over before, as a host's other thread may still show
  // them, and their pixels then.
  LineFrame shown[2];
  Frame shown_pixels[2];
  int64_t frame_number = 0;
  int moves = 0;
  for (const auto& step : kSteps) {
    SCOPED_TRACE(step.what);
    const std::string what = step.what;
    if (what == "mode 12h") m.SetVideoMode(0x12);
    if (what == "mode 12h, a pixel") m.WritePixel(17, 33, 12);
    if (what == "text again") {
      m.SetVideoMode(0x03);
      DrawTestPicture(m);
    }
    SetStart(m, step.start, step.preset);
    m.PortIn(platform::kInputStatus1Port);
    m.PortOut(platform::kAttributeAddressDataPort, 0x33);  // 13h with the palette on
    m.PortOut(platform::kAttributeAddressDataPort, step.pel);
    if (step.change_text) PutText(m, 28, 2, "new", 0x4F);
    // Frames one apart: the cursor's phase turns once on the way.
    ++frame_number;
    const platform::Ticks now = frame_number * frame_period;
    if (!state.Update(m, now)) continue;
    moves += state.OnlyStartMoved() ? 1 : 0;
    FreeLines({&over, &shown[0], &shown[1]}, free);
    RenderFrameOver(m, now, store, over, sources, state.OnlyStartMoved(), free);
    Frame pixels;
    Pixels(store, over, pixels);
    ASSERT_EQ(pixels, RenderFrame(m, now));
    for (int i = 0; i < 2; ++i) {
      Frame still;
      Pixels(store, shown[i], still);
      EXPECT_EQ(still, shown_pixels[i]) << "the frame " << i + 1 << " before";
    }
    shown[1] = shown[0];
    shown_pixels[1] = shown_pixels[0];
    shown[0] = over;
    shown_pixels[0] = pixels;
  }
  EXPECT_GE(moves, 8) << "frames drawn over the last";
}

class PngFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("vorn_png_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::filesystem::path dir_;
};

TEST_F(PngFiles, RoundTripOfRgbAndPaletteFiles) {
  Machine m;
  DrawTestPicture(m);
  const Frame f = RenderFrame(m, 0);
  std::string error;
  ASSERT_TRUE(WritePng(Path("a.png"), f, error)) << error;
  Frame back;
  ASSERT_TRUE(ReadPng(Path("a.png"), back, error)) << error;
  EXPECT_EQ(back, f);

  TextPicture picture{m.TextMemory(), 25, platform::kRomFont8x16, 16, 16, 9};
  ASSERT_TRUE(WriteIndexedPng(
      Path("b.png"), 720, 400, kVgaPalette, [&](int y, uint8_t* out) { DrawTextPictureRow(picture, y, out); }, error))
      << error;
  ASSERT_TRUE(ReadPng(Path("b.png"), back, error)) << error;
  EXPECT_EQ(back, RenderTextPicture(picture));
  // A tall picture, at every level of compression.
  picture.rows = 60;
  picture.dots = 8;
  for (const PngLevel level : {PngLevel::Fast, PngLevel::Balanced, PngLevel::Small}) {
    ASSERT_TRUE(WriteIndexedPng(
        Path("c.png"), 640, 960, kVgaPalette, [&](int y, uint8_t* out) { DrawTextPictureRow(picture, y, out); }, error,
        level))
        << error;
    ASSERT_TRUE(ReadPng(Path("c.png"), back, error)) << error;
    EXPECT_EQ(back, RenderTextPicture(picture)) << static_cast<int>(level);
  }
  // Only the finished files are left: no temporary beside them.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator{}), 3);
}

TEST_F(PngFiles, AFailedWriteLeavesNoFile) {
  Frame f;
  f.width = 4;
  f.height = 2;
  f.pixels.assign(8, 0xFF000000);
  std::string error;
  EXPECT_FALSE(WritePng(Path("missing/dir/x.png"), f, error));
  EXPECT_NE(error.find("missing/dir/x.png"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(Path("missing/dir/x.png")));

  error.clear();
  Frame bad = f;
  bad.pixels.resize(3);  // does not match its size
  EXPECT_FALSE(WritePng(Path("bad.png"), bad, error));
  EXPECT_FALSE(error.empty());

  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator{}), 0);

  Frame back;
  EXPECT_FALSE(ReadPng(Path("none.png"), back, error));
  std::FILE* junk = std::fopen(Path("junk.png").c_str(), "wb");
  std::fputs("not a picture", junk);
  std::fclose(junk);
  EXPECT_FALSE(ReadPng(Path("junk.png"), back, error));
}

TEST_F(PngFiles, SnapshotIsTheDisplayAtItsOwnResolution) {
  Machine m;
  DrawTestPicture(m);
  ASSERT_TRUE(WriteSnapshotPng(m, Path("snap.png")));
  Frame back;
  std::string error;
  ASSERT_TRUE(ReadPng(Path("snap.png"), back, error)) << error;
  EXPECT_EQ(back, RenderFrame(m, m.Now()));
  m.SetVideoMode(0x12);
  m.WritePixel(1, 1, 14);
  ASSERT_TRUE(WriteSnapshotPng(m, Path("snap.png")));
  ASSERT_TRUE(ReadPng(Path("snap.png"), back, error)) << error;
  EXPECT_EQ(back.width, 640);
  EXPECT_EQ(back.height, 480);
  EXPECT_EQ(back.At(1, 1), kVgaPalette[14]);
}

}  // namespace
}  // namespace host
