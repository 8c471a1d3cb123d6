#include "host/terminal/input.h"

#include <algorithm>
#include <string>

#include "platform/cp437.h"

namespace host::terminal {

namespace {

using Action = TermEvent::Action;

constexpr char kEscape = 0x1B;

// The main block of a US keyboard, row by row from the digits: the
// characters typed without and with Shift, from make code 02h on.
struct KeyRow {
  uint8_t first_code;
  std::string_view plain, shifted;
};
constexpr KeyRow kKeyRows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
};

// Keys of the kitty protocol's private-use code points ("Functional key
// definitions" of its keyboard protocol).
struct KittyKey {
  uint32_t code;
  PcKey key;
};
constexpr KittyKey kKittyKeys[] = {
    {57358, {0x3A, false}},                // CAPS_LOCK
    {57359, {0x46, false}},                // SCROLL_LOCK
    {57360, {0x45, false}},                // NUM_LOCK
    {57399, {scan::kIns, false}},          // KP_0
    {57400, {scan::kEnd, false}},          // KP_1
    {57401, {scan::kDown, false}},         // KP_2
    {57402, {scan::kPgDn, false}},         // KP_3
    {57403, {scan::kLeft, false}},         // KP_4
    {57404, {scan::kKeypad5, false}},      // KP_5
    {57405, {scan::kRight, false}},        // KP_6
    {57406, {scan::kHome, false}},         // KP_7
    {57407, {scan::kUp, false}},           // KP_8
    {57408, {scan::kPgUp, false}},         // KP_9
    {57409, {scan::kDel, false}},          // KP_DECIMAL
    {57410, {0x35, true}},                 // KP_DIVIDE
    {57411, {0x37, false}},                // KP_MULTIPLY
    {57412, {scan::kKeypadMinus, false}},  // KP_SUBTRACT
    {57413, {scan::kKeypadPlus, false}},   // KP_ADD
    {57414, {scan::kEnter, true}},         // KP_ENTER
    {57417, {scan::kLeft, false}},         // KP_LEFT
    {57418, {scan::kRight, false}},        // KP_RIGHT
    {57419, {scan::kUp, false}},           // KP_UP
    {57420, {scan::kDown, false}},         // KP_DOWN
    {57421, {scan::kPgUp, false}},         // KP_PAGE_UP
    {57422, {scan::kPgDn, false}},         // KP_PAGE_DOWN
    {57423, {scan::kHome, false}},         // KP_HOME
    {57424, {scan::kEnd, false}},          // KP_END
    {57425, {scan::kIns, false}},          // KP_INSERT
    {57426, {scan::kDel, false}},          // KP_DELETE
    {57427, {scan::kKeypad5, false}},      // KP_BEGIN
    {57441, {scan::kLeftShift, false}},    // LEFT_SHIFT
    {57442, {scan::kCtrl, false}},         // LEFT_CONTROL
    {57443, {scan::kAlt, false}},          // LEFT_ALT
    {57447, {scan::kRightShift, false}},   // RIGHT_SHIFT
    {57448, {scan::kCtrl, true}},          // RIGHT_CONTROL
    {57449, {scan::kAlt, true}},           // RIGHT_ALT
};

// clang-format off
bool FunctionKeyOfNumber(int number, PcKey& key) {
  switch (number) {  // the VT220 editing and function keys, CSI n ~
    case 1: case 7: key = {scan::kHome, true}; return true;
    case 2: key = {scan::kIns, true}; return true;
    case 3: key = {scan::kDel, true}; return true;
    case 4: case 8: key = {scan::kEnd, true}; return true;
    case 5: key = {scan::kPgUp, true}; return true;
    case 6: key = {scan::kPgDn, true}; return true;
    case 11: case 12: case 13: case 14: case 15:
      key = {static_cast<uint8_t>(scan::kF1 + number - 11), false};
      return true;
    case 17: case 18: case 19: case 20: case 21:
      key = {static_cast<uint8_t>(scan::kF1 + 5 + number - 17), false};
      return true;
    case 23: key = {scan::kF11, false}; return true;
    case 24: key = {scan::kF12, false}; return true;
    default: return false;
  }
}

bool KeyOfFinal(char final, PcKey& key) {
  switch (final) {  // CSI/SS3 cursor and function keys
    case 'A': key = {scan::kUp, true}; return true;
    case 'B': key = {scan::kDown, true}; return true;
    case 'C': key = {scan::kRight, true}; return true;
    case 'D': key = {scan::kLeft, true}; return true;
    case 'E': key = {scan::kKeypad5, false}; return true;
    case 'H': key = {scan::kHome, true}; return true;
    case 'F': key = {scan::kEnd, true}; return true;
    case 'P': case 'Q': case 'R': case 'S':
      key = {static_cast<uint8_t>(scan::kF1 + (final - 'P')), false};
      return true;
    default: return false;
  }
}

bool KeyOfKeypadFinal(char final, PcKey& key) {
  switch (final) {  // SS3 keys of the application keypad (DECKPAM)
    case 'p': key = {scan::kIns, false}; return true;
    case 'q': key = {scan::kEnd, false}; return true;
    case 'r': key = {scan::kDown, false}; return true;
    case 's': key = {scan::kPgDn, false}; return true;
    case 't': key = {scan::kLeft, false}; return true;
    case 'u': key = {scan::kKeypad5, false}; return true;
    case 'v': key = {scan::kRight, false}; return true;
    case 'w': key = {scan::kHome, false}; return true;
    case 'x': key = {scan::kUp, false}; return true;
    case 'y': key = {scan::kPgUp, false}; return true;
    case 'n': key = {scan::kDel, false}; return true;
    case 'M': key = {scan::kEnter, true}; return true;
    case 'k': key = {scan::kKeypadPlus, false}; return true;
    case 'm': key = {scan::kKeypadMinus, false}; return true;
    case 'j': key = {0x37, false}; return true;
    case 'o': key = {0x35, true}; return true;
    default: return false;
  }
}

// A key code of the kitty protocol (a Unicode code point, lower case for
// letters, or a private-use functional key) as a PC key.
bool KeyOfKittyCode(uint32_t code, PcKey& key, uint8_t& modifiers) {
  switch (code) {
    case 27: key = {scan::kEsc, false}; return true;
    case 13: key = {scan::kEnter, false}; return true;
    case 9: key = {scan::kTab, false}; return true;
    case 127: case 8: key = {scan::kBackspace, false}; return true;
    default: break;
  }
  for (const KittyKey& k : kKittyKeys) {
    if (k.code == code) {
      key = k.key;
      return true;
    }
  }
  return KeyOfCharacter(code, key, modifiers);
}
// clang-format on

// The parameters of a control sequence: fields split at ';', subfields at ':'.
struct Params {
  char prefix = 0;  // '<', '=', '>' or '?' before the first parameter
  std::vector<std::vector<int>> fields;
  int Get(size_t field, size_t sub, int fallback) const {
    if (field >= fields.size() || sub >= fields[field].size() || fields[field][sub] < 0) return fallback;
    return fields[field][sub];
  }
};

Params ParseParams(std::string_view text) {
  Params p;
  if (!text.empty() && text[0] >= 0x3C && text[0] <= 0x3F) {
    p.prefix = text[0];
    text.remove_prefix(1);
  }
  p.fields.emplace_back();
  p.fields.back().push_back(-1);
  for (const char ch : text) {
    int& value = p.fields.back().back();
    if (ch >= '0' && ch <= '9') {
      value = std::min((value < 0 ? 0 : value) * 10 + (ch - '0'), 1 << 24);
    } else if (ch == ';') {
      p.fields.emplace_back();
      p.fields.back().push_back(-1);
    } else if (ch == ':') {
      p.fields.back().push_back(-1);
    }
  }
  return p;
}

Action ActionOf(int event_type) {
  switch (event_type) {
    case 2:
      return Action::Repeat;
    case 3:
      return Action::Release;
    default:
      return Action::Press;
  }
}

TermEvent KeyEvent(PcKey key, uint8_t modifiers, Action action, bool from_text) {
  TermEvent e;
  e.kind = TermEvent::Kind::Key;
  e.key = key;
  e.modifiers = modifiers;
  e.action = action;
  e.from_text = from_text;
  return e;
}

// clang-format off
// One byte below 80h typed as a plain character.
bool KeyOfByte(uint8_t byte, PcKey& key, uint8_t& modifiers) {
  modifiers = 0;
  switch (byte) {
    case 0x0D: case 0x0A: key = {scan::kEnter, false}; return true;
    case 0x09: key = {scan::kTab, false}; return true;
    case 0x08: case 0x7F: key = {scan::kBackspace, false}; return true;
    case 0x1B: key = {scan::kEsc, false}; return true;
    case 0x00: key = {scan::kSpace, false}; modifiers = kModCtrl; return true;
    case 0x1C: key = {0x2B, false}; modifiers = kModCtrl; return true;  // Ctrl+\ .
    case 0x1D: key = {0x1B, false}; modifiers = kModCtrl; return true;  // Ctrl+]
    case 0x1E: key = {0x07, false}; modifiers = kModCtrl; return true;  // Ctrl+^ (6)
    case 0x1F: key = {0x0C, false}; modifiers = kModCtrl; return true;  // Ctrl+_ (-)
    default: break;
  }
  if (byte >= 0x01 && byte <= 0x1A) {  // Ctrl+A .. Ctrl+Z
    KeyOfCharacter(static_cast<uint32_t>('a' + byte - 1), key, modifiers);
    modifiers = kModCtrl;
    return true;
  }
  return KeyOfCharacter(byte, key, modifiers);
}

// clang-format on

// A character typed in the user's layout; it rides on the key left of 1
// (any key would do: the BIOS stores the character the host names).
TermEvent TypedEvent(uint8_t character, Action action, bool from_text) {
  TermEvent e = KeyEvent({scan::kTypedCharacterKey, false}, 0, action, from_text);
  e.typed = character;
  return e;
}

// Decodes a complete CSI sequence (after ESC [) with its parameter text and
// final byte.
void DecodeCsi(std::string_view param_text, char final, std::vector<TermEvent>& out) {
  const Params p = ParseParams(param_text);
  if (p.prefix == '?') {
    if (final == 'u') {  // the kitty protocol's answer to CSI ? u
      TermEvent e;
      e.kind = TermEvent::Kind::KittyFlags;
      e.flags = p.Get(0, 0, 0);
      out.push_back(e);
    } else if (final == 'c') {  // DA1 - ECMA-48 8.3.24
      TermEvent e;
      e.kind = TermEvent::Kind::DeviceAttributes;
      out.push_back(e);
    }
    return;
  }
  if (p.prefix == '<') {
    if (final != 'M' && final != 'm') return;
    const int b = p.Get(0, 0, 0);  // SGR mouse report (xterm mode 1006)
    TermEvent e;
    e.kind = TermEvent::Kind::Mouse;
    e.button = (b & 3) | (b & 64);
    e.motion = (b & 32) != 0;
    e.pressed = final == 'M';
    e.column = p.Get(1, 0, 1);
    e.row = p.Get(2, 0, 1);
    out.push_back(e);
    return;
  }
  if (p.prefix != 0) return;
  const uint8_t modifiers = static_cast<uint8_t>((p.Get(1, 0, 1) - 1) & 7);
  const Action action = ActionOf(p.Get(1, 1, 1));
  PcKey key;
  if (final == '~') {
    if (p.Get(0, 0, 0) == 27) {  // xterm modifyOtherKeys: CSI 27 ; m ; code ~
      uint8_t shift = 0;
      if (KeyOfKittyCode(static_cast<uint32_t>(p.Get(2, 0, 0)), key, shift)) {
        out.push_back(KeyEvent(key, static_cast<uint8_t>(modifiers | shift), action, false));
      }
    } else if (FunctionKeyOfNumber(p.Get(0, 0, 0), key)) {
      out.push_back(KeyEvent(key, modifiers, action, false));
    }
  } else if (final == 'u') {
    uint8_t shift = 0;
    const auto code = static_cast<uint32_t>(p.Get(0, 0, 0));
    if (KeyOfKittyCode(code, key, shift)) {
      out.push_back(KeyEvent(key, static_cast<uint8_t>(modifiers | shift), action, false));
    } else if (const int typed = platform::UnicodeToCp437(code); typed > 0) {
      out.push_back(TypedEvent(static_cast<uint8_t>(typed), action, false));
    }
  } else if ((final == 'I' || final == 'O') && param_text.empty()) {  // focus reports (xterm mode 1004)
    TermEvent e;
    e.kind = final == 'I' ? TermEvent::Kind::FocusIn : TermEvent::Kind::FocusOut;
    out.push_back(e);
  } else if (final == 'Z') {  // CBT, sent by Shift+Tab
    out.push_back(KeyEvent({scan::kTab, false}, kModShift, action, false));
  } else if (KeyOfFinal(final, key)) {
    out.push_back(KeyEvent(key, modifiers, action, false));
  }
}

// The length of the UTF-8 sequence that `lead` starts.
size_t Utf8Length(uint8_t lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

bool KeyOfCharacter(uint32_t character, PcKey& key, uint8_t& modifiers) {
  modifiers = 0;
  if (character == ' ') {
    key = {scan::kSpace, false};
    return true;
  }
  if (character < 0x21 || character > 0x7E) return false;
  const char ch = static_cast<char>(character);
  for (const KeyRow& row : kKeyRows) {
    if (const size_t i = row.plain.find(ch); i != std::string_view::npos) {
      key = {static_cast<uint8_t>(row.first_code + i), false};
      return true;
    }
    if (const size_t i = row.shifted.find(ch); i != std::string_view::npos) {
      key = {static_cast<uint8_t>(row.first_code + i), false};
      modifiers = kModShift;
      return true;
    }
  }
  return false;
}

namespace {

// What a decoder of one kind of input did with the bytes at its position:
// used this many, or kWait for the rest of a sequence that has not come yet.
constexpr size_t kWait = static_cast<size_t>(-1);

constexpr std::string_view kPasteStart = "\x1b[200~";  // xterm's bracketed paste (mode 2004)
constexpr std::string_view kPasteEnd = "\x1b[201~";

// A UTF-8 character: no key of a US keyboard types it.
size_t DecodeUtf8Character(std::string_view bytes, bool at_end, bool pasted, std::vector<TermEvent>& out) {
  if (Utf8Length(static_cast<uint8_t>(bytes[0])) > bytes.size() && !at_end) return kWait;
  const platform::Utf8Sequence character = platform::DecodeUtf8(bytes);
  if (character.length == 0) return 1;  // malformed: dropped, a byte at a time
  if (const int code = platform::UnicodeToCp437(character.code_point); code > 0) {
    out.push_back(TypedEvent(static_cast<uint8_t>(code), Action::Press, true));
    out.back().pasted = pasted;
  }
  return character.length;
}

// X10 mouse report: CSI M and three bytes of button, column and row + 32.
size_t DecodeX10Mouse(std::string_view report, bool at_end, std::vector<TermEvent>& out) {
  if (report.size() < 3) return at_end ? report.size() : kWait;
  const int b = static_cast<uint8_t>(report[0]) - 32;
  TermEvent e;
  e.kind = TermEvent::Kind::Mouse;
  e.button = (b & 3) == 3 ? 0 : ((b & 3) | (b & 64));
  e.pressed = (b & 3) != 3;
  e.motion = (b & 32) != 0;
  e.column = static_cast<uint8_t>(report[1]) - 32;
  e.row = static_cast<uint8_t>(report[2]) - 32;
  out.push_back(e);
  return 3;
}

// The Linux console's F1-F5: ESC [ [ A..E (after the second '[').
size_t DecodeLinuxFunctionKey(std::string_view rest, bool at_end, std::vector<TermEvent>& out) {
  if (rest.empty()) return at_end ? 0 : kWait;
  const char f = rest[0];
  if (f >= 'A' && f <= 'E')
    out.push_back(KeyEvent({static_cast<uint8_t>(scan::kF1 + f - 'A'), false}, 0, Action::Press, false));
  return 1;
}

// CSI: parameter bytes 30h-3Fh, intermediates 20h-2Fh, a final 40h-7Eh
// (ECMA-48 5.4). `bytes` starts at the ESC.
bool IsSequenceByte(char c) { return static_cast<uint8_t>(c) >= 0x20 && static_cast<uint8_t>(c) <= 0x3F; }
bool IsFinalByte(char c) { return static_cast<uint8_t>(c) >= 0x40 && static_cast<uint8_t>(c) <= 0x7E; }
// ESC [ and the parameter and intermediate bytes of the longest sequence
// that is read: a terminal's keys and answers are far shorter.
constexpr size_t kLongestSequence = 64;

// The rest of a sequence too long to read, left by an earlier read: its
// parameter bytes and its final byte (a control or other byte ends it too,
// and is read as itself).
size_t SkipDropped(std::string_view bytes, bool at_end, DecodeState& state) {
  size_t j = 0;
  while (j < bytes.size() && IsSequenceByte(bytes[j])) ++j;
  if (j < bytes.size()) {
    state.dropping = false;
    return IsFinalByte(bytes[j]) ? j + 1 : j;
  }
  if (at_end) state.dropping = false;
  return j;
}

size_t DecodeCsiSequence(std::string_view bytes, bool at_end, DecodeState& state, std::vector<TermEvent>& out) {
  const size_t n = bytes.size();
  size_t j = 2;
  while (j < n && IsSequenceByte(bytes[j])) ++j;
  if (j >= kLongestSequence) {
    // Too long for any key or answer: dropped with its final byte, where
    // it ends in this read or in a later one.
    if (j < n) return IsFinalByte(bytes[j]) ? j + 1 : j;
    state.dropping = !at_end;
    return n;
  }
  if (j >= n) {
    if (!at_end) return kWait;
    if (j == 2) out.push_back(KeyEvent({0x1A, false}, kModAlt, Action::Press, true));  // Alt+[
    return n;
  }
  const auto final = static_cast<uint8_t>(bytes[j]);
  if (final < 0x40 || final > 0x7E) return j;  // broken off by a control: drop what came
  const std::string_view params = bytes.substr(2, j - 2);
  if (final == 'M' && params.empty()) {
    const size_t used = DecodeX10Mouse(bytes.substr(j + 1), at_end, out);
    return used == kWait ? kWait : j + 1 + used;
  }
  if (final == '[' && params.empty()) {
    const size_t used = DecodeLinuxFunctionKey(bytes.substr(j + 1), at_end, out);
    return used == kWait ? kWait : j + 1 + used;
  }
  if (bytes.substr(0, j + 1) == kPasteStart) {
    state.in_paste = true;
    return j + 1;
  }
  DecodeCsi(params, static_cast<char>(final), out);
  return j + 1;
}

// SS3: ESC O and one final, perhaps after a modifier digit.
size_t DecodeSs3Sequence(std::string_view bytes, bool at_end, std::vector<TermEvent>& out) {
  const size_t n = bytes.size();
  size_t j = 2;
  while (j < n && bytes[j] >= '0' && bytes[j] <= '9') ++j;
  if (j >= n) {
    if (!at_end) return kWait;
    if (j == 2) out.push_back(KeyEvent({0x18, false}, kModAlt | kModShift, Action::Press, true));  // Alt+O
    return n;
  }
  const char final = bytes[j];
  const uint8_t mods = j > 2 ? static_cast<uint8_t>((bytes[j - 1] - '1') & 7) : 0;
  PcKey key;
  if (KeyOfFinal(final, key) || KeyOfKeypadFinal(final, key)) out.push_back(KeyEvent(key, mods, Action::Press, false));
  return j + 1;
}

// ESC: the Esc key, Alt with a character, or the start of a sequence.
size_t DecodeEscape(std::string_view bytes, bool at_end, DecodeState& state, std::vector<TermEvent>& out) {
  if (bytes.size() < 2) {
    if (!at_end) return kWait;
    out.push_back(KeyEvent({scan::kEsc, false}, 0, Action::Press, true));
    return 1;
  }
  const char second = bytes[1];
  if (second == '[') return DecodeCsiSequence(bytes, at_end, state, out);
  if ((second == ']' || second == 'P') && bytes.size() == 2 && !at_end) return kWait;  // an answer, or Alt+]
  if ((second == ']' || second == 'P') && bytes.size() > 2 && bytes[2] >= '0' && bytes[2] <= '9') {
    // An answer that came too late for its query (OSC 4, DECRQSS): read to
    // its BEL or ST and dropped, never keys.
    for (size_t i = 2; i < bytes.size(); ++i) {
      if (bytes[i] == '\x07') return i + 1;
      if (bytes[i] == kEscape && i + 1 < bytes.size()) return bytes[i + 1] == '\\' ? i + 2 : i;
    }
    return at_end ? bytes.size() : kWait;
  }
  if (second == 'O') return DecodeSs3Sequence(bytes, at_end, out);
  PcKey key;
  uint8_t modifiers = 0;
  if (second != kEscape && static_cast<uint8_t>(second) < 0x80 &&
      KeyOfByte(static_cast<uint8_t>(second), key, modifiers)) {
    out.push_back(KeyEvent(key, static_cast<uint8_t>(modifiers | kModAlt), Action::Press, true));
    return 2;
  }
  // Esc, then whatever the next byte starts.
  out.push_back(KeyEvent({scan::kEsc, false}, 0, Action::Press, true));
  return 1;
}

// Pasted text, up to the end marker: characters only. Line ends are Enter
// (CR LF once), Tab is Tab, and every other control, ESC included, is
// dropped: pasted bytes never act as keys of their own.
size_t DecodePasted(std::string_view bytes, bool at_end, DecodeState& state, std::vector<TermEvent>& out) {
  size_t i = 0;
  while (i < bytes.size()) {
    const std::string_view rest = bytes.substr(i);
    if (rest.rfind(kPasteEnd, 0) == 0) {
      state.in_paste = false;
      state.paste_cr = false;
      return i + kPasteEnd.size();
    }
    const auto byte = static_cast<uint8_t>(rest[0]);
    if (byte == kEscape && kPasteEnd.rfind(rest, 0) == 0) {  // the end marker, cut short
      if (!at_end) return i;
      state.in_paste = false;
      state.paste_cr = false;
      return bytes.size();
    }
    if (byte >= 0x80) {
      const size_t used = DecodeUtf8Character(rest, at_end, true, out);
      if (used == kWait) return i;
      state.paste_cr = false;
      i += used;
      continue;
    }
    PcKey key;
    uint8_t modifiers = 0;
    // CR LF is one line end, also when a read ends between the two.
    const bool line_end = byte == '\r' || (byte == '\n' && !state.paste_cr);
    state.paste_cr = byte == '\r';
    if (line_end || byte == '\t' || (byte >= 0x20 && byte != 0x7F)) {
      if (KeyOfByte(line_end ? '\r' : byte, key, modifiers)) {
        out.push_back(KeyEvent(key, modifiers, Action::Press, true));
        out.back().pasted = true;
      }
    }
    ++i;
  }
  return i;
}

}  // namespace

size_t DecodeInput(std::string_view bytes, bool at_end, DecodeState& state, std::vector<TermEvent>& out) {
  size_t i = 0;
  while (i < bytes.size()) {
    const std::string_view rest = bytes.substr(i);
    const auto byte = static_cast<uint8_t>(rest[0]);
    size_t used = 1;
    if (state.dropping) {
      used = SkipDropped(rest, at_end, state);
      if (used == 0) continue;  // it ended right here
    } else if (state.in_paste) {
      used = DecodePasted(rest, at_end, state, out);
      if (used == 0) return i;
    } else if (byte == kEscape) {
      used = DecodeEscape(rest, at_end, state, out);
    } else if (byte >= 0x80) {
      used = DecodeUtf8Character(rest, at_end, false, out);
    } else {
      PcKey key;
      uint8_t modifiers = 0;
      if (KeyOfByte(byte, key, modifiers)) out.push_back(KeyEvent(key, modifiers, Action::Press, true));
    }
    if (used == kWait) return i;
    i += used;
  }
  return bytes.size();
}

size_t DecodeInput(std::string_view bytes, bool at_end, std::vector<TermEvent>& out) {
  DecodeState state;
  return DecodeInput(bytes, at_end, state, out);
}

void AppendScanCode(PcKey key, bool release, std::vector<uint8_t>& out) {
  for (const uint8_t byte : platform::ScanCodeBytes(key, release)) out.push_back(byte);
}

namespace {

void AppendModifiers(uint8_t modifiers, bool release, std::vector<uint8_t>& out) {
  // Pressed in the order Ctrl, Alt, Shift; released the other way round.
  const PcKey order[3] = {{scan::kCtrl, false}, {scan::kAlt, false}, {scan::kLeftShift, false}};
  const uint8_t bits[3] = {kModCtrl, kModAlt, kModShift};
  for (int k = 0; k < 3; ++k) {
    const int i = release ? 2 - k : k;
    if (modifiers & bits[i]) AppendScanCode(order[i], release, out);
  }
}

}  // namespace

void KeyTracker::ReleaseTyped(std::vector<uint8_t>& out) {
  // Presses of the key still to come go in now, each a make and its break:
  // every one still reaches the program, if only for an instant.
  const int still_to_come = (pending_ ? 1 : 0) + queued_;
  pending_ = false;
  queued_ = 0;
  resumable_ = false;
  tapped_ = false;
  if (held_) {
    AppendScanCode(key_, true, out);
    AppendModifiers(modifiers_, true, out);
    held_ = false;
  }
  for (int i = 0; i < still_to_come; ++i) {
    AppendModifiers(modifiers_, false, out);
    AppendScanCode(key_, false, out);
    AppendScanCode(key_, true, out);
    AppendModifiers(modifiers_, true, out);
  }
}

void KeyTracker::Press(PcKey key, uint8_t modifiers, platform::Ticks now, std::vector<uint8_t>& out) {
  ReleaseTyped(out);
  AppendModifiers(modifiers, false, out);
  AppendScanCode(key, false, out);
  held_ = true;
  repeating_ = false;
  key_ = key;
  modifiers_ = modifiers;
  pressed_at_ = last_ = now;
  repeats_ = 0;
  deadline_ = now + kTapLength;
}

void KeyTracker::PressAfterGap(PcKey key, uint8_t modifiers, platform::Ticks now, std::vector<uint8_t>& out) {
  ReleaseTyped(out);
  pending_ = true;
  pending_key_ = key;
  pending_modifiers_ = modifiers;
  pending_at_ = now + kReleaseGap;
}

bool KeyTracker::IsFirstRepeat(platform::Ticks since_press) const {
  if (delay_ == 0) return since_press >= kShortestDelay && since_press <= kLongestDelay;
  const platform::Ticks room = std::max(2 * kJitter, delay_ / 4);
  return since_press >= delay_ - room && since_press <= delay_ + room;
}

platform::Ticks KeyTracker::RepeatGap() const {
  const platform::Ticks interval = interval_ > 0 ? interval_ : kSlowestInterval;
  return interval + std::max(kJitter, interval / 2);
}

void KeyTracker::Typed(PcKey key, uint8_t modifiers, platform::Ticks now, std::vector<uint8_t>& out) {
  const bool same = key == key_ && modifiers == modifiers_;
  if (pending_) {
    if (key == pending_key_ && modifiers == pending_modifiers_) {
      // Yet another press of it in the same read (keys that came together,
      // batched over a slow link): a tap of its own after the one waiting.
      // One in a later read goes down with the one waiting.
      if (now == batch_at_) queued_ = std::min(queued_ + 1, kMostQueued);
      return;
    }
    // Another key: the presses waiting go in first (Press releases them).
  }
  if (same && held_ && repeating_) {
    // A repeat: the make code again. The interval is learnt as it goes, with
    // a little smoothing against jitter.
    const platform::Ticks measured = std::clamp(now - last_, kQuickestInterval, kSlowestInterval * 2);
    if (++repeats_ >= 2) interval_ = interval_ == 0 ? measured : (3 * interval_ + measured) / 4;
    if (repeats_ == 2 && first_repeat_at_ > pressed_at_) delay_ = first_repeat_at_ - pressed_at_;
    last_ = now;
    AppendScanCode(key, false, out);
    deadline_ = now + RepeatGap();
    return;
  }
  if (same && resumable_ && now <= resumable_until_) {
    // A repeat after a gap longer than the margin: the hold goes on.
    Press(key, modifiers, now, out);
    repeating_ = true;
    repeats_ = 2;
    deadline_ = now + RepeatGap();
    return;
  }
  if (same && (held_ || tapped_)) {
    const platform::Ticks since = now - pressed_at_;
    if (IsFirstRepeat(since)) {
      // The first repeat: from now on the key is held.
      if (held_) {
        AppendScanCode(key, false, out);
      } else {
        AppendModifiers(modifiers, false, out);
        AppendScanCode(key, false, out);
        held_ = true;
      }
      tapped_ = false;
      repeating_ = true;
      repeats_ = 1;
      first_repeat_at_ = last_ = now;
      deadline_ = now + RepeatGap();
      return;
    }
    if (held_ && since < kShortestDelay) {
      if (queued_ > 0) {  // more of the presses that came together
        if (now == batch_at_) queued_ = std::min(queued_ + 1, kMostQueued);
        return;
      }
      // Too soon for a repeat, while the tap is still down: a second press.
      PressAfterGap(key, modifiers, now, out);
      batch_at_ = now;
      return;
    }
  }
  Press(key, modifiers, now, out);
}

void KeyTracker::Tapped(PcKey key, uint8_t modifiers, platform::Ticks now, std::vector<uint8_t>& out) {
  Press(key, modifiers, now, out);
  tapped_ = false;
}

platform::Ticks KeyTracker::Exact(PcKey key, TermEvent::Action action, platform::Ticks now, std::vector<uint8_t>& out) {
  ReleaseTyped(out);
  const int bank = key.extended ? 1 : 0, code = key.make & 0x7F;
  bool& down = exact_down_[bank][code];
  if (action == TermEvent::Action::Release) {
    if (!down) return now;  // pressed before the protocol was on
    down = false;
    AppendScanCode(key, true, out);
    return std::max(now, exact_pressed_at_[bank][code] + kTapLength);
  }
  if (!down) exact_pressed_at_[bank][code] = now;
  down = true;
  AppendScanCode(key, false, out);
  return now;
}

void KeyTracker::Expire(platform::Ticks now, std::vector<uint8_t>& out) {
  if (pending_) {
    if (now >= pending_at_) {
      const int queued = queued_;
      pending_ = false;
      queued_ = 0;
      Press(pending_key_, pending_modifiers_, now, out);
      queued_ = queued;
    }
    return;
  }
  if (!held_ || now < deadline_) return;
  const bool was_tap = !repeating_;
  if (was_tap && queued_ > 0) {
    // The tap is over and more presses of the key wait: the next goes down
    // after the release gap.
    const int queued = queued_ - 1;
    queued_ = 0;
    PressAfterGap(key_, modifiers_, now, out);
    queued_ = queued;
    return;
  }
  const bool was_hold = repeating_ && repeats_ >= 2;
  ReleaseTyped(out);
  tapped_ = was_tap;
  if (was_hold) {
    resumable_ = true;
    resumable_until_ = now + RepeatGap();
  }
}

void KeyTracker::ReleaseAll(std::vector<uint8_t>& out) {
  ReleaseTyped(out);
  for (int e = 0; e < 2; ++e) {
    for (int code = 0; code < 128; ++code) {
      if (exact_down_[e][code]) {
        exact_down_[e][code] = false;
        AppendScanCode({static_cast<uint8_t>(code), e == 1}, true, out);
      }
    }
  }
}

}  // namespace host::terminal

namespace host::terminal {

void MouseTracker::Report(const TermEvent& report, int text_rows, platform::Ticks now,
                          std::vector<platform::InputEvent>& out, int left, int top) {
  using Kind = platform::InputEvent::Kind;
  if (report.kind != TermEvent::Kind::Mouse || (report.button & 64)) return;  // a wheel has no place here
  const int rows = std::clamp(text_rows, 1, 200);
  const int column = std::max(report.column - left, 1) - 1, row = std::max(report.row - top, 1) - 1;
  const int dx = (column - column_) * 8, dy = (row - row_) * (200 / rows);
  column_ = column;
  row_ = row;
  if (dx != 0 || dy != 0) out.push_back({now, Kind::MouseMove, dx, dy});
  if (!report.motion && (report.button == 0 || report.button == 2)) {
    out.push_back({now, Kind::MouseButton, report.button == 0 ? 0 : 1, report.pressed ? 1 : 0});
  }
}

}  // namespace host::terminal
