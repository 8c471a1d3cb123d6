// Turning the machine's display state into pictures.
//
// One renderer serves every host: the window uploads its frames, headless
// snapshots and the terminal read them, and PNG export draws whole pictures
// with the same cell drawing. It reads only what a VGA reads while it scans
// out a frame: text memory, font memory (plane 2), the CRT controller
// registers and the mode-12h pixels; and the clock, for the blink phases.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/machine.h"
#include "platform/vga.h"

namespace host {

using platform::Ticks;

// A picture in 0xAARRGGBB words (alpha always FFh), row by row from the top.
// The byte order of one word in memory is that of SDL's ARGB8888.
struct Frame {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;

  // Where the pixel at (x, y) is in `pixels`.
  size_t Index(int x, int y) const {
    return static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
  }
  uint32_t At(int x, int y) const { return pixels[Index(x, y)]; }
  friend bool operator==(const Frame&, const Frame&) = default;
};

// `frame` made smaller (width and height at most its own): each pixel the
// average of the area of `frame` it covers, so that no column or row of a
// glyph is dropped, as nearest scaling would drop it.
Frame AreaScaled(const Frame& frame, int width, int height);

// A palette as Frame pixels; kVgaPalette: the default VGA palette
// (platform::kVgaPalette), the colours of a machine that nothing programmed.
constexpr std::array<uint32_t, 16> ArgbPalette(const std::array<platform::Rgb, 16>& palette) {
  std::array<uint32_t, 16> argb{};
  for (size_t i = 0; i < palette.size(); ++i) {
    argb[i] = 0xFF000000u | uint32_t{palette[i].r} << 16 | uint32_t{palette[i].g} << 8 | palette[i].b;
  }
  return argb;
}
constexpr std::array<uint32_t, 16> kVgaPalette = ArgbPalette(platform::kVgaPalette);

// Display geometry of the two kinds of mode.
constexpr int kTextWidth = 720;   // 80 cells of 9 dots
constexpr int kTextHeight = 400;  // 400 scan lines
using platform::kTextColumns;

// Blink timing of the VGA (FreeVGA, "Attribute Controller"): the blink
// counter divides the vertical sync by 32 for characters (16 frames shown,
// 16 hidden, about 1.9 Hz at 70 Hz) and by 16 for the cursor.
constexpr int kCharBlinkFrames = 16;
constexpr int kCursorBlinkFrames = 8;

// Frame number of the display at `now`, which drives both blink counters.
int64_t FrameNumber(const platform::Machine& machine, Ticks now);

// The display as it is scanned out at `now`: 720x400 in the text modes,
// 640x480 in mode 12h. The second form reuses `frame`'s storage.
Frame RenderFrame(const platform::Machine& machine, Ticks now);
void RenderFrame(const platform::Machine& machine, Ticks now, Frame& frame);

// What each scan line of a text frame shows (see RenderFrameOver).
using TextLineSources = std::array<uint32_t, kTextHeight>;

// Scan lines for frames that share them: a frame drawn over the last one
// keeps the lines that show what lines of it showed (a scroll draws only the
// lines it brings in and copies none), and a host that hands frames to
// another thread hands over their tables of lines, not their pixels. Room
// for three frames of the most lines: the one drawn next, besides two that
// are still shown or about to be.
class LineStore {
 public:
  static constexpr int kLineWidth = kTextWidth;                 // the widest frame (text)
  static constexpr int kMostLines = platform::kGraphicsHeight;  // the highest frame (mode 12h)
  static constexpr int kLines = 3 * kMostLines;
  // The store's pages are touched as lines are first drawn into them.
  LineStore() : pixels_(new uint32_t[static_cast<size_t>(kLines) * kLineWidth]) {}
  uint32_t* Line(uint16_t index) { return &pixels_[static_cast<size_t>(index) * kLineWidth]; }
  const uint32_t* Line(uint16_t index) const { return &pixels_[static_cast<size_t>(index) * kLineWidth]; }

