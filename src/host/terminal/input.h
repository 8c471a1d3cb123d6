// Terminal input to PC keyboard and mouse events.
//
//   bytes from the terminal ──DecodeInput──▶ TermEvents (keys as PC keys,
//   mouse reports, answers to queries) ──KeyTracker──▶ set-1 scan codes
//
// Keys are decoded from the sequences xterm and its kin send (ECMA-48 CSI
// and SS3 forms, the VT220 "~" keys, the Linux console's F1-F5), from the
// kitty keyboard protocol's CSI u reports with their press, repeat and
// release events, and from plain characters on a US layout. The tracker
// turns them into make and break codes with E0h prefixes for the grey keys
// (IBM PC/AT Technical Reference, keyboard scan code set 1).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "host/typed_input.h"
#include "platform/machine.h"
#include "platform/scan_codes.h"

namespace host::terminal {

// A key of the PC keyboard (platform/scan_codes.h).
using PcKey = platform::ScanKey;

// Set-1 make codes that the tables name: the platform's, and one of the
// terminal's own.
namespace scan {
using namespace platform::scan;
using host::kTypedCharacterKey;  // carries characters of other layouts
}  // namespace scan

enum Modifier : uint8_t { kModShift = 1, kModAlt = 2, kModCtrl = 4 };

struct TermEvent {
  enum class Kind : uint8_t { Key, Mouse, KittyFlags, DeviceAttributes, FocusIn, FocusOut };
  enum class Action : uint8_t { Press, Repeat, Release };
  Kind kind = Kind::Key;
  // Key
  PcKey key;
  uint8_t modifiers = 0;  // Modifier bits that the sequence or character carries
  Action action = Action::Press;
  bool from_text = false;  // a plain character, not an escape sequence
  bool pasted = false;     // a character of a bracketed paste
  // A character that no key of a US keyboard types (é, ü, ß ...) in code
  // page 437: the user's own layout typed it, and it reaches the PC as typed.
  uint8_t typed = 0;
  // Mouse (SGR 1006 or X10 reports): buttons 0 left, 1 middle, 2 right, 64+ wheel
  int button = 0;
  bool pressed = false;
  bool motion = false;
  int column = 0, row = 0;  // 1-based cells
  // KittyFlags: the flags the terminal reports
  int flags = 0;
  friend bool operator==(const TermEvent&, const TermEvent&) = default;
};

// The key and shift state that a character is typed with on a US keyboard;
// false for characters no key types.
bool KeyOfCharacter(uint32_t character, PcKey& key, uint8_t& modifiers);

// What the decoder carries from one read to the next.
struct DecodeState {
  bool in_paste = false;  // between the markers of a bracketed paste
  bool paste_cr = false;  // the last pasted byte was CR: an LF next ends no second line
  bool dropping = false;  // inside a control sequence too long to be any key: dropped to its end
};

// Decodes the complete events at the front of `bytes` into `out` and returns
// how many bytes it used; an unfinished sequence at the end is left for the
// next call. With `at_end` (no more bytes came within the escape timeout)
// the rest is decoded too: a lone ESC is the Esc key, ESC and a character is
// Alt with that character, and an unfinished sequence is dropped. Between
// the markers of a bracketed paste (CSI 200 ~ and CSI 201 ~, which never
// reach the program) the bytes are text: characters marked `pasted`.
size_t DecodeInput(std::string_view bytes, bool at_end, DecodeState& state, std::vector<TermEvent>& out);
// The same from a fresh state (no paste under way).
size_t DecodeInput(std::string_view bytes, bool at_end, std::vector<TermEvent>& out);

// Turns key events into scan codes. Where the terminal reports releases
// (kitty protocol) keys follow them exactly, except that a release which
// comes with its press (in one read) is held back until the press has lasted
// a tap. Elsewhere a terminal sends a key once when it is pressed and again
// at its typematic rate once its typematic delay is over (100 ms to 1 s
// later, 10 to 60 times a second):
//   - a lone press is a tap: make, and the break kTapLength later;
//   - the same key again as its first repeat would come (after the delay the
//     tracker has seen this terminal use, or any delay while it has seen
//     none) makes it held, and every repeat sends its make code again as a
//     keyboard's typematic does;
//   - held, it is released when no repeat came within the repeat interval
//     (measured, at first the slowest) and a margin for jitter;
//   - the same key sooner than any repeat is a second press: the first is
//     let go and the second goes down kReleaseGap later, so that a program
//     polling a key table sees both; each further press that came in the
//     same read (as over a slow link) is a tap after the one before it.
class KeyTracker {
 public:
  static constexpr platform::Ticks kTapLength = 30 * platform::kMillisecond;
  static constexpr platform::Ticks kReleaseGap = 30 * platform::kMillisecond;
  static constexpr platform::Ticks kShortestDelay = 90 * platform::kMillisecond;     // 100 ms, less jitter
  static constexpr platform::Ticks kLongestDelay = 1100 * platform::kMillisecond;    // 1 s, and jitter
  static constexpr platform::Ticks kSlowestInterval = 100 * platform::kMillisecond;  // 10 a second
  static constexpr platform::Ticks kQuickestInterval = 10 * platform::kMillisecond;
  static constexpr platform::Ticks kJitter = 30 * platform::kMillisecond;
  static constexpr int kMostQueued = 16;  // presses of one key waiting their turn at most

