#include "host/terminal/screen.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/cp437.h"

namespace host::terminal {

namespace {

// Glyphs that show no foreground, and the one that shows no background.
bool ShowsForeground(char32_t glyph) { return glyph != U' ' && glyph != U'\u00A0'; }
bool ShowsBackground(const Cell& cell) { return cell.glyph != U'\u2588' || cell.blink; }

void AppendNumber(std::string& out, int value) { out += std::to_string(value); }

void AppendUtf8(std::string& out, char32_t cp) {
  // Nothing below 20h or in 7Fh-9Fh reaches the terminal: those are controls.
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp > 0x10FFFF) cp = U' ';
  platform::AppendUtf8(out, cp);
}

}  // namespace

Cell TextCell(uint8_t character, uint8_t attribute, bool blink_enabled, const std::array<Rgb, 16>& palette) {
  Cell cell;
  cell.glyph = platform::kCp437ToUnicode[character];
  cell.fg = palette[attribute & 0x0F];
  cell.bg = palette[(attribute >> 4) & (blink_enabled ? 0x07 : 0x0F)];
  cell.blink = blink_enabled && (attribute & 0x80) != 0;
  cell.plain = false;
  return cell;
}

void CellGrid::Resize(int columns, int rows) {
  columns_ = columns;
  rows_ = rows;
  cells_.assign(static_cast<size_t>(columns * rows), Cell{});
}

void CellGrid::Clear() { cells_.assign(cells_.size(), Cell{}); }

void CellGrid::PutText(int row, int column, const std::string& text, uint8_t attribute) {
  if (row < 0 || row >= rows_) return;
  for (const char ch : text) {
    if (column >= columns_) break;
    if (column >= 0) at(row, column) = TextCell(static_cast<uint8_t>(ch), attribute);
    ++column;
  }
}

void FrameEncoder::Invalidate(int columns, int rows) {
  shown_.Resize(columns, rows);
  clear_pending_ = true;
  cursor_row_ = cursor_column_ = -1;
}

int32_t FrameEncoder::ColourKey(Rgb colour) const {
  switch (depth_) {
    case ColourDepth::TrueColour:
      return (int32_t{colour.r} << 16) | (int32_t{colour.g} << 8) | colour.b;
    case ColourDepth::Xterm256:
      return Nearest256(colour);
    case ColourDepth::Ansi16:
      return Nearest16(colour);
  }
  return -1;
}

// SGR colour parameters (ECMA-48 8.3.117): 38/48;2;r;g;b for direct colour,
// 38/48;5;n for the xterm set, 30-37/40-47 and the bright 90-97/100-107.
void FrameEncoder::AppendColour(std::string& out, int32_t key, bool foreground) const {
  switch (depth_) {
    case ColourDepth::TrueColour:
      out += foreground ? "38;2;" : "48;2;";
      AppendNumber(out, (key >> 16) & 0xFF);
      out += ';';
      AppendNumber(out, (key >> 8) & 0xFF);
      out += ';';
      AppendNumber(out, key & 0xFF);
      break;
    case ColourDepth::Xterm256:
      out += foreground ? "38;5;" : "48;5;";
      AppendNumber(out, key);
      break;
    case ColourDepth::Ansi16: {
      const int base = (key & 8) ? (foreground ? 90 : 100) : (foreground ? 30 : 40);
      AppendNumber(out, base + AnsiColourOf(static_cast<uint8_t>(key & 7)));
      break;
    }
  }
}

void FrameEncoder::MoveTo(std::string& out, int row, int column) {
  if (row == cursor_row_ && column == cursor_column_) return;
  if (row == cursor_row_ && cursor_column_ >= 0 && column > cursor_column_) {
    out += "\x1b[";  // CUF - ECMA-48 8.3.20
    if (column - cursor_column_ > 1) AppendNumber(out, column - cursor_column_);
    out += 'C';
  } else {
    out += "\x1b[";  // CUP - ECMA-48 8.3.21
    if (row > 0 || column > 0) AppendNumber(out, row + 1);
    if (column > 0) {
      out += ';';
      AppendNumber(out, column + 1);
    }
    out += 'H';
  }
  cursor_row_ = row;
  cursor_column_ = column;
}

