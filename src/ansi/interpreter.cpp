// The ANSI interpreter.
//
// Pipeline of one step: take the byte at InputPos -> add it to
// SequenceBuffer -> if the buffer does not start with ESC the byte is plain
// (CR, LF, Ctrl-Z or a cell) -> else, at one of the seven final letters, the
// handler of that letter takes the whole buffer; any other byte stays in the
// sequence and the next one is read.
//
// Deliberate behaviour that pictures made for this viewer rely on:
// - CR moves one row down and leaves the column; LF goes to column 0 and
//   leaves the row. CR LF ends a line either way.
// - The second byte of a sequence is never looked at ("[" is expected).
// - A final byte other than A C D H J h m (ESC[K, ESC[s, ESC[B ...) does not
//   end the sequence: it runs on to the next of the seven letters.
// - The cursor is 8 bits: row 255 steps down to row 0.
#include "ansi/interpreter.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/machine.h"

namespace ansi {

thread_local constinit uint8_t CursorRow = 0;
thread_local constinit uint8_t CursorCol = 0;
thread_local constinit uint16_t InputPos = 0;
thread_local constinit uint16_t InputLength = 0;
thread_local constinit bool BoldOn = false;
thread_local constinit bool IceRendition = false;
thread_local constinit ShortString SequenceBuffer;
thread_local constinit ShortString ParamText;
thread_local constinit ShortString CurrentParam;
thread_local constinit int16_t ParamValue = 0;
thread_local constinit bool LastParam = false;
thread_local constinit bool MoreToInterpret = false;

namespace {

// The text page shown by both text modes: rows 0 to 199 at B800h:0000.
constexpr size_t kTextPageBytes = 32000;

// Piece lengths of the parameter extraction are 8-bit signed counts: the
// count of characters 3..L is L - 2, and from 128 up it is negative and the
// piece is empty. So sequences of 130 characters or more have no parameters.
constexpr int kLongestWithParams = 129;

void StepDown() { ++CursorRow; }  // 8 bits: 255 wraps to 0

void PutCell(uint8_t ch) {
  uint8_t* cell = ViewBuffer + CursorRow * kRowBytes + CursorCol * 2;
  cell[0] = ch;
  cell[1] = platform::pc().CurrentAttr;
  if (CursorCol >= kLastColumn) {
    CursorCol = 0;
    StepDown();
  } else {
    ++CursorCol;
  }
}

void EndSequence() {
  SequenceBuffer.clear();
  MoreToInterpret = true;
}

// PC colour numbers of the ANSI colours 0..7 (black red green yellow blue
// magenta cyan white): the PC puts blue in bit 0 and red in bit 2.
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// SGR parameter (ECMA-48 8.3.117) by the PC's table.
void ApplyRendition(int16_t value, uint8_t& attr) {
  if (value == 0) {
    attr = 0x07;
    BoldOn = false;
  } else if (value == 1) {
    if ((attr & 0x08) == 0) attr = static_cast<uint8_t>(attr + 8);  // bright foreground
    BoldOn = true;
  } else if (value >= 30 && value <= 37) {
    // Foreground: keeps the background, clears blink (keeps it for iCE).
    const uint8_t f = static_cast<uint8_t>(kAnsiToPc[value - 30] + (BoldOn ? 8 : 0));
    attr = static_cast<uint8_t>((attr & (IceRendition ? 0xF0 : 0x70)) | f);
  } else if (value == 5 && IceRendition) {
    attr = static_cast<uint8_t>(attr | 0x80);
  } else if (value >= 40 && value <= 47) {
    // Background: keeps the foreground and blink.
    attr = static_cast<uint8_t>((attr & 0x8F) | (kAnsiToPc[value - 40] << 4));
  }
}

// A C D take the whole parameter text as one number: with a ";" in it, it
// is no number and counts as 0.
int16_t WholeParamValue() { return ParamTextValue(ParamText.view()); }

// The value of one parameter piece; the usual one or two plain digits
// without the general rule.
inline int16_t PieceValue(const char* text, uint8_t length) {
  if (length == 1 && text[0] >= '0' && text[0] <= '9') return static_cast<int16_t>(text[0] - '0');
  if (length == 2 && text[0] >= '0' && text[0] <= '9' && text[1] >= '0' && text[1] <= '9') {
    return static_cast<int16_t>((text[0] - '0') * 10 + (text[1] - '0'));
  }
  return ParamTextValue(std::string_view(text, length));
}

// CUU - ECMA-48 8.3.22
void CursorUp() {
  ExtractParams();
  const int16_t n = ParamText.empty() ? int16_t{1} : WholeParamValue();
  // The difference is formed as a 16-bit signed number, as the counters of
  // the original arithmetic are.
  const auto row = static_cast<int16_t>(CursorRow - n);
  CursorRow = row > 0 ? static_cast<uint8_t>(row) : uint8_t{0};
  EndSequence();
}

// CUF - ECMA-48 8.3.20
void CursorForward() {
  ExtractParams();
  const int n = ParamText.empty() ? 1 : static_cast<uint8_t>(WholeParamValue());
  const int col = CursorCol + n;
  CursorCol = static_cast<uint8_t>(col > kLastColumn ? kLastColumn : col);
  EndSequence();
}

// CUB - ECMA-48 8.3.18
void CursorBackward() {
  ExtractParams();
  const int n = ParamText.empty() ? 1 : static_cast<uint8_t>(WholeParamValue());
  const int col = CursorCol - n;
  CursorCol = static_cast<uint8_t>(col < 0 ? 0 : col);
  EndSequence();
}

// CUP - ECMA-48 8.3.21: a missing or zero parameter counts as 1.
void CursorPosition() {
  ExtractParams();
  NextParam();
  const int r = ParamValue == 0 ? 1 : ParamValue;
  int c = 1;
  if (!LastParam) {
    NextParam();
    c = ParamValue == 0 ? 1 : ParamValue;
  }
  CursorRow = static_cast<uint8_t>(r - 1);
  CursorCol = static_cast<uint8_t>(c - 1);
  EndSequence();
}

// ED - ECMA-48 8.3.39: only "erase the whole display" is known, and it
// clears the text page in video memory, not the picture.
void EraseInDisplay() {
  ExtractParams();
  if (!(ParamText == "2")) ReportUnsupportedSequence();
  std::memset(platform::pc().TextMemory(), 0, kTextPageBytes);
  EndSequence();
}

// SM - ECMA-48 8.3.125: only the private mode ?7 (line wrap), which is
// always on here.
void SetMode() {
  ExtractParams();
  if (!(ParamText == "?7")) ReportUnsupportedSequence();
  EndSequence();
}

// SGR - ECMA-48 8.3.117: the parameters act strictly in their order.
//
// The walk below is NextParam repeated until LastParam, without moving the
// rest of ParamText down after every piece: each ";"-separated piece is
// valued where it stands, and the state that the last NextParam would have
// left (ParamText and CurrentParam the last piece, its value, LastParam set)
// is written once at the end.
void SelectGraphicRendition() {
  ExtractParams();
  EndSequence();
  uint8_t& attr = platform::pc().CurrentAttr;
  const char* const text = ParamText.chars.data();
  const uint8_t length = ParamText.length;
  uint8_t start = 0;
  for (;;) {
    uint8_t end = start;
    while (end != length && text[end] != ';') ++end;
    const int16_t value = PieceValue(text + start, static_cast<uint8_t>(end - start));
    ApplyRendition(value, attr);
    if (end == length) {
      const auto last = static_cast<uint8_t>(length - start);
      std::memmove(ParamText.chars.data(), text + start, last);
      ParamText.length = last;
      std::memcpy(CurrentParam.chars.data(), ParamText.chars.data(), last);
      CurrentParam.length = last;
      ParamValue = value;
      LastParam = true;
      return;
    }
    start = static_cast<uint8_t>(end + 1);
  }
}

}  // namespace

int16_t ParamTextValue(std::string_view text) {
  // The usual parameter, up to four plain digits, needs none of the rest.
  if (!text.empty() && text.size() <= 4) {
    int value = 0;
    size_t k = 0;
    for (; k < text.size() && text[k] >= '0' && text[k] <= '9'; ++k) value = value * 10 + (text[k] - '0');
    if (k == text.size()) return static_cast<int16_t>(value);
  }
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size()) return 0;  // empty, or blanks only: no digit
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }
  uint64_t magnitude = 0;
  size_t digits = 0;
  if (i < text.size() && text[i] == '$') {
    // Hexadecimal: any 32-bit pattern fits.
    for (++i; i < text.size(); ++i, ++digits) {
      const char ch = text[i];
      int d = 0;
      if (ch >= '0' && ch <= '9') {
        d = ch - '0';
      } else if (ch >= 'A' && ch <= 'F') {
        d = ch - 'A' + 10;
      } else if (ch >= 'a' && ch <= 'f') {
        d = ch - 'a' + 10;
      } else {
        return 0;  // something left over
      }
      magnitude = magnitude * 16 + static_cast<uint64_t>(d);
      if (magnitude > 0xFFFF'FFFFull) return 0;
    }
  } else {
    // Decimal: must fit a signed 32-bit number.
    const uint64_t limit = negative ? 0x8000'0000ull : 0x7FFF'FFFFull;
    for (; i < text.size(); ++i, ++digits) {
      const char ch = text[i];
      if (ch < '0' || ch > '9') return 0;  // something left over
      magnitude = magnitude * 10 + static_cast<uint64_t>(ch - '0');
      if (magnitude > limit) return 0;
    }
  }
  if (digits == 0) return 0;
  const auto number = static_cast<uint32_t>(negative ? (0 - magnitude) : magnitude);
  return static_cast<int16_t>(static_cast<uint16_t>(number & 0xFFFF));
}

