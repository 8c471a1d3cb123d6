// What the decoders share: a canvas of cells that grows by rows as a
// picture is written, bounded by kMaxPictureCells, and small readers of
// the formats' numbers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "ansi/formats.h"

namespace ansi::formats {

inline uint16_t Le16(std::span<const uint8_t> d, size_t at) { return static_cast<uint16_t>(d[at] | d[at + 1] << 8); }
inline uint32_t Be32(std::span<const uint8_t> d, size_t at) {
  return uint32_t{d[at]} << 24 | uint32_t{d[at + 1]} << 16 | uint32_t{d[at + 2]} << 8 | d[at + 3];
}

// The rows of a picture `columns` wide, made as they are written. Writes
// beyond the cell limit are dropped and mark the canvas full.
class Canvas {
 public:
  explicit Canvas(int columns) : columns_(std::clamp(columns, 1, kMaxPictureColumns)) {}

  int columns() const { return columns_; }
  int rows() const { return rows_; }
  bool full() const { return full_; }
  int MaxRows() const { return static_cast<int>(kMaxPictureCells / static_cast<size_t>(columns_)); }

  // Room for `cells` cells (up to the limit) before they are made: for a
  // format whose every byte may be a cell.
  void Reserve(size_t cells) { cells_.reserve(std::min(cells, kMaxPictureCells) * 2); }
  // Makes rows 0..row exist (blank: character 0, attribute 0); false past the limit.
  bool Reach(int row) {
    if (row < rows_) return true;
    if (row >= MaxRows()) {
      full_ = true;
      return false;
    }
    rows_ = row + 1;
    const size_t size = static_cast<size_t>(rows_) * static_cast<size_t>(columns_) * 2;
    if (size > cells_.capacity()) cells_.reserve(std::max(size, cells_.capacity() * 2));
    cells_.resize(size, 0);
    return true;
  }
  void Put(int row, int column, uint8_t character, uint8_t attribute) {
    if (row < 0 || column < 0 || column >= columns_ || !Reach(row)) return;
    uint8_t* cell =
        &cells_[(static_cast<size_t>(row) * static_cast<size_t>(columns_) + static_cast<size_t>(column)) * 2];
    cell[0] = character;
    cell[1] = attribute;
  }
  // `count` characters of one attribute along a row that Reach made, from
  // `column` (count <= columns() - column).
  void PutRun(int row, int column, const uint8_t* characters, size_t count, uint8_t attribute) {
    uint8_t* cell =
        &cells_[(static_cast<size_t>(row) * static_cast<size_t>(columns_) + static_cast<size_t>(column)) * 2];
    for (size_t i = 0; i < count; ++i) {
      cell[i * 2] = characters[i];
      cell[i * 2 + 1] = attribute;
    }
  }
  // Cells in reading order, row after row; a row is added as the first
  // cell past the last one comes.
  void Append(uint8_t character, uint8_t attribute) {
    const size_t at = next_ * 2;
    ++next_;
    if (at >= cells_.size() && !Reach(rows_)) return;
    cells_[at] = character;
    cells_[at + 1] = attribute;
  }
  // `count` (character, attribute) pairs at once.
  void AppendPairs(const uint8_t* pairs, size_t count) {
    while (count > 0) {
      const size_t at = next_ * 2;
      if (at >= cells_.size() && !Reach(rows_)) {
        next_ += count;
        return;
      }
      const size_t n = std::min((cells_.size() - at) / 2, count);
      std::copy_n(pairs, n * 2, cells_.data() + at);
      pairs += n * 2;
      count -= n;
      next_ += n;
    }
  }
  size_t appended() const { return next_; }
  // The attribute of cell `cell` of those made, in reading order.
  uint8_t AttributeOf(size_t cell) const { return cells_[cell * 2 + 1]; }
  void Clear() {
    cells_.clear();
    rows_ = 0;
    next_ = 0;
  }

  DecodedPicture Take(PictureFormat format) {
    DecodedPicture p;
    p.format = format;
    p.columns = columns_;
    p.rows = rows_;
    p.cells = std::move(cells_);
    p.cut = full_;
    return p;
  }

 private:
  int columns_;
  int rows_ = 0;
  size_t next_ = 0;
  bool full_ = false;
  std::vector<uint8_t> cells_;
};

inline DecodeResult Fail(std::string error) { return {std::nullopt, std::move(error)}; }
inline DecodeResult Done(DecodedPicture picture) { return {std::move(picture), {}}; }

}  // namespace ansi::formats

namespace ansi::formats {

// The cursor of the text formats (PCBoard, Avatar, TundraDraw): characters
// go to the cursor and move it right, wrapping at the picture's width; CR
// returns to column 0, LF goes down a row (as text files and BBS screens
// have them).
struct TextCursor {
  Canvas& canvas;
  int row = 0;
  int column = 0;
  uint8_t attribute = 0x07;

  void Write(uint8_t character) {
    if (column >= canvas.columns()) {
      column = 0;
      ++row;
    }
    canvas.Put(row, column, character, attribute);
    ++column;
  }
  void CarriageReturn() { column = 0; }
  void LineFeed() {
    ++row;
    canvas.Reach(row);
  }
  // A last row that holds only the cursor after a final line end is no row of the picture.
  DecodedPicture Take(PictureFormat format) { return canvas.Take(format); }
};

}  // namespace ansi::formats
