// Naming another directory, drive, pattern or file by typing: the C key
// edits the current path and mask in place, and an empty list asks for a
// name in a small box.
#pragma once

#include <string>

namespace picker {

// The title on the top edge of the empty-list prompt.
inline constexpr char kNoFilesTitle[] = "  No files  - enter filename  ";

// NoFilesPrompt's answers.
enum NoFilesAnswer : int {
  kNameChosen = 0,      // ChosenName holds a file name to return
  kAskAgain = 1,        // nothing to return yet (the list may have been re-read)
  kPromptGivenUp = 99,  // the prompt was cancelled or left empty
};

// Edits CurrentDir + FileMask on the current-path line; a new path or mask
// is listed, and one that lists nothing beeps and lists the old one again.
void ChangePath();
// The boxed prompt over the window's top rows: the typed text, or the empty
// text when cancelled or when the screen could not be saved.
std::string PromptForName();
// Asks for a name while the list is empty and classifies the answer.
int NoFilesPrompt();

}  // namespace picker
