// The entry of the file selection screen: PickFile opens the window over the
// screen, runs the key loop, and returns the chosen name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace picker {

enum class PickResult : uint8_t {
  Chosen = 0,         // a file was chosen
  Escaped = 1,        // Esc or the right mouse button
  OutOfMemory = 2,    // no heap for the screen copy, or it ran out on the first read
  PromptGivenUp = 3,  // the empty-list prompt was cancelled or left empty
  NoCurrentDir = 99,  // the current directory could not be read at the start
};

// Lists the mask (directory and pattern, cut to 80 characters) and lets the
// user choose. The name is CurrentDir plus the chosen entry's name (or a name
// typed at the empty-list prompt), and empty for every result but Chosen.
std::string PickFile(std::string_view mask, PickResult& result);
std::string PickFile(std::string_view mask);

// The selection screen's part of the program's start-up: its settings to
// their defaults and the pointer's column slack to 3 cells.
void InitSelectionScreen();

// Reads keys until a name is chosen, Esc is accepted or the empty-list
// prompt is given up; sets PickerState.ChosenName and the result.
void SelectionKeyLoop();

}  // namespace picker