void ExtractParams() {
  const int length = SequenceBuffer.length;
  if (length <= 3 || length > kLongestWithParams) {
    ParamText.clear();
    return;
  }
  ParamText.length = static_cast<uint8_t>(length - 3);
  std::memcpy(ParamText.chars.data(), SequenceBuffer.chars.data() + 2, ParamText.length);
}

void NextParam() {
  LastParam = false;
  const uint8_t length = ParamText.length;
  char* const text = ParamText.chars.data();
  uint8_t semicolon = 0;
  while (semicolon != length && text[semicolon] != ';') ++semicolon;
  if (semicolon != length) {
    std::memcpy(CurrentParam.chars.data(), text, semicolon);
    CurrentParam.length = semicolon;
    const uint8_t rest = static_cast<uint8_t>(length - semicolon - 1);
    for (uint8_t k = 0; k < rest; ++k) text[k] = text[semicolon + 1 + k];  // short: no library call
    ParamText.length = rest;
  } else {
    LastParam = true;
    // ParamText stays: a further call yields the same last parameter again.
    std::memcpy(CurrentParam.chars.data(), text, length);
    CurrentParam.length = length;
  }
  ParamValue = ParamTextValue(CurrentParam.view());
}

namespace {

// The handler of a final letter.
void RunFinal(uint8_t ch) {
  switch (ch) {
    case 'A':
      return CursorUp();
    case 'C':
      return CursorForward();
    case 'D':
      return CursorBackward();
    case 'H':
      return CursorPosition();
    case 'J':
      return EraseInDisplay();
    case 'h':
      return SetMode();
    case 'm':
      return SelectGraphicRendition();
    default:
      return;
  }
}

// The seven letters that end a sequence (exactly these, case counts).
constexpr auto kFinalLetter = [] {
  std::array<bool, 256> table{};
  for (const char ch : {'A', 'C', 'D', 'H', 'J', 'h', 'm'}) table[static_cast<uint8_t>(ch)] = true;
  return table;
}();

// Is a plain byte one of the three that act instead of being drawn?
constexpr bool IsLineControl(uint8_t ch) { return ch == kCarriageReturn || ch == kLineFeed || ch == kCtrlZ; }

}  // namespace

