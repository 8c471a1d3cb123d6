// The viewer's own keyboard interrupt handler, its table of held keys, and
// the viewing keys that scroll and switch modes.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/machine.h"

namespace viewer {

extern std::atomic<uint8_t> KeyDownTable[128];
extern std::atomic<uint8_t> KeysDownCount;
extern uint8_t SpeedDelay;  // 1..9 ms per scroll step
extern uint16_t PageStep;

void ResetKeyTable();
// The handler's code address once registered on the current machine.
platform::FarPtr KeyboardHandlerAddress();
void PollSpeedKeys();
void ViewKeyLoop();

}  // namespace viewer
