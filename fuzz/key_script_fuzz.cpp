// Any text as a key script: the parser either accepts it or names what is
// wrong, and an accepted script feeds a machine to its end without fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/key_script.h"
#include "platform/machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto script = host::ParseKeyScript(text, error);
  if (!script) {
    if (error.empty() || error.find('\n') != std::string::npos) __builtin_trap();
    return 0;
  }
  if (script->length > host::kMaxScriptMilliseconds * platform::kMillisecond * 4) return 0;
  platform::Machine machine;
  host::KeyFeeder feeder(*script);
  // Walk the feeder to its end in coarse steps of virtual time.
  for (int i = 0; i < 200000 && !feeder.UsedUp(machine); ++i) {
    while (feeder.Pump(machine) != 0) {
    }
    machine.Delay(50);
    while (machine.BiosKeyAvailable()) machine.BiosReadKey();
  }
  return 0;
}