void InterpretStep() {
  MoreToInterpret = false;
  if (InputPos == InputLength) return;  // an unfinished sequence is dropped
  uint8_t ch = FileBuffer[InputPos++];
  const uint8_t first = SequenceBuffer.empty() ? ch : static_cast<uint8_t>(SequenceBuffer.chars[0]);

  if (first != kEsc) {
    switch (ch) {
      case kCarriageReturn:  // intended: CR moves down, the column stays
        StepDown();
        break;
      case kLineFeed:  // intended: LF returns to column 0, the row stays
        CursorCol = 0;
        break;
      case kCtrlZ:  // end of file: nothing after it is looked at
        SequenceBuffer.push_back(static_cast<char>(ch));
        return;
      default:  // every other byte, control codes included, is a character
        PutCell(ch);
        break;
    }
    EndSequence();
    return;
  }

  // A sequence: every byte is kept (while there is room) up to a final
  // letter, which acts even when it no longer fits.
  const uint8_t* const input = FileBuffer;
  const uint16_t end = InputLength;
  const uint16_t from = static_cast<uint16_t>(InputPos - 1);  // ch
  uint16_t at = from;
  while (at != end && !kFinalLetter[input[at]]) ++at;
  const bool ended = at != end;
  const uint16_t to = ended ? static_cast<uint16_t>(at + 1) : end;
  const size_t room = ShortString::kMaxLength - SequenceBuffer.length;
  const size_t count = std::min<size_t>(to - from, room);
  std::memcpy(SequenceBuffer.chars.data() + SequenceBuffer.length, input + from, count);
  SequenceBuffer.length = static_cast<uint8_t>(SequenceBuffer.length + count);
  InputPos = to;
  if (ended) RunFinal(input[at]);  // otherwise the unfinished sequence is dropped
}

