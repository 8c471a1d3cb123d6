// The one-line entry field of the selection screen: names, paths and masks
// are typed into it, upper-cased as they come.
#pragma once

#include <cstdint>
#include <string>

namespace picker {

// Colours of the field: black on light grey at start-up; the path edit makes
// them white on black for the rest of the run.
extern thread_local constinit uint8_t FieldForeground;
extern thread_local constinit uint8_t FieldBackground;
// The code that ended the last EditField: 13 or 133 accepted, 27 or 132
// cancelled.
extern thread_local constinit uint8_t EditExitKey;

constexpr int kMaxFieldText = 80;
constexpr uint8_t kFieldFill = 0xFA;  // middle dot on the empty cells

// Edits `text` in a field of `length` cells at (column, row), both counted
// from 1. The text is upper-cased (and cut to 80) in the caller's variable at
// once, so that holds even when the entry is cancelled; on acceptance it
// becomes what was typed.
void EditField(int column, int row, int length, std::string& text);

// Start values of this file's globals, for a program run afresh.
void ResetEditField();

}  // namespace picker
