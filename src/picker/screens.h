// The two full-screen pictures the program carries in its own data: the
// title picture behind the file selection screen and the help page of F1.
// Each is 25 rows of 80 cells, character then attribute, row 1 first: the
// layout of the first 4000 bytes of colour text memory, so showing one is a
// plain copy.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace picker {

constexpr size_t kScreenPictureBytes = 4000;
using ScreenPicture = std::array<uint8_t, kScreenPictureBytes>;

extern const ScreenPicture TitleScreen;
extern const ScreenPicture HelpScreen;

// TitleScreen to the start of colour text memory.
void ShowTitleScreen();
// The help page until one whole key has been read, then the screen and the
// cursor as they were (toolkit save slot 1). Without heap for the save the
// page is shown all the same and stays on screen after the key.
void ShowHelpScreen();

}  // namespace picker