namespace {

constexpr bool IsDigit(uint8_t ch) { return ch >= '0' && ch <= '9'; }

// The commonest sequence of colour art, an SGR whose parameters are plain
// numbers of at most four digits, read straight from the FileBuffer. It
// leaves the state the general path leaves (SequenceBuffer empty, the last
// parameter in ParamText and CurrentParam); for any other sequence it
// returns false and the general path takes it.
bool FastRendition(uint16_t& pos, uint16_t length, uint8_t& attr) {
  const uint8_t* const input = FileBuffer;
  const uint16_t esc = pos;
  if (length - esc < 3 || kFinalLetter[input[esc + 1]]) return false;  // too short, or ends at the second byte
  const uint16_t first = static_cast<uint16_t>(esc + 2);
  uint16_t end = first;
  int digits = 0;
  while (end != length && (IsDigit(input[end]) || input[end] == ';')) {
    digits = input[end] == ';' ? 0 : digits + 1;
    if (digits > 4) return false;
    ++end;
  }
  if (end == length || input[end] != 'm' || end - esc + 1 > kLongestWithParams) return false;

  EndSequence();
  uint16_t piece = first;
  for (;;) {
    int16_t value = 0;
    uint16_t at = piece;
    while (at != end && input[at] != ';') value = static_cast<int16_t>(value * 10 + (input[at++] - '0'));
    ApplyRendition(value, attr);
    if (at == end) {
      const auto size = static_cast<uint8_t>(at - piece);
      std::memcpy(ParamText.chars.data(), input + piece, size);
      ParamText.length = size;
      std::memcpy(CurrentParam.chars.data(), input + piece, size);
      CurrentParam.length = size;
      ParamValue = value;
      LastParam = true;
      break;
    }
    piece = static_cast<uint16_t>(at + 1);
  }
  pos = static_cast<uint16_t>(end + 1);
  return true;
}

}  // namespace

void InterpretAll() {
  uint8_t& attr = platform::pc().CurrentAttr;
  const uint8_t* const input = FileBuffer;
  uint8_t* const view = ViewBuffer;
  for (;;) {
    // A run of plain bytes, with the cursor in registers: the same steps as
    // InterpretStep takes for each of them.
    uint16_t pos = InputPos;
    const uint16_t length = InputLength;
    uint8_t row = CursorRow;
    uint8_t col = CursorCol;
    bool ctrl_z = false;
    while (pos != length) {
      const uint8_t ch = input[pos];
      if (ch == kEsc) break;
      ++pos;
      if (!IsLineControl(ch)) {
        uint8_t* cell = view + row * kRowBytes + col * 2;
        cell[0] = ch;
        cell[1] = attr;
        if (col >= kLastColumn) {
          col = 0;
          ++row;
        } else {
          ++col;
        }
      } else if (ch == kCarriageReturn) {
        ++row;
      } else if (ch == kLineFeed) {
        col = 0;
      } else {
        ctrl_z = true;
        break;
      }
    }
    InputPos = pos;
    CursorRow = row;
    CursorCol = col;
    if (ctrl_z) {
      SequenceBuffer.assign("\x1a");
      MoreToInterpret = false;
      return;
    }
    if (pos != length && FastRendition(pos, length, attr)) {
      InputPos = pos;
      continue;
    }
    // Any other escape sequence, or the end of the input.
    InterpretStep();
    if (!MoreToInterpret) return;
  }
}

void ReportUnsupportedSequence() {
  platform::Machine& machine = platform::pc();
  const std::string line = "MISSING ANSI COMMAND: " + std::string(SequenceBuffer.view());
  machine.ConsoleWriteLn(line);
  machine.Halt(1, line);
}

void ResetInterpreterState() {
  CursorRow = 0;
  CursorCol = 0;
  SequenceBuffer.clear();
  ParamText.clear();
  InputPos = 0;
  InputLength = 0;
  BoldOn = false;
}

}  // namespace ansi
