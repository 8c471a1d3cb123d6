// The program's entry: start-up, the command-line view or the selection
// cycle, and shutdown.
#pragma once

#include <cstdint>

#include "platform/machine.h"
#include "shell/load_picture.h"
#include "shell/profile.h"

namespace shell {

// Runs the program on the current machine (platform::pc()) in the profile
// the options choose (the classic one for ProgramMain). Ends through
// Machine::Halt, or by returning (exit code 0).
void ProgramMain();
void ProgramMainWith(const ProgramOptions& options);

// The keyboard vector (09h) found when a viewing pass installed the viewer's
// keyboard handler; put back after the pass and on every way out.
extern thread_local constinit platform::FarPtr SavedKeyboardVector;
// True from the install of the handler until the vector is set back.
extern thread_local constinit bool KeyboardHandlerInstalled;

// One viewing pass of ansi::ViewFileName (the buffers already allocated),
// read and viewed as the profile plans it for that file. An empty name ends
// the program with exit code 0.
// With `picture_keys`, N and P leave the view for the next or the previous
// picture (how it was left is returned).
viewer::ViewEnd ViewFile(const Profile& profile, bool picture_keys = false);
// After the command-line view: the screen back to a cleared 80x25 text mode.
void Shutdown();
// "File NAME not found!" on a cleared console, exit code 1.
[[noreturn]] void ReportFileNotFound();
// The per-picture state back to 0 after a pass (not the speed, the display
// mode, the selection screen's speed or the attribute).
void ResetViewState();
// Clears NumLock in the BIOS keyboard flags (0040:0017 bit 5).
void NumLockOff();
// Sets vector 09h back to SavedKeyboardVector (DOS set-vector service).
void RestoreKeyboardVector();

// The cycle of selection and viewing passes when no file is named.
[[noreturn]] void RunSelectionCycle(const Profile& profile);

// The picture N or P asks for after `end` from `shown` (a whole DOS path:
// C:\ART\LOGO.ANS), in the order of the selection screen's list of its
// folder or archive; empty when `end` is no such key or there is none.
// Going round from the last to the first (or back) says so on the screen
// for a moment, with a tone.
std::string NeighbourPictureAfter(viewer::ViewEnd end, const std::string& shown, const Profile& profile);

// The program's export entry, run like ProgramMain in the profile the
// options choose: the command-line view's own steps up to its picture
// loaded in 80x25 (the console started, the existence test, the buffers,
// the file length, the load), then the picture copied into `picture`. A
// file the viewer would refuse ends it as it ends the viewer. It begins and leaves the program's state as at the start,
// so any machine may run it, one after another.
void LoadPictureForExport(LoadedPicture& picture, const ProgramOptions& options = {});

// The HiRes overview's pattern of each character (bit 2 * line + column of
// its 2x4 block set where the foreground shows), for pictures drawn in its
// look elsewhere (thumbnails).
const uint8_t* OverviewGlyphPatterns();

// The program's state (the globals of shell, ansi, viewer and picker, and
// the toolkit's) is per run: each is thread_local, as the current machine
// is, and a thread runs one program at a time, so programs run in parallel
// on threads of their own (batch export) with nothing shared. Each entry
// (ProgramMainWith, LoadPictureForExport) starts by setting every global
// back to its start value here, so a thread may run the program again
// (the web page's next run, a test's).
void ResetProgramState();

}  // namespace shell
