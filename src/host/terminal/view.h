// What the terminal shows of the emulated PC: the text screen from the CRTC
// start address row by row, or the 640x480 graphics screen in half blocks.
#pragma once

#include <string>
#include <vector>

#include "host/terminal/screen.h"
#include "platform/machine.h"
#include "platform/vga.h"

namespace host::terminal {

using platform::kTextColumns;
constexpr int kMinimumColumns = 80;
constexpr int kMinimumRows = 24;

// The rows and columns of the text mode that a terminal of the given size
// shows. A terminal at least as large as the mode shows it all. One row
// short on a screen that reads typed keys through the BIOS (the selection
// screen, whose status line is its last row), the top row is the one left
// out. Otherwise the top rows that fit are shown, and the row below them
// (`note_row`) says what is left out; a terminal narrower than 80 columns
// shows the left columns and says so the same way.
// A terminal larger than the mode shows it centred along each side that is
// at least kCentringMargin larger (else from the top or left edge), and
// every cell around it black, never in the terminal's own colours.
struct TextWindow {
  int mode_rows = 25;
  int first_row = 0;  // of the screen, the one shown on the terminal's top row
  int rows = 25;      // shown
  int columns = 80;   // shown
  int note_row = -1;  // -1: no note
  int top = 0;        // the terminal's row and column the screen starts at
  int left = 0;
};
constexpr int kCentringMargin = 2;
TextWindow ShownText(const platform::Machine& machine, int terminal_columns, int terminal_rows);

// Fills `grid` (the terminal's size) from the machine's display and says
// where the text cursor is. The text screen starts at the CRTC start address
// (FreeVGA "CRT Controller Registers", 0Ch/0Dh), so the picture moves by
// whole rows; the preset row scan is finer than a terminal can show. What of
// it is shown is ShownText's choice.
void ComposeText(const platform::Machine& machine, CellGrid& grid, CursorSpot& cursor);

// The graphics screen downscaled into the whole grid: each cell is an upper
// half block, its foreground the upper half of the area it covers and its
// background the lower half, each in the colour most of its pixels have.
void ComposeOverview(const uint8_t* pixels, CellGrid& grid, const std::array<Rgb, 16>& palette = kVgaPalette);

// The note of a terminal too short or too narrow for the mode, in at most
// `width` columns: the longest of its wordings that fits.
std::string SmallTerminalNote(int mode_rows, int shown_rows, int shown_columns, int width);

}  // namespace host::terminal
