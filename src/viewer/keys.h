// The viewer's own keyboard interrupt handler, its table of held keys, and
// the viewing keys that scroll and switch modes.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/machine.h"
#include "platform/scan_codes.h"

namespace viewer {

// The viewing loop reads set-1 scan codes (the grey keys' E0h prefix is taken
// as a release of 60h, scan::kExtendedPrefix & 7Fh).
namespace scan = platform::scan;

// Written only by the keyboard handler while it is installed; every reader
// loads them afresh (relaxed is enough: single bytes, one writer).
extern thread_local constinit std::atomic<uint8_t> KeyDownTable[128];
extern thread_local constinit std::atomic<uint8_t> KeysDownCount;
extern thread_local constinit uint8_t SpeedDelay;  // 1..9 ms per scroll step
extern thread_local constinit uint16_t PageStep;

void ResetKeyTable();
// The handler's code address once registered on the current machine.
platform::FarPtr KeyboardHandlerAddress();
void PollSpeedKeys();
void ViewKeyLoop();

// How a view was left: Esc or Enter, or (where asked for) N or P for the
// next or the previous picture of the folder.
enum class ViewEnd : uint8_t { Left, NextPicture, PreviousPicture };

// Down, End and PgDn move the picture only while this holds.
bool DownAllowed();
void SwitchModeDown();  // '-' or keypad '-'
void SwitchModeUp();    // '=' or keypad '+'

}  // namespace viewer
