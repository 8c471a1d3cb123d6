// The music player (see music.h).
#include "viewer/music.h"

#include <cstdint>
#include <deque>
#include <string>

#include "ansi/music.h"
#include "platform/machine.h"

namespace viewer {

using platform::pc;

namespace {

// Counter 0 at 1193 counts a tick: 1000.15 ticks a second, each taken as
// the millisecond of the notes' lengths.
constexpr uint16_t kTickCount = 1193;
constexpr uint32_t kBiosTickCount = 0x10000;
// What the queue holds at most; a picture's tunes beyond it are not played.
constexpr size_t kMostQueuedBytes = 8u * 1024 * 1024;
constexpr char kHandlerName[] = "music timer";

struct Player {
  uint64_t machine = 0;  // the machine (by Id) whose vector the player holds
  platform::FarPtr handler;
  platform::FarPtr saved_vector;
  bool hooked = false;
  uint32_t bios_clocks = 0;  // counter 0 clocks since the BIOS's last tick
  uint64_t exit_proc_machine = 0;

  std::deque<std::string> queue;
  size_t queued_bytes = 0;
  std::string tune;  // the tune that plays
  size_t pos = 0;
  bool in_tune = false;
  ansi::MusicState state;
  ansi::MusicNote note;
  bool sounding = false;
  uint32_t remaining = 0;  // ticks left of the note's sound or silence
  bool active = false;     // a note or its silence runs
};
thread_local Player g_player;

void SetCount(uint8_t counter, uint16_t count) {
  platform::Machine& m = pc();
  m.PortOut(platform::kPitControlPort, static_cast<uint8_t>((counter << platform::kPitCounterShift) |
                                                            platform::kPitAccessLowHigh | platform::kPitSquareWave));
  const uint16_t port = counter == 0 ? platform::kPitCounter0Port : platform::kPitCounter2Port;
  m.PortOut(port, static_cast<uint8_t>(count));
  m.PortOut(port, static_cast<uint8_t>(count >> 8));
}

void SpeakerOn(int hz) {
  platform::Machine& m = pc();
  SetCount(2,
           static_cast<uint16_t>((platform::kPitClockHz + static_cast<uint32_t>(hz) / 2) / static_cast<uint32_t>(hz)));
  const uint8_t b = m.PortIn(platform::kSystemControlPortB);
  m.PortOut(platform::kSystemControlPortB, static_cast<uint8_t>(b | platform::kSpeakerGate | platform::kSpeakerData));
}

void SpeakerOff() {
  platform::Machine& m = pc();
  const uint8_t b = m.PortIn(platform::kSystemControlPortB);
  if (b & (platform::kSpeakerGate | platform::kSpeakerData)) {
    m.PortOut(platform::kSystemControlPortB,
              static_cast<uint8_t>(b & ~(platform::kSpeakerGate | platform::kSpeakerData)));
  }
}

void Unhook() {
  if (!g_player.hooked) return;
  platform::Machine& m = pc();
  if (g_player.machine == m.Id()) {
    SetCount(0, 0);  // 65536: the BIOS's 18.2 ticks a second
    m.SetIntVec(platform::kTimerVector, g_player.saved_vector);
  }
  g_player.hooked = false;
}

// The next note of the queued tunes, false when none is left.
bool NextNote() {
  while (true) {
    if (!g_player.in_tune) {
      if (g_player.queue.empty()) return false;
      g_player.tune = std::move(g_player.queue.front());
      g_player.queue.pop_front();
      g_player.queued_bytes -= g_player.tune.size();
      g_player.pos = 0;
      g_player.in_tune = true;
    }
    if (ansi::NextMusicNote(g_player.state, g_player.tune, g_player.pos, g_player.note)) return true;
    g_player.in_tune = false;
    g_player.tune.clear();
  }
}

// Moves on to what comes once the running part of a note is over: its
// silence, the next note, or the end of the music.
void NextPart() {
  while (g_player.remaining == 0) {
    if (g_player.sounding && g_player.note.silence_ms > 0) {
      SpeakerOff();
      g_player.sounding = false;
      g_player.remaining = g_player.note.silence_ms;
      return;
    }
    if (!NextNote()) {
      SpeakerOff();
      g_player.sounding = false;
      g_player.active = false;
      Unhook();
      return;
    }
    g_player.active = true;
    if (g_player.note.hz != 0 && g_player.note.sound_ms > 0) {
      SpeakerOn(g_player.note.hz);
      g_player.sounding = true;
      g_player.remaining = g_player.note.sound_ms;
    } else {
      SpeakerOff();
      g_player.sounding = false;
      g_player.remaining = g_player.note.sound_ms + g_player.note.silence_ms;
    }
  }
}

// INT 08h: one tick of the music, and the BIOS's handler every 65536
// clocks, which ends the interrupt itself.
void TimerInterrupt() {
  platform::Machine& m = pc();
  const platform::FarPtr chain = g_player.saved_vector;
  if (g_player.remaining > 0) --g_player.remaining;
  NextPart();
  g_player.bios_clocks += kTickCount;
  if (g_player.bios_clocks >= kBiosTickCount) {
    g_player.bios_clocks -= kBiosTickCount;
    m.CallHandler(chain);
  } else {
    m.PortOut(platform::kPicCommandPort, platform::kPicEndOfInterrupt);
  }
}

void Hook() {
  platform::Machine& m = pc();
  if (g_player.machine != m.Id() || m.HandlerName(g_player.handler) != kHandlerName) {
    g_player.machine = m.Id();
    g_player.handler = m.RegisterHandler(kHandlerName, TimerInterrupt);
    g_player.hooked = false;
  }
  if (g_player.exit_proc_machine != m.Id()) {
    // Every end of the program gives the timer back.
    m.AddExitProc([] {
      g_player.exit_proc_machine = 0;
      StopMusic();
    });
    g_player.exit_proc_machine = m.Id();
  }
  if (g_player.hooked) return;
  const bool enabled = m.InterruptsEnabled();
  m.DisableInterrupts();
  g_player.saved_vector = m.GetIntVec(platform::kTimerVector);
  m.SetIntVec(platform::kTimerVector, g_player.handler);
  SetCount(0, kTickCount);
  g_player.bios_clocks = 0;
  g_player.hooked = true;
  if (enabled) m.EnableInterrupts();
}

}  // namespace

void PlayTune(std::string_view text) {
  if (g_player.queued_bytes + text.size() > kMostQueuedBytes) return;
  g_player.queue.emplace_back(text);
  g_player.queued_bytes += text.size();
  if (g_player.active) return;
  Hook();
  g_player.remaining = 0;
  g_player.sounding = false;
  NextPart();
}

bool MusicPlaying() { return g_player.active; }

bool MusicHoldsPicture() { return g_player.active && !g_player.state.background; }

void StopMusic() {
  g_player.queue.clear();
  g_player.queued_bytes = 0;
  g_player.in_tune = false;
  g_player.tune.clear();
  g_player.remaining = 0;
  g_player.active = false;
  if (g_player.machine == pc().Id()) {
    if (g_player.sounding) SpeakerOff();
    Unhook();
  }
  g_player.sounding = false;
  g_player.hooked = false;
  g_player.state = {};  // the next picture's tunes start from the language's defaults
}

void ResetMusicState() { g_player = Player{}; }

}  // namespace viewer
