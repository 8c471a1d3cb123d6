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
  for (uint8_t i = 0; i < sizeof kLetters - 1; ++i) {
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

void Machine::BiosKeyboardInterrupt() {
  const uint8_t code = PortIn(kKeyboardDataPort);
  uint8_t flags = BdaByte(bda::kKeyboardFlags);
  uint8_t flags2 = BdaByte(bda::kKeyboardFlags2);
  uint8_t flags3 = BdaByte(bda::kKeyboardFlags3);
  auto finish = [&] {
    SetBdaByte(bda::kKeyboardFlags, flags);
    SetBdaByte(bda::kKeyboardFlags2, flags2);
    SetBdaByte(bda::kKeyboardFlags3, flags3);
    PortOut(kPicCommandPort, kPicEndOfInterrupt);
  };
  auto set = [](uint8_t& field, uint8_t bit, bool on) { field = on ? (field | bit) : (field & ~bit); };

  if (code == scan::kExtendedPrefix) {
    flags3 |= kFlag3E0Seen;
    finish();
    return;
  }
  if (code == scan::kPausePrefix) {
    flags3 |= kFlag3E1Seen;
    finish();
    return;
  }
  const bool release = (code & scan::kBreakBit) != 0;
  const uint8_t scan = code & 0x7F;
  if (flags3 & kFlag3E1Seen) {
    // The rest of the Pause sequence: 1Dh (or 9Dh), then 45h (or C5h).
    if (scan != scan::kCtrl) flags3 &= ~kFlag3E1Seen;
    finish();
    return;
  }
  const bool grey = (flags3 & kFlag3E0Seen) != 0;
  flags3 &= ~kFlag3E0Seen;

  // --- The shift keys -------------------------------------------------------
  switch (scan) {
    case scan::kLeftShift:
    case scan::kRightShift:
      // E0 2A / E0 36 are the enhanced keyboard's fake shifts around its grey keys.
      if (!grey) set(flags, scan == scan::kLeftShift ? kFlagLeftShift : kFlagRightShift, !release);
      finish();
      return;
    case scan::kCtrl:
      if (grey) {
        set(flags3, kFlag3RightCtrl, !release);
      } else {
        set(flags2, kFlag2LeftCtrl, !release);
      }
      set(flags, kFlagCtrl, (flags2 & kFlag2LeftCtrl) || (flags3 & kFlag3RightCtrl));
      finish();
      return;
    case scan::kAlt: {
      if (grey) {
        set(flags3, kFlag3RightAlt, !release);
      } else {
        set(flags2, kFlag2LeftAlt, !release);
      }
      const bool was_down = (flags & kFlagAlt) != 0;
      set(flags, kFlagAlt, (flags2 & kFlag2LeftAlt) || (flags3 & kFlag3RightAlt));
      if (was_down && !(flags & kFlagAlt)) {
        // Alt let go: a code typed on the keypad meanwhile becomes a key.
        const uint8_t typed = BdaByte(bda::kAltKeypad);
        SetBdaByte(bda::kAltKeypad, 0);
        if (typed != 0) BiosStuffKey(typed);
      }
      finish();
      return;
    }
    case scan::kCapsLock:
    case scan::kNumLock:
    case scan::kScrollLock: {
      // A toggle changes once per press, not on the keyboard's repeats.
      // E0 46 is Ctrl-Break and E0 45 no key; Ctrl-Break is left to DOS.
      if (grey) break;
      const uint8_t held = scan == scan::kCapsLock  ? kFlag2CapsLockHeld
                           : scan == scan::kNumLock ? kFlag2NumLockHeld
                                                    : kFlag2ScrollLockHeld;
      const uint8_t toggle = scan == scan::kCapsLock  ? kFlagCapsLock
                             : scan == scan::kNumLock ? kNumLockFlag
                                                      : kFlagScrollLock;
      if (release) {
        flags2 &= ~held;
      } else if (!(flags2 & held)) {
        flags2 |= held;
        flags ^= toggle;
      }
      finish();
      return;
    }
    default:
      break;
  }

  const PadKey* pad = FindPadKey(scan);
  if (release) {
    if (scan == scan::kIns) flags2 &= ~kFlag2InsertHeld;
    finish();
    return;
  }
  // With E0h only the grey cursor keys, Enter and / are keys the BIOS
  // knows; the rest (Print Screen, the Windows and media keys) store nothing.
  const bool unknown_grey = grey && pad == nullptr && scan != scan::kEnter && scan != scan::kSlash;
  if (unknown_grey || scan == scan::kSysReq || scan == scan::kScrollLock || scan == scan::kNumLock ||
      scan >= kKeyTable.size()) {
    finish();  // Print Screen, SysRq, Ctrl-Break: services of their own, no key
    return;
  }

  const bool alt = (flags & kFlagAlt) != 0;
  const bool ctrl = (flags & kFlagCtrl) != 0;
  const bool shift = (flags & (kFlagLeftShift | kFlagRightShift)) != 0;
  uint16_t word = 0;
  if (alt) {
    if (pad != nullptr && !grey && pad->digit != '.') {
      // Alt and a keypad digit: one more decimal digit of the code.
      const uint8_t typed = BdaByte(bda::kAltKeypad);
      SetBdaByte(bda::kAltKeypad, static_cast<uint8_t>(typed * 10 + (pad->digit - '0')));
      finish();
      return;
    }
    SetBdaByte(bda::kAltKeypad, 0);
    if (ctrl && scan == scan::kDel) {
      finish();  // Ctrl-Alt-Del: no reset on this machine
      return;
    }
    if (pad != nullptr) {
      word = grey ? pad->grey_alt : 0;
    } else if (grey && scan == scan::kEnter) {
      word = 0xA600;
    } else if (grey && scan == scan::kSlash) {
      word = 0xA400;
    } else {
      word = kKeyTable[scan].alt;
    }
  } else if (ctrl) {
    if (pad != nullptr) {
      word = pad->ctrl;
    } else if (grey && scan == scan::kSlash) {
      word = 0x9500;
    } else {
      word = kKeyTable[scan].ctrl;
    }
  } else if (pad != nullptr) {
    // The keypad gives digits when NumLock and Shift differ, cursor keys
    // otherwise; the grey cursor keys are always cursor keys.
    const bool digits = !grey && (((flags & kNumLockFlag) != 0) != shift);
    if (digits) {
      word = static_cast<uint16_t>(scan << 8 | static_cast<uint8_t>(pad->digit));
    } else if (scan == 0x4C) {
      word = 0;  // the centre key without NumLock: nothing for function 00h
    } else {
      word = Ext(scan);
      if (scan == scan::kIns) {
        if (flags2 & kFlag2InsertHeld) {
          finish();  // Ins held down: its repeats are ignored
          return;
        }
        flags2 |= kFlag2InsertHeld;
        flags ^= kFlagInsert;
      }
    }
  } else if (grey && scan == scan::kSlash) {
    word = 0x352F;  // the grey / is always a slash
  } else if (typed_character_ & InputEvent::kTypedCharacter) {
    // The host knows what the user's own layout makes of this key.
    word = static_cast<uint16_t>(scan << 8 | (typed_character_ & 0xFF));
  } else {
    const KeyWords& k = kKeyTable[scan];
    bool upper = shift;
    if (IsLetter(scan) && (flags & kFlagCapsLock)) upper = !upper;
    word = upper ? k.shift : k.plain;
  }
  if (word != 0) BiosStuffKey(word);
  finish();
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
