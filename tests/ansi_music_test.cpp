// The music-macro language: tunes in, notes (Hz, sounding and silent
// milliseconds) and the language's state out, one table row per rule.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "ansi/music.h"

namespace ansi {
namespace {

using Note = std::tuple<int, uint32_t, uint32_t>;  // hz, sound ms, silence ms

// Reads the tune to its end by calling NextMusicNote until it returns false, gathering each note
// as a tuple that compares and prints easily. The state is new on every call, so no tune inherits
// tempo, octave or length from another; end_state is output only, and whatever it held is
// overwritten.
std::vector<Note> Notes(const std::string& tune, MusicState* end_state = nullptr) {
  MusicState state;
  std::vector<Note> notes;
  size_t pos = 0;
  MusicNote note;
  while (NextMusicNote(state, tune, pos, note)) notes.emplace_back(note.hz, note.sound_ms, note.silence_ms);
  // Commands that yield no note must be consumed too: after "C O" the position has to be 3,
  // although the last note ended at 1. EXPECT is needed here, since a fatal ASSERT cannot be used
  // in a function that returns a value.
  EXPECT_EQ(pos, tune.size());
  if (end_state != nullptr) *end_state = state;
  return notes;
}

struct TuneCase {
  // Becomes the suffix of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  std::string tune;
  // A pause is an entry too, with 0 Hz and its whole length as silence: P4 at the starting tempo
  // gives {0, 0, 500}.
  std::vector<Note> notes;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TuneCase.
void PrintTo(const TuneCase& c, std::ostream* os) { *os << c.name; }

class MusicTunes : public testing::TestWithParam<TuneCase> {};

TEST_P(MusicTunes, PlayAsPlayWould) { EXPECT_EQ(Notes(GetParam().tune), GetParam().notes); }

// T120 L4: half a second a note; MN sounds 7/8 of it (438 + 62 ms).
INSTANTIATE_TEST_SUITE_P(
    Table, MusicTunes,
    testing::Values(
        TuneCase{"MiddleCStartsOctave3", "T120 L4 MN O3 C", {{262, 438, 62}}},
        TuneCase{"OctaveFourAndTempo120AtTheStart", "C", {{523, 438, 62}}},
        TuneCase{"AOfOctave3Is440", "O3A", {{440, 438, 62}}},
        TuneCase{"SharpsAndFlats",
                 "O3 C# D- E+ F- B-",
                 {{277, 438, 62}, {277, 438, 62}, {349, 438, 62}, {330, 438, 62}, {466, 438, 62}}},
        TuneCase{"FlatOfCIsBOfTheOctaveBelow", "O3C-", {{247, 438, 62}}},
        TuneCase{"OctaveUpAndDown", "O3 C > C < < C", {{262, 438, 62}, {523, 438, 62}, {131, 438, 62}}},
        TuneCase{"OctavesStopAt0And6", "O6 > B O0 < C", {{3951, 438, 62}, {33, 438, 62}}},
        TuneCase{"LengthOfTheNotesThatFollow", "L8 C D", {{523, 219, 31}, {587, 219, 31}}},
        TuneCase{"LengthOfOneNote", "C16 D", {{523, 109, 16}, {587, 438, 62}}},
        TuneCase{"Tempo", "T60 C T255 L64 C", {{523, 875, 125}, {523, 13, 2}}},
        TuneCase{"DottedNotes", "C. C.. C8.", {{523, 656, 94}, {523, 984, 141}, {523, 328, 47}}},
        TuneCase{"Pauses", "P4 P8. C", {{0, 0, 500}, {0, 0, 375}, {523, 438, 62}}},
        TuneCase{"NoteNumbers", "N37 N0 N84 N85", {{262, 438, 62}, {0, 0, 500}, {3951, 438, 62}, {3951, 438, 62}}},
        TuneCase{"LegatoAndStaccato", "ML C MS C MN C", {{523, 500, 0}, {523, 375, 125}, {523, 438, 62}}},
        TuneCase{"EitherCase", "o3 l8 c", {{262, 219, 31}}},
        TuneCase{"NonsenseIsPassedOver", "Q!@ C;, Z X$ %=", {{523, 438, 62}}},
        TuneCase{"NumbersBeyondARangeTakeItsEnd", "T10 O9 C L99 D", {{2093, 1641, 234}, {2349, 102, 15}}},
        TuneCase{"ACommandWithoutItsNumberChangesNothing", "O L T C", {{523, 438, 62}}},
        TuneCase{"ATuneCutShort", "T120 O3 C D E- L", {{262, 438, 62}, {294, 438, 62}, {311, 438, 62}}},
        TuneCase{"ATuneCutInACommand", "C O", {{523, 438, 62}}}, TuneCase{"Empty", "", {}}),
    [](const testing::TestParamInfo<TuneCase>& test) { return test.param.name; });

TEST(Music, ForegroundAndBackgroundAreKeptInTheState) {
  MusicState state;
  Notes("MB C", &state);
  EXPECT_TRUE(state.background);
  // MB is repeated because this call starts from a new state; without it, MF would have nothing to
  // switch off.
  Notes("MB C MF", &state);
  EXPECT_FALSE(state.background);
}

TEST(Music, AMillionNotesAreReadOneAtATime) {
  const std::string tune(1'000'000, 'C');
  MusicState state;
  size_t pos = 0;
  MusicNote note;
  ASSERT_TRUE(NextMusicNote(state, tune, pos, note));
  // One call may consume only its own note, not read ahead through the tune.
  EXPECT_EQ(pos, 1u);
  // Starts at 1 for the note already taken above, leaving 999,999 for the loop.
  int count = 1;
  while (NextMusicNote(state, tune, pos, note)) ++count;
  EXPECT_EQ(count, 1'000'000);
}

}  // namespace
}  // namespace ansi
