// The keyboard: the BIOS's own IRQ 1 handler (vector 09h), which turns set-1
// scan codes into the words of the BIOS key buffer, and the INT 16h services
// that read that buffer.
#include <algorithm>

#include "platform/machine.h"

namespace platform {

namespace {

// Set-1 make codes 00h-39h: the character without and with Shift.
constexpr char kPlain[] =
    "\0\x1b" "1234567890-=\b\t" "qwertyuiop[]\r\0" "asdfghjkl;'`\0\\" "zxcvbnm,./\0*\0 ";
constexpr char kShifted[] =
    "\0\x1b" "!@#$%^&*()_+\b\0" "QWERTYUIOP{}\r\0" "ASDFGHJKL:\"~\0|" "ZXCVBNM<>?\0*\0 ";

constexpr uint8_t kScanLeftShift = 0x2A;
constexpr uint8_t kScanRightShift = 0x36;
constexpr uint8_t kScanCtrl = 0x1D;
constexpr uint8_t kScanAlt = 0x38;
constexpr uint8_t kScanCapsLock = 0x3A;
constexpr uint8_t kScanNumLock = 0x45;
constexpr uint8_t kPrefixE0 = 0xE0;

constexpr uint8_t kFlagRightShift = 0x01;
constexpr uint8_t kFlagLeftShift = 0x02;
constexpr uint8_t kFlagCtrl = 0x04;
constexpr uint8_t kFlagAlt = 0x08;
constexpr uint8_t kFlagCapsLock = 0x40;
constexpr uint8_t kFlag3E0Seen = 0x02;

}  // namespace

void Machine::InstallBiosKeyboard() {
  bios_keyboard_handler_ = RegisterHandler("bios", [this] { BiosKeyboardInterrupt(); });
  SetIntVec(kKeyboardVector, bios_keyboard_handler_);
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
  uint8_t flags3 = BdaByte(bda::kKeyboardFlags3);
  if (code == kPrefixE0) {
    SetBdaByte(bda::kKeyboardFlags3, flags3 | kFlag3E0Seen);
    PortOut(kPicCommandPort, kPicEndOfInterrupt);
    return;
  }
  const bool extended = (flags3 & kFlag3E0Seen) != 0;
  SetBdaByte(bda::kKeyboardFlags3, flags3 & ~kFlag3E0Seen);
  const bool release = (code & 0x80) != 0;
  const uint8_t scan = code & 0x7F;
  auto set_flag = [&](uint8_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); };
  switch (scan) {
    case kScanLeftShift:
      if (!extended) set_flag(kFlagLeftShift, !release);
      break;
    case kScanRightShift:
      set_flag(kFlagRightShift, !release);
      break;
    case kScanCtrl:
      set_flag(kFlagCtrl, !release);
      break;
    case kScanAlt:
      set_flag(kFlagAlt, !release);
      break;
    case kScanCapsLock:
      if (!release) flags ^= kFlagCapsLock;
      break;
    case kScanNumLock:
      if (!release) flags ^= kNumLockFlag;
      break;
    default:
      if (!release) {
        const bool shift = (flags & (kFlagLeftShift | kFlagRightShift)) != 0;
        uint8_t ch = 0;
        if (!extended && scan < sizeof kPlain - 1) ch = static_cast<uint8_t>(shift ? kShifted[scan] : kPlain[scan]);
        if (ch >= 'a' && ch <= 'z' && (flags & kFlagCapsLock)) ch = static_cast<uint8_t>(ch - 32);
        else if (ch >= 'A' && ch <= 'Z' && (flags & kFlagCapsLock)) ch = static_cast<uint8_t>(ch + 32);
        BiosStuffKey(static_cast<uint16_t>((scan << 8) | ch));
      }
      break;
  }
  SetBdaByte(bda::kKeyboardFlags, flags);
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
