// The terminal's screen as a grid of cells, and the encoder that brings the
// terminal from the last frame it was sent to the next with as few bytes as
// it can: only changed cells are written, colours only when they change, the
// cursor moved only across gaps (ECMA-48 CUP, CUF and SGR).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/terminal/colour.h"

namespace host::terminal {

struct Cell {
  char32_t glyph = U' ';
  Rgb fg, bg;
  bool blink = false;
  bool plain = true;  // the terminal's own colours (a cell outside the PC's screen)
  friend bool operator==(const Cell&, const Cell&) = default;
};

// A cell of the PC's text screen, from its character and attribute bytes:
// the character as its CP437 glyph, the colours of the VGA palette, bit 7
// as blink with the background of bits 4-6 (the VGA's power-on setting),
// or, with `blink_enabled` false, as the background's intensity.
Cell TextCell(uint8_t character, uint8_t attribute, bool blink_enabled = true,
              const std::array<Rgb, 16>& palette = kVgaPalette);

class CellGrid {
 public:
  CellGrid() = default;
  CellGrid(int columns, int rows) { Resize(columns, rows); }
  void Resize(int columns, int rows);
  void Clear();  // every cell plain blank
  int columns() const { return columns_; }
  int rows() const { return rows_; }
  Cell& at(int row, int column) { return cells_[static_cast<size_t>(row * columns_ + column)]; }
  const Cell& at(int row, int column) const { return cells_[static_cast<size_t>(row * columns_ + column)]; }
  // Writes text of this program's own (ASCII) from (row, column), cut at the edge.
  void PutText(int row, int column, const std::string& text, uint8_t attribute);
  friend bool operator==(const CellGrid&, const CellGrid&) = default;

 private:
  int columns_ = 0;
  int rows_ = 0;
  std::vector<Cell> cells_;
};

// Where the terminal's cursor should be shown, if anywhere.
struct CursorSpot {
  bool visible = false;
  int row = 0;
  int column = 0;
  friend bool operator==(const CursorSpot&, const CursorSpot&) = default;
};

class FrameEncoder {
 public:
  explicit FrameEncoder(ColourDepth depth) : depth_(depth) {}

  // Forgets what the terminal shows: the next frame starts by clearing the
  // screen (in the terminal's own colours) and writes every cell that is not
  // plain blank. Used at start and after a resize.
  void Invalidate(int columns, int rows);

  // Appends to `out` what turns the terminal's screen into `next`; nothing
  // at all when nothing changed. `next` must have the size last given to
  // Invalidate.
  void Encode(const CellGrid& next, const CursorSpot& cursor, std::string& out);

  ColourDepth depth() const { return depth_; }

 private:
  // The colour as this terminal is told it, packed to compare: 24-bit RGB,
  // an xterm index or a VGA colour number; -1 for the terminal's default.
  int32_t ColourKey(Rgb colour) const;
  void AppendColour(std::string& out, int32_t key, bool foreground) const;
  void MoveTo(std::string& out, int row, int column);
  void SetPen(std::string& out, const Cell& cell);
  // Cells of `next` that differ from the shown screen moved up by `shift`
  // rows (down when negative), rows moved in counting as plain blank.
  size_t Differences(const CellGrid& next, int shift, size_t give_up) const;
  void ScrollShown(int shift);

  ColourDepth depth_;
  CellGrid shown_;
  bool clear_pending_ = true;
  // The terminal's state as the bytes sent so far left it.
  int cursor_row_ = -1, cursor_column_ = -1;  // -1: unknown
  bool pen_known_ = false;
  int32_t pen_fg_ = -1, pen_bg_ = -1;
  bool pen_blink_ = false;
  CursorSpot cursor_shown_;
};

}  // namespace host::terminal