void FrameEncoder::SetPen(std::string& out, const Cell& cell) {
  if (cell.plain) {
    if (!pen_known_ || pen_fg_ != -1 || pen_bg_ != -1 || pen_blink_) {
      out += "\x1b[0m";
      pen_known_ = true;
      pen_fg_ = pen_bg_ = -1;
      pen_blink_ = false;
    }
    return;
  }
  const size_t start = out.size();
  out += "\x1b[";
  const size_t params = out.size();
  if (!pen_known_) {
    out += '0';
    pen_known_ = true;
    pen_fg_ = pen_bg_ = -1;
    pen_blink_ = false;
  }
  auto param_separator = [&] {
    if (out.size() > params) out += ';';
  };
  if (cell.blink != pen_blink_) {
    param_separator();
    out += cell.blink ? "5" : "25";
    pen_blink_ = cell.blink;
  }
  if (ShowsForeground(cell.glyph)) {
    const int32_t key = ColourKey(cell.fg);
    if (key != pen_fg_) {
      param_separator();
      AppendColour(out, key, true);
      pen_fg_ = key;
    }
  }
  if (ShowsBackground(cell)) {
    const int32_t key = ColourKey(cell.bg);
    if (key != pen_bg_) {
      param_separator();
      AppendColour(out, key, false);
      pen_bg_ = key;
    }
  }
  if (out.size() == params) {
    out.resize(start);  // nothing to change
  } else {
    out += 'm';  // SGR - ECMA-48 8.3.117
  }
}

size_t FrameEncoder::Differences(const CellGrid& next, int shift, size_t give_up) const {
  static const Cell kBlank{};
  size_t count = 0;
  for (int row = 0; row < next.rows(); ++row) {
    const int from = row + shift;
    for (int column = 0; column < next.columns(); ++column) {
      const Cell& was = from >= 0 && from < shown_.rows() ? shown_.at(from, column) : kBlank;
      if (!(next.at(row, column) == was) && ++count >= give_up) return count;
    }
  }
  return count;
}

void FrameEncoder::ScrollShown(int shift) {
  CellGrid moved(shown_.columns(), shown_.rows());
  for (int row = 0; row < shown_.rows(); ++row) {
    const int from = row + shift;
    if (from < 0 || from >= shown_.rows()) continue;
    for (int column = 0; column < shown_.columns(); ++column) moved.at(row, column) = shown_.at(from, column);
  }
  shown_ = std::move(moved);
}

void FrameEncoder::Encode(const CellGrid& next, const CursorSpot& cursor, std::string& out) {
  if (clear_pending_) {
    // ED 2 in the default colours; after it every cell is plain blank.
    out += "\x1b[0m\x1b[2J";
    pen_known_ = true;
    pen_fg_ = pen_bg_ = -1;
    pen_blink_ = false;
    shown_.Clear();
    clear_pending_ = false;
    cursor_shown_.visible = false;
  }
  // A picture that moved by a row or two: let the terminal move what it
  // shows (SU / SD - ECMA-48 8.3.147, 8.3.113) and write the rows that came
  // in, instead of every cell again. The rows it brings in are erased in the
  // default colours, so the pen is reset first.
  if (next.rows() == shown_.rows() && next.columns() == shown_.columns()) {
    size_t best = Differences(next, 0, SIZE_MAX);
    int best_shift = 0;
    if (best > static_cast<size_t>(2 * next.columns())) {
      for (const int shift : {1, -1, 2, -2, 3, -3}) {
        const size_t d = Differences(next, shift, best);
        if (d + static_cast<size_t>(next.columns()) < best) {
          best = d;
          best_shift = shift;
        }
      }
    }
    if (best_shift != 0) {
      SetPen(out, Cell{});
      out += "\x1b[";
      if (std::abs(best_shift) > 1) AppendNumber(out, std::abs(best_shift));
      out += best_shift > 0 ? 'S' : 'T';
      ScrollShown(best_shift);
    }
  }
  const int rows = std::min(next.rows(), shown_.rows());
  const int columns = std::min(next.columns(), shown_.columns());
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const Cell& cell = next.at(row, column);
      Cell& old = shown_.at(row, column);
      if (cell == old) continue;
      MoveTo(out, row, column);
      SetPen(out, cell);
      AppendUtf8(out, cell.glyph);
      old = cell;
      if (++cursor_column_ >= shown_.columns()) cursor_row_ = cursor_column_ = -1;  // pending wrap
    }
  }
  if (cursor.visible) {
    MoveTo(out, cursor.row, cursor.column);
    if (!cursor_shown_.visible) out += "\x1b[?25h";  // DECTCEM on
  } else if (cursor_shown_.visible) {
    out += "\x1b[?25l";
  }
  cursor_shown_ = cursor;
}

}  // namespace host::terminal
