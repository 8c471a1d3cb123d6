#include "host/terminal/input.h"

#include "platform/cp437.h"

#include <algorithm>
#include <string>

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

// The code point of one UTF-8 character (0 when it is malformed).
char32_t DecodeUtf8(std::string_view bytes) {
  const auto lead = static_cast<uint8_t>(bytes[0]);
  const size_t length = bytes.size();
  char32_t cp = length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
  if (length < 2 || length > 4) return 0;
  for (size_t k = 1; k < length; ++k) {
    const auto b = static_cast<uint8_t>(bytes[k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  return cp;
}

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

size_t DecodeInput(std::string_view bytes, bool at_end, std::vector<TermEvent>& out) {
  size_t i = 0;
  const size_t n = bytes.size();
  while (i < n) {
    const auto byte = static_cast<uint8_t>(bytes[i]);
    PcKey key;
    uint8_t modifiers = 0;
    if (byte != kEscape) {
      if (byte >= 0x80) {  // a UTF-8 character: no key of a US keyboard types it
        const size_t length = Utf8Length(byte);
        if (i + length > n && !at_end) return i;
        if (const int code = platform::UnicodeToCp437(DecodeUtf8(bytes.substr(i, length))); code > 0) {
          out.push_back(TypedEvent(static_cast<uint8_t>(code), Action::Press, true));
        }
        i = std::min(n, i + length);
        continue;
      }
      if (KeyOfByte(byte, key, modifiers)) out.push_back(KeyEvent(key, modifiers, Action::Press, true));
      ++i;
      continue;
    }
    // ESC: the Esc key, Alt with a character, or the start of a sequence.
    if (i + 1 >= n) {
      if (!at_end) return i;
      out.push_back(KeyEvent({scan::kEsc, false}, 0, Action::Press, true));
      return n;
    }
    const char second = bytes[i + 1];
    if (second == '[') {
      // CSI: parameter bytes 30h-3Fh, intermediates 20h-2Fh, a final 40h-7Eh (ECMA-48 5.4).
      size_t j = i + 2;
      while (j < n && static_cast<uint8_t>(bytes[j]) >= 0x20 && static_cast<uint8_t>(bytes[j]) <= 0x3F) ++j;
      if (j >= n) {
        if (!at_end && j - i < 64) return i;
        if (j == i + 2) out.push_back(KeyEvent({0x1A, false}, kModAlt, Action::Press, true));  // Alt+[
        return n;
      }
      const auto final = static_cast<uint8_t>(bytes[j]);
      if (final < 0x40 || final > 0x7E) {  // broken off by a control: drop what came
        i = j;
        continue;
      }
      const std::string_view params = bytes.substr(i + 2, j - i - 2);
      if (final == 'M' && params.empty()) {  // X10 mouse report: three bytes follow
        if (j + 4 > n) {
          if (!at_end) return i;
          return n;
        }
        const int b = static_cast<uint8_t>(bytes[j + 1]) - 32;
        TermEvent e;
        e.kind = TermEvent::Kind::Mouse;
        e.button = (b & 3) == 3 ? 0 : ((b & 3) | (b & 64));
        e.pressed = (b & 3) != 3;
        e.motion = (b & 32) != 0;
        e.column = static_cast<uint8_t>(bytes[j + 2]) - 32;
        e.row = static_cast<uint8_t>(bytes[j + 3]) - 32;
        out.push_back(e);
        i = j + 4;
        continue;
      }
      if (final == '[' && params.empty()) {  // the Linux console's F1-F5: ESC [ [ A..E
        if (j + 1 >= n) {
          if (!at_end) return i;
          return n;
        }
        const char f = bytes[j + 1];
        if (f >= 'A' && f <= 'E')
          out.push_back(KeyEvent({static_cast<uint8_t>(scan::kF1 + f - 'A'), false}, 0, Action::Press, false));
        i = j + 2;
        continue;
      }
      DecodeCsi(params, static_cast<char>(final), out);
      i = j + 1;
      continue;
    }
    if (second == 'O') {  // SS3: ESC O and one final, perhaps after a modifier digit
      size_t j = i + 2;
      while (j < n && bytes[j] >= '0' && bytes[j] <= '9') ++j;
      if (j >= n) {
        if (!at_end) return i;
        if (j == i + 2) out.push_back(KeyEvent({0x18, false}, kModAlt | kModShift, Action::Press, true));  // Alt+O
        return n;
      }
      const char final = bytes[j];
      const uint8_t mods = j > i + 2 ? static_cast<uint8_t>((bytes[j - 1] - '1') & 7) : 0;
      if (KeyOfFinal(final, key) || KeyOfKeypadFinal(final, key))
        out.push_back(KeyEvent(key, mods, Action::Press, false));
      i = j + 1;
      continue;
    }
    if (second == kEscape) {  // Esc, then whatever the second ESC starts
      out.push_back(KeyEvent({scan::kEsc, false}, 0, Action::Press, true));
      ++i;
      continue;
    }
    if (static_cast<uint8_t>(second) < 0x80 && KeyOfByte(static_cast<uint8_t>(second), key, modifiers)) {
      out.push_back(KeyEvent(key, static_cast<uint8_t>(modifiers | kModAlt), Action::Press, true));
      i += 2;
      continue;
    }
    out.push_back(KeyEvent({scan::kEsc, false}, 0, Action::Press, true));
    ++i;
  }
  return n;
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
  if (!held_) return;
  AppendScanCode(key_, true, out);
  AppendModifiers(modifiers_, true, out);
  held_ = false;
}

void KeyTracker::Press(PcKey key, uint8_t modifiers, platform::Ticks now, platform::Ticks hold,
                       std::vector<uint8_t>& out) {
  AppendModifiers(modifiers, false, out);
  AppendScanCode(key, false, out);
  held_ = true;
  key_ = key;
  modifiers_ = modifiers;
  last_ = pressed_at_ = now;
  interval_ = 0;
  repeats_ = 0;
  deadline_ = now + hold;
}

void KeyTracker::Typed(PcKey key, uint8_t modifiers, platform::Ticks now, std::vector<uint8_t>& out) {
  if (pending_) {
    if (key == pending_key_ && modifiers == pending_modifiers_) return;  // it goes down in a moment anyway
    pending_ = false;
  }
  if (held_ && key == key_ && modifiers == modifiers_) {
    if (repeats_ == 0 && now - pressed_at_ < kQuickestTypematicDelay) {
      // Too soon for a repeat: pressed again.
      ReleaseTyped(out);
      pending_ = true;
      pending_key_ = key;
      pending_modifiers_ = modifiers;
      pending_at_ = now + kReleaseGap;
      return;
    }
    // A repeat: the make code again, as a keyboard's typematic repeat sends it.
    if (++repeats_ >= 2) interval_ = now - last_;
    last_ = now;
    AppendScanCode(key, false, out);
    const platform::Ticks gap =
        interval_ > 0 ? std::clamp(interval_ * 2, kRepeatGap, kLongestRepeatGap) : kRepeatGap + kRepeatGap / 2;
    deadline_ = now + gap;
    return;
  }
  const bool late_repeat = !held_ && expired_ && key == expired_key_ && modifiers == expired_modifiers_ &&
                           now - expired_at_ < kLateRepeatWindow;
  expired_ = false;
  ReleaseTyped(out);
  Press(key, modifiers, now, first_gap_, out);
  if (late_repeat) {
    // The first repeat, late: this terminal's typematic delay is longer, and
    // the repeats that follow come at the typematic rate.
    first_gap_ = std::clamp(now - expired_press_ + kLateRepeatWindow, kFirstRepeatGap, kLongestFirstGap);
    repeats_ = 1;
    deadline_ = now + kRepeatGap + kRepeatGap / 2;
  }
}

void KeyTracker::Tapped(PcKey key, uint8_t modifiers, platform::Ticks now, std::vector<uint8_t>& out) {
  pending_ = false;
  ReleaseTyped(out);
  Press(key, modifiers, now, kTapLength, out);
}

void KeyTracker::Exact(PcKey key, TermEvent::Action action, std::vector<uint8_t>& out) {
  pending_ = false;
  ReleaseTyped(out);
  bool& down = exact_down_[key.extended ? 1 : 0][key.make & 0x7F];
  if (action == TermEvent::Action::Release) {
    if (!down) return;  // pressed before the protocol was on
    down = false;
    AppendScanCode(key, true, out);
  } else {
    down = true;
    AppendScanCode(key, false, out);
  }
}

void KeyTracker::Expire(platform::Ticks now, std::vector<uint8_t>& out) {
  if (pending_) {
    if (now >= pending_at_) {
      pending_ = false;
      expired_ = false;
      Press(pending_key_, pending_modifiers_, now, first_gap_, out);
    }
    return;
  }
  if (!held_ || now < deadline_) return;
  expired_ = repeats_ == 0 && deadline_ - pressed_at_ == first_gap_;
  expired_key_ = key_;
  expired_modifiers_ = modifiers_;
  expired_at_ = now;
  expired_press_ = pressed_at_;
  ReleaseTyped(out);
}

void KeyTracker::ReleaseAll(std::vector<uint8_t>& out) {
  pending_ = false;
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
                          std::vector<platform::InputEvent>& out) {
  using Kind = platform::InputEvent::Kind;
  if (report.kind != TermEvent::Kind::Mouse || (report.button & 64)) return;  // a wheel has no place here
  const int rows = std::clamp(text_rows, 1, 200);
  const int column = std::max(report.column, 1) - 1, row = std::max(report.row, 1) - 1;
  const int dx = (column - column_) * 8, dy = (row - row_) * (200 / rows);
  column_ = column;
  row_ = row;
  if (dx != 0 || dy != 0) out.push_back({now, Kind::MouseMove, dx, dy});
  if (!report.motion && (report.button == 0 || report.button == 2)) {
    out.push_back({now, Kind::MouseButton, report.button == 0 ? 0 : 1, report.pressed ? 1 : 0});
  }
}

}  // namespace host::terminal
