// Scripted keyboard and mouse input: one grammar for every host.
//
// A script is a list of tokens separated by blanks, run one after another on
// the script's own clock, which starts when the host first pumps:
//
//   down          taps a key: press, 30 ms, release
//   down*300      holds it for 300 ms, then releases it
//   +shift -shift presses / releases a key (any key name) and leaves it so
//   ctrl+x        a chord: the modifiers (ctrl, alt, shift) go down first and
//                 up last; ctrl+alt+del, shift+f1*600 work as well
//   wait:500      lets 500 ms pass
//   type:c:\art   taps each character in turn, with Shift for the shifted ones
//   snap          asks the host for a numbered snapshot (PREFIX-1, -2, ...)
//   mouse:dx,dy   moves the mouse by pixels of the driver's 640x200 grid
//   lclick rclick presses and releases a mouse button (30 ms apart)
//
// Key names (case does not matter): esc enter space tab bksp up down left
// right home end pgup pgdn ins del f1..f12 minus equals kpminus kpplus
// kp0..kp9, the digits 0-9, the letters a-z, and the modifiers shift, ctrl,
// alt, with capslock and numlock besides.
//
// Keys reach the machine as a keyboard sends them, in scan code set 1: a make
// code on press, make | 80h on release, and E0h before both for the grey
// keys (the cursor block and the six keys above it). A key held down repeats
// as the 8042's typematic does at its power-on rate: the first repeat 500 ms
// after the press, then 10.9 a second, a make code each; only the key pressed
// last repeats, as on a real keyboard. No key goes down within 30 ms of the
// previous release, so that a program that polls a key table sees every tap.
//
// The same script runs in virtual time (headless: exact to the nanosecond)
// and in real time (window, terminal): KeyFeeder queues each event into the
// machine stamped with the time it is due, and the machine applies it when
// its clock gets there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/machine.h"
#include "platform/scan_codes.h"

namespace host {

constexpr platform::Ticks kTapTime = 30 * platform::kMillisecond;     // press to release of a tap or click
constexpr platform::Ticks kReleaseGap = 30 * platform::kMillisecond;  // release to the next press, at least
constexpr platform::Ticks kTypematicDelay = 500 * platform::kMillisecond;
constexpr platform::Ticks kTypematicPeriod = platform::kSecond * 10 / 109;  // 10.9 characters a second
// Bounds of the numbers in a script (an hour, and a screen's worth of mickeys).
constexpr int64_t kMaxScriptMilliseconds = 3'600'000;
constexpr int kMaxMouseStep = 10'000;

// One step of a script's timeline, `at` counted from the script's start.
struct ScriptItem {
  enum class Kind : uint8_t { Input, Snap };
  Kind kind = Kind::Input;
  platform::Ticks at = 0;
  platform::InputEvent event;  // Input: event.at is unused (the feeder stamps it)

  friend bool operator==(const ScriptItem& x, const ScriptItem& y) {
    return x.kind == y.kind && x.at == y.at &&
           (x.kind == Kind::Snap || (x.event.kind == y.event.kind && x.event.a == y.event.a && x.event.b == y.event.b));
  }
};

// A parsed script: its items in time order, and its length (the end of its
// last press, release or wait).
struct KeyScript {
  std::vector<ScriptItem> items;
  platform::Ticks length = 0;
};

// Parses `text`. On a malformed script returns nothing and sets `error` to
// one line that names the token and what is wrong with it.
std::optional<KeyScript> ParseKeyScript(std::string_view text, std::string& error);

// The key of a key name ("down": make code 50h, a grey key that sends E0h
// first); nullopt for an unknown name.
std::optional<platform::ScanKey> LookUpKey(std::string_view name);

// The key of a US keyboard that types one ASCII character, and whether it
// takes Shift ('*' is the keypad's); nullopt for a character no key types.
std::optional<std::pair<platform::ScanKey, bool>> KeyForCharacter(char ch);

// Feeds a script into a machine as its clock passes. Call Pump() from
// HostLink::Pump on every pump; it queues the events that are due before the
// next snapshot point, and returns the number of the snapshot that is due now
// (1, 2, ...) or 0. Snapshot points wait until every earlier event has been
// delivered, so a snapshot shows what the keys before it did.
class KeyFeeder {
 public:
  explicit KeyFeeder(KeyScript script) : script_(std::move(script)) {}

  // Queues what is due; returns the number of a snapshot to take now, or 0.
  // Call it again after taking the snapshot: several may be due at once.
  int Pump(platform::Machine& machine);

  // True when every event was delivered and the script's last wait is over.
  // Events that the machine cannot take (a keyboard handler that never
  // acknowledges the interrupt) count as delivered one second after the end.
  bool UsedUp(const platform::Machine& machine) const;

  // Machine time when the feeder next has something to do, for a real-time
  // host that wants to block until then; nullopt when nothing is left but
  // the end of the script, which UsedUp reports.
  std::optional<platform::Ticks> NextDue() const;
  // Once everything is queued: machine time when UsedUp may next turn true
  // (the end of the last wait, or its grace while events are pending).
  std::optional<platform::Ticks> EndDue(const platform::Machine& machine) const;

  bool Started() const { return started_; }
  platform::Ticks Origin() const { return origin_; }

 private:
  KeyScript script_;
  bool started_ = false;
  platform::Ticks origin_ = 0;
  size_t next_ = 0;  // the first item not yet queued (or the snap not yet taken)
  int snaps_taken_ = 0;
};

}  // namespace host
