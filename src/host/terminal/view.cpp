#include "host/terminal/view.h"

#include <algorithm>
#include <array>

namespace host::terminal {

namespace {

constexpr uint32_t kTextCells = platform::kTextMemorySize / 2;  // the CRTC counts in characters
constexpr uint8_t kNoteAttribute = 0x70;                        // black on grey, as a status line

}  // namespace

std::string SmallTerminalNote(int mode_rows, int shown_rows, int shown_columns, int width) {
  const bool short_terminal = shown_rows < mode_rows, narrow = shown_columns < kTextColumns;
  const std::string mode = std::to_string(mode_rows), columns_of = std::to_string(shown_columns);
  const std::string rows_long = "rows 1-" + std::to_string(shown_rows) + " of " + mode;
  const std::string columns_long = "columns 1-" + columns_of + " of " + std::to_string(kTextColumns);
  const std::string rows_short = "rows 1-" + std::to_string(shown_rows) + "/" + mode;
  const std::string columns_short = "cols 1-" + columns_of + "/" + std::to_string(kTextColumns);
  const auto both = [&](const std::string& rows, const std::string& columns, const char* comma) {
    return short_terminal && narrow ? rows + comma + columns : short_terminal ? rows : columns;
  };
  const char* what = short_terminal && narrow ? "small" : short_terminal ? "short" : "narrow";
  const std::string head = " 80x" + mode + ": ";
  const std::string wordings[] = {
      head + both(rows_long, columns_long, ", ") + " shown - the terminal is too " + what + " for the rest ",
      head + both(rows_long, columns_long, ", ") + " shown - the terminal is too " + what + " ",
      head + both(rows_long, columns_long, ", ") + " shown ",
      head + both(rows_short, columns_short, ", ") + " ",
      " " + both(rows_short, columns_short, " ") + " ",
      " " + (short_terminal ? rows_short : columns_short) + " ",
  };
  for (const std::string& wording : wordings) {
    if (static_cast<int>(wording.size()) <= width) return wording;
  }
  return wordings[std::size(wordings) - 1].substr(0, static_cast<size_t>(std::max(width, 0)));
}

TextWindow ShownText(const platform::Machine& machine, int terminal_columns, int terminal_rows) {
  TextWindow window;
  window.mode_rows = std::clamp(machine.TextRows(), 1, 60);
  // Rows wider than the VGA's 80 columns (a wide picture's page, its rows
  // further apart than 80 characters): a wide terminal shows as many of
  // them as it has columns.
  const int row_columns =
      std::max(kTextColumns, static_cast<int>(std::min<uint32_t>(platform::ReadTextScanOut(machine).row_stride, 1000)));
  window.columns = std::clamp(terminal_columns, 0, row_columns);
  const bool narrow = terminal_columns < kTextColumns;
  if (terminal_rows >= window.mode_rows && !narrow) {
    window.rows = window.mode_rows;
    const int spare_rows = terminal_rows - window.mode_rows, spare_columns = terminal_columns - window.columns;
    window.top = spare_rows >= kCentringMargin ? spare_rows / 2 : 0;
    window.left = spare_columns >= kCentringMargin ? spare_columns / 2 : 0;
    return window;
  }
  // The program reads typed keys through the BIOS (the selection screen, its
  // help page): its status line is the last row, and a title above can
  // spare its top row.
  const bool bios_keyboard = machine.GetIntVec(platform::kKeyboardVector) == machine.BiosKeyboardHandler();
  if (!narrow && terminal_rows == window.mode_rows - 1 && bios_keyboard) {
    window.first_row = 1;
    window.rows = terminal_rows;
    return window;
  }
  window.rows = std::clamp(std::min(window.mode_rows, terminal_rows - 1), 0, window.mode_rows);
  window.note_row = terminal_rows > 0 ? window.rows : -1;
  return window;
}

void ComposeText(const platform::Machine& machine, CellGrid& grid, CursorSpot& cursor) {
  // Black around the screen: the terminal's own colours would frame the
  // picture in whatever the user's theme has.
  Cell black;
  black.plain = false;
  for (int row = 0; row < grid.rows(); ++row) {
    for (int column = 0; column < grid.columns(); ++column) grid.at(row, column) = black;
  }
  cursor = {};
  const TextWindow window = ShownText(machine, grid.columns(), grid.rows());
  const int top = window.top, left = window.left;
  const int columns = window.columns;
  const int shown_rows = window.rows;
  const platform::TextScanOut scan_out = platform::ReadTextScanOut(machine);
  const uint32_t stride = scan_out.row_stride;
  const uint32_t start = scan_out.start + static_cast<uint32_t>(window.first_row) * stride;
  const uint8_t* text = machine.TextMemory();
  // The colours the machine's palette registers and DAC show now.
  const std::array<Rgb, 16> palette = platform::ShownColours(machine);
  for (int row = 0; row < shown_rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const uint32_t cell = (start + static_cast<uint32_t>(row) * stride + static_cast<uint32_t>(column)) % kTextCells;
      grid.at(top + row, left + column) = TextCell(text[cell * 2], text[cell * 2 + 1], scan_out.blink_enabled, palette);
    }
  }
  if (window.note_row >= 0) {
    std::string note = SmallTerminalNote(window.mode_rows, shown_rows, columns, columns);
    note.resize(static_cast<size_t>(std::max(columns, 0)), ' ');
    grid.PutText(window.note_row, 0, note, kNoteAttribute);
  }
  if (scan_out.cursor_shown && stride > 0) {
    const int64_t offset = int64_t{scan_out.cursor_location} - int64_t{start};
    if (offset >= 0 && offset < int64_t{shown_rows} * stride) {
      const int row = static_cast<int>(offset / stride), column = static_cast<int>(offset % stride);
      if (column < columns) cursor = {true, top + row, left + column};
    }
  }
}

void ComposeOverview(const uint8_t* pixels, CellGrid& grid, const std::array<Rgb, 16>& palette) {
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
      cell.fg = palette[upper];
      cell.bg = palette[lower];
      cell.blink = false;
      cell.plain = false;
    }
  }
}

}  // namespace host::terminal
