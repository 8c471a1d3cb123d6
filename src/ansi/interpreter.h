// The ANSI interpreter: FileBuffer bytes in, ViewBuffer cells out.
//
// Plain bytes are drawn at an 8-bit cursor in the console's current
// attribute; CR, LF and Ctrl-Z act; an escape sequence is read up to one of
// the seven final letters A C D H J h m and acted on as a whole. The state is
// plain globals so that the loader, the display and the tests read it the
// same way.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "ansi/picture.h"

namespace ansi {

// A short string: a length byte and at most 255 characters. Appending to a
// full one drops the character, as an assignment cuts to the maximum.
struct ShortString {
  static constexpr uint8_t kMaxLength = 255;
  uint8_t length = 0;
  std::array<char, kMaxLength> chars{};

  std::string_view view() const { return {chars.data(), length}; }
  bool empty() const { return length == 0; }
  void clear() { length = 0; }
  void push_back(char ch) {
    if (length < kMaxLength) chars[length++] = ch;
  }
  void assign(std::string_view text) {
    length = static_cast<uint8_t>(text.size() < kMaxLength ? text.size() : kMaxLength);
    for (uint8_t i = 0; i < length; ++i) chars[i] = text[i];
  }
  friend bool operator==(const ShortString& a, std::string_view b) { return a.view() == b; }
};

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kCtrlZ = 0x1A;
constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kLastColumn = 79;

// Interpreter state (CursorRow, CursorCol, InputPos, InputLength: picture.h).
// The drawing attribute is the console's: platform::pc().CurrentAttr.
extern thread_local constinit bool BoldOn;
// iCE colours read as the art tools write them (--ice in the classic
// profile): SGR 5 sets bit 7 of the attribute, a bright background once the
// display shows it so, and the foreground colours keep it. Clear for the
// 1990s program's own reading, which never writes bit 7.
extern thread_local constinit bool IceRendition;
extern thread_local constinit ShortString SequenceBuffer;
extern thread_local constinit ShortString ParamText;
extern thread_local constinit ShortString CurrentParam;
extern thread_local constinit int16_t ParamValue;
extern thread_local constinit bool LastParam;
extern thread_local constinit bool MoreToInterpret;

// One plain character, or one whole escape sequence. Leaves MoreToInterpret
// set while there is more to do.
void InterpretStep();
// InterpretStep until it leaves MoreToInterpret clear.
void InterpretAll();

// ParamText := the parameter characters of SequenceBuffer.
void ExtractParams();
// Takes the next ";"-separated parameter of ParamText into CurrentParam and
// ParamValue; LastParam tells that it was the last one.
void NextParam();
// The numeric value of a parameter text: a signed 32-bit number (leading
// blanks, a sign, decimal digits or "$" and hex digits) cut to its low 16
// bits; 0 for anything that is not such a number.
int16_t ParamTextValue(std::string_view text);

// "MISSING ANSI COMMAND: " and the sequence on the console; exit code 1.
[[noreturn]] void ReportUnsupportedSequence();

}  // namespace ansi