 private:
  std::unique_ptr<uint32_t[]> pixels_;
};

// A frame whose scan lines are lines of a LineStore, the top one first.
struct LineFrame {
  int width = 0;
  int height = 0;
  std::vector<uint16_t> lines;
};

// The store's lines that none of `frames` has (frames of that store), for
// RenderFrameOver to draw into: the lowest taken first.
void FreeLines(const std::initializer_list<const LineFrame*>& frames, std::vector<uint16_t>& free);

// RenderFrame into lines of `store`: `frame` holds the last frame drawn by
// this call, with `sources`, kept with it. When `only_start_moved`
// (DisplayState::OnlyStartMoved of the Update that asked for this frame), a
// scan line that shows what a line of the last frame showed keeps that line
// of the store; every other line is drawn into one taken from the back of
// `free` (FreeLines, with `frame` among the frames). The same pixels as
// RenderFrame (see Pixels).
void RenderFrameOver(const platform::Machine& machine, Ticks now, LineStore& store, LineFrame& frame,
                     TextLineSources& sources, bool only_start_moved, std::vector<uint16_t>& free);

// The pixels of `frame` as one Frame, in `out`'s storage.
void Pixels(const LineStore& store, const LineFrame& frame, Frame& out);

// Everything a frame is drawn from, kept to tell whether the next frame
// would differ from the last: a host that presents 70 frames a second can
// skip drawing the ones that show nothing new (a picture at rest costs a
// comparison of text and font memory instead of a whole frame).
class DisplayState {
 public:
  // True when the frame at `now` differs from the one at the last call
  // that returned true (always on the first call); the state is kept.
  bool Update(const platform::Machine& machine, Ticks now);
  // With the machine as the last Update saw it: the start of the next frame
  // that differs on its own, as a blink phase turns (the cursor's or that of
  // a cell with attribute bit 7 while it blinks), or platform::kNever.
  Ticks NextChange(const platform::Machine& machine, Ticks now) const;
  // True when the last Update that returned true found a text frame that
  // differs from the one before it only in where the display starts (the
  // start address, the preset row scan).
  bool OnlyStartMoved() const { return only_start_moved_; }

 private:
  bool valid_ = false;
  bool only_start_moved_ = false;
  uint8_t mode_ = 0;
  std::array<uint8_t, platform::kCrtcRegisterCount> crtc_{};
  bool blink_visible_ = false;
  bool blink_enabled_ = true;
  bool cursor_phase_ = false;
  std::array<platform::Rgb, 16> colours_{};
  std::array<uint8_t, platform::kAttributeRegisterCount> attribute_{};
  std::array<uint8_t, platform::kSequencerRegisterCount> sequencer_{};
  std::vector<uint8_t> memory_;  // text memory and the two fonts shown, or the mode-12h pixels
};

// A picture of text cells in the layout of text memory (`columns` cells of
// character and attribute a row), drawn as the VGA draws text with the blink
// in its visible phase and no cursor: `rows` rows of `char_height` scan
// lines from `font` (32 bytes a glyph, as in font memory, or `char_height`
// bytes a glyph when `font_stride` says so); with 512 characters,
// attribute bit 3 draws from `font_high`. `dots` is 9 (as a VGA shows
// text, the ninth column repeating the eighth for C0h-DFh) or 8. `ice`:
// attribute bit 7 is the background's intensity, as with blink disabled.
// `palette`: the colours of the 16 colour numbers.
struct TextPicture {
  const uint8_t* cells = nullptr;
  int rows = 0;
  const uint8_t* font = nullptr;
  int font_stride = 32;
  int char_height = 16;
  int dots = 9;
  bool ice = false;
  int columns = kTextColumns;
  const uint8_t* font_high = nullptr;
  std::array<platform::Rgb, 16> palette = platform::kVgaPalette;
};
Frame RenderTextPicture(const TextPicture& picture);

// Scan line `y` of a text picture as colour numbers 0-15 packed two to a
// byte, the left pixel in the high nibble (a PNG's row of 4-bit pixels):
// (columns x dots + 1) / 2 bytes, the low nibble of the last byte 0 when the
// width is odd. PNG export streams a picture line by line this way, so a
// tall picture never has to exist as a whole frame, nor a line at a byte a
// pixel.
void DrawTextPictureRow(const TextPicture& picture, int y, uint8_t* row);

}  // namespace host
