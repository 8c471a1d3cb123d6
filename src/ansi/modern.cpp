// The modern interpreter (see modern.h for the rules it follows).
#include "ansi/modern.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/vga.h"

namespace ansi {

namespace {

constexpr uint8_t kBell = 0x07;
constexpr uint8_t kShiftOut = 0x0E;
constexpr uint8_t kTab = 0x09;
constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kSub = 0x1A;
constexpr uint8_t kEscape = 0x1B;
constexpr uint16_t kMaxParam = 65535;

// SGR and the 256-colour set count colours in the ANSI order (black, red,
// green, yellow, blue, magenta, cyan, white); the PC counts them by its
// RGB bits (blue 1, green 2, red 4).
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// ESC [ M and ESC [ N without parameters begin a tune (ESC [ n M with a
// count is delete-line).
bool IsTuneIntroducer(uint8_t param_count, uint8_t marker, uint8_t final_byte) {
  return (final_byte == 'M' || final_byte == 'N') && param_count == 0 && marker == 0;
}

// The introducers of control strings after ESC (ECMA-48 5.6): DCS P, SOS X,
// OSC ], PM ^, APC _.
bool IsStringIntroducer(uint8_t ch) { return ch == 'P' || ch == 'X' || ch == ']' || ch == '^' || ch == '_'; }

void BeginSkip(ModernSkip& k, uint8_t tune_letter = 0) {
  k.length = 0;
  k.escape = false;
  k.tune.clear();
  if (tune_letter != 0) k.tune.push_back(static_cast<char>(tune_letter));
}

enum class SkipEnd : uint8_t {
  Inside,       // the byte belongs to what is skipped
  Ended,        // the byte ended it and is consumed (BEL, ST, SO)
  EndedBefore,  // it ended before this byte, which is read afresh as text
  AtEscape,     // a string's ESC began something else: the byte is read after that ESC
  NoTune,       // the text was no tune: it is drawn, then the byte read afresh
};

// A byte of a control string.
SkipEnd StringStep(ModernSkip& k, uint8_t ch) {
  if (k.escape) {
    k.escape = false;
    return ch == '\\' ? SkipEnd::Ended : SkipEnd::AtEscape;  // ST, or an ESC of its own
  }
  if (ch == kBell) return SkipEnd::Ended;
  if (ch == kEscape) {
    k.escape = true;
    return SkipEnd::Inside;
  }
  if (ch == kCr || ch == kLf || ch == kSub || ++k.length > kModernMaxStringBytes) return SkipEnd::EndedBefore;
  return SkipEnd::Inside;
}

// A byte of a control string in the interpreter or the survey (phases of
// the same names): the phase after it, and whether the byte is to be read
// again in that phase.
template <typename Phase>
bool StringByte(ModernSkip& k, Phase& phase, uint8_t ch) {
  switch (StringStep(k, ch)) {
    case SkipEnd::Inside:
      return false;
    case SkipEnd::AtEscape:
      phase = Phase::Escape;
      return true;
    case SkipEnd::EndedBefore:
      phase = Phase::Text;
      return true;
    default:
      phase = Phase::Text;
      return false;
  }
}

// A byte of a tune: printable ASCII and line ends up to SO.
SkipEnd TuneStep(ModernSkip& k, uint8_t ch) {
  if (ch == kShiftOut) return SkipEnd::Ended;
  const bool in_tune = (ch >= 0x20 && ch <= 0x7E) || ch == kCr || ch == kLf;
  if (!in_tune || k.tune.size() >= kModernMaxTuneBytes) return SkipEnd::NoTune;
  k.tune.push_back(static_cast<char>(ch));
  return SkipEnd::Inside;
}

constexpr char32_t kByteOrderMark = 0xFEFF;

enum class Utf8Step : uint8_t {
  Pending,        // a sequence goes on
  Complete,       // a code point (decoding.code_point) is whole
  Invalid,        // this byte is no UTF-8
  InvalidBefore,  // the open sequence was broken: this byte is read afresh
};

// One byte of UTF-8 (RFC 3629, table 3-7 of Unicode: the ranges that
// exclude overlong forms, surrogates and code points past U+10FFFF).
Utf8Step DecodeUtf8Byte(ModernUtf8& d, uint8_t ch) {
  if (d.need == 0) {
    d.low = 0x80;
    d.high = 0xBF;
    if (ch < 0x80) {
      d.code_point = ch;
      return Utf8Step::Complete;
    }
    if (ch >= 0xC2 && ch <= 0xDF) {
      d.code_point = ch & 0x1Fu;
      d.need = 1;
    } else if (ch >= 0xE0 && ch <= 0xEF) {
      d.code_point = ch & 0x0Fu;
      d.need = 2;
      if (ch == 0xE0) d.low = 0xA0;
      if (ch == 0xED) d.high = 0x9F;
    } else if (ch >= 0xF0 && ch <= 0xF4) {
      d.code_point = ch & 0x07u;
      d.need = 3;
      if (ch == 0xF0) d.low = 0x90;
      if (ch == 0xF4) d.high = 0x8F;
    } else {
      return Utf8Step::Invalid;  // a stray continuation, C0h, C1h, F5h-FFh
    }
    return Utf8Step::Pending;
  }
  if (ch < d.low || ch > d.high) {
    d.need = 0;
    return Utf8Step::InvalidBefore;
  }
  d.code_point = (d.code_point << 6) | (ch & 0x3Fu);
  d.low = 0x80;
  d.high = 0xBF;
  return --d.need == 0 ? Utf8Step::Complete : Utf8Step::Pending;
}

// The attribute of the rendition. fg and bg are 0-15 (bold adds the
// intensity bit to the foreground; a bright background is the blink bit).
// SGR 7 swaps the colours as ANSI.SYS does: the intensity and blink bits
// stay where they are.
void UpdateAttribute(ModernState& s) {
  uint8_t fg = static_cast<uint8_t>(s.fg | (s.bold ? 0x08 : 0x00));
  uint8_t bg = s.bg;
  if (s.reverse) {
    const uint8_t f = fg, b = bg;
    fg = static_cast<uint8_t>((f & 0x08) | (b & 0x07));
    bg = static_cast<uint8_t>((b & 0x08) | (f & 0x07));
  }
  const bool blink_bit = s.blink || (bg & 0x08) != 0;
  s.attr = static_cast<uint8_t>(fg | ((bg & 0x07) << 4) | (blink_bit ? 0x80 : 0x00));
}

// The cells of `row`, which the window is moved to when it does not hold it.
inline uint8_t* RowCells(const ModernState& s, ModernRows& w, uint32_t row) {
  if (row - w.top >= w.rows) w.move_to(w, row);
  return w.cells + static_cast<size_t>(row - w.top) * s.columns * 2;
}

inline uint32_t LastColumn(const ModernState& s) { return s.columns - 1; }

void MarkWritten(ModernState& s, uint32_t row) {
  s.screen_drawn = s.screen_drawn || s.screen_addressing;
  s.written[row / 64] |= uint64_t{1} << (row % 64);
  if (row >= s.height) s.height = row + 1;
}

// Empties the written rows in [first, end): in the window, or where the
// rows outside it are kept. Each costs what writing it did, once.
void EmptyRows(ModernState& s, ModernRows& w, uint32_t first, uint32_t end) {
  end = std::min(end, s.max_rows);
  for (uint32_t word = first / 64; word * 64 < end; ++word) {
    uint64_t bits = s.written[word];
    while (bits != 0) {
      const uint32_t row = word * 64 + static_cast<uint32_t>(__builtin_ctzll(bits));
      bits &= bits - 1;
      if (row < first || row >= end) continue;
      s.written[word] &= ~(uint64_t{1} << (row % 64));
      if (row - w.top < w.rows) {
        std::memset(w.cells + static_cast<size_t>(row - w.top) * s.columns * 2, 0, size_t{s.columns} * 2);
      } else {
        w.clear_kept(row);
      }
    }
  }
  // The height: one past the lowest row still written.
  if (end >= s.height) {
    // Only rows below `first` can still be written.
    uint32_t height = 0;
    for (uint32_t word = (std::min(first, s.height) + 63) / 64; word-- > 0;) {
      if (s.written[word] != 0) {
        height = word * 64 + 64 - static_cast<uint32_t>(__builtin_clzll(s.written[word]));
        break;
      }
    }
    s.height = height;
  }
}

// The screen's bottom row (or the picture's last, before it).
inline uint32_t ScreenBottom(const ModernState& s) {
  return std::min(s.screen_top + kModernScreenRows - 1, s.max_rows);
}

// The text has flowed onto the cursor's row (a line end, or a character
// on the row that a character in the last column wrapped to): the screen
// follows it down as a terminal's scrolls. A wrap alone scrolls nothing
// yet (a screen whose last cell is drawn has not scrolled), nor does a
// cursor movement (on the screen, CUP and CUD stop at its bottom).
inline void FollowCursor(ModernState& s) {
  s.wrapped = false;
  if (s.row > s.screen_top + (kModernScreenRows - 1)) s.screen_top = s.row - (kModernScreenRows - 1);
}

void NextRow(ModernState& s) {
  if (s.row < s.max_rows) ++s.row;
}

// After a character in the last column the cursor goes to column 0 of the
// next row at once, as ANSI.SYS and the DOS art editors moved it (with ?7l
// it stays in the last column, and the next character overwrites it).
inline void WrapFromLastColumn(ModernState& s) {
  if (!s.wrap) return;
  s.col = 0;
  NextRow(s);
  s.wrapped = true;
  s.line_end_closes_row = s.terminal_style;
}

// A character at the cursor.
void Put(ModernState& s, ModernRows& w, uint8_t ch) {
  s.line_end_closes_row = false;
  if (s.wrapped) FollowCursor(s);
  if (s.row >= s.max_rows) {
    s.cut = true;
    return;
  }
  uint8_t* cell = RowCells(s, w, s.row) + s.col * 2;
  cell[0] = ch;
  cell[1] = s.attr;
  MarkWritten(s, s.row);
  if (s.col < LastColumn(s)) {
    ++s.col;
  } else {
    WrapFromLastColumn(s);
  }
}

// Columns [first, end) of rows [first_row, end_row) set to (ch, attr).
void Fill(ModernState& s, ModernRows& w, uint32_t first_row, uint32_t end_row, uint32_t first_col, uint32_t end_col,
          uint8_t ch, uint8_t attr) {
  end_row = std::min(end_row, s.max_rows);
  for (uint32_t r = first_row; r < end_row; ++r) {
    uint8_t* cell = RowCells(s, w, r) + first_col * 2;
    for (uint32_t c = first_col; c < end_col; ++c, cell += 2) {
      cell[0] = ch;
      cell[1] = attr;
    }
  }
}

uint16_t Param(const ModernState& s, int i, uint16_t fallback) {
  return i < s.param_count && s.params[i] != 0 ? s.params[i] : fallback;
}

// Erased cells are blanks in the current attribute, as ANSI.SYS erases.
void EraseInLine(ModernState& s, ModernRows& w, uint16_t how) {
  if (s.row >= s.max_rows || how > 2) return;
  const uint32_t first = how == 0 ? s.col : 0;
  const uint32_t end = how == 1 ? s.col + 1 : s.columns;
  Fill(s, w, s.row, s.row + 1, first, end, ' ', s.attr);
  MarkWritten(s, s.row);
}

void EraseInDisplay(ModernState& s, ModernRows& w, uint16_t how) {
  switch (how) {
    case 0:
      EmptyRows(s, w, s.row + 1, s.max_rows);
      EraseInLine(s, w, 0);
      break;
    case 1:
      EmptyRows(s, w, s.screen_addressing ? s.screen_top : 0, s.row);
      EraseInLine(s, w, 1);
      break;
    case 2:
      if (s.screen_addressing) {
        // The screen; the rows scrolled off its top stay.
        EmptyRows(s, w, s.screen_top, s.screen_top + kModernScreenRows);
        s.screen_drawn = true;
      } else {
        // The whole picture, as if nothing had been drawn.
        EmptyRows(s, w, 0, s.max_rows);
        s.height = 0;
      }
      s.row = s.screen_top;
      s.col = 0;
      break;
    default:
      break;
  }
}

// 38 and 48: ;5;n (the 256-colour set) or ;2;r;g;b. Returns the index of
// the last parameter used.
int ExtendedColour(const ModernState& s, int i, uint8_t& colour, bool& valid) {
  valid = false;
  if (i + 1 >= s.param_count) return i;
  const auto byte = [](uint16_t v) { return static_cast<uint8_t>(std::min<uint16_t>(v, 255)); };
  if (s.params[i + 1] == 5 && i + 2 < s.param_count) {
    colour = VgaColourOf256(byte(s.params[i + 2]));
    valid = true;
    return i + 2;
  }
  if (s.params[i + 1] == 2 && i + 4 < s.param_count) {
    colour = platform::NearestVgaColour({byte(s.params[i + 2]), byte(s.params[i + 3]), byte(s.params[i + 4])});
    valid = true;
    return i + 4;
  }
  return s.param_count;  // an unknown form: the rest cannot be read
}

void SelectGraphicRendition(ModernState& s) {
  if (s.param_count == 0) s.params[0] = 0;  // ESC[m is ESC[0m
  const int count = std::max<int>(s.param_count, 1);
  for (int i = 0; i < count; ++i) {
    const uint16_t v = s.params[i];
    if (v >= 30 && v <= 37) {
      s.fg = kAnsiToPc[v - 30];
    } else if (v >= 40 && v <= 47) {
      s.bg = kAnsiToPc[v - 40];
    } else if (v >= 90 && v <= 97) {
      s.fg = static_cast<uint8_t>(kAnsiToPc[v - 90] | 0x08);
    } else if (v >= 100 && v <= 107) {
      s.bg = static_cast<uint8_t>(kAnsiToPc[v - 100] | 0x08);
    } else if (v == 38 || v == 48) {
      uint8_t colour = 0;
      bool valid = false;
      i = ExtendedColour(s, i, colour, valid);
      if (valid) (v == 38 ? s.fg : s.bg) = colour;
    } else {
      switch (v) {
        case 0:
          s.fg = 7;
          s.bg = 0;
          s.bold = s.blink = s.reverse = false;
          break;
        case 1:
          s.bold = true;
          break;
        case 5:
          s.blink = true;
          break;
        case 7:
          s.reverse = true;
          break;
        case 22:
          s.bold = false;
          break;
        case 25:
          s.blink = false;
          break;
        case 27:
          s.reverse = false;
          break;
        case 39:
          s.fg = 7;
          break;
        case 49:
          s.bg = 0;
          break;
        default:
          break;  // other renditions are ignored
      }
    }
  }
  UpdateAttribute(s);
}

// PabloDraw's 24-bit colour (ESC[0;R;G;Bt background, ESC[1;R;G;Bt
// foreground), which follows the 16-colour SGR that chose the colour
// number nearest to it: that number is given the colour, for the DAC
// register it shows, the first time. A number already given another
// colour keeps it; the picture's colour then takes the number given the
// same one, else a number not yet given one (the one whose own colour is
// nearest), else the nearest of those given: up to 16 colours exact, then
// the nearest.
void TrueColour(ModernState& s, bool foreground, platform::Rgb colour) {
  const bool bright_backgrounds = s.ice;
  const uint8_t limit = foreground || bright_backgrounds ? 16 : 8;
  const uint8_t number = foreground ? (s.attr & 0x0F) : static_cast<uint8_t>((s.attr >> 4) & (limit - 1));
  const auto given = [&](uint8_t n) { return (s.rgb_given >> n & 1) != 0; };
  const auto distance = [](platform::Rgb a, platform::Rgb b) {
    const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
  };
  uint8_t chosen = number;
  if (!given(number)) {
    s.rgb[number] = colour;
    s.rgb_given = static_cast<uint16_t>(s.rgb_given | 1u << number);
  } else if (!(s.rgb[number] == colour)) {
    int best = -1;
    for (uint8_t n = 0; n < limit && best < 0; ++n)
      if (given(n) && s.rgb[n] == colour) best = n;
    for (uint8_t n = 0; n < limit && best < 0; ++n) {
      if (given(n)) continue;
      uint8_t nearest = n;
      for (uint8_t m = n; m < limit; ++m)
        if (!given(m) && distance(platform::kVgaPalette[m], colour) < distance(platform::kVgaPalette[nearest], colour))
          nearest = m;
      best = nearest;
      s.rgb[nearest] = colour;
      s.rgb_given = static_cast<uint16_t>(s.rgb_given | 1u << nearest);
    }
    if (best < 0) {  // all given: the nearest of them
      best = 0;
      for (uint8_t n = 1; n < limit; ++n)
        if (distance(s.rgb[n], colour) < distance(s.rgb[static_cast<uint8_t>(best)], colour)) best = n;
    }
    chosen = static_cast<uint8_t>(best);
  }
  if (foreground) {
    s.fg = chosen & 0x07;
    s.bold = (chosen & 0x08) != 0;
  } else {
    s.bg = chosen & 0x07;
    s.blink = (chosen & 0x08) != 0;
  }
  UpdateAttribute(s);
}

// SM and RM of the private modes: ?33 iCE colours, ?7 wrap.
void SetPrivateModes(ModernState& s, bool on) {
  for (int i = 0; i < s.param_count; ++i) {
    if (s.params[i] == 33) s.ice = on;
    if (s.params[i] == 7) s.wrap = on;
  }
}

void Dispatch(ModernState& s, ModernRows& w, uint8_t final_byte) {
  if (final_byte == 'm' && s.marker == 0 && !s.odd) {  // the sequence of nearly every cell of dense art
    SelectGraphicRendition(s);
    return;
  }
  // Only a colour may come between a full row and the line end that ends it.
  s.line_end_closes_row = false;
  if (s.odd) return;
  if (IsTuneIntroducer(s.param_count, s.marker, final_byte)) {
    s.phase = ModernState::Phase::Tune;
    BeginSkip(s.skip, final_byte);
    return;
  }
  if (s.marker != 0) {
    if (s.marker == '?' && (final_byte == 'h' || final_byte == 'l')) SetPrivateModes(s, final_byte == 'h');
    return;  // every other private sequence is ignored
  }
  const uint32_t n = Param(s, 0, 1);
  // A position or a whole erase after the screen scrolled: from now on the
  // screen is addressed.
  if ((final_byte == 'H' || final_byte == 'f' || (final_byte == 'J' && Param(s, 0, 0) == 2)) && s.screen_top > 0) {
    s.screen_addressing = true;
  }
  const uint32_t top = s.screen_addressing ? s.screen_top : 0;
  switch (final_byte) {
    case 'A':  // CUU - ECMA-48 8.3.22
      s.row = s.row > top + n ? s.row - n : top;
      break;
    case 'B':  // CUD - ECMA-48 8.3.19
      s.row = std::min(s.row + n, s.screen_addressing ? ScreenBottom(s) : s.max_rows);
      break;
    case 'C':  // CUF - ECMA-48 8.3.20
      s.col = std::min(s.col + n, LastColumn(s));
      break;
    case 'D':  // CUB - ECMA-48 8.3.18
      s.col = s.col > n ? s.col - n : 0;
      break;
    case 'H':  // CUP - ECMA-48 8.3.21
    case 'f':  // HVP - ECMA-48 8.3.63
      s.row = s.screen_addressing ? std::min(top + n - 1, ScreenBottom(s)) : std::min<uint32_t>(n - 1, s.max_rows);
      s.col = std::min<uint32_t>(Param(s, 1, 1) - 1u, LastColumn(s));
      break;
    case 'J':  // ED - ECMA-48 8.3.39
      EraseInDisplay(s, w, Param(s, 0, 0));
      break;
    case 'K':  // EL - ECMA-48 8.3.41
      EraseInLine(s, w, Param(s, 0, 0));
      break;
    case 's':  // SCP (SCO, ANSI.SYS)
      s.saved_row = s.row;
      s.saved_col = s.col;
      break;
    case 'u':  // RCP
      s.row = s.screen_addressing ? std::clamp(s.saved_row, top, ScreenBottom(s)) : s.saved_row;
      s.col = s.saved_col;
      break;
    case 't':  // PabloDraw's 24-bit colour, 0 background or 1 foreground then R;G;B
      if (s.param_count == 4 && s.params[0] <= 1) {
        const auto byte = [](uint16_t v) { return static_cast<uint8_t>(std::min<uint16_t>(v, 255)); };
        TrueColour(s, s.params[0] == 1, {byte(s.params[1]), byte(s.params[2]), byte(s.params[3])});
      }
      break;
    default:
      return;  // read and ignored
  }
  if (final_byte == 'A' || final_byte == 'B' || final_byte == 'H' || final_byte == 'f' || final_byte == 'u' ||
      (final_byte == 'J' && Param(s, 0, 0) == 2)) {
    s.wrapped = false;  // the cursor was put on its row, not wrapped to it
  }
}

void BeginSequence(ModernState& s) {
  s.phase = ModernState::Phase::Sequence;
  s.marker = 0;
  s.odd = false;
  s.param_count = 0;  // each parameter is stored as it is read
}

}  // namespace

ModernState ModernStart(uint32_t max_rows, ModernReading reading, uint32_t columns) {
  ModernState s;
  s.max_rows = max_rows;
  s.columns = std::clamp<uint32_t>(columns, 1, kModernMaxColumns);
  s.terminal_style = reading.terminal_style;
  s.utf8 = reading.utf8;
  UpdateAttribute(s);
  return s;
}

namespace {

// The bytes that act in text: HT, LF, CR, SUB, ESC. Every other byte is a
// character.
constexpr std::array<bool, 256> kActsInText = [] {
  std::array<bool, 256> acts{};
  for (const uint8_t ch : {kTab, kLf, kCr, kSub, kEscape}) acts[ch] = true;
  return acts;
}();

// A run of characters on the cursor's row, while that row is in the window:
// the common case, kept in locals (the cells are bytes, which the compiler
// must assume can alias the state). Returns where the run stopped.
// In a UTF-8 file the bytes from 80h on are parts of code points too.
constexpr std::array<bool, 256> kActsInUtf8Text = [] {
  std::array<bool, 256> acts = kActsInText;
  for (int ch = 0x80; ch < 0x100; ++ch) acts[static_cast<size_t>(ch)] = true;
  return acts;
}();

size_t PutRun(ModernState& s, ModernRows& w, const uint8_t* bytes, size_t i, size_t size) {
  if (s.row >= s.max_rows || s.row - w.top >= w.rows || s.decoding.need != 0) return i;
  const std::array<bool, 256>& acts = s.utf8 ? kActsInUtf8Text : kActsInText;
  if (s.wrapped && i < size && !acts[bytes[i]]) FollowCursor(s);
  uint8_t* line = w.cells + static_cast<size_t>(s.row - w.top) * s.columns * 2;
  const uint32_t last_column = LastColumn(s);
  uint32_t col = s.col;
  const uint8_t attr = s.attr;
  const size_t start = i;
  while (i < size && !acts[bytes[i]]) {
    line[col * 2] = bytes[i++];
    line[col * 2 + 1] = attr;
    if (col < last_column) {
      ++col;
    } else if (s.wrap) {
      MarkWritten(s, s.row);
      s.col = col;
      WrapFromLastColumn(s);
      return i;
    }
  }
  if (i != start) {
    MarkWritten(s, s.row);
    s.line_end_closes_row = false;
  }
  s.col = col;
  return i;
}

// Digits and separators of the parameters, as many as follow from `i`, in
// locals. An empty first parameter before a separator counts too; digits
// past the 16th parameter are read and dropped.
size_t ReadParameters(ModernState& s, const uint8_t* bytes, size_t i, size_t size) {
  uint32_t count = s.param_count;
  uint32_t value = count == 0 || count > ModernState::kMaxParams ? 0 : s.params[count - 1];
  if (count == 0) count = 1;
  for (; i < size; ++i) {
    const uint8_t ch = bytes[i];
    if (ch >= '0' && ch <= '9') {
      value = std::min<uint32_t>(value * 10u + (ch - '0'), kMaxParam);
    } else if (ch == ';' || ch == ':') {
      if (count <= ModernState::kMaxParams) s.params[count - 1] = static_cast<uint16_t>(value);
      if (count <= ModernState::kMaxParams) ++count;
      value = 0;
    } else {
      break;
    }
  }
  if (count <= ModernState::kMaxParams) s.params[count - 1] = static_cast<uint16_t>(value);
  s.param_count = static_cast<uint8_t>(count);
  return i;
}

bool IsParameterDigitOrSeparator(uint8_t ch) { return (ch >= '0' && ch <= '9') || ch == ';' || ch == ':'; }

bool IsFinal(uint8_t ch) { return ch >= 0x40 && ch <= 0x7E; }

void EndSequence(ModernState& s, ModernRows& w, uint8_t final_byte) {
  if (s.param_count > ModernState::kMaxParams) s.param_count = ModernState::kMaxParams;
  s.phase = ModernState::Phase::Text;
  Dispatch(s, w, final_byte);
}

// ESC [ and what follows from `i`, in one go when it is the common form
// (parameters and a final byte, e.g. the SGR before nearly every cell of
// dense art). The steps are those of the Sequence phase one byte at a
// time: where the form is another, or the bytes end first, the sequence
// is left begun for that phase to go on with. Returns where reading
// stopped.
size_t ReadSequence(ModernState& s, ModernRows& w, const uint8_t* bytes, size_t i, size_t size) {
  BeginSequence(s);
  if (i < size && IsParameterDigitOrSeparator(bytes[i])) i = ReadParameters(s, bytes, i, size);
  if (i < size && IsFinal(bytes[i])) EndSequence(s, w, bytes[i++]);
  return i;
}

// A byte of a UTF-8 file's text from 80h on, or any while a sequence is
// open. Returns whether the byte is to be read afresh (it broke the open
// sequence, which shows as one substitute).
bool PutUtf8(ModernState& s, ModernRows& w, uint8_t ch) {
  switch (DecodeUtf8Byte(s.decoding, ch)) {
    case Utf8Step::Pending:
      return false;
    case Utf8Step::Complete:
      if (s.decoding.code_point != kByteOrderMark) {
        const int code = ModernCp437Of(s.decoding.code_point);
        Put(s, w, code < 0 ? kModernSubstitute : static_cast<uint8_t>(code));
      }
      return false;
    case Utf8Step::Invalid:
      Put(s, w, kModernSubstitute);
      return false;
    case Utf8Step::InvalidBefore:
      Put(s, w, kModernSubstitute);
      return true;
  }
  return false;
}

// A tune met in full, kept for a player.
void KeepTune(ModernState& s) {
  if (s.tunes.size() < kModernMaxTunes) {
    s.tunes.push_back({s.escape_offset, s.row, s.col, std::move(s.skip.tune)});
  } else {
    ++s.tunes_dropped;
  }
  s.skip.tune.clear();
}

size_t Run(ModernState& s, ModernRows& w, const uint8_t* bytes, size_t size);

// Text after ESC [ M that was no tune: drawn as the text it is (the letter
// M or N was the sequence's final byte). It holds no ESC and no SUB.
void DrawAsText(ModernState& s, ModernRows& w) {
  const std::string text = std::move(s.skip.tune);
  s.skip.tune.clear();
  s.phase = ModernState::Phase::Text;
  if (text.size() > 1) Run(s, w, reinterpret_cast<const uint8_t*>(text.data()) + 1, text.size() - 1);
}

size_t Run(ModernState& s, ModernRows& w, const uint8_t* bytes, size_t size) {
  size_t i = 0;
  while (i < size && !s.ended) {
    if (s.phase == ModernState::Phase::Text) {
      i = PutRun(s, w, bytes, i, size);
      if (i == size) break;
    }
    const uint8_t ch = bytes[i++];
    switch (s.phase) {
      case ModernState::Phase::Text:
        if (s.utf8 && (ch >= 0x80 || s.decoding.need != 0)) {
          if (PutUtf8(s, w, ch)) --i;
        } else if (ch > kEscape || (ch != kTab && ch != kLf && ch != kCr && ch != kSub && ch != kEscape)) {
          Put(s, w, ch);
        } else if (ch == kLf) {
          if (s.line_end_closes_row) {
            s.line_end_closes_row = false;  // the full row's own line end
          } else {
            s.col = 0;
            NextRow(s);
          }
          FollowCursor(s);
        } else if (ch == kCr) {
          s.col = 0;  // in a terminal-style file, CR LF after a full row stays one line end
        } else if (ch == kTab) {
          s.line_end_closes_row = false;
          s.col = std::min((s.col / 8 + 1) * 8, LastColumn(s));
        } else if (ch == kSub) {
          s.ended = true;
        } else if (s.escape_offset = s.offset + i - 1; i < size && bytes[i] == '[') {
          i = ReadSequence(s, w, bytes, i + 1, size);
        } else {
          s.phase = ModernState::Phase::Escape;
        }
        break;
      case ModernState::Phase::Escape:
        if (ch == '[') {
          BeginSequence(s);
        } else if (IsStringIntroducer(ch)) {
          s.phase = ModernState::Phase::String;
          BeginSkip(s.skip);
        } else {
          // ESC alone is dropped; the byte after it is read afresh.
          s.phase = ModernState::Phase::Text;
          --i;
        }
        break;
      case ModernState::Phase::Sequence:
        if (IsParameterDigitOrSeparator(ch)) {
          i = ReadParameters(s, bytes, i - 1, size);
        } else if (ch >= 0x3C && ch <= 0x3F) {
          if (s.param_count == 0 && s.marker == 0) {
            s.marker = ch;
          } else {
            s.odd = true;
          }
        } else if (ch >= 0x20 && ch <= 0x2F) {
          s.odd = true;  // intermediates: no sequence of ours has one
        } else if (IsFinal(ch)) {
          EndSequence(s, w, ch);
        } else {
          // Not part of a control sequence: the sequence ends unread, and the
          // byte is text (an ESC begins the next sequence).
          s.phase = ModernState::Phase::Text;
          --i;
        }
        break;
      case ModernState::Phase::String:
        if (ch == kEscape) s.escape_offset = s.offset + i - 1;
        if (StringByte(s.skip, s.phase, ch)) --i;
        break;
      case ModernState::Phase::Tune:
        switch (TuneStep(s.skip, ch)) {
          case SkipEnd::Inside:
            break;
          case SkipEnd::Ended:
            KeepTune(s);
            s.phase = ModernState::Phase::Text;
            break;
          default:
            DrawAsText(s, w);
            --i;
            break;
        }
        break;
    }
  }
  return i;
}

}  // namespace

size_t ModernInterpret(ModernState& s, ModernRows& w, const uint8_t* bytes, size_t size) {
  const size_t taken = Run(s, w, bytes, size);
  s.offset += taken;
  return taken;
}

namespace {

// A glyph in a survey's column: a character in the last column fills the
// row, and the cursor wraps as the interpreter's does.
inline void SurveyGlyph(ModernSurveyColumn& c, uint32_t columns) {
  if (c.awaiting) {
    c.awaiting = false;
    ++c.full_rows_run_on;
  }
  if (c.col + 1 < columns) {
    ++c.col;
  } else {
    c.col = 0;
    ++c.full_rows;
    c.awaiting = true;
  }
}

// Anything but a colour or a line end after a full row.
inline void SurveyRunOn(ModernSurveyColumn& c) {
  if (c.awaiting) {
    c.awaiting = false;
    ++c.full_rows_run_on;
  }
}

uint32_t SurveyParam(const ModernSurvey& v, int i) { return i < v.param_count && v.params[i] != 0 ? v.params[i] : 1; }

void SurveyMove(const ModernSurvey& v, ModernSurveyColumn& c, uint8_t final_byte) {
  const uint32_t n = SurveyParam(v, 0);
  const uint32_t last_column = v.columns - 1;
  switch (final_byte) {
    case 'C':
      c.col = std::min(c.col + n, last_column);
      break;
    case 'D':
      c.col = c.col > n ? c.col - n : 0;
      break;
    case 'H':
    case 'f':
      c.col = std::min(SurveyParam(v, 1) - 1, last_column);
      break;
    case 'J':
      if (v.param_count > 0 && v.params[0] == 2) c.col = 0;
      break;
    case 's':
      c.saved_col = c.col;
      break;
    case 'u':
      c.col = c.saved_col;
      break;
    default:
      break;
  }
}

void SurveyFinal(ModernSurvey& v, uint8_t final_byte) {
  v.phase = ModernSurvey::Phase::Text;
  if (final_byte == 'm' && !v.odd) return;  // a colour: the line end may still follow
  SurveyRunOn(v.cp437);
  SurveyRunOn(v.utf8);
  if (v.odd) return;
  if (IsTuneIntroducer(v.param_count, 0, final_byte)) {
    v.phase = ModernSurvey::Phase::Tune;
    BeginSkip(v.skip, final_byte);
    return;
  }
  SurveyMove(v, v.cp437, final_byte);
  SurveyMove(v, v.utf8, final_byte);
}

// A byte of text at or above 80h, or any byte while a UTF-8 sequence is
// open: one glyph in code page 437, part of one (or a broken one) in UTF-8.
void SurveyHighText(ModernSurvey& v, uint8_t ch) {
  if (ch >= 0x80) SurveyGlyph(v.cp437, v.columns);
  switch (DecodeUtf8Byte(v.text_decoding, ch)) {
    case Utf8Step::Pending:
      break;
    case Utf8Step::Complete:
      if (v.text_decoding.code_point != kByteOrderMark) {
        SurveyGlyph(v.utf8, v.columns);
        if (ModernCp437Of(v.text_decoding.code_point) < 0) ++v.substitutes;
      }
      break;
    default:
      SurveyGlyph(v.utf8, v.columns);  // not UTF-8 at all: the column no longer matters
      break;
  }
}

// `n` glyphs in a row in a survey's column, at once: the rows they fill,
// all but the last run on into the next glyph.
inline void SurveyGlyphs(ModernSurveyColumn& c, uint32_t n, uint32_t columns) {
  SurveyRunOn(c);
  const uint32_t total = c.col + n;
  const uint32_t filled = total / columns;
  c.col = total % columns;
  c.full_rows += filled;
  c.awaiting = filled > 0 && c.col == 0;
  c.full_rows_run_on += filled - (c.awaiting ? 1 : 0);
}

// The end of a run of glyphs from `i`: bytes below 80h that do not act
// (any that do not act, once the bytes are known not to be UTF-8).
inline size_t SurveyRunEnd(const ModernSurvey& v, const uint8_t* bytes, size_t i, size_t size) {
  if (v.invalid_utf8) {
    while (i < size && !kActsInText[bytes[i]]) ++i;
  } else {
    while (i < size && bytes[i] < 0x80 && !kActsInText[bytes[i]]) ++i;
  }
  return i;
}

// The digits and separators of a sequence's parameters from `i`, as many
// as follow (the first two parameters kept); returns where they end.
size_t SurveyParameters(ModernSurvey& v, const uint8_t* bytes, size_t i, size_t size) {
  uint32_t count = v.param_count == 0 ? 1 : v.param_count;
  uint32_t value = v.param_count == 0 || count > 2 ? 0 : v.params[count - 1];
  for (; i < size; ++i) {
    const uint8_t ch = bytes[i];
    if (ch >= '0' && ch <= '9') {
      value = std::min<uint32_t>(value * 10u + (ch - '0'), kMaxParam);
    } else if (ch == ';' || ch == ':') {
      if (count <= 2) v.params[count - 1] = static_cast<uint16_t>(value);
      if (count < 255) ++count;
      value = 0;
    } else {
      break;
    }
  }
  if (count <= 2) v.params[count - 1] = static_cast<uint16_t>(value);
  v.param_count = static_cast<uint8_t>(count);
  return i;
}

// The phases of the survey over bytes; returns where it stopped (after a
// SUB, or at the end).
size_t SurveyRun(ModernSurvey& v, const uint8_t* bytes, size_t size) {
  size_t i = 0;
  for (; i < size && !v.ended; ++i) {
    const uint8_t ch = bytes[i];
    switch (v.phase) {
      case ModernSurvey::Phase::Text:
        if (v.invalid_utf8 || v.text_decoding.need == 0) {
          if (const size_t end = SurveyRunEnd(v, bytes, i, size); end > i) {
            const uint32_t n = static_cast<uint32_t>(end - i);
            SurveyGlyphs(v.cp437, n, v.columns);
            if (!v.invalid_utf8) SurveyGlyphs(v.utf8, n, v.columns);
            i = end - 1;
            break;
          }
        }
        if (!v.invalid_utf8 && (ch >= 0x80 || v.text_decoding.need != 0)) {
          SurveyHighText(v, ch);
          if (ch >= 0x80) break;
        }
        if (!kActsInText[ch]) {
          SurveyGlyph(v.cp437, v.columns);
          SurveyGlyph(v.utf8, v.columns);
        } else if (ch == kLf || ch == kCr) {
          v.cp437.awaiting = v.utf8.awaiting = false;
          v.cp437.col = v.utf8.col = 0;
        } else if (ch == kTab) {
          SurveyRunOn(v.cp437);
          SurveyRunOn(v.utf8);
          v.cp437.col = std::min((v.cp437.col / 8 + 1) * 8, v.columns - 1);
          v.utf8.col = std::min((v.utf8.col / 8 + 1) * 8, v.columns - 1);
        } else if (ch == kSub) {
          v.ended = true;
        } else {
          v.phase = ModernSurvey::Phase::Escape;
        }
        break;
      case ModernSurvey::Phase::Escape:
        if (ch == '[') {
          v.phase = ModernSurvey::Phase::Sequence;
          v.odd = false;
          v.param_count = 0;
        } else if (IsStringIntroducer(ch)) {
          v.phase = ModernSurvey::Phase::String;
          BeginSkip(v.skip);
        } else {
          v.phase = ModernSurvey::Phase::Text;
          --i;
        }
        break;
      case ModernSurvey::Phase::Sequence:
        if (IsParameterDigitOrSeparator(ch)) {
          i = SurveyParameters(v, bytes, i, size) - 1;
        } else if ((ch >= 0x3C && ch <= 0x3F) || (ch >= 0x20 && ch <= 0x2F)) {
          v.odd = true;
        } else if (IsFinal(ch)) {
          SurveyFinal(v, ch);
        } else {
          v.phase = ModernSurvey::Phase::Text;
          --i;
        }
        break;
      case ModernSurvey::Phase::String:
        if (StringByte(v.skip, v.phase, ch)) --i;
        break;
      case ModernSurvey::Phase::Tune:
        switch (TuneStep(v.skip, ch)) {
          case SkipEnd::Inside:
            break;
          case SkipEnd::Ended:
            v.skip.tune.clear();
            v.phase = ModernSurvey::Phase::Text;
            break;
          default: {
            // No tune: its text is surveyed as the text it is.
            const std::string text = std::move(v.skip.tune);
            v.skip.tune.clear();
            v.phase = ModernSurvey::Phase::Text;
            SurveyRun(v, reinterpret_cast<const uint8_t*>(text.data()) + 1, text.size() - 1);
            --i;
            break;
          }
        }
        break;
    }
  }
  return i;
}

}  // namespace

void ModernSurveyBytes(ModernSurvey& v, const uint8_t* bytes, size_t size) {
  v.columns = std::clamp<uint32_t>(v.columns, 1, kModernMaxColumns);
  // Whether the picture's bytes are UTF-8, every one of them (those of
  // strings and tunes too), up to the SUB that ends the picture: decided
  // first, so that the pass over the rest can leave the UTF-8 column
  // alone once it cannot matter.
  const uint8_t* sub = static_cast<const uint8_t*>(std::memchr(bytes, kSub, size));
  const size_t read = v.ended ? 0 : sub == nullptr ? size : static_cast<size_t>(sub - bytes);
  for (size_t i = 0; i < read && !v.invalid_utf8; ++i) {
    if (bytes[i] < 0x80 && v.decoding.need == 0) continue;
    const Utf8Step step = DecodeUtf8Byte(v.decoding, bytes[i]);
    if (step == Utf8Step::Complete) v.multi_byte = true;
    if (step != Utf8Step::Pending && step != Utf8Step::Complete) v.invalid_utf8 = true;
  }
  SurveyRun(v, bytes, size);
}

ModernReading ModernReadingOf(const ModernSurvey& v) {
  ModernReading reading;
  // A sequence cut by the picture's end is no valid UTF-8 either.
  reading.utf8 = v.multi_byte && !v.invalid_utf8 && v.decoding.need == 0;
  const ModernSurveyColumn& c = reading.utf8 ? v.utf8 : v.cp437;
  reading.terminal_style = c.full_rows > 0 && c.full_rows_run_on == 0;
  return reading;
}

int ModernCp437Of(char32_t code_point) {
  if (code_point >= 0x20 && code_point < 0x7F) return static_cast<int>(code_point);
  struct Glyph {
    char32_t code_point;
    uint8_t code;
  };
  // Every glyph of the ROM font but code 00h (a blank, as the space), and
  // near forms that today's files use for the same strokes.
  static const std::vector<Glyph> glyphs = [] {
    std::vector<Glyph> all;
    for (int code = 1; code < 256; ++code) all.push_back({platform::kCp437ToUnicode[code], static_cast<uint8_t>(code)});
    const Glyph near_forms[] = {
        {0x256D, 0xDA},
        {0x256E, 0xBF},
        {0x256F, 0xD9},
        {0x2570, 0xC0},  // rounded corners
        {0x2018, '\''},
        {0x2019, '\''},
        {0x201C, '"'},
        {0x201D, '"'},  // quotation marks
        {0x2013, '-'},
        {0x2014, '-'},
        {0x2212, '-'},
        {0x00D7, 'x'},  // dashes, minus, times
        {0x25AA, 0xFE},
        {0x25FC, 0xFE},
        {0x2B1B, 0xDB},
        {0x2589, 0xDB},  // squares, 7/8 block
        // Half lines, heavy and dashed lines: as the light lines.
        {0x2574, 0xC4},
        {0x2575, 0xB3},
        {0x2576, 0xC4},
        {0x2577, 0xB3},
        {0x2578, 0xC4},
        {0x2579, 0xB3},
        {0x257A, 0xC4},
        {0x257B, 0xB3},
        {0x2501, 0xC4},
        {0x2503, 0xB3},
        {0x250F, 0xDA},
        {0x2513, 0xBF},
        {0x2517, 0xC0},
        {0x251B, 0xD9},
        {0x2523, 0xC3},
        {0x252B, 0xB4},
        {0x2533, 0xC2},
        {0x253B, 0xC1},
        {0x254B, 0xC5},
        {0x2504, 0xC4},
        {0x2505, 0xC4},
        {0x2508, 0xC4},
        {0x2509, 0xC4},
        {0x254C, 0xC4},
        {0x254D, 0xC4},
        {0x2506, 0xB3},
        {0x2507, 0xB3},
        {0x250A, 0xB3},
        {0x250B, 0xB3},
        {0x254E, 0xB3},
        {0x254F, 0xB3},
    };
    all.insert(all.end(), std::begin(near_forms), std::end(near_forms));
    std::stable_sort(all.begin(), all.end(),
                     [](const Glyph& a, const Glyph& b) { return a.code_point < b.code_point; });
    return all;
  }();
  const auto it = std::lower_bound(glyphs.begin(), glyphs.end(), code_point,
                                   [](const Glyph& g, char32_t cp) { return g.code_point < cp; });
  return it != glyphs.end() && it->code_point == code_point ? it->code : -1;
}

uint8_t VgaColourOf256(uint8_t index) {
  if (index < 8) return kAnsiToPc[index];
  if (index < 16) return static_cast<uint8_t>(kAnsiToPc[index - 8] | 0x08);
  // The cube and the grey ramp: the nearest of the 16.
  return platform::NearestVgaColour(platform::Xterm256Rgb(index));
}

}  // namespace ansi
