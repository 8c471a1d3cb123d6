// Any bytes through the modern interpreter, checked against what it
// promises:
// - nothing is written outside the picture's rows, the cursor stays within
//   its columns and the first row past the picture, and the height never
//   passes the row limit;
// - the picture is the same however its rows are windowed (the whole
//   picture at once, or a band of 7 rows slid over a store as the loader
//   slides the ViewBuffer over extended memory) and however the bytes are
//   fed (all at once, or one by one as the file's 64000-byte pieces would
//   split a sequence anywhere);
// - a SUB ends the picture at that byte;
// - once the screen is addressed, the cursor stays on it (or on the row
//   below, where a character in its last column wrapped to);
// - tunes are kept alike, each at an offset inside the bytes;
// - the survey that decides how a file is read decides the same fed whole
//   or a byte at a time, and both readings keep the promises above.
// A small row limit lets the fuzzer reach the cut at the picture's end.
// Input that begins FFh 'W' and two bytes (little endian) is read at a
// width of 1 + those bytes mod 1000 columns, the rest at 80.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ansi/modern.h"

namespace {

constexpr uint32_t kRows = 60;
thread_local uint32_t g_columns = ansi::kModernColumns;  // the width of this input
size_t RowBytes() { return size_t{g_columns} * 2; }
constexpr uint32_t kBand = 7;
// Guard bytes around the picture: any write past it shows there.
constexpr size_t kGuard = 4096;
constexpr uint8_t kGuardByte = 0xA5;

struct Outcome {
  std::vector<uint8_t> cells;
  ansi::ModernState state;
  size_t taken = 0;
};

void CheckGuards(const std::vector<uint8_t>& store) {
  for (size_t i = 0; i < kGuard; ++i) {
    if (store[i] != kGuardByte || store[store.size() - 1 - i] != kGuardByte) __builtin_trap();
  }
}

Outcome Whole(const uint8_t* data, size_t size, ansi::ModernReading reading) {
  std::vector<uint8_t> store(kGuard * 2 + kRows * RowBytes(), kGuardByte);
  std::memset(store.data() + kGuard, 0, kRows * RowBytes());
  Outcome out;
  out.state = ansi::ModernStart(kRows, reading, g_columns);
  ansi::ModernRows window{store.data() + kGuard, 0, kRows, {}, {}};
  out.taken = ansi::ModernInterpret(out.state, window, data, size);
  CheckGuards(store);
  out.cells.assign(store.begin() + kGuard, store.end() - kGuard);
  return out;
}

Outcome BandedByteByByte(const uint8_t* data, size_t size, ansi::ModernReading reading) {
  std::vector<uint8_t> store(kRows * RowBytes(), 0);
  std::vector<uint8_t> band(kGuard * 2 + kBand * RowBytes(), kGuardByte);
  uint8_t* cells = band.data() + kGuard;
  std::memset(cells, 0, kBand * RowBytes());
  ansi::ModernRows window{cells, 0, kBand, {}, {}};
  window.clear_kept = [&](uint32_t row) {
    if (row >= kRows || row - window.top < kBand) __builtin_trap();  // a kept row, outside the window
    std::memset(&store[row * RowBytes()], 0, RowBytes());
  };
  window.move_to = [&](ansi::ModernRows& w, uint32_t row) {
    if (row >= kRows) __builtin_trap();  // no row past the picture is ever asked for
    const uint32_t kept = std::min(kBand, kRows - w.top);
    std::memcpy(&store[w.top * RowBytes()], w.cells, kept * RowBytes());
    w.top = row - row % kBand;
    std::memset(w.cells, 0, kBand * RowBytes());
    std::memcpy(w.cells, &store[w.top * RowBytes()], std::min(kBand, kRows - w.top) * RowBytes());
  };
  Outcome out;
  out.state = ansi::ModernStart(kRows, reading, g_columns);
  for (size_t i = 0; i < size && !out.state.ended; ++i)
    out.taken += ansi::ModernInterpret(out.state, window, data + i, 1);
  std::memcpy(&store[window.top * RowBytes()], cells, std::min(kBand, kRows - window.top) * RowBytes());
  CheckGuards(band);
  out.cells = std::move(store);
  return out;
}

void Check(const Outcome& out, const uint8_t* data, size_t size) {
  const ansi::ModernState& s = out.state;
  if (s.row > kRows || s.col >= g_columns || s.height > kRows || s.saved_col >= g_columns || s.saved_row > kRows)
    __builtin_trap();
  if (s.screen_addressing &&
      (s.row < s.screen_top || s.row > std::min(s.screen_top + ansi::kModernScreenRows, kRows) || s.screen_top == 0))
    __builtin_trap();
  if (s.ended) {
    if (out.taken == 0 || data[out.taken - 1] != 0x1A) __builtin_trap();
  } else if (out.taken != size) {
    __builtin_trap();
  }
  // No cell below the height holds anything.
  for (size_t i = static_cast<size_t>(s.height) * RowBytes(); i < out.cells.size(); ++i) {
    if (out.cells[i] != 0) __builtin_trap();
  }
}

struct Surveyed {
  ansi::ModernReading reading;
  uint32_t substitutes = 0;
};

Surveyed Survey(const uint8_t* data, size_t size, size_t piece) {
  ansi::ModernSurvey survey;
  survey.columns = g_columns;
  for (size_t at = 0; at < size; at += piece) ansi::ModernSurveyBytes(survey, data + at, std::min(piece, size - at));
  return {ansi::ModernReadingOf(survey), survey.substitutes};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64000) return 0;
  g_columns = ansi::kModernColumns;
  if (size >= 4 && data[0] == 0xFF && data[1] == 'W') {
    g_columns = 1 + static_cast<uint32_t>(data[2] | data[3] << 8) % ansi::kModernMaxColumns;
    data += 4;
    size -= 4;
  }
  const Surveyed whole_survey = Survey(data, size, size == 0 ? 1 : size);
  const Surveyed stepped_survey = Survey(data, size, 1);
  const ansi::ModernReading surveyed = whole_survey.reading;
  if (surveyed.utf8 != stepped_survey.reading.utf8 ||
      surveyed.terminal_style != stepped_survey.reading.terminal_style ||
      (surveyed.utf8 && whole_survey.substitutes != stepped_survey.substitutes)) {
    __builtin_trap();
  }
  // The reading the survey chose, and the opposite one (any bytes as UTF-8
  // too): each is a state the interpreter must keep whole across any split.
  ansi::ModernReading other = surveyed;
  other.terminal_style = !other.terminal_style;
  other.utf8 = !other.utf8;
  for (const ansi::ModernReading& reading : {surveyed, other}) {
    const Outcome whole = Whole(data, size, reading);
    Check(whole, data, size);
    const Outcome stepped = BandedByteByByte(data, size, reading);
    Check(stepped, data, size);
    const ansi::ModernState& a = whole.state;
    const ansi::ModernState& b = stepped.state;
    if (whole.cells != stepped.cells || whole.taken != stepped.taken || a.row != b.row || a.col != b.col ||
        a.height != b.height || a.attr != b.attr || a.ice != b.ice || a.wrap != b.wrap || a.cut != b.cut ||
        a.ended != b.ended || a.line_end_closes_row != b.line_end_closes_row || a.offset != b.offset ||
        a.tunes_dropped != b.tunes_dropped || a.tunes.size() != b.tunes.size() || a.screen_top != b.screen_top ||
        a.screen_addressing != b.screen_addressing || a.screen_drawn != b.screen_drawn) {
      __builtin_trap();
    }
    for (size_t t = 0; t < a.tunes.size(); ++t) {
      const ansi::ModernTune &x = a.tunes[t], &y = b.tunes[t];
      if (x.offset != y.offset || x.row != y.row || x.col != y.col || x.text != y.text || x.offset >= size ||
          x.text.size() > ansi::kModernMaxTuneBytes) {
        __builtin_trap();
      }
    }
  }
  return 0;
}
