// The selection pass: the title picture with the status line, the file
// selection screen opened where the last chosen file lay, and the place of
// the chosen file remembered for the next pass. Also the small path
// operations it needs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/profile.h"

namespace shell {

// The name the last selection pass chose; empty: the user quit.
extern thread_local std::string ChosenFileName;
// Directory of the last chosen file without drive, ending in a backslash
// (the root is a single backslash); empty before the first choice.
extern thread_local std::string RememberedDir;
// Drive of the last chosen file as letter and colon (C:), or empty.
extern thread_local std::string RememberedDrive;
// The text last written into the MODE field of the status line.
extern thread_local std::string ModeName;
// The speed the selection screen returned (its PickerSpeedDelay): a
// SpeedDelay value for every view after, 0 while none was chosen.
extern thread_local constinit uint8_t ChosenSpeedDelay;
// The last selection screen gave up for want of memory (its code 2): the
// program still ends at once, but with kListOutOfMemoryExit and a line on
// standard error, so that it never looks like a user's Esc.
extern thread_local constinit bool ListOutOfMemory;
// The exit status of that end: the run-time's "not enough memory".
constexpr int kListOutOfMemoryExit = 203;

// The run-time's split of a path: selector 1 the directory (up to and with
// the last backslash, or the colon of a bare drive), 2 the name, 3 the
// extension with its dot. Any other selector gives the empty text.
std::string PathPart(const std::string& path, int selector);
// The upper-cased drive letter of the path's directory part, or empty.
std::string DriveOf(const std::string& path);
// The directory part without drive and without its trailing backslash
// (unless it is the root).
std::string DirOf(const std::string& path);

// Row 25 of the selection screen for a speed delay and a mode name:
// "PRESS F1 FOR HELP", 34 spaces, "SPEED: [", 10 - delay, "]   MODE: [",
// the mode name, "]".
std::string StatusLine(int speed_delay, const std::string& mode_name);

// The mask a pass opens the selection screen with: the remembered drive and
// directory and the current pattern (`first_pattern`, the profile's, while
// there is none).
std::string SelectionMask(const std::string& first_pattern = "*.ANS");
// Remembers the drive and directory of a chosen name for the next pass.
void RememberPlace(const std::string& chosen);

// One selection pass: sets ChosenFileName, ChosenSpeedDelay and the
// viewer's DisplayMode from what the selection screen returned.
void RunSelectionPass(const Profile& profile);
// The files the modern screen's *.* lists: the pictures of every type.
bool ListedPicture(std::string_view name);

// The globals of the selection pass back to their start values.
void ResetSelectionState();

}  // namespace shell
