// The music-macro language (see music.h).
#include "ansi/music.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace ansi {

namespace {

constexpr int kNotes = 84;              // seven octaves of twelve
constexpr int kMiddleA = 46;            // A of octave 3
constexpr int kMostDots = 8;            // more dots lengthen a note no further
constexpr uint32_t kNumberCap = 99999;  // digits beyond it change nothing

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool Digit(char c) { return c >= '0' && c <= '9'; }

// The digits at `pos`, if any (taken), saturating.
std::optional<int> ReadNumber(std::string_view text, size_t& pos) {
  if (pos >= text.size() || !Digit(text[pos])) return std::nullopt;
  uint32_t value = 0;
  for (; pos < text.size() && Digit(text[pos]); ++pos) {
    value = std::min(kNumberCap, value * 10 + static_cast<uint32_t>(text[pos] - '0'));
  }
  return static_cast<int>(value);
}

int ReadDots(std::string_view text, size_t& pos) {
  int dots = 0;
  for (; pos < text.size() && text[pos] == '.'; ++pos) ++dots;
  return dots;
}

// A note or pause of `length` (1 whole, 4 quarter ...) with `dots`.
MusicNote Timed(const MusicState& state, int hz, int length, int dots) {
  double ms = 240000.0 / (static_cast<double>(state.tempo) * length);
  ms *= std::pow(1.5, std::min(dots, kMostDots));
  const auto total = static_cast<uint32_t>(std::lround(ms));
  uint32_t sound = 0;
  if (hz != 0) {
    switch (state.articulation) {
      case MusicState::Articulation::Legato:
        sound = total;
        break;
      case MusicState::Articulation::Staccato:
        sound = (total * 3 + 2) / 4;
        break;
      case MusicState::Articulation::Normal:
        sound = (total * 7 + 4) / 8;
        break;
    }
  }
  return MusicNote{hz, sound, total - sound};
}

// C D E F G A B as semitones above C.
int Semitone(char letter) {
  constexpr int kOfLetter[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  return kOfLetter[letter - 'A'];
}

}  // namespace

std::string_view TuneMusic(std::string_view kept) {
  if (kept.empty()) return kept;
  const char first = Upper(kept[0]);
  if (first == 'M' && kept.size() > 1 && (Upper(kept[1]) == 'F' || Upper(kept[1]) == 'B')) return kept;
  return first == 'M' || first == 'N' ? kept.substr(1) : kept;
}

int MusicNoteHz(int n) {
  n = std::clamp(n, 1, kNotes);
  return static_cast<int>(std::lround(440.0 * std::pow(2.0, (n - kMiddleA) / 12.0)));
}

bool NextMusicNote(MusicState& state, std::string_view text, size_t& pos, MusicNote& note) {
  while (pos < text.size()) {
    const char c = Upper(text[pos++]);
    switch (c) {
      case 'A':
      case 'B':
      case 'C':
      case 'D':
      case 'E':
      case 'F':
      case 'G': {
        int n = state.octave * 12 + Semitone(c) + 1;
        if (pos < text.size() && (text[pos] == '#' || text[pos] == '+')) {
          ++n;
          ++pos;
        } else if (pos < text.size() && text[pos] == '-') {
          --n;
          ++pos;
        }
        const int length = std::clamp(ReadNumber(text, pos).value_or(state.length), 1, 64);
        const int dots = ReadDots(text, pos);
        note = Timed(state, MusicNoteHz(n), length, dots);
        return true;
      }
      case 'N': {
        const std::optional<int> n = ReadNumber(text, pos);
        if (!n) break;
        const int dots = ReadDots(text, pos);
        const int number = std::min(*n, kNotes);
        note = Timed(state, number == 0 ? 0 : MusicNoteHz(number), state.length, dots);
        return true;
      }
      case 'P': {
        const int length = std::clamp(ReadNumber(text, pos).value_or(state.length), 1, 64);
        const int dots = ReadDots(text, pos);
        note = Timed(state, 0, length, dots);
        return true;
      }
      case 'O':
        if (const std::optional<int> n = ReadNumber(text, pos)) state.octave = std::min(*n, 6);
        break;
      case '<':
        state.octave = std::max(state.octave - 1, 0);
        break;
      case '>':
        state.octave = std::min(state.octave + 1, 6);
        break;
      case 'L':
        if (const std::optional<int> n = ReadNumber(text, pos)) state.length = std::clamp(*n, 1, 64);
        break;
      case 'T':
        if (const std::optional<int> n = ReadNumber(text, pos)) state.tempo = std::clamp(*n, 32, 255);
        break;
      case 'M': {
        if (pos >= text.size()) break;
        const char mode = Upper(text[pos]);
        if (mode == 'N') state.articulation = MusicState::Articulation::Normal;
        if (mode == 'L') state.articulation = MusicState::Articulation::Legato;
        if (mode == 'S') state.articulation = MusicState::Articulation::Staccato;
        if (mode == 'F') state.background = false;
        if (mode == 'B') state.background = true;
        if (mode == 'N' || mode == 'L' || mode == 'S' || mode == 'F' || mode == 'B') ++pos;
        break;
      }
      default:
        break;  // blanks and what the language does not know
    }
  }
  return false;
}

}  // namespace ansi
