#include "host/terminal/view.h"

#include <algorithm>
#include <array>

namespace host::terminal {

namespace {

constexpr uint32_t kTextCells = platform::kTextMemorySize / 2;  // the CRTC counts in characters
constexpr uint8_t kNoteAttribute = 0x70;                        // black on grey, as a status line

// The cursor as the CRTC draws it: Cursor Start bit 5 switches it off, and a
// start line past the end line or the character height draws nothing.
bool TextCursorShown(const platform::Machine& machine) {
  using platform::CrtcRegister;
  const uint8_t start = machine.Crtc(CrtcRegister::CursorStart);
  const uint8_t end = machine.Crtc(CrtcRegister::CursorEnd) & 0x1F;
  if (start & 0x20) return false;
  return (start & 0x1F) <= end && (start & 0x1F) < std::max(machine.CharHeight(), 1);
}

}  // namespace

std::string ShortTerminalNote(int mode_rows, int shown_rows) {
  return " 80x" + std::to_string(mode_rows) + ": rows 1-" + std::to_string(shown_rows) + " of " +
         std::to_string(mode_rows) + " shown - the terminal is too short for the rest ";
}

void ComposeText(const platform::Machine& machine, CellGrid& grid, CursorSpot& cursor) {
  using platform::CrtcRegister;
  grid.Clear();
  cursor = {};
  const int mode_rows = std::clamp(machine.TextRows(), 1, 60);
  const int columns = std::min(grid.columns(), kTextColumns);
  const bool short_terminal = grid.rows() < mode_rows;
  const int shown_rows = short_terminal ? grid.rows() - 1 : mode_rows;
  const uint32_t start = machine.CrtcStartAddress();
  const uint8_t* text = machine.TextMemory();
  for (int row = 0; row < shown_rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const uint32_t cell = (start + static_cast<uint32_t>(row * kTextColumns + column)) % kTextCells;
      grid.at(row, column) = TextCell(text[cell * 2], text[cell * 2 + 1]);
    }
  }
  if (short_terminal && grid.rows() > 0) {
    std::string note = ShortTerminalNote(mode_rows, shown_rows);
    note.resize(static_cast<size_t>(std::max(columns, 0)), ' ');
    grid.PutText(grid.rows() - 1, 0, note, kNoteAttribute);
  }
  if (TextCursorShown(machine)) {
    const uint32_t location =
        (uint32_t{machine.Crtc(CrtcRegister::CursorLocationHigh)} << 8) | machine.Crtc(CrtcRegister::CursorLocationLow);
    const int64_t offset = static_cast<int64_t>(location) - start;
    if (offset >= 0 && offset < int64_t{shown_rows} * kTextColumns) {
      const int row = static_cast<int>(offset / kTextColumns), column = static_cast<int>(offset % kTextColumns);
      if (column < columns) cursor = {true, row, column};
    }
  }
}

void ComposeOverview(const uint8_t* pixels, CellGrid& grid) {
  const int columns = grid.columns(), rows = grid.rows();
  if (columns <= 0 || rows <= 0) return;
  auto majority = [&](int x0, int x1, int y0, int y1) {
    std::array<int, 16> counts{};
    x1 = std::max(x1, x0 + 1);
    y1 = std::max(y1, y0 + 1);
    for (int y = y0; y < y1; ++y) {
      const uint8_t* line = pixels + y * platform::kGraphicsWidth;
      for (int x = x0; x < x1; ++x) ++counts[line[x] & 0x0F];
    }
    return static_cast<uint8_t>(std::max_element(counts.begin(), counts.end()) - counts.begin());
  };
  for (int row = 0; row < rows; ++row) {
    const int y0 = 2 * row * platform::kGraphicsHeight / (2 * rows);
    const int ym = (2 * row + 1) * platform::kGraphicsHeight / (2 * rows);
    const int y1 = (2 * row + 2) * platform::kGraphicsHeight / (2 * rows);
    for (int column = 0; column < columns; ++column) {
      const int x0 = column * platform::kGraphicsWidth / columns;
      const int x1 = (column + 1) * platform::kGraphicsWidth / columns;
      Cell& cell = grid.at(row, column);
      const uint8_t upper = majority(x0, x1, y0, std::min(ym, platform::kGraphicsHeight));
      const uint8_t lower = majority(x0, x1, ym, std::min(y1, platform::kGraphicsHeight));
      // An upper half block; a space where both halves agree, which needs no foreground.
      cell.glyph = upper == lower ? U' ' : U'\u2580';
      cell.fg = kVgaPalette[upper];
      cell.bg = kVgaPalette[lower];
      cell.blink = false;
      cell.plain = false;
    }
  }
}

}  // namespace host::terminal
