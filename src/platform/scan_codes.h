// Keyboard scan code set 1: the bytes a PC/AT keyboard (through the 8042)
// puts in port 60h. A key sends its make code when it goes down and its break
// code (make | 80h) when it goes up; the grey keys that an enhanced keyboard
// added (the cursor block, the six keys above it, the right Ctrl and Alt, the
// keypad's Enter and /) send E0h first (IBM PC AT Technical Reference,
// keyboard scan code set 1). Every host sends keys through ScanCodeBytes.
#pragma once

#include <cstdint>

namespace platform {

// A key of the PC keyboard: its set-1 make code, and whether it is a grey
// key that sends E0h first.
struct ScanKey {
  uint8_t make = 0;
  bool extended = false;
  friend constexpr bool operator==(ScanKey, ScanKey) = default;
};

namespace scan {
constexpr uint8_t kExtendedPrefix = 0xE0;  // before the codes of a grey key
constexpr uint8_t kPausePrefix = 0xE1;     // Pause: E1 1D 45 E1 9D C5
constexpr uint8_t kBreakBit = 0x80;        // make | 80h: the key went up

// Make codes.
constexpr uint8_t kEsc = 0x01;
constexpr uint8_t kDigit1 = 0x02;  // 1 to 9 are 02h to 0Ah, 0 is 0Bh
constexpr uint8_t kMinus = 0x0C;
constexpr uint8_t kEquals = 0x0D;
constexpr uint8_t kBackspace = 0x0E;
constexpr uint8_t kTab = 0x0F;
constexpr uint8_t kP = 0x19;
constexpr uint8_t kEnter = 0x1C;  // after E0h: the keypad's Enter
constexpr uint8_t kCtrl = 0x1D;   // after E0h: the right Ctrl
constexpr uint8_t kLeftShift = 0x2A;
constexpr uint8_t kSlash = 0x35;  // after E0h: the keypad's /
constexpr uint8_t kRightShift = 0x36;
constexpr uint8_t kKeypadStar = 0x37;
constexpr uint8_t kAlt = 0x38;  // after E0h: the right Alt
constexpr uint8_t kN = 0x31;
constexpr uint8_t kSpace = 0x39;
constexpr uint8_t kB = 0x30;
constexpr uint8_t kCapsLock = 0x3A;
constexpr uint8_t kF1 = 0x3B;  // F1 to F10 are 3Bh to 44h
constexpr uint8_t kNumLock = 0x45;
constexpr uint8_t kScrollLock = 0x46;
// The keypad; after E0h the grey keys of the same names.
constexpr uint8_t kHome = 0x47;
constexpr uint8_t kUp = 0x48;
constexpr uint8_t kPgUp = 0x49;
constexpr uint8_t kKeypadMinus = 0x4A;
constexpr uint8_t kLeft = 0x4B;
constexpr uint8_t kKeypad5 = 0x4C;
constexpr uint8_t kRight = 0x4D;
constexpr uint8_t kKeypadPlus = 0x4E;
constexpr uint8_t kEnd = 0x4F;
constexpr uint8_t kDown = 0x50;
constexpr uint8_t kPgDn = 0x51;
constexpr uint8_t kIns = 0x52;
constexpr uint8_t kDel = 0x53;
constexpr uint8_t kSysReq = 0x54;
constexpr uint8_t kF11 = 0x57;
constexpr uint8_t kF12 = 0x58;
}  // namespace scan

// The bytes `key` sends when it goes down (`release` false) or up: E0h first
// for a grey key, then the make or the break code. One or two bytes.
struct ScanBytes {
  uint8_t bytes[2] = {};
  uint8_t count = 0;
  constexpr const uint8_t* begin() const { return bytes; }
  constexpr const uint8_t* end() const { return bytes + count; }
};

constexpr ScanBytes ScanCodeBytes(ScanKey key, bool release) {
  ScanBytes out;
  if (key.extended) out.bytes[out.count++] = scan::kExtendedPrefix;
  out.bytes[out.count++] = release ? static_cast<uint8_t>(key.make | scan::kBreakBit) : key.make;
  return out;
}

}  // namespace platform
