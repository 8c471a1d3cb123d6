#include "host/typed_input.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "host/key_script.h"
#include "platform/cp437.h"

namespace host {

namespace {

using platform::InputEvent;

constexpr platform::Ticks kTapLength = 30 * platform::kMillisecond;

void QueueScan(platform::Machine& machine, platform::ScanKey key, bool release, int flags, platform::Ticks at) {
  for (const uint8_t byte : platform::ScanCodeBytes(key, release)) {
    // The typed character rides on the make or break code itself, not on E0h.
    const bool prefix = key.extended && byte == platform::scan::kExtendedPrefix;
    machine.QueueInput({at, InputEvent::Kind::ScanCode, byte, prefix ? flags & InputEvent::kText : flags});
  }
}

}  // namespace

void QueueTextKey(platform::Machine& machine, const TextKey& key, platform::Ticks now) {
  // Pressed in the order Ctrl, Alt, Shift; released the other way round.
  using namespace platform::scan;
  std::vector<uint8_t> modifiers;
  if (key.ctrl) modifiers.push_back(kCtrl);
  if (key.alt) modifiers.push_back(kAlt);
  if (key.shift) modifiers.push_back(kLeftShift);
  for (const uint8_t m : modifiers) QueueScan(machine, {m, false}, false, InputEvent::kText, now);
  const int typed = key.typed != 0 ? InputEvent::kTypedCharacter | key.typed : 0;
  QueueScan(machine, key.key, false, InputEvent::kText | typed, now);
  QueueScan(machine, key.key, true, InputEvent::kText, now);
  for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) {
    QueueScan(machine, {*it, false}, true, InputEvent::kText, now);
  }
}

void QueueText(platform::Machine& machine, std::string_view utf8, platform::Ticks now) {
  using namespace platform::scan;
  size_t i = 0;
  while (i < utf8.size()) {
    const platform::Utf8Sequence character = platform::DecodeUtf8(utf8.substr(i));
    if (character.length == 0) {  // malformed: dropped, a byte at a time
      ++i;
      continue;
    }
    const char32_t cp = character.code_point;
    const bool after_cr = i > 0 && utf8[i - 1] == '\r';
    i += character.length;
    if (cp == '\r' || (cp == '\n' && !after_cr)) {
      QueueTextKey(machine, {{kEnter, false}}, now);
    } else if (cp == '\t') {
      QueueTextKey(machine, {{kTab, false}}, now);
    } else if (cp < 0x80) {
      // Controls and DEL are dropped; every other ASCII character has its key.
      if (const auto key = cp >= 0x20 ? KeyForCharacter(static_cast<char>(cp)) : std::nullopt) {
        QueueTextKey(machine, {key->first, key->second}, now);
      }
    } else if (const int code = platform::UnicodeToCp437(cp); code > 0) {
      QueueTextKey(machine, {{kTypedCharacterKey, false}, false, false, false, static_cast<uint8_t>(code)}, now);
    }
  }
}

void QueueWheelNotch(platform::Machine& machine, bool down, platform::Ticks now) {
  const platform::ScanKey key{down ? platform::scan::kDown : platform::scan::kUp, true};
  QueueScan(machine, key, false, 0, now);
  QueueScan(machine, key, true, 0, now + kTapLength);
}

namespace {

// Where the text page is shown from: the start address and the preset row
// scan, which one scroll step changes.
uint32_t ScrollPositionOf(const platform::Machine& machine) {
  return static_cast<uint32_t>(machine.CrtcStartAddress()) << 8 | machine.Crtc(platform::CrtcRegister::PresetRowScan);
}

bool Viewing(const platform::Machine& machine) {
  return machine.GetIntVec(platform::kKeyboardVector) != machine.BiosKeyboardHandler();
}

// A hold that has not moved the picture for this long is over (the picture
// is at its end, or in the overview); none lasts longer than the longest.
constexpr platform::Ticks kStillLimit = 150 * platform::kMillisecond;
constexpr platform::Ticks kLongestHold = 3000 * platform::kMillisecond;

}  // namespace

void WheelPlayer::Add(int notches) {
  for (int i = 0; i < std::abs(notches) && pending_.size() < kMostPending; ++i) pending_.push_back(notches > 0);
}

void WheelPlayer::Play(platform::Machine& machine) {
  const platform::Ticks now = machine.Now();
  const platform::ScanKey up{platform::scan::kUp, true};
  const platform::ScanKey down{platform::scan::kDown, true};
  if (held_) {
    if (const uint32_t at = ScrollPositionOf(machine); at != at_) {
      at_ = at;
      ++moved_;
      still_since_ = now;
    }
    const int lines = kWheelRows * std::max(1, machine.CharHeight());
    if (moved_ < lines && now - still_since_ < kStillLimit && now - pressed_at_ < kLongestHold) return;
    QueueScan(machine, down_ ? down : up, true, 0, now);
    held_ = false;
  }
  while (!pending_.empty()) {
    down_ = pending_.front();
    pending_.pop_front();
    if (!Viewing(machine)) {
      QueueWheelNotch(machine, down_, now);
      continue;
    }
    QueueScan(machine, down_ ? down : up, false, 0, now);
    held_ = true;
    moved_ = 0;
    at_ = ScrollPositionOf(machine);
    still_since_ = pressed_at_ = now;
    return;
  }
}

}  // namespace host
