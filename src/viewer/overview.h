// The HiRes overview: the whole picture on one 640x480 screen, every cell a
// block of 2 by 4 pixels.
#pragma once

#include <cstdint>

namespace viewer {

extern const uint8_t GlyphPatterns[256];

void SetOverviewMode();
void DrawOverview();
void ResetOverviewState();

}  // namespace viewer
