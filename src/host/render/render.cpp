// The one renderer: machine state to frames.
//
// Text modes follow the VGA's scan-out (FreeVGA, "CRT Controller Registers"
// and "Attribute Controller Registers"):
//   1. The row scan counter starts at the Preset Row Scan (08h bits 0-4) on
//      the first line of the frame and counts up to the Maximum Scan Line
//      (09h bits 0-4); each time it wraps, the memory address of the next
//      character row is the previous one plus twice the Offset (13h) words.
//      The first row is at the Start Address (0Ch/0Dh, in characters).
//   2. For every cell the character selects a glyph in font plane 2 (32
//      bytes a glyph) and the row scan counter one byte of it.
//   3. The serializer shifts out 8 dots and a ninth: in line graphics mode
//      (the default of the 80x25 text mode) the ninth repeats the eighth for
//      characters C0h-DFh and is background for all others.
//   4. The attribute gives foreground (bits 0-3) and background (bits 4-6);
//      with blink enabled (the default) bit 7 hides the foreground in the
//      off phase of the blink counter; with it disabled (INT 10h AX=1003h
//      BL=0, Attribute Mode Control bit 3 clear) bit 7 is the background's
//      intensity: 16 background colours, nothing blinks.
//   5. The cursor, when enabled (0Ah bit 5 clear) and in its on phase,
//      paints scan lines 0Ah..0Bh of the cell at the Cursor Location
//      (0Eh/0Fh) in the cell's foreground colour.
// Mode 12h maps the 640x480 colour numbers through the default palette.
//
// Speed: the per-dot work is a table lookup and a mask; nothing branches on
// the mode or on a dot. A glyph byte indexes a table of eight ready-made dot
// masks, so a cell line is eight (or nine) selects between two colours; in
// PNG export's packed rows, one select of eight nibbles.
#include "host/render/render.h"

#include <algorithm>
#include <cstring>

namespace host {

namespace {

using platform::CrtcRegister;
using platform::Machine;

constexpr uint32_t kTextMemoryMask = platform::kTextMemorySize - 1;  // the 32 KiB window wraps
constexpr int kFontStride = 32;                                      // bytes a glyph in plane 2

// Dot masks of one glyph byte, bit 7 leftmost: all ones where the dot is
// foreground. One table for each pixel width.
template <typename Pixel>
struct DotMasks {
  std::array<std::array<Pixel, 8>, 256> dots{};
  // The ninth dot's mask for a glyph byte of character ch: the eighth dot
  // for the line-graphics characters C0h-DFh, else background.
  std::array<bool, 256> line_graphics{};

