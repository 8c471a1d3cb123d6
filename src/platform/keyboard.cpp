// The keyboard: the BIOS's own IRQ 1 handler (vector 09h), which turns set-1
// scan codes into the words of the BIOS key buffer, and the INT 16h services
// that read that buffer.
//
// The handler keeps the shift state in the BIOS data area (0040:0017,
// 0040:0018, 0040:0096) and stores each key as INT 16h function 00h reports
// it: AH the scan code (or the extended code of a shifted function or cursor
// key), AL the character, 0 for an extended key. The grey cursor keys of an
// enhanced keyboard (E0h prefix) come out as the keypad's cursor keys with
// AL = 0, whatever the state of NumLock; the grey Enter and / as their main
// keyboard twins. Alt with keypad digits composes a character code, stored
// when Alt is released (IBM PC AT Technical Reference, keyboard BIOS).
#include <algorithm>
#include <array>
#include <optional>

#include "platform/machine.h"
#include "platform/scan_codes.h"

namespace platform {

namespace {

// 0040:0017.
constexpr uint8_t kFlagRightShift = 0x01;
constexpr uint8_t kFlagLeftShift = 0x02;
constexpr uint8_t kFlagCtrl = 0x04;
constexpr uint8_t kFlagAlt = 0x08;
constexpr uint8_t kFlagScrollLock = 0x10;
constexpr uint8_t kFlagCapsLock = 0x40;
constexpr uint8_t kFlagInsert = 0x80;
// 0040:0018: keys held down.
constexpr uint8_t kFlag2LeftCtrl = 0x01;
constexpr uint8_t kFlag2LeftAlt = 0x02;
constexpr uint8_t kFlag2ScrollLockHeld = 0x10;
constexpr uint8_t kFlag2NumLockHeld = 0x20;
constexpr uint8_t kFlag2CapsLockHeld = 0x40;
constexpr uint8_t kFlag2InsertHeld = 0x80;
// 0040:0096.
constexpr uint8_t kFlag3E1Seen = 0x01;
constexpr uint8_t kFlag3E0Seen = 0x02;
constexpr uint8_t kFlag3RightCtrl = 0x04;
constexpr uint8_t kFlag3RightAlt = 0x08;
constexpr uint8_t kFlag3Enhanced = 0x10;

// The words of one key: alone, with Shift, with Ctrl, with Alt; 0 where the
// BIOS stores nothing. Letters and the keypad are worked out apart.
struct KeyWords {
  uint16_t plain, shift, ctrl, alt;
};

constexpr uint16_t Ext(uint8_t code) { return static_cast<uint16_t>(code << 8); }

constexpr std::array<KeyWords, 0x59> BuildKeyTable() {
  std::array<KeyWords, 0x59> t{};
  auto key = [&t](uint8_t scan, uint8_t plain, uint8_t shift, uint16_t ctrl, uint16_t alt) {
    t[scan] = {static_cast<uint16_t>(scan << 8 | plain), static_cast<uint16_t>(scan << 8 | shift), ctrl, alt};
  };
  key(0x01, 0x1B, 0x1B, 0x011B, 0x0100);  // Esc
  // The digit row: Alt gives 78h..83h; Ctrl only 2 (NUL), 6 (RS) and - (US).
  constexpr char kDigits[] = "1234567890-=";
  constexpr char kDigitsShifted[] = "!@#$%^&*()_+";
  for (uint8_t i = 0; i < 12; ++i) {
    const auto scan = static_cast<uint8_t>(0x02 + i);
    key(scan, static_cast<uint8_t>(kDigits[i]), static_cast<uint8_t>(kDigitsShifted[i]), 0,
        Ext(static_cast<uint8_t>(0x78 + i)));
  }
  t[0x03].ctrl = 0x0300;
  t[0x07].ctrl = 0x071E;
  t[0x0C].ctrl = 0x0C1F;
  key(0x0E, 0x08, 0x08, 0x0E7F, 0x0E00);       // Backspace
  t[0x0F] = {0x0F09, 0x0F00, 0x9400, 0xA500};  // Tab; Shift-Tab is extended code 15
  key(0x1A, '[', '{', 0x1A1B, 0x1A00);
  key(0x1B, ']', '}', 0x1B1D, 0x1B00);
  key(0x1C, 0x0D, 0x0D, 0x1C0A, 0x1C00);  // Enter
  key(0x27, ';', ':', 0, 0x2700);
  key(0x28, '\'', '"', 0, 0x2800);
  key(0x29, '`', '~', 0, 0x2900);
  key(0x2B, '\\', '|', 0x2B1C, 0x2B00);
  key(0x33, ',', '<', 0, 0x3300);
  key(0x34, '.', '>', 0, 0x3400);
  key(0x35, '/', '?', 0, 0x3500);
  key(0x37, '*', '*', 0x9600, 0x3700);  // keypad *
  key(0x39, ' ', ' ', 0x3920, 0x3920);
  key(0x4A, '-', '-', 0x8E00, 0x4A00);  // keypad -
  key(0x4E, '+', '+', 0x9000, 0x4E00);  // keypad +
  key(0x56, '\\', '|', 0, 0);           // the 102nd key
  // F1-F10: 3Bh-44h, with Shift 54h-5Dh, Ctrl 5Eh-67h, Alt 68h-71h.
  for (uint8_t i = 0; i < 10; ++i) {
    t[0x3B + i] = {Ext(static_cast<uint8_t>(0x3B + i)), Ext(static_cast<uint8_t>(0x54 + i)),
                   Ext(static_cast<uint8_t>(0x5E + i)), Ext(static_cast<uint8_t>(0x68 + i))};
  }
  // F11, F12: 85h/86h, Shift 87h/88h, Ctrl 89h/8Ah, Alt 8Bh/8Ch.
  t[0x57] = {0x8500, 0x8700, 0x8900, 0x8B00};
  t[0x58] = {0x8600, 0x8800, 0x8A00, 0x8C00};
  // Letters: Ctrl gives the control code, Alt the scan code alone.
  constexpr char kLetters[] = "qwertyuiop\0\0\0\0asdfghjkl\0\0\0\0\0zxcvbnm";
  for (size_t i = 0; i < sizeof kLetters - 1; ++i) {
    const char c = kLetters[i];
    if (c == '\0') continue;
    const auto scan = static_cast<uint8_t>(0x10 + i);
    key(scan, static_cast<uint8_t>(c), static_cast<uint8_t>(c - 32), static_cast<uint16_t>(scan << 8 | (c - 0x60)),
        Ext(scan));
  }
  return t;
}
constexpr std::array<KeyWords, 0x59> kKeyTable = BuildKeyTable();

bool IsLetter(uint8_t scan) {
  return (scan >= 0x10 && scan <= 0x19) || (scan >= 0x1E && scan <= 0x26) || (scan >= 0x2C && scan <= 0x32);
}

// The keypad's cursor and digit keys 47h-53h (not - and +): the digit each
// gives with NumLock, and its word with Ctrl and, as a grey key, with Alt.
struct PadKey {
  uint8_t scan;
  char digit;
  uint16_t ctrl;
  uint16_t grey_alt;
};
constexpr PadKey kPadKeys[] = {
    {0x47, '7', 0x7700, 0x9700},  // Home
    {0x48, '8', 0x8D00, 0x9800},  // Up
    {0x49, '9', 0x8400, 0x9900},  // PgUp
    {0x4B, '4', 0x7300, 0x9B00},  // Left
    {0x4C, '5', 0x8F00, 0x0000},  // the centre key
    {0x4D, '6', 0x7400, 0x9D00},  // Right
    {0x4F, '1', 0x7500, 0x9F00},  // End
    {0x50, '2', 0x9100, 0xA000},  // Down
    {0x51, '3', 0x7600, 0xA100},  // PgDn
    {0x52, '0', 0x9200, 0xA200},  // Ins
    {0x53, '.', 0x9300, 0xA300},  // Del
};
const PadKey* FindPadKey(uint8_t scan) {
  for (const PadKey& k : kPadKeys) {
    if (k.scan == scan) return &k;
  }
  return nullptr;
}

}  // namespace

void Machine::InstallBiosKeyboard() {
  bios_keyboard_handler_ = RegisterHandler("bios", [this] { BiosKeyboardInterrupt(); });
  SetIntVec(kKeyboardVector, bios_keyboard_handler_);
  SetBdaByte(bda::kKeyboardFlags3, kFlag3Enhanced);
}

void Machine::BiosStuffKey(uint16_t key) {
  const uint16_t tail = BdaWord(bda::kKeyBufferTail);
  uint16_t next = static_cast<uint16_t>(tail + 2);
  if (next >= bda::kKeyBufferEnd) next = bda::kKeyBuffer;
  if (next == BdaWord(bda::kKeyBufferHead)) return;  // buffer full: the BIOS beeps and drops it
  SetBdaWord(tail, key);
  SetBdaWord(bda::kKeyBufferTail, next);
}

namespace {

// The three flag bytes of the BIOS data area that the handler keeps: read on
// entry, written back on the way out.
struct KeyboardFlags {
  uint8_t flags = 0;   // 0040:0017
  uint8_t flags2 = 0;  // 0040:0018
  uint8_t flags3 = 0;  // 0040:0096