  // A key as a terminal without release events sends it: a press or one of
  // its repeats, with the modifiers it carries (sent as their own keys).
  void Typed(PcKey key, uint8_t modifiers, platform::Ticks now, std::vector<uint8_t>& out);
  // A key that is pressed and released at once (e.g. text pasted while the
  // kitty protocol is on): held for kTapLength.
  void Tapped(PcKey key, uint8_t modifiers, platform::Ticks now, std::vector<uint8_t>& out);
  // An exact event of the kitty protocol; returns when the codes it appended
  // are to be sent: `now`, or for a release that follows its press by less
  // than a tap, the end of that tap.
  platform::Ticks Exact(PcKey key, TermEvent::Action action, platform::Ticks now, std::vector<uint8_t>& out);
  // Releases a typed key whose tap is over or whose repeats stopped.
  void Expire(platform::Ticks now, std::vector<uint8_t>& out);
  // Releases the typed key now, if one is down (text typed meanwhile).
  void ReleaseTyped(std::vector<uint8_t>& out);
  // Releases everything held (switching protocol, leaving).
  void ReleaseAll(std::vector<uint8_t>& out);
  // When Expire next has something to do; 0: nothing held or due.
  platform::Ticks Deadline() const { return pending_ ? pending_at_ : held_ ? deadline_ : 0; }
  // What the tracker has seen of the terminal's typematic; 0 while unknown.
  platform::Ticks TypematicDelay() const { return delay_; }
  platform::Ticks RepeatInterval() const { return interval_; }
  // True while the key counts as held by its repeats (not a tap).
  bool Repeating(PcKey key) const { return held_ && repeating_ && key == key_; }

 private:
  void Press(PcKey key, uint8_t modifiers, platform::Ticks now, std::vector<uint8_t>& out);
  // Lets go of the typed key now; `key` goes down kReleaseGap later.
  void PressAfterGap(PcKey key, uint8_t modifiers, platform::Ticks now, std::vector<uint8_t>& out);
  bool IsFirstRepeat(platform::Ticks since_press) const;
  platform::Ticks RepeatGap() const;

  // The key of the last press, down (held_) or let go after its tap.
  bool held_ = false;
  bool repeating_ = false;  // held by repeats, not as a tap
  bool tapped_ = false;     // its tap is over, and no repeat came yet
  PcKey key_;
  uint8_t modifiers_ = 0;
  platform::Ticks pressed_at_ = 0, first_repeat_at_ = 0, last_ = 0, deadline_ = 0;
  int repeats_ = 0;
  // A hold let go because a repeat was late: a repeat soon after goes on with it.
  bool resumable_ = false;
  platform::Ticks resumable_until_ = 0;
  // Learnt from the holds seen so far.
  platform::Ticks delay_ = 0, interval_ = 0;
  // A second press waiting for its release gap.
  bool pending_ = false;
  PcKey pending_key_;
  uint8_t pending_modifiers_ = 0;
  platform::Ticks pending_at_ = 0;
  int queued_ = 0;                // presses of the same key still to come after it, each a tap
  platform::Ticks batch_at_ = 0;  // when the presses that came together came
  bool exact_down_[2][128] = {};
  platform::Ticks exact_pressed_at_[2][128] = {};
};

// Turns mouse reports into the INT 33h driver's input: a movement by the
// cells the pointer moved since the last report (8 pixels a column, 200 / rows
// a row on the driver's 640x200 grid) and the left and right buttons. The
// driver's pointer starts in the middle of the screen (320, 100). `left` and
// `top` are the terminal's column and row (from 0) where the screen is shown.
class MouseTracker {
 public:
  void Report(const TermEvent& report, int text_rows, platform::Ticks now, std::vector<platform::InputEvent>& out,
              int left = 0, int top = 0);

 private:
  int column_ = 40, row_ = 12;
};

// Appends a key's make or break code.
void AppendScanCode(PcKey key, bool release, std::vector<uint8_t>& out);

}  // namespace host::terminal
