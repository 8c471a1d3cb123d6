// Any bytes from a terminal through the input decoder: whatever it makes of
// them, the same stream cut into two reads at any point gives the same key,
// mouse and answer events (what a read leaves unfinished waits for the
// next, a bracketed paste and its line ends carry over), and every byte is
// used once the input is known to be at its end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal/input.h"

using host::terminal::DecodeInput;
using host::terminal::DecodeState;
using host::terminal::TermEvent;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 256) return 0;  // every cut point of it is tried
  const std::string stream(reinterpret_cast<const char*>(data), size);
  DecodeState whole_state;
  std::vector<TermEvent> whole;
  if (DecodeInput(stream, true, whole_state, whole) != stream.size()) __builtin_trap();
  for (size_t cut = 0; cut <= size; ++cut) {
    DecodeState state;
    std::vector<TermEvent> events;
    std::string pending = stream.substr(0, cut);
    const size_t used = DecodeInput(pending, false, state, events);
    if (used > pending.size()) __builtin_trap();
    pending.erase(0, used);
    pending += stream.substr(cut);
    if (DecodeInput(pending, true, state, events) != pending.size()) __builtin_trap();
    if (events != whole || state.in_paste != whole_state.in_paste) __builtin_trap();
  }
  return 0;
}