  bool Alt() const { return (flags & kFlagAlt) != 0; }
  bool Ctrl() const { return (flags & kFlagCtrl) != 0; }
  bool Shift() const { return (flags & (kFlagLeftShift | kFlagRightShift)) != 0; }
};

void SetBit(uint8_t& field, uint8_t bit, bool on) { field = on ? (field | bit) : (field & ~bit); }

// A key after its prefix: the make code, whether E0h came first, and
// whether it went up.
struct Stroke {
  uint8_t scan = 0;
  bool grey = false;
  bool release = false;
};

void ShiftKey(const Stroke& k, KeyboardFlags& f) {
  // E0 2A / E0 36 are the enhanced keyboard's fake shifts around its grey keys.
  if (!k.grey) SetBit(f.flags, k.scan == scan::kLeftShift ? kFlagLeftShift : kFlagRightShift, !k.release);
}

void CtrlKey(const Stroke& k, KeyboardFlags& f) {
  if (k.grey) {
    SetBit(f.flags3, kFlag3RightCtrl, !k.release);
  } else {
    SetBit(f.flags2, kFlag2LeftCtrl, !k.release);
  }
  SetBit(f.flags, kFlagCtrl, (f.flags2 & kFlag2LeftCtrl) || (f.flags3 & kFlag3RightCtrl));
}

// Returns true when Alt was let go: a code typed on the keypad meanwhile
// then becomes a key.
bool AltKey(const Stroke& k, KeyboardFlags& f) {
  if (k.grey) {
    SetBit(f.flags3, kFlag3RightAlt, !k.release);
  } else {
    SetBit(f.flags2, kFlag2LeftAlt, !k.release);
  }
  const bool was_down = f.Alt();
  SetBit(f.flags, kFlagAlt, (f.flags2 & kFlag2LeftAlt) || (f.flags3 & kFlag3RightAlt));
  return was_down && !f.Alt();
}

void LockKey(const Stroke& k, KeyboardFlags& f) {
  // A toggle changes once per press, not on the keyboard's repeats.
  const uint8_t held = k.scan == scan::kCapsLock  ? kFlag2CapsLockHeld
                       : k.scan == scan::kNumLock ? kFlag2NumLockHeld
                                                  : kFlag2ScrollLockHeld;
  const uint8_t toggle = k.scan == scan::kCapsLock  ? kFlagCapsLock
                         : k.scan == scan::kNumLock ? kNumLockFlag
                                                    : kFlagScrollLock;
  if (k.release) {
    f.flags2 &= ~held;
  } else if (!(f.flags2 & held)) {
    f.flags2 |= held;
    f.flags ^= toggle;
  }
}

// The word of a key pressed with Alt (not a keypad digit, which composes a
// code instead).
uint16_t AltWord(const Stroke& k, const PadKey* pad) {
  if (pad != nullptr) return k.grey ? pad->grey_alt : 0;
  if (k.grey && k.scan == scan::kEnter) return 0xA600;
  if (k.grey && k.scan == scan::kSlash) return 0xA400;
  return kKeyTable[k.scan].alt;
}

uint16_t CtrlWord(const Stroke& k, const PadKey* pad) {
  if (pad != nullptr) return pad->ctrl;
  if (k.grey && k.scan == scan::kSlash) return 0x9500;
  return kKeyTable[k.scan].ctrl;
}

// A key of the keypad or the grey cursor block without Alt or Ctrl; nullopt
// for a repeat of Ins held down, which is ignored.
std::optional<uint16_t> PadWord(const Stroke& k, const PadKey& pad, KeyboardFlags& f) {
  // The keypad gives digits when NumLock and Shift differ, cursor keys
  // otherwise; the grey cursor keys are always cursor keys.
  const bool digits = !k.grey && (((f.flags & kNumLockFlag) != 0) != f.Shift());
  if (digits) return static_cast<uint16_t>(k.scan << 8 | static_cast<uint8_t>(pad.digit));
  if (k.scan == scan::kKeypad5) return 0;  // the centre key without NumLock: nothing for function 00h
  if (k.scan == scan::kIns) {
    if (f.flags2 & kFlag2InsertHeld) return std::nullopt;
    f.flags2 |= kFlag2InsertHeld;
    f.flags ^= kFlagInsert;
  }
  return Ext(k.scan);
}

// Any other key without Alt or Ctrl: the character the host says the user's
// own layout typed (`typed_character`, InputEvent::b), else the US keyboard's.
uint16_t PlainWord(const Stroke& k, const KeyboardFlags& f, int typed_character) {
  if (k.grey && k.scan == scan::kSlash) return 0x352F;  // the grey / is always a slash
  if (typed_character & InputEvent::kTypedCharacter) {
    return static_cast<uint16_t>(k.scan << 8 | (typed_character & 0xFF));
  }
  const KeyWords& words = kKeyTable[k.scan];
  bool upper = f.Shift();
  if (IsLetter(k.scan) && (f.flags & kFlagCapsLock)) upper = !upper;
  return upper ? words.shift : words.plain;
}

// The stroke a byte from port 60h makes: nullopt for the prefixes E0h and
// E1h and the rest of the Pause sequence, which only mark the flags.
std::optional<Stroke> StrokeOf(uint8_t code, KeyboardFlags& f) {
  if (code == scan::kExtendedPrefix) {
    f.flags3 |= kFlag3E0Seen;
    return std::nullopt;
  }
  if (code == scan::kPausePrefix) {
    f.flags3 |= kFlag3E1Seen;
    return std::nullopt;
  }
  Stroke k;
  k.release = (code & scan::kBreakBit) != 0;
  k.scan = code & 0x7F;
  if (f.flags3 & kFlag3E1Seen) {
    // The rest of the Pause sequence: 1Dh (or 9Dh), then 45h (or C5h).
    if (k.scan != scan::kCtrl) f.flags3 &= static_cast<uint8_t>(~kFlag3E1Seen);
    return std::nullopt;
  }
  k.grey = (f.flags3 & kFlag3E0Seen) != 0;
  f.flags3 &= static_cast<uint8_t>(~kFlag3E0Seen);
  return k;
}

// Shift, Ctrl, Alt and the lock keys: the flags they change. True when the
// stroke was one of them; `word` is then what it stores (the code typed on
// the keypad with Alt held, when Alt goes up), if anything.
bool ShiftOrLockKey(Machine& m, const Stroke& k, KeyboardFlags& f, std::optional<uint16_t>& word) {
  switch (k.scan) {
    case scan::kLeftShift:
    case scan::kRightShift:
      ShiftKey(k, f);
      return true;
    case scan::kCtrl:
      CtrlKey(k, f);
      return true;
    case scan::kAlt:
      if (AltKey(k, f)) {
        const uint8_t typed = m.BdaByte(bda::kAltKeypad);
        m.SetBdaByte(bda::kAltKeypad, 0);
        if (typed != 0) word = typed;
      }
      return true;
    case scan::kCapsLock:
    case scan::kNumLock:
    case scan::kScrollLock:
      // E0 46 is Ctrl-Break and E0 45 no key; Ctrl-Break is left to DOS.
      if (k.grey) return false;
      LockKey(k, f);
      return true;
    default:
      return false;
  }
}

// Keys the BIOS stores no word for: with E0h only the grey cursor keys,
// Enter and / are keys it knows (the rest, Print Screen, the Windows and
// media keys, store nothing); SysRq, Scroll Lock and Ctrl-Break (Num Lock
// with E0h) have services of their own.
bool StoresNoWord(const Stroke& k, const PadKey* pad) {
  const bool unknown_grey = k.grey && pad == nullptr && k.scan != scan::kEnter && k.scan != scan::kSlash;
  return unknown_grey || k.scan == scan::kSysReq || k.scan == scan::kScrollLock || k.scan == scan::kNumLock ||
         k.scan >= kKeyTable.size();
}

// A key pressed with Alt held: a keypad digit is one more decimal digit of
// the code typed so far (stored when Alt goes up); any other key its Alt
// word.
std::optional<uint16_t> AltKeyWord(Machine& m, const Stroke& k, const PadKey* pad, const KeyboardFlags& f) {
  if (pad != nullptr && !k.grey && pad->digit != '.') {
    const uint8_t typed = m.BdaByte(bda::kAltKeypad);
    m.SetBdaByte(bda::kAltKeypad, static_cast<uint8_t>(typed * 10 + (pad->digit - '0')));
    return std::nullopt;
  }
  m.SetBdaByte(bda::kAltKeypad, 0);
  if (f.Ctrl() && k.scan == scan::kDel) return std::nullopt;  // Ctrl-Alt-Del: no reset on this machine
  return AltWord(k, pad);
}

// What one byte from port 60h does: the flags it changes, and the word it
// puts in the BIOS buffer (nullopt or 0 for none).
std::optional<uint16_t> KeyboardWord(Machine& m, uint8_t code, KeyboardFlags& f, int typed_character) {
  const std::optional<Stroke> stroke = StrokeOf(code, f);
  if (!stroke) return std::nullopt;
  const Stroke& k = *stroke;
  std::optional<uint16_t> word;
  if (ShiftOrLockKey(m, k, f, word)) return word;

  if (k.release) {
    if (k.scan == scan::kIns) f.flags2 &= static_cast<uint8_t>(~kFlag2InsertHeld);
    return std::nullopt;
  }
  const PadKey* pad = FindPadKey(k.scan);
  if (StoresNoWord(k, pad)) return std::nullopt;
  if (f.Alt()) return AltKeyWord(m, k, pad, f);
  if (f.Ctrl()) return CtrlWord(k, pad);
  if (pad != nullptr) return PadWord(k, *pad, f);
  return PlainWord(k, f, typed_character);
}

}  // namespace

void Machine::BiosKeyboardInterrupt() {
  const uint8_t code = PortIn(kKeyboardDataPort);
  KeyboardFlags f{BdaByte(bda::kKeyboardFlags), BdaByte(bda::kKeyboardFlags2), BdaByte(bda::kKeyboardFlags3)};
  const std::optional<uint16_t> word = KeyboardWord(*this, code, f, typed_character_);
  SetBdaByte(bda::kKeyboardFlags, f.flags);
  SetBdaByte(bda::kKeyboardFlags2, f.flags2);
  SetBdaByte(bda::kKeyboardFlags3, f.flags3);
  if (word && *word != 0) BiosStuffKey(*word);
  PortOut(kPicCommandPort, kPicEndOfInterrupt);
}

bool Machine::BiosKeyAvailable(uint16_t* key) {
  IdlePoint(0, 0);
  const uint16_t head = BdaWord(bda::kKeyBufferHead);
  if (head == BdaWord(bda::kKeyBufferTail)) return false;
  if (key != nullptr) *key = BdaWord(head);
  return true;
}

uint16_t Machine::BiosReadKey() {
  while (BdaWord(bda::kKeyBufferHead) == BdaWord(bda::kKeyBufferTail)) Idle();
  const uint16_t head = BdaWord(bda::kKeyBufferHead);
  const uint16_t key = BdaWord(head);
  uint16_t next = static_cast<uint16_t>(head + 2);
  if (next >= bda::kKeyBufferEnd) next = bda::kKeyBuffer;
  SetBdaWord(bda::kKeyBufferHead, next);
  return key;
}

// --- INT 33h ---------------------------------------------------------------------

uint16_t Machine::MouseReset() {
  if (!options_.mouse) return 0;
  mouse_x_ = 320;
  mouse_y_ = 100;
  mouse_presses_ = {};
  return 0xFFFF;
}

void Machine::MouseGetState(int& x, int& y, int& buttons) const {
  x = mouse_x_;
  y = mouse_y_;
  buttons = mouse_buttons_;
}

void Machine::MouseSetPosition(int x, int y) {
  mouse_x_ = std::clamp(x, 0, 639);
  mouse_y_ = std::clamp(y, 0, 199);
}

int Machine::MousePressCount(int button) {
  IdlePoint(0, 0);
  const int n = mouse_presses_[button & 1];
  mouse_presses_[button & 1] = 0;
  return n;
}

}  // namespace platform
