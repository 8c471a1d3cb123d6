// The viewer's own keyboard interrupt handler, its table of held keys, and
// the viewing keys that scroll and switch modes.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/machine.h"

namespace viewer {

// Set-1 scan codes of the keys the viewing loop reads.
namespace scan {
constexpr uint8_t kEsc = 0x01;
constexpr uint8_t kDigit1 = 0x02;  // 1 to 9 are 02h to 0Ah
constexpr uint8_t kMinus = 0x0C;
constexpr uint8_t kEquals = 0x0D;
constexpr uint8_t kEnter = 0x1C;
constexpr uint8_t kHome = 0x47;
constexpr uint8_t kUp = 0x48;
constexpr uint8_t kPgUp = 0x49;
constexpr uint8_t kKeypadMinus = 0x4A;
constexpr uint8_t kKeypadPlus = 0x4E;
constexpr uint8_t kEnd = 0x4F;
constexpr uint8_t kDown = 0x50;
constexpr uint8_t kPgDn = 0x51;
constexpr uint8_t kReleaseBit = 0x80;
constexpr uint8_t kExtendedPrefix = 0xE0;  // grey keys: taken as a release of 60h
}  // namespace scan

// Written only by the keyboard handler while it is installed; every reader
// loads them afresh (relaxed is enough: single bytes, one writer).
extern std::atomic<uint8_t> KeyDownTable[128];
extern std::atomic<uint8_t> KeysDownCount;
extern uint8_t SpeedDelay;  // 1..9 ms per scroll step
extern uint16_t PageStep;

void ResetKeyTable();
// The handler's code address once registered on the current machine.
platform::FarPtr KeyboardHandlerAddress();
void PollSpeedKeys();
void ViewKeyLoop();

// Down, End and PgDn move the picture only while this holds.
bool DownAllowed();
void SwitchModeDown();  // '-' or keypad '-'
void SwitchModeUp();    // '=' or keypad '+'

}  // namespace viewer
