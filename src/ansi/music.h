// ANSI music: the music-macro language of BASIC's PLAY statement, which BBS
// pictures carry in ESC[M ... SO, read into notes (no machine, no time).
//
//   A-G      a note of the current octave; then # or + (sharp), - (flat),
//            a length (1-64) for this note alone, and dots (each one makes
//            the note half as long again)
//   N n      note n of 84 (1 is C of octave 0, 37 middle C; 0 a rest)
//   O n      octave 0-6 (octave 3 begins with middle C, 262 Hz; 4 to start)
//   < >      an octave down, up
//   L n      the length of the notes that follow: 1 whole, 4 quarter ... 64
//   T n      tempo, 32-255 quarter notes a minute (120 to start)
//   P n      a pause of length n (dots too)
//   MN ML MS notes sound 7/8 of their length (normal), all of it (legato),
//            or 3/4 (staccato); the rest of it is silence
//   MF MB    foreground (the picture waits for the tune) or background
//
// Letters are read in either case, blanks and anything the language does
// not know are passed over, a number beyond a command's range is taken as
// the nearest end of the range, and a tune may stop anywhere: what it holds
// up to there is played.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ansi {

struct MusicState {
  enum class Articulation : uint8_t { Normal, Legato, Staccato };
  int octave = 4;
  int length = 4;
  int tempo = 120;
  Articulation articulation = Articulation::Normal;
  bool background = false;
};

// One note or pause: `hz` (0 for a pause) sounds for `sound_ms`, then
// silence for `silence_ms`.
struct MusicNote {
  int hz = 0;
  uint32_t sound_ms = 0;
  uint32_t silence_ms = 0;
};

// The music-macro text of a tune as the modern interpreter keeps it (from
// the M or N of ESC [ M or ESC [ N): a leading MF or MB is the language's
// own, a bare M or N only the tune's introducer.
std::string_view TuneMusic(std::string_view kept);

// The frequency of note n (1-84) in Hz, rounded: A of octave 3 is 440.
int MusicNoteHz(int n);

// Reads `text` from `pos` up to and including the next note or pause, which
// goes to `note`; the commands on the way change `state`. False when the
// text has no note left (pos is then at its end).
bool NextMusicNote(MusicState& state, std::string_view text, size_t& pos, MusicNote& note);

}  // namespace ansi
