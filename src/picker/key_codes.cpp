// Reading one key code: the BIOS keyboard (INT 16h) and the mouse driver
// (INT 33h) polled together until one of them has something to say.
#include "picker/key_codes.h"

#include "platform/machine.h"

namespace picker {

thread_local constinit bool KeyWasExtended = false;
thread_local constinit bool MousePresent = false;
thread_local constinit int16_t MouseRowSlack = 1;
thread_local constinit int16_t MouseColumnSlack = 1;

namespace {

// INT 33h AX=3 button bits.
constexpr int kLeftButtonBit = 0x01;
constexpr int kRightButtonBit = 0x02;
constexpr int kLeftButton = 0;  // INT 33h AX=5 BX
constexpr int kRightButton = 1;
constexpr unsigned kButtonSettleMs = 200;

// Some BIOSes report the grey cursor block and keypad keys of an enhanced
// keyboard with E0h instead of 00h in AL.
constexpr uint8_t kEnhancedPrefix = 0xE0;

// The cell the resting place lies in, plus one: movements count from here.
constexpr int kCentreRow = kMouseRestY / 8 + 1;     // 13
constexpr int kCentreColumn = kMouseRestX / 8 + 1;  // 40

// A button held alone gives its code once: wait for the hand to let go of
// it, then empty the driver's press counter so the press is not seen again.
uint8_t TakeButton(int button, uint8_t code) {
  platform::pc().Delay(kButtonSettleMs);
  while (platform::pc().MousePressCount(button) != 0) {
  }
  return code;
}

// One look at the mouse: 0 when it has nothing to report.
uint8_t PollMouse() {
  int x = 0, y = 0, buttons = 0;
  platform::pc().MouseGetState(x, y, buttons);
  const int column = x / 8;
  const int row = y / 8;
  uint8_t code = 0;
  switch (buttons & (kLeftButtonBit | kRightButtonBit)) {
    case kLeftButtonBit:
      code = TakeButton(kLeftButton, kMouseLeftButton);
      break;
    case kRightButtonBit:
      code = TakeButton(kRightButton, kMouseRightButton);
      break;
    default:  // none, or both together: no code
      break;
  }
  // A movement outweighs a button.
  if (row - kCentreRow > MouseRowSlack) {
    code = kMouseDown;
  } else if (kCentreRow - row > MouseRowSlack) {
    code = kMouseUp;
  } else if (column - kCentreColumn > MouseColumnSlack) {
    code = kMouseRight;
  } else if (kCentreColumn - column > MouseColumnSlack) {
    code = kMouseLeft;
  }
  return code;
}

}  // namespace

int ExtendedKeyCode(uint8_t scan) {
  const auto in = [scan](int low, int high) { return scan >= low && scan <= high; };
  if (scan == 15 || in(16, 25) || in(30, 38) || in(44, 50) || in(59, 68) || in(71, 73) || scan == 75 || scan == 77 ||
      in(79, 127)) {
    return 128 + scan;
  }
  if (in(128, 140)) return scan + 6;
  return -1;
}

void InitKeyCodes() {
  auto& pc = platform::pc();
  MousePresent = pc.GetIntVec(platform::kMouseVector) != platform::FarPtr{} && pc.MouseReset() != 0;
  if (MousePresent) {
    MouseRowSlack = 1;
    MouseColumnSlack = 1;
  }
}

uint8_t ReadKeyCode() {
  auto& pc = platform::pc();
  if (MousePresent) pc.MouseSetPosition(kMouseRestX, kMouseRestY);
  while (true) {
    // Wait for a key or a mouse code.
    uint8_t mouse_code = 0;
    while (true) {
      if (MousePresent) mouse_code = PollMouse();
      if (mouse_code != 0 || pc.BiosKeyAvailable()) break;
      pc.Idle();
    }
    if (mouse_code != 0) {
      KeyWasExtended = true;
      return mouse_code;
    }
    const uint16_t key = pc.BiosReadKey();
    const auto character = static_cast<uint8_t>(key & 0xFF);
    const auto scan = static_cast<uint8_t>(key >> 8);
    if (character != 0 && !(character == kEnhancedPrefix && scan != 0)) {
      KeyWasExtended = false;
      return character;
    }
    const int code = ExtendedKeyCode(scan);
    if (code >= 0) {
      KeyWasExtended = true;
      return static_cast<uint8_t>(code);
    }
    // A key with no code here: go on waiting.
  }
}

void ResetKeyCodes() {
  KeyWasExtended = false;
  MousePresent = false;
  MouseRowSlack = 1;
  MouseColumnSlack = 1;
}

}  // namespace picker
