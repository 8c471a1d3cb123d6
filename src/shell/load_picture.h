// Loading the picture of a viewing pass: the screen prepared for the display
// mode, the file read and interpreted, the result shown. The viewing pass
// composes the reading (ansi/) and the showing (viewer/) here, so that the
// interpreters never call the viewer.
#pragma once

namespace shell {

// The classic profile: prepare the text screen for DisplayMode, clear the
// ViewBuffer, read ViewFileName into the FileBuffer, interpret it, close it
// and show the picture (ShowPicture).
void LoadPicture();

// The modern profile: the screen prepared as for a classic picture, the file
// read with the modern interpreter into extended memory, the window named
// after the picture's SAUCE record, and the picture shown. A picture cut at
// the row or size limit says so in one line on the standard error handle.
void LoadModernPicture();

}  // namespace shell
