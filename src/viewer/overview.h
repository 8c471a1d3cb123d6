// The HiRes overview: the whole picture on one 640x480 screen, every cell a
// block of 2 by 4 pixels.
#pragma once

#include <cstdint>

namespace viewer {

// One byte per character code: bit 2 * row + column of the 2x4 block (rows 0
// to 3 from the top, column 0 left), set = foreground, clear = background.
extern const uint8_t GlyphPatterns[256];

// Where the next cell goes, kept only while drawing: x the pixel column of
// the next cell, y the top pixel row of the current text row, base 480 times
// the completed screen columns, pos the next cell's offset in the ViewBuffer.
struct OverviewDrawingState {
  uint16_t x = 0;
  uint16_t y = 0;
  uint16_t base = 0;
  uint16_t pos = 0;
};
extern thread_local constinit OverviewDrawingState DrawingState;

void SetOverviewMode();
void PutPixel(uint16_t x, uint16_t y, uint8_t colour);
void DrawOverviewCell();
void DrawOverview();
void ResetOverviewState();

}  // namespace viewer
