// The text-window toolkit: writing text in given colours, filling areas,
// frames, the hardware cursor, and saving and restoring whole screens.
//
// Everything counts columns 1..80 and rows from 1 and writes straight into
// the visible text screen (colour text memory at B800h:0000, 80 cells a row,
// character then attribute), as direct video writes do. Nothing reports an
// error: a cell that would fall outside the 32 KiB text window is skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform::toolkit {

constexpr int kScreenColumns = 80;
constexpr int kSaveSlots = 11;  // SaveScreenPage slots 0..10

// The number of text rows at start-up (25 on an 80x25 screen).
extern thread_local constinit uint8_t ScreenLines;

// At start-up: ScreenLines from the current mode; every save slot empty.
void InitToolkit();
// Back to the start values (for in-process runs): the slots are emptied,
// their copies given back to the heap of the machine that holds them.
void ResetToolkit();

// background x 16 + foreground, without masking.
constexpr uint8_t MakeAttr(int foreground, int background) {
  return static_cast<uint8_t>(background * 16 + foreground);
}

// At most the first 80 characters of `text` from (column, row) on in
// `attr`; a text that runs past column 80 goes on in the next row.
void PutText(int column, int row, uint8_t attr, std::string_view text);
// Rows y1..y2, columns x1..min(x2, 80) become spaces in that colour.
void FillArea(int x1, int y1, int x2, int y2, int foreground, int background);
// Corners at the four corner cells, horizontal edges between them, vertical
// edges on rows y1 + 1..y2 - 1; the inside is left alone. Style 0 draws
// every frame cell as a space, 2 a double line, any other a single line.
void DrawFrame(int x1, int y1, int x2, int y2, int foreground, int background, int style);
// DrawFrame, then the inside filled with spaces in the same colours.
void DrawFilledFrame(int x1, int y1, int x2, int y2, int foreground, int background, int style);
// The text from x1 + (x2 - x1 + 1 - length) div 2, or from x1 when it does
// not fit.
void PutTextCentred(int x1, int x2, int y, int foreground, int background, std::string_view text);

// The hardware cursor and the console's next plain output go there.
void MoveTextCursor(int column, int row);
struct CursorState {
  int column = 1;  // 1-based
  int row = 1;     // 1-based
  int top = 0;     // first scan line; 0, 0 when the cursor is hidden
  int bottom = 0;  // last scan line
};
CursorState GetCursorState();
void SetCursorPos(int column, int row);
// The cursor takes scan lines top..bottom (as INT 10h AH=01h counts them
// for an 8-line cell); 0, 0 hides it.
void SetCursorShape(int top, int bottom);
void CursorOff();

// ScreenLines x 80 cells and the cursor's place and shape into slot 0..10;
// the copy is taken from the heap, and nothing happens when the heap cannot
// hold it. A slot that already holds a copy is reused.
void SaveScreenPage(int slot);
// Puts slot's screen and cursor back; the slot keeps its copy. An empty (or
// unknown) slot does nothing.
void RestoreScreenPage(int slot);
bool ScreenPageSaved(int slot);

// `cells` cells (2 bytes each) copied unchanged out of / into text memory,
// starting at cell `first_cell` of the screen (0 = column 1, row 1).
void CopyFromScreen(int first_cell, uint8_t* destination, size_t cells);
void CopyToScreen(const uint8_t* source, int first_cell, size_t cells);

}  // namespace platform::toolkit
