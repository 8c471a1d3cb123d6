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

// What a folder whose list outgrows the heap on its first read does: the
// screen gives up with OutOfMemory, or it shows the entries that fit,
// sorted, as a later read of the same folder does.
enum class ListOverflow : uint8_t { GiveUp, ShowWhatFits };

// What the screen hands back to the program: the chosen file, and the
// choices for the next view made on it with the keys 1..9, + and -.
struct PickedFile {
  // CurrentDir plus the chosen entry's name (or a name typed at the
  // empty-list prompt); empty for every result but Chosen.
  std::string name;
  PickResult result = PickResult::Chosen;
  // PickerSpeedDelay: a SpeedDelay value chosen here, 0 while none was
  // (kept from one call to the next).
  uint8_t speed_delay = 0;
  // The DisplayMode handed in, as + and - left it.
  uint8_t display_mode = 1;
};

// Lists the mask (directory and pattern, cut to 80 characters) and lets the
// user choose; `display_mode` is the viewer's DisplayMode that + and - move
// on from and that the status line shows.
// With `packs`, the modern screen's packs (picker/packs.h); with
// `picture_filter`, a pattern of *.* lists only the files it takes.
PickedFile PickFile(std::string_view mask, uint8_t display_mode, ListOverflow overflow = ListOverflow::GiveUp,
                    bool packs = false, bool (*picture_filter)(std::string_view name) = nullptr);
// The name alone (and the result), from the first display mode.
std::string PickFile(std::string_view mask, PickResult& result);

// N and P while viewing (the modern profile): the file after (`step` 1) or
// before (-1) `chosen` (a name PickFile returned) among the files of its
// folder as the screen lists them with the mask of the last call (folders
// and archives passed over), wrapping from the last to the first and back
// (`wrapped` then set). HighlightIndex and ScrollRows follow it, so the
// screen opens next with the bar on it. Empty when the folder lists no file.
std::string NeighbourPicture(std::string_view chosen, int step, bool packs, bool& wrapped);

// The selection screen's part of the program's start-up: its settings to
// their defaults and the pointer's column slack to 3 cells.
void InitSelectionScreen();

// Reads keys until a name is chosen, Esc is accepted or the empty-list
// prompt is given up; sets PickerState.ChosenName and the result.
void SelectionKeyLoop();

}  // namespace picker
