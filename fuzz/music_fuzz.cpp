// Any bytes as a tune of ANSI music: every note is read at least one byte
// further on, lies in the PC speaker's range and lasts a bounded time; and
// the tune played on a machine leaves it silent with the timer given back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ansi/music.h"
#include "platform/machine.h"
#include "viewer/music.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string_view tune(reinterpret_cast<const char*>(data), size);
  ansi::MusicState state;
  size_t pos = 0;
  ansi::MusicNote note;
  uint64_t total_ms = 0;
  while (true) {
    const size_t before = pos;
    if (!ansi::NextMusicNote(state, tune, pos, note)) break;
    if (pos <= before || pos > tune.size()) __builtin_trap();
    if (note.hz != 0 && (note.hz < 32 || note.hz > 3952)) __builtin_trap();
    const uint64_t ms = uint64_t{note.sound_ms} + note.silence_ms;
    if (ms < 14 || ms > 7'500u * 26) __builtin_trap();  // T255 L64 up to T32 L1 with eight dots
    total_ms += ms;
  }
  if (pos != tune.size()) __builtin_trap();

  // At most two seconds of it through the player, then stopped, on a
  // machine as new (Machine::Reset, as a batch's worker has it between
  // pictures): one made afresh every run spent most of the run zeroing and
  // freeing its memory element by element under the fuzzer's coverage
  // instrumentation.
  static platform::Machine* const kept = new platform::Machine();  // never freed: the process's own
  platform::Machine& machine = *kept;
  machine.Reset(platform::MachineOptions{});
  viewer::ResetMusicState();
  const platform::FarPtr bios = machine.GetIntVec(platform::kTimerVector);
  viewer::PlayTune(ansi::TuneMusic(tune));
  machine.Delay(static_cast<unsigned>(total_ms < 2'000 ? total_ms + 10 : 2'000));
  viewer::StopMusic();
  if (machine.SpeakerHz() != 0 || machine.GetIntVec(platform::kTimerVector) != bios) __builtin_trap();
  viewer::ResetMusicState();
  return 0;
}
