// What the terminal shows of the emulated PC: the text screen from the CRTC
// start address row by row, or the 640x480 graphics screen in half blocks.
#pragma once

#include <string>
#include <vector>

#include "host/terminal/screen.h"
#include "platform/machine.h"

namespace host::terminal {

constexpr int kTextColumns = 80;
constexpr int kMinimumColumns = 80;
constexpr int kMinimumRows = 25;

// Fills `grid` (the terminal's size) from the machine's display and says
// where the text cursor is. The text screen starts at the CRTC start address
// (FreeVGA "CRT Controller Registers", 0Ch/0Dh), so the picture moves by
// whole rows; the preset row scan is finer than a terminal can show. When
// the terminal has fewer rows than the mode, the top rows that fit are shown
// and the last row says so.
void ComposeText(const platform::Machine& machine, CellGrid& grid, CursorSpot& cursor);

// The graphics screen downscaled into the whole grid: each cell is an upper
// half block, its foreground the upper half of the area it covers and its
// background the lower half, each in the colour most of its pixels have.
void ComposeOverview(const uint8_t* pixels, CellGrid& grid);

// The note on the last row of a terminal too short for the mode.
std::string ShortTerminalNote(int mode_rows, int shown_rows);

}  // namespace host::terminal
