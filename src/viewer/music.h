// ANSI music on the PC speaker while a picture is viewed. Tunes wait in a
// queue and play one after another in the background: the player hooks the
// system timer's interrupt (INT 08h), sets counter 0 of the 8253/8254 to a
// thousand ticks a second (the BIOS's own handler still gets its 18.2 a
// second), and on each tick counts down the note that sounds; a note is
// counter 2 set to its square wave and let through to the speaker by port
// 61h, a silence port 61h closed. The viewing keys are never kept waiting,
// and the view's end stops the music.
#pragma once

#include <string_view>

namespace viewer {

// A tune's music-macro text (ansi/music.h) to play after those queued. The
// language's state (octave, length, tempo, articulation) carries over from
// tune to tune, as from one PLAY statement to the next.
void PlayTune(std::string_view text);
// A note sounds or a tune waits.
bool MusicPlaying();
// The tune that plays is in the foreground (MF, the language's start):
// the picture waits for it.
bool MusicHoldsPicture();
// Silence: the queue emptied, the timer given back to the BIOS, and the
// language's state as at the start (for the next picture's tunes).
void StopMusic();
// The player as at the start, the language's state too; the machine it
// played on is not touched (StopMusic first when it still runs).
void ResetMusicState();

}  // namespace viewer