  constexpr DotMasks() {
    for (size_t b = 0; b < 256; ++b)
      for (size_t i = 0; i < 8; ++i) dots[b][i] = (b & (0x80u >> i)) ? static_cast<Pixel>(~Pixel{0}) : Pixel{0};
    for (size_t ch = 0xC0; ch <= 0xDF; ++ch) line_graphics[ch] = true;
  }
};

template <typename Pixel>
constexpr DotMasks<Pixel> kDotMasks{};

// Foreground and background colour of every attribute for one blink phase,
// or, with blink disabled, with bit 7 as the background's intensity.
template <typename Pixel>
struct AttributeColours {
  std::array<Pixel, 256> fg{};
  std::array<Pixel, 256> bg{};
};

template <typename Pixel>
AttributeColours<Pixel> MakeAttributeColours(const std::array<Pixel, 16>& colours, bool blink_visible,
                                             bool blink_enabled = true) {
  AttributeColours<Pixel> table;
  for (size_t a = 0; a < 256; ++a) {
    const Pixel bg = colours[(a >> 4) & (blink_enabled ? 0x07u : 0x0Fu)];
    const bool hidden = blink_enabled && (a & 0x80) != 0 && !blink_visible;
    table.bg[a] = bg;
    table.fg[a] = hidden ? bg : colours[a & 0x0F];
  }
  return table;
}

constexpr std::array<uint8_t, 16> kColourNumbers = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// Where a cell line's glyph bytes come from: line 0..31 of glyph 0 of the
// font of characters whose attribute has bit 3 clear ([0]) and set ([1]),
// glyphs `stride` apart; the same font twice but for 512 characters. With
// `line_graphics` the ninth dot repeats the eighth for C0h-DFh.
struct GlyphLines {
  const uint8_t* font[2] = {nullptr, nullptr};
  int stride = 32;
  bool line_graphics = true;
};

// One scan line of `columns` cells. `memory` is indexed by (cell byte offset
// & mask).
template <typename Pixel, int Dots>
void DrawCellLine(Pixel* out, const uint8_t* memory, uint32_t first_byte, uint32_t mask, int columns,
                  const GlyphLines& glyphs, const AttributeColours<Pixel>& colours) {
  const auto& masks = kDotMasks<Pixel>;
  const int stride = glyphs.stride;
  const bool line_graphics = glyphs.line_graphics;
  for (int c = 0; c < columns; ++c) {
    const uint32_t at = (first_byte + static_cast<uint32_t>(c) * 2) & mask;
    const uint8_t ch = memory[at];
    const uint8_t attr = memory[(at + 1) & mask];
    const uint8_t bits = glyphs.font[(attr >> 3) & 1][ch * stride];
    const Pixel fg = colours.fg[attr];
    const Pixel bg = colours.bg[attr];
    const Pixel diff = static_cast<Pixel>(fg ^ bg);
    const auto& m = masks.dots[bits];
    for (size_t i = 0; i < 8; ++i) out[i] = static_cast<Pixel>(bg ^ (diff & m[i]));
    if constexpr (Dots == 9) {
      const Pixel ninth = line_graphics && masks.line_graphics[ch] ? m[7] : Pixel{0};
      out[8] = static_cast<Pixel>(bg ^ (diff & ninth));
    }
    out += Dots;
  }
}

// What a scan line shows: its cells' byte address in text memory and the
// glyph line, one word.
uint32_t TextLineSource(uint32_t row_address, int line) {
  return ((row_address * 2) & kTextMemoryMask) << 5 | static_cast<uint32_t>(line);
}

// The text frame's scan lines, each drawn where `line_at(y)` says. With
// `sources` (what each scan line shows, updated here) and `reuse`: the last
// frame drawn came from the same memory, fonts, colours and registers but
// where the display starts, so that a scan line that shows what its line
// `from` showed is the same pixels: `keep(y, from)` is called for it instead
// of drawing it (a scroll keeps all lines but a few).
template <typename LineAt, typename Keep>
void RenderText(const Machine& machine, Ticks now, LineAt line_at, TextLineSources* sources, bool reuse, Keep keep) {
  reuse = reuse && sources != nullptr;
  const int64_t frame_number = FrameNumber(machine, now);
  const bool blink_visible = (frame_number / kCharBlinkFrames) % 2 == 0;
  const bool cursor_phase = (frame_number / kCursorBlinkFrames) % 2 == 0;
  const platform::TextScanOut scan_out = platform::ReadTextScanOut(machine);
  const std::array<uint32_t, 16> palette = ArgbPalette(platform::ShownColours(machine));
  const auto colours = MakeAttributeColours(palette, blink_visible, scan_out.blink_enabled);
  const uint8_t* memory = machine.TextMemory();
  const uint8_t* plane = machine.FontPlane();
  // Panned, a line starts `pel_panning` dots into its first cell and shows
  // part of an 81st: drawn into a line of 81 cells, then copied.
  const int pan = scan_out.pel_panning;
  const int columns = pan > 0 ? kTextColumns + 1 : kTextColumns;
  std::vector<uint32_t> panned(pan > 0 ? static_cast<size_t>(columns) * 9 : 0);
  // The start address's byte panning (08h bits 5-6) adds whole characters.
  const uint32_t start = scan_out.start + static_cast<uint32_t>((machine.Crtc(CrtcRegister::PresetRowScan) >> 5) & 3);

  const auto line_of = [&](int y) {
    const int scan = scan_out.preset_row_scan + y;
    return std::pair<uint32_t, int>(start + static_cast<uint32_t>(scan / scan_out.char_height) * scan_out.row_stride,
                                    scan % scan_out.char_height);
  };
  // How far the lines moved: where the last frame showed what the first
  // line (or else the last) now shows.
  int moved = 0;
  TextLineSources was{};
  if (reuse) {
    was = *sources;
    const uint32_t first = TextLineSource(line_of(0).first, line_of(0).second);
    const uint32_t last = TextLineSource(line_of(kTextHeight - 1).first, line_of(kTextHeight - 1).second);
    const auto* at_first = std::find(was.begin(), was.end(), first);
    const auto* at_last = std::find(was.begin(), was.end(), last);
    if (at_first != was.end()) {
      moved = static_cast<int>(at_first - was.begin());
    } else if (at_last != was.end()) {
      moved = static_cast<int>(at_last - was.begin()) - (kTextHeight - 1);
    }
  }
  for (int y = 0; y < kTextHeight; ++y) {
    const auto [row_address, line] = line_of(y);
    if (sources != nullptr) {
      const uint32_t source = TextLineSource(row_address, line);
      const int from = y + moved;
      (*sources)[static_cast<size_t>(y)] = source;
      if (reuse && from >= 0 && from < kTextHeight && was[static_cast<size_t>(from)] == source) {
        keep(y, from);
        continue;
      }
    }
    uint32_t* out = line_at(y);
    uint32_t* draw = pan > 0 ? panned.data() : out;
    const GlyphLines glyphs{{plane + scan_out.font_offset[0] + line, plane + scan_out.font_offset[1] + line},
                            kFontStride,
                            scan_out.line_graphics};
    DrawCellLine<uint32_t, 9>(draw, memory, row_address * 2, kTextMemoryMask, columns, glyphs, colours);
    if (cursor_phase && scan_out.CursorOnLine(line)) {
      // Addresses compare within the 16 Ki characters of the window.
      const uint32_t column = (scan_out.cursor_location - row_address) & (kTextMemoryMask >> 1);
      if (column < static_cast<uint32_t>(columns)) {
        const uint8_t attr = memory[((row_address + column) * 2 + 1) & kTextMemoryMask];
        std::fill_n(draw + column * 9, 9, palette[attr & 0x0F]);
      }
    }
    if (pan > 0) std::copy_n(panned.begin() + pan, kTextWidth, out);
  }
}

void RenderText(const Machine& machine, Ticks now, Frame& frame) {
  frame.width = kTextWidth;
  frame.height = kTextHeight;
  frame.pixels.resize(static_cast<size_t>(kTextWidth) * kTextHeight);
  RenderText(
      machine, now, [&](int y) { return &frame.pixels[static_cast<size_t>(y) * kTextWidth]; }, nullptr, false,
      [](int, int) {});
}

// Mode 12h's scan line `y`.
void DrawGraphicsLine(const uint8_t* pixels, int y, const std::array<uint32_t, 16>& palette, uint32_t* out) {
  const uint8_t* in = pixels + static_cast<size_t>(y) * platform::kGraphicsWidth;
  for (int x = 0; x < platform::kGraphicsWidth; ++x) out[x] = palette[in[x] & 0x0F];
}

void RenderGraphics(const Machine& machine, Frame& frame) {
  frame.width = platform::kGraphicsWidth;
  frame.height = platform::kGraphicsHeight;
  const size_t count = frame.Index(0, frame.height);
  frame.pixels.resize(count);
  const std::array<uint32_t, 16> palette = ArgbPalette(platform::ShownColours(machine));
  for (int y = 0; y < frame.height; ++y)
    DrawGraphicsLine(machine.Pixels(), y, palette, &frame.pixels[frame.Index(0, y)]);
}

template <typename Pixel>
void DrawPictureLine(const TextPicture& picture, int y, Pixel* out, const AttributeColours<Pixel>& colours) {
  const int row = y / picture.char_height;
  const int line = y % picture.char_height;
  const int columns = picture.columns;
  const uint32_t first = static_cast<uint32_t>(row) * static_cast<uint32_t>(columns) * 2;
  const uint8_t* high = picture.font_high != nullptr ? picture.font_high : picture.font;
  const GlyphLines glyphs{{picture.font + line, high + line}, picture.font_stride, true};
  if (picture.dots == 8) {
    DrawCellLine<Pixel, 8>(out, picture.cells, first, ~0u, columns, glyphs, colours);
  } else {
    DrawCellLine<Pixel, 9>(out, picture.cells, first, ~0u, columns, glyphs, colours);
  }
}

}  // namespace

namespace {

// Whether a cell of the text page (kTextMemorySize bytes at `text`) has the
// blink bit of its attribute set: with blinking on, such a cell changes at
// every blink phase.
bool AnyBlinkingCell(const uint8_t* text) {
  for (size_t i = 1; i < platform::kTextMemorySize; i += 2)
    if ((text[i] & 0x80) != 0) return true;
  return false;
}

}  // namespace

int64_t FrameNumber(const Machine& machine, Ticks now) { return now / machine.FramePeriod(); }

bool DisplayState::Update(const Machine& machine, Ticks now) {
  const uint8_t mode = machine.VideoMode();
  std::array<uint8_t, platform::kCrtcRegisterCount> crtc{};
  for (size_t r = 0; r < crtc.size(); ++r) crtc[r] = machine.Crtc(static_cast<CrtcRegister>(r));
  const bool text = machine.TextMode();
  const int64_t frame = FrameNumber(machine, now);
  const platform::TextScanOut scan_out = platform::ReadTextScanOut(machine);
  // The blink phases matter only where something blinks: a cell with bit 7
  // (checked below with the memory) or a cursor that shows.
  const bool blink_visible = (frame / kCharBlinkFrames) % 2 == 0;
  const bool cursor_phase = text && scan_out.cursor_shown && (frame / kCursorBlinkFrames) % 2 == 0;
  // The attribute controller, the sequencer and the DAC, as the colours and
  // dots they make.
  const std::array<platform::Rgb, 16> colours = platform::ShownColours(machine);
  const std::array<uint8_t, platform::kAttributeRegisterCount> attribute = machine.Attribute().Registers();
  std::array<uint8_t, platform::kSequencerRegisterCount> sequencer{};
  for (size_t r = 0; r < sequencer.size(); ++r)
    sequencer[r] = machine.Sequencer(static_cast<platform::SequencerRegister>(r));

  const size_t text_bytes = platform::kTextMemorySize;
  const size_t font_bytes = platform::kFontBytes;
  const size_t size =
      text ? text_bytes + 2 * font_bytes : static_cast<size_t>(platform::kGraphicsWidth) * platform::kGraphicsHeight;
  const uint8_t* fonts[2] = {machine.FontPlane() + scan_out.font_offset[0],
                             machine.FontPlane() + scan_out.font_offset[1]};
  const bool blink_enabled = machine.BlinkEnabled();
  // Where the display starts: the start address and the preset row scan.
  const auto but_start = [](std::array<uint8_t, platform::kCrtcRegisterCount> registers) {
    for (const CrtcRegister r :
         {CrtcRegister::StartAddressHigh, CrtcRegister::StartAddressLow, CrtcRegister::PresetRowScan}) {
      registers[static_cast<size_t>(r)] = 0;
    }
    return registers;
  };
  const bool start_moved = valid_ && crtc != crtc_ && but_start(crtc) == but_start(crtc_);
  const bool same_but_crtc = mode == mode_ && cursor_phase == cursor_phase_ && blink_enabled == blink_enabled_ &&
                             memory_.size() == size && colours == colours_ && attribute == attribute_ &&
                             sequencer == sequencer_;
  bool changed = !valid_ || crtc != crtc_ || !same_but_crtc;
  // Only where the display starts differs: the rest is compared below.
  bool only_start_moved = text && start_moved && same_but_crtc;
  if (only_start_moved) {
    only_start_moved = std::memcmp(memory_.data(), machine.TextMemory(), text_bytes) == 0 &&
                       std::memcmp(memory_.data() + text_bytes, fonts[0], font_bytes) == 0 &&
                       std::memcmp(memory_.data() + text_bytes + font_bytes, fonts[1], font_bytes) == 0;
  }
  if (only_start_moved && blink_enabled && blink_visible != blink_visible_) {
    only_start_moved = !AnyBlinkingCell(machine.TextMemory());
  }
  if (!changed) {
    if (text) {
      changed = std::memcmp(memory_.data(), machine.TextMemory(), text_bytes) != 0 ||
                std::memcmp(memory_.data() + text_bytes, fonts[0], font_bytes) != 0 ||
                std::memcmp(memory_.data() + text_bytes + font_bytes, fonts[1], font_bytes) != 0;
    } else {
      changed = std::memcmp(memory_.data(), machine.Pixels(), size) != 0;
    }
  }
  if (!changed && text && blink_enabled && blink_visible != blink_visible_) {
    changed = AnyBlinkingCell(machine.TextMemory());
  }
  if (!changed) return false;
  only_start_moved_ = only_start_moved;
  valid_ = true;
  mode_ = mode;
  crtc_ = crtc;
  blink_visible_ = blink_visible;
  blink_enabled_ = blink_enabled;
  cursor_phase_ = cursor_phase;
  colours_ = colours;
  attribute_ = attribute;
  sequencer_ = sequencer;
  memory_.resize(size);
  if (text) {
    std::memcpy(memory_.data(), machine.TextMemory(), text_bytes);
    std::memcpy(memory_.data() + text_bytes, fonts[0], font_bytes);
    std::memcpy(memory_.data() + text_bytes + font_bytes, fonts[1], font_bytes);
  } else {
    std::memcpy(memory_.data(), machine.Pixels(), size);
  }
  return true;
}

Ticks DisplayState::NextChange(const Machine& machine, Ticks now) const {
  if (!valid_ || !machine.TextMode() || memory_.size() < platform::kTextMemorySize) return platform::kNever;
  const int64_t frame = FrameNumber(machine, now);
  int64_t next = INT64_MAX;
  if (platform::ReadTextScanOut(machine).cursor_shown) next = (frame / kCursorBlinkFrames + 1) * kCursorBlinkFrames;
  if (blink_enabled_ && AnyBlinkingCell(memory_.data())) {
    next = std::min(next, (frame / kCharBlinkFrames + 1) * kCharBlinkFrames);
  }
  return next == INT64_MAX ? platform::kNever : next * machine.FramePeriod();
}

void RenderFrame(const Machine& machine, Ticks now, Frame& frame) {
  if (machine.TextMode()) {
    RenderText(machine, now, frame);
  } else {
    RenderGraphics(machine, frame);
  }
}

void FreeLines(const std::initializer_list<const LineFrame*>& frames, std::vector<uint16_t>& free) {
  std::array<bool, LineStore::kLines> used{};
  for (const LineFrame* frame : frames)
    for (const uint16_t line : frame->lines) used[line] = true;
  free.clear();
  for (int line = LineStore::kLines - 1; line >= 0; --line)
    if (!used[static_cast<size_t>(line)]) free.push_back(static_cast<uint16_t>(line));
}

void RenderFrameOver(const Machine& machine, Ticks now, LineStore& store, LineFrame& frame, TextLineSources& sources,
                     bool only_start_moved, std::vector<uint16_t>& free) {
  const auto take = [&] {
    const uint16_t line = free.back();
    free.pop_back();
    return line;
  };
  if (machine.TextMode()) {
    const bool reuse = only_start_moved && frame.width == kTextWidth && frame.height == kTextHeight &&
                       frame.lines.size() == static_cast<size_t>(kTextHeight);
    std::array<uint16_t, kTextHeight> was{};
    if (reuse) std::copy(frame.lines.begin(), frame.lines.end(), was.begin());
    frame.width = kTextWidth;
    frame.height = kTextHeight;
    frame.lines.resize(static_cast<size_t>(kTextHeight));
    RenderText(
        machine, now,
        [&](int y) {
          const uint16_t line = take();
          frame.lines[static_cast<size_t>(y)] = line;
          return store.Line(line);
        },
        &sources, reuse,
        [&](int y, int from) { frame.lines[static_cast<size_t>(y)] = was[static_cast<size_t>(from)]; });
  } else {
    frame.width = platform::kGraphicsWidth;
    frame.height = platform::kGraphicsHeight;
    frame.lines.resize(static_cast<size_t>(frame.height));
    const std::array<uint32_t, 16> palette = ArgbPalette(platform::ShownColours(machine));
    for (int y = 0; y < frame.height; ++y) {
      const uint16_t line = take();
      frame.lines[static_cast<size_t>(y)] = line;
      DrawGraphicsLine(machine.Pixels(), y, palette, store.Line(line));
    }
  }
}

void Pixels(const LineStore& store, const LineFrame& frame, Frame& out) {
  out.width = frame.width;
  out.height = frame.height;
  out.pixels.resize(out.Index(0, out.height));
  for (int y = 0; y < frame.height; ++y) {
    std::copy_n(store.Line(frame.lines[static_cast<size_t>(y)]), frame.width, &out.pixels[out.Index(0, y)]);
  }
}

Frame RenderFrame(const Machine& machine, Ticks now) {
  Frame frame;
  RenderFrame(machine, now, frame);
  return frame;
}

Frame RenderTextPicture(const TextPicture& picture) {
  const std::array<uint32_t, 16> palette = ArgbPalette(picture.palette);
  const auto colours = MakeAttributeColours(palette, true, !picture.ice);
  Frame frame;
  frame.width = picture.columns * picture.dots;
  frame.height = picture.rows * picture.char_height;
  frame.pixels.resize(frame.Index(0, frame.height));
  for (int y = 0; y < frame.height; ++y) DrawPictureLine(picture, y, &frame.pixels[frame.Index(0, y)], colours);
  return frame;
}

namespace {

// Packed rows: a glyph byte's eight dots as eight nibbles, all ones where
// the dot is foreground, the first dot in the top nibble; a cell line is
// then one select of 32 bits between its two colours, each repeated in all
// eight nibbles.
struct NibbleMasks {
  std::array<uint32_t, 256> dots{};
  constexpr NibbleMasks() {
    for (uint32_t b = 0; b < 256; ++b)
      for (uint32_t i = 0; i < 8; ++i)
        if (b & (0x80u >> i)) dots[b] |= 0xFu << (28 - 4 * i);
  }
};
constexpr NibbleMasks kNibbleMasks{};

// Every attribute's background and its difference to the foreground, each
// colour number in all eight nibbles.
struct PackedColours {
  std::array<uint32_t, 256> bg{};
  std::array<uint32_t, 256> diff{};
};

PackedColours MakePackedColours(bool blink_enabled) {
  const auto numbers = MakeAttributeColours(kColourNumbers, true, blink_enabled);
  PackedColours packed;
  for (size_t a = 0; a < 256; ++a) {
    packed.bg[a] = 0x11111111u * numbers.bg[a];
    packed.diff[a] = 0x11111111u * static_cast<uint32_t>(numbers.fg[a] ^ numbers.bg[a]);
  }
  return packed;
}

// Stores the top `bytes` bytes of `v`, most significant first.
inline void StoreHigh(uint8_t* out, uint64_t v, size_t bytes) {
  const uint64_t be = __builtin_bswap64(v);
  std::memcpy(out, &be, bytes);
}

// One scan line of cells as packed nibbles: 8 dots make 4 bytes; 9 dots
// make 4.5, so cells go by pairs of 9 bytes (an odd last cell: 4 bytes and
// the high nibble of a fifth).
template <int Dots>
void DrawPackedCellLine(uint8_t* out, const uint8_t* cells, int columns, const GlyphLines& glyphs,
                        const PackedColours& colours) {
  const auto& masks = kNibbleMasks.dots;
  const auto& line_graphics = kDotMasks<uint32_t>.line_graphics;
  const int stride = glyphs.stride;
  // The cell's nine (or eight) nibbles, the first dot highest.
  const auto cell = [&](int c) -> uint64_t {
    const uint8_t ch = cells[2 * c];
    const uint8_t attr = cells[2 * c + 1];
    const uint8_t bits = glyphs.font[(attr >> 3) & 1][ch * stride];
    const uint32_t bg = colours.bg[attr];
    const uint32_t diff = colours.diff[attr];
    const uint32_t eight = bg ^ (diff & masks[bits]);
    if constexpr (Dots == 8) {
      return eight;
    } else {
      const uint32_t ninth = line_graphics[ch] ? eight & 0xFu : bg & 0xFu;  // the eighth again, or background
      return uint64_t{eight} << 4 | ninth;
    }
  };
  int c = 0;
  if constexpr (Dots == 8) {
    for (; c < columns; ++c) StoreHigh(out + 4 * c, cell(c) << 32, 4);
  } else {
    for (; c + 2 <= columns; c += 2) {
      const uint64_t a = cell(c);
      const uint64_t b = cell(c + 1);
      uint8_t* pair = out + 9 * (c / 2);
      StoreHigh(pair, a << 28 | b >> 8, 8);
      pair[8] = static_cast<uint8_t>(b);
    }
    if (c < columns) StoreHigh(out + 9 * (c / 2), cell(c) << 28, 5);
  }
}

}  // namespace

void DrawTextPictureRow(const TextPicture& picture, int y, uint8_t* row) {
  static const PackedColours blinking = MakePackedColours(true);
  static const PackedColours ice = MakePackedColours(false);
  const int line = y % picture.char_height;
  const uint8_t* cells =
      picture.cells + static_cast<size_t>(y / picture.char_height) * static_cast<size_t>(picture.columns) * 2;
  const uint8_t* high = picture.font_high != nullptr ? picture.font_high : picture.font;
  const GlyphLines glyphs{{picture.font + line, high + line}, picture.font_stride, true};
  const PackedColours& colours = picture.ice ? ice : blinking;
  if (picture.dots == 8) {
    DrawPackedCellLine<8>(row, cells, picture.columns, glyphs, colours);
  } else {
    DrawPackedCellLine<9>(row, cells, picture.columns, glyphs, colours);
  }
}

namespace {

// For each pixel of `to` pixels across, the pixels of `from` it covers and
// their weights in 1/256ths of the whole: a box of from/to pixels.
struct Span {
  int first = 0;
  std::vector<int> weights;
};
std::vector<Span> AreaSpans(int from, int to) {
  std::vector<Span> spans(static_cast<size_t>(to));
  for (int i = 0; i < to; ++i) {
    // In units of 1/(to) of a source pixel, to stay in integers.
    const int64_t begin = int64_t{i} * from, end = int64_t{i + 1} * from;
    Span& s = spans[static_cast<size_t>(i)];
    s.first = static_cast<int>(begin / to);
    int given = 0;
    for (int64_t p = s.first; p * to < end; ++p) {
      const int64_t cover = std::min(end, (p + 1) * to) - std::max(begin, p * to);
      const int w = static_cast<int>(cover * 256 / from);
      s.weights.push_back(w);
      given += w;
    }
    s.weights.back() += 256 - given;  // rounding: the weights make a whole
  }
  return spans;
}

}  // namespace

Frame AreaScaled(const Frame& frame, int width, int height) {
  Frame out;
  out.width = std::clamp(width, 1, std::max(frame.width, 1));
  out.height = std::clamp(height, 1, std::max(frame.height, 1));
  out.pixels.assign(out.Index(0, out.height), 0xFF000000u);
  if (frame.width <= 0 || frame.height <= 0) return out;
  const std::vector<Span> across = AreaSpans(frame.width, out.width);
  const std::vector<Span> down = AreaSpans(frame.height, out.height);
  // Across first, into rows of 8-bit channels times 256.
  std::vector<uint32_t> rows(out.Index(0, frame.height) * 3);  // out's width, frame's height
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      const Span& s = across[static_cast<size_t>(x)];
      uint32_t r = 0, g = 0, b = 0;
      for (size_t k = 0; k < s.weights.size(); ++k) {
        const uint32_t p = frame.At(s.first + static_cast<int>(k), y);
        const auto w = static_cast<uint32_t>(s.weights[k]);
        r += (p >> 16 & 0xFF) * w;
        g += (p >> 8 & 0xFF) * w;
        b += (p & 0xFF) * w;
      }
      uint32_t* cell = &rows[out.Index(x, y) * 3];
      cell[0] = r;
      cell[1] = g;
      cell[2] = b;
    }
  }
  for (int y = 0; y < out.height; ++y) {
    const Span& s = down[static_cast<size_t>(y)];
    for (int x = 0; x < out.width; ++x) {
      uint64_t r = 0, g = 0, b = 0;
      for (size_t k = 0; k < s.weights.size(); ++k) {
        const uint32_t* cell = &rows[out.Index(x, s.first + static_cast<int>(k)) * 3];
        const auto w = static_cast<uint64_t>(s.weights[k]);
        r += cell[0] * w;
        g += cell[1] * w;
        b += cell[2] * w;
      }
      const auto channel = [](uint64_t v) { return static_cast<uint32_t>(std::min<uint64_t>((v + 32768) >> 16, 255)); };
      out.pixels[out.Index(x, y)] = 0xFF000000u | channel(r) << 16 | channel(g) << 8 | channel(b);
    }
  }
  return out;
}

}  // namespace host
