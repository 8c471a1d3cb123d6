// Viewing a picture of the modern profile: the same text modes, smooth
// scrolling and overview as the classic view, over a picture of up to
// 10 000 rows that lives in extended memory.
//
// The text page holds 200 rows of the picture from PageTop. A scroll step
// that would show a row outside them first moves the page: 200 rows around
// the row shown are copied from extended memory into the text page, and the
// start address is then set for the new page, all between two frames, so
// the picture moves exactly as the classic one (one scan line a step, at the
// same pace) through the whole picture. The HiRes overview shows 480 rows a
// screen (four columns of 120), and PgDn and PgUp turn its pages.
#pragma once

#include <cstdint>

#include "viewer/keys.h"

namespace viewer {

// Scan lines of the current text mode from the top of the picture.
extern thread_local constinit uint32_t ModernScrollPos;
// The first picture row in the text page.
extern thread_local constinit uint32_t PageTop;
// The overview page shown in HiRes (480 rows each).
extern thread_local constinit uint32_t OverviewPage;

constexpr uint32_t kOverviewPageRows = 480;

// Before the picture is read: the screen prepared for DisplayMode, as for
// a classic picture.
void PrepareModernScreen();
// After it: the picture shown in DisplayMode from its top.
void ShowModernPicture();
// While a picture is drawn as it arrives: the screen brought up to what
// the cursor has drawn, its rows following the cursor (in HiRes, the
// overview page that holds the cursor drawn again).
void ShowPlayingModernPicture(uint32_t cursor_row);
// Once it is drawn: the whole picture shown where the drawing left it.
void ShowFinishedModernPicture();
// The viewing keys until Esc or Enter (or, with `picture_keys`, N or P).
ViewEnd ModernViewKeyLoop(bool picture_keys = false);

// The largest ModernScrollPos of the current text mode (0 when the
// picture fits the screen).
uint32_t ModernModeLimit();
// Points the display at ModernScrollPos, moving the text page first when
// the rows it shows are not in it.
void ShowModernScrollPosition();
uint32_t OverviewPages();

void ResetModernViewState();

}  // namespace viewer
