// Showing a picture on the text screen and moving it scan line by scan line
// through the CRT controller; the mode and font changes of a view.
#pragma once

#include <array>
#include <cstdint>

#include "platform/vga.h"

namespace viewer {

// 1 = 80x25, 2 = 80x50, 3 = HiRes overview.
extern thread_local constinit uint8_t DisplayMode;
extern thread_local constinit uint16_t ScrollPos;
extern thread_local constinit uint16_t ScrollLimit;

uint16_t ModeLimit();
void SetScrollPosition(uint16_t pos);
void WaitForBlanking();
void SaveTextPage();
void RestoreTextPage();
void SetTextMode80x25();
void SetTextMode80x50();
void LoadFont8x16();
void LoadFont8x8();
void HideCursor();
void ShowPicture();
void ClearTextPage();  // 32000 bytes of 0 from B800h:0000
// The text screen made ready for a picture in DisplayMode, then cleared:
// the first steps of LoadPicture.
void PrepareTextScreen();

// iCE colours for the picture being viewed (--ice, or a modern picture
// that asks for them): attribute bit 7 is a bright background. Set for a
// view only; every text-mode set of the view applies it again, since a mode
// set brings blinking back.
extern thread_local constinit bool IceColours;
// The 24-bit colours a modern picture gave its colour numbers (bit n of
// PictureRgbGiven for colour n): each mode set of the view programs them
// into the DAC registers those colours show (INT 10h AX=1010h). None for
// every other picture.
extern thread_local constinit std::array<platform::Rgb, 16> PictureRgb;
extern thread_local constinit uint16_t PictureRgbGiven;
void ApplyPictureColours();
// The DAC part of it, for the overview's mode 12h too.
void ProgramPictureDac();
// The code page a modern picture's SAUCE font names (437: the ROM's): each
// font load of the view puts that code page's glyphs of the loaded height
// in its place (INT 10h AX=1100h).
extern thread_local int PictureCodePage;
void ApplyPictureFont();

// Every global of the viewer back to its start value (DisplayMode 1,
// ScrollPos 0, ScrollLimit 2800, SpeedDelay 5, PageStep 0, an empty key
// table, the overview's drawing state 0), so that the program can be run
// again in the same process.
void ResetViewerState();

}  // namespace viewer
