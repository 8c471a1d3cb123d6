// A picture of the modern profile drawn as it arrived over a modem: its
// bytes interpreted one at a time at the line's rate, 10 bits a byte (a
// start bit, eight data bits, a stop bit), on the viewing pass's own
// machine and clock. The screen shows what the cursor has drawn so far,
// everything it later erases or overwrites included, and follows the
// cursor as a terminal of the screen's rows scrolls, so an ANSImation (a
// picture that clears the screen, homes the cursor or moves it back up to
// draw again) plays as an animation. Tunes of ANSI music play as the
// drawing reaches them; a tune in the foreground (MF) holds the drawing
// until it ends.
//
// While it plays: Space draws the rest at once, B takes the next rate,
// Esc and Enter leave. Once drawn, the viewing keys take over, and B
// there takes the next rate and plays the picture again at it.
#pragma once

#include <cstdint>
#include <string>

namespace viewer {

// Bits a second of the line; 0 draws every picture at once.
extern thread_local uint32_t Baud;
constexpr uint32_t kMaxBaud = 115200;
constexpr uint32_t kMinBaud = 300;

// The rate after `baud` in B's cycle: off, 2400, 9600, 38 400, 115 200.
uint32_t NextBaud(uint32_t baud);

// Reads ansi::ViewFileName and plays it at Baud, then shows the whole
// picture where the drawing left the screen; `ice`: iCE colours whatever
// the picture asks (--ice). False when Esc or Enter left it while it
// played (the key loop then ends at once). `columns`: the width it is read
// at (the screen shows its first 80 columns while it plays).
bool PlayModernPicture(bool ice, uint32_t columns = 80);
// The picture of the last PlayModernPicture played again.
bool ReplayModernPicture();

// After a picture read at once: its tunes, queued in their order.
void PlayPictureTunes();

// The window's title: the picture's SAUCE name and the rate, if any.
void ShowBaudInTitle();

}  // namespace viewer
