// Key codes of the file selection screen: one byte per key or mouse action.
//
// Ordinary keys keep their character code (Enter 13, Esc 27, Backspace 8, a
// code typed with Alt and the keypad digits as itself). An extended key (the
// BIOS reports character 0 and scan code S) becomes 128 + S for the scan
// codes that have a use here and S + 6 for the Alt-digit row and above; the
// other extended keys are dropped. The mouse folds its movements and buttons
// into 128..133. Only KeyWasExtended tells a typed character of 128 or more
// from an extended key with the same code.
#pragma once

#include <cstdint>

namespace picker {

// Codes of the extended keys the selection screen and its entry field use.
constexpr uint8_t kKeyShiftTab = 143;  // scan 15
constexpr uint8_t kKeyAltD = 160;      // scan 32
constexpr uint8_t kKeyF1 = 187;        // scan 59
constexpr uint8_t kKeyF5 = 191;        // scan 63
constexpr uint8_t kKeyHome = 199;      // scan 71
constexpr uint8_t kKeyUp = 200;        // scan 72
constexpr uint8_t kKeyPgUp = 201;      // scan 73
constexpr uint8_t kKeyLeft = 203;      // scan 75
constexpr uint8_t kKeyRight = 205;     // scan 77
constexpr uint8_t kKeyEnd = 207;       // scan 79
constexpr uint8_t kKeyDown = 208;      // scan 80
constexpr uint8_t kKeyPgDn = 209;      // scan 81
constexpr uint8_t kKeyIns = 210;       // scan 82
constexpr uint8_t kKeyDel = 211;       // scan 83
constexpr uint8_t kKeyCtrlEnd = 245;   // scan 117
constexpr uint8_t kKeyCtrlHome = 247;  // scan 119

// Mouse codes.
constexpr uint8_t kMouseUp = 128;
constexpr uint8_t kMouseDown = 129;
constexpr uint8_t kMouseLeft = 130;
constexpr uint8_t kMouseRight = 131;
constexpr uint8_t kMouseRightButton = 132;
constexpr uint8_t kMouseLeftButton = 133;

// Ordinary keys.
constexpr uint8_t kKeyBackspace = 8;
constexpr uint8_t kKeyTab = 9;
constexpr uint8_t kKeyEnter = 13;
constexpr uint8_t kKeyEsc = 27;

// The resting place of the pointer, on the driver's 640x200 grid: the last
// pixel of text cell (39, 12), so a movement is measured from the centre.
constexpr int kMouseRestX = 40 * 8 - 1;  // 319
constexpr int kMouseRestY = 13 * 8 - 1;  // 103

// Set by ReadKeyCode: the code came from an extended key or the mouse.
extern thread_local constinit bool KeyWasExtended;
// Set at start-up when an INT 33h driver is installed and its reset answers.
extern thread_local constinit bool MousePresent;
// How many cells the pointer may stray from its resting place before a
// movement code is given.
extern thread_local constinit int16_t MouseRowSlack;
extern thread_local constinit int16_t MouseColumnSlack;

// The code of an extended key with scan code `scan`, or -1 when that key is
// dropped.
int ExtendedKeyCode(uint8_t scan);

// Detects the mouse (INT 33h reset, only when vector 33h is set) and sets the
// slacks: the text-window toolkit's start-up.
void InitKeyCodes();

// Waits for one key or one mouse action and returns its code.
uint8_t ReadKeyCode();

// Start values of this file's globals, for a program run afresh.
void ResetKeyCodes();

}  // namespace picker
