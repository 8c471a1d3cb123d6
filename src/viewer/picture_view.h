// The view of a decoded picture (ansi/decoded_picture): its own colours and
// font programmed into the VGA as a 1990s viewer programmed them, and rows
// of any width shown through a window of text memory.
//
// The VGA, as the picture asks:
//   the DAC registers of the 16 colour numbers (INT 10h AX=1010h), its font
//   (AX=1110h, any height 1-32; the ROM font of that height else), 512
//   characters (the second 256 glyphs in font 1, AX=1103h selecting it for
//   attribute bit 3, the Color Plane Enable 07h taking bit 3 out of the
//   colour), bright backgrounds (AX=1003h).
//
// Text memory holds a page of the picture: rows PageTop.. of columns
// PageLeft.. . A picture wider than the screen has its rows at least
// kPictureStride (82) characters apart (CRTC Offset 41), so that a screen
// panned by a few dots shows part of an 81st column, and up to 320 apart,
// for hosts that show more columns than the VGA's 80; a narrower one the
// mode's 80. The window's title names the
// columns shown of how many.
// The scroll position is in scan lines down and dots across: the start
// address picks the row and column, the preset row scan the line, the
// attribute controller's Horizontal Pel Panning the dot. A position the
// page does not hold copies a new page first, between the same two idle
// points as the register writes.
#pragma once

#include <cstdint>

#include "viewer/keys.h"

namespace viewer {

constexpr uint32_t kPictureStride = 82;

// Where the picture view stands.
extern thread_local constinit uint32_t PictureScrollPos;  // scan lines from the picture's top
extern thread_local constinit uint32_t PictureScrollX;    // dots from its left edge

// The VGA set up for the picture and its first screen shown.
void ShowDecodedPicture(bool ice_option);
// The viewing keys until Esc or Enter (or, with `picture_keys`, N or P).
ViewEnd PictureViewKeyLoop(bool picture_keys = false);
// The largest positions down and across.
uint32_t PictureModeLimit();
uint32_t PictureColumnLimit();
void ShowPictureScrollPosition();
void ResetPictureViewState();

}  // namespace viewer
