// The viewing keys' loop and scroll actions, written once for any view that
// the keys move: the classic text page (keys.cpp) and the modern profile's
// long picture (modern_view.cpp) scroll, page and time alike.
//
// A View offers, as static functions:
//   uint32_t Pos(); void SetPos(uint32_t);  the scroll position, in scan lines
//   uint32_t Limit();                       the largest position of the mode
//   bool DownAllowed();                     Down, End and PgDn move only then
//   void Show();                            point the display at Pos()
//   void SwitchModeDown(); void SwitchModeUp();
//   bool OverviewPages(); void TurnOverviewPage(int by);  PgDn/PgUp in HiRes
// and may offer
//   void OwnKeys();                         keys of its own, after the speed keys
// and, optionally,
//   static constexpr bool kQuickEnds = true;  End and Home as QuickEndScroll
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/machine.h"
#include "viewer/display.h"
#include "viewer/keys.h"

namespace viewer::scroll_keys {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr uint16_t kLastPageStep = 399;  // a page is 400 steps: one screen

inline bool KeyDown(uint8_t code) { return KeyDownTable[code].load(kRelaxed) == 1; }

// A key counts as pressed only while the count says some key is held.
inline bool Pressed(uint8_t code) { return KeysDownCount.load(kRelaxed) > 0 && KeyDown(code); }

inline bool AnyKeyHeld() { return KeysDownCount.load(kRelaxed) > 0; }

inline void WaitUntilAllKeysReleased() {
  while (AnyKeyHeld()) platform::pc().Idle();
}

// One scan line: take the speed keys, move by at most one, then show the
// new position at the next blanking interval and wait.
template <typename View, typename Move>
void ScrollStep(Move move, bool one_millisecond) {
  PollSpeedKeys();
  move();
  WaitForBlanking();
  View::Show();
  platform::pc().Delay(one_millisecond ? 1 : SpeedDelay);
}

template <typename View>
void MoveUp() {
  if (View::Pos() > 0) View::SetPos(View::Pos() - 1);
}

template <typename View>
void MoveDown() {
  if (View::DownAllowed() && View::Pos() < View::Limit()) View::SetPos(View::Pos() + 1);
}

template <typename View>
void MoveTowardsLimit() {
  if (View::Pos() < View::Limit()) View::SetPos(View::Pos() + 1);
}

template <typename View>
void ScrollHome() {
  // One press runs to the top whether or not the key is still held.
  do {
    ScrollStep<View>(MoveUp<View>, true);
  } while (View::Pos() != 0);
}

template <typename View>
void ScrollEnd() {
  if (!View::DownAllowed()) return;
  // Runs to the limit whether or not the key is held. The position never
  // lies above the limit here; the test is "below" so that it could not run away.
  do {
    ScrollStep<View>(MoveTowardsLimit<View>, true);
  } while (View::Pos() < View::Limit());
}

// End and Home of a view with quick ends (the modern profile's long
// pictures): the scroll starts at the speed chosen (SpeedDelay ms a step, a
// scan line a step) and grows its steps with the time it has run, so that
// even 10 000 rows go by within two seconds, and a key pressed meanwhile
// (Esc, Enter, any other) stops it at once for the key loop to act on.
// Steps grow as (elapsed ms / kQuickEndsPace)^3 scan lines: at one step in
// each 20 ms the first 160 000 scan lines (10 000 rows in 80x25) take 1.6 s.
constexpr uint32_t kQuickEndsPace = 80;

// True when a key that was up when the scroll began is down now; the digits
// only set the speed, as in every step.
inline bool NewKeyPressed(const std::array<bool, 128>& down_at_start) {
  if (!AnyKeyHeld()) return false;
  for (size_t code = 0; code < down_at_start.size(); ++code) {
    const bool digit = code >= scan::kDigit1 && code <= scan::kDigit1 + 8;
    if (!digit && !down_at_start[code] && KeyDown(static_cast<uint8_t>(code))) return true;
  }
  return false;
}

template <typename View>
void QuickEndScroll(bool to_end) {
  if (to_end && !View::DownAllowed()) return;
  std::array<bool, 128> down_at_start{};
  for (size_t code = 0; code < down_at_start.size(); ++code) down_at_start[code] = KeyDown(static_cast<uint8_t>(code));
  platform::Machine& machine = platform::pc();
  const platform::Ticks start = machine.Now();
  do {
    const uint64_t elapsed_ms = static_cast<uint64_t>((machine.Now() - start) / platform::kMillisecond);
    const uint64_t grown = elapsed_ms / kQuickEndsPace;
    const uint32_t step = static_cast<uint32_t>(std::min<uint64_t>(1 + grown * grown * grown, 1u << 24));
    ScrollStep<View>(
        [to_end, step] {
          const uint32_t pos = View::Pos();
          View::SetPos(to_end ? pos + std::min(step, View::Limit() - std::min(pos, View::Limit()))
                              : pos - std::min(step, pos));
        },
        false);
    if (NewKeyPressed(down_at_start)) return;
  } while (to_end ? View::Pos() < View::Limit() : View::Pos() != 0);
}

template <typename View>
void ScrollHomeOf() {
  if constexpr (requires { View::kQuickEnds; }) {
    QuickEndScroll<View>(false);
  } else {
    ScrollHome<View>();
  }
}

template <typename View>
void ScrollEndOf() {
  if constexpr (requires { View::kQuickEnds; }) {
    QuickEndScroll<View>(true);
  } else {
    ScrollEnd<View>();
  }
}

// Up and Down repeat while any key at all is held, not only the scroll key.
template <typename View>
void ScrollUpWhileHeld() {
  do {
    ScrollStep<View>(MoveUp<View>, false);
  } while (AnyKeyHeld());
}

template <typename View>
void ScrollDownWhileHeld() {
  do {
    ScrollStep<View>(MoveDown<View>, false);
  } while (AnyKeyHeld());
}

// Pages of up to 400 steps; releasing the key mid-page does not cut it short.
// A step that finds the end makes itself the page's last (PageStep 399).
template <typename View, typename Move>
void Pages(Move move) {
  do {
    PageStep = 0;
    while (true) {
      ScrollStep<View>(move, false);
      if (PageStep == kLastPageStep) break;
      ++PageStep;
    }
  } while (AnyKeyHeld());
}

template <typename View>
void PageUp() {
  Pages<View>([] {
    if (View::Pos() > 0) {
      View::SetPos(View::Pos() - 1);
    } else {
      PageStep = kLastPageStep;
    }
  });
}

template <typename View>
void PageDown() {
  Pages<View>([] {
    if (!View::DownAllowed()) return;
    if (View::Pos() < View::Limit()) {
      View::SetPos(View::Pos() + 1);
    } else if (View::Pos() == View::Limit()) {
      PageStep = kLastPageStep;
    }
  });
}

// In HiRes the scroll keys rest; a view with overview pages turns them
// with PgUp and PgDn, one page a press.
template <typename View>
void TurnOverviewPage(int by) {
  View::TurnOverviewPage(by);
  WaitUntilAllKeysReleased();
}

// Sideways, for a view of rows wider than the screen (one with
// ColumnLimit, X and SetX): a dot a step at the current speed while any key
// is held, through the start address and the pel panning.
template <typename View>
concept HasColumns = requires {
  View::ColumnLimit();
};

template <typename View>
void ScrollLeftWhileHeld() {
  do {
    ScrollStep<View>(
        [] {
          if (View::X() > 0) View::SetX(View::X() - 1);
        },
        false);
  } while (AnyKeyHeld());
}

template <typename View>
void ScrollRightWhileHeld() {
  do {
    ScrollStep<View>(
        [] {
          if (View::X() < View::ColumnLimit()) View::SetX(View::X() + 1);
        },
        false);
  } while (AnyKeyHeld());
}

// With `picture_keys` (the modern profile's selection cycle), N and P leave
// the view too, once let go, asking for the next or the previous picture.
template <typename View>
ViewEnd RunViewKeyLoop(bool picture_keys = false) {
  while (true) {
    platform::pc().Idle();
    // Fixed order; each action runs to its end before the next key is tested.
    if (Pressed(scan::kMinus)) View::SwitchModeDown();
    if (Pressed(scan::kEquals)) View::SwitchModeUp();
    if (DisplayMode != 3 && Pressed(scan::kHome)) ScrollHomeOf<View>();
    if (DisplayMode != 3 && Pressed(scan::kUp)) ScrollUpWhileHeld<View>();
    if (DisplayMode != 3 && Pressed(scan::kPgUp)) PageUp<View>();
    if (DisplayMode == 3 && View::OverviewPages() && Pressed(scan::kPgUp)) TurnOverviewPage<View>(-1);
    if (Pressed(scan::kKeypadMinus)) View::SwitchModeDown();
    if (Pressed(scan::kKeypadPlus)) View::SwitchModeUp();
    if (DisplayMode != 3 && Pressed(scan::kEnd)) ScrollEndOf<View>();
    if (DisplayMode != 3 && Pressed(scan::kDown)) ScrollDownWhileHeld<View>();
    if (DisplayMode != 3 && Pressed(scan::kPgDn)) PageDown<View>();
    if (DisplayMode == 3 && View::OverviewPages() && Pressed(scan::kPgDn)) TurnOverviewPage<View>(1);
    if constexpr (HasColumns<View>) {
      if (Pressed(scan::kLeft)) ScrollLeftWhileHeld<View>();
      if (Pressed(scan::kRight)) ScrollRightWhileHeld<View>();
    }
    PollSpeedKeys();
    if constexpr (requires { View::OwnKeys(); }) View::OwnKeys();
    if (picture_keys && (Pressed(scan::kN) || Pressed(scan::kP))) {
      const bool next = KeyDown(scan::kN);
      WaitUntilAllKeysReleased();
      return next ? ViewEnd::NextPicture : ViewEnd::PreviousPicture;
    }
    // The count is not consulted here.
    if (KeyDown(scan::kEsc) || KeyDown(scan::kEnter)) return ViewEnd::Left;
  }
}

}  // namespace viewer::scroll_keys
