// A scripted hand at the keyboard and mouse for in-process tests of the
// selection screen: a HostLink that feeds one step whenever the program has
// taken the previous key and a little virtual time has passed, and can note
// the screen as it was while the program waited. When the script is used up
// and the program waits on, the run is stopped with exit code 124.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"

namespace picker_test {

struct Step {
  enum class Kind { BiosKey, ScanTap, ScanPress, ScanRelease, MouseMove, LeftClick, RightClick, Snap };
  Kind kind = Kind::BiosKey;
  uint16_t word = 0;   // BiosKey: AH scan, AL character
  int dx = 0, dy = 0;  // MouseMove: pixels of the 640x200 grid
};

// An ordinary character as the BIOS reports it (the scan byte plays no part
// in the key codes of the selection screen).
inline Step Char(uint8_t c) { return {Step::Kind::BiosKey, c}; }
// An extended key: character 0, scan code `scan`.
inline Step Ext(uint8_t scan) { return {Step::Kind::BiosKey, static_cast<uint16_t>(scan << 8)}; }
inline Step Word(uint16_t word) { return {Step::Kind::BiosKey, word}; }
// A key tapped on the keyboard itself: its set-1 make code (E0h first for a
// grey key), 30 ms, the break code. It goes through vector 09h, so it
// reaches the viewer's own handler as well as the BIOS.
inline Step Tap(uint8_t make, bool grey = false) {
  return {Step::Kind::ScanTap, static_cast<uint16_t>(make | (grey ? 0x100 : 0))};
}
// A key pressed and left down / let go (set-1 make code, no E0h prefix).
inline Step Press(uint8_t make) { return {Step::Kind::ScanPress, make}; }
inline Step Release(uint8_t make) { return {Step::Kind::ScanRelease, make}; }
inline Step Move(int dx, int dy) { return {Step::Kind::MouseMove, 0, dx, dy}; }
inline Step LeftClick() { return {Step::Kind::LeftClick}; }
inline Step RightClick() { return {Step::Kind::RightClick}; }
inline Step Snap() { return {Step::Kind::Snap}; }

// Scan codes of the keys the tests press.
namespace scan {
constexpr uint8_t kF1 = 59, kF5 = 63, kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77, kEnd = 79, kDown = 80,
                  kPgDn = 81, kIns = 82, kDel = 83, kCtrlEnd = 117, kCtrlHome = 119, kAltD = 32;
}

// Text typed key by key.
inline std::vector<Step> Type(std::string_view text) {
  std::vector<Step> steps;
  for (char c : text) steps.push_back(Char(static_cast<uint8_t>(c)));
  return steps;
}

inline std::vector<Step> Join(std::initializer_list<std::vector<Step>> parts) {
  std::vector<Step> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// What the screen looked like at a Snap step.
struct Picture {
  std::vector<uint8_t> text;              // 4000 bytes of page 0
  int cursor_row = 0, cursor_column = 0;  // from 0
  uint16_t cursor_shape = 0;
  uint8_t Char(int column, int row) const {
    return text[static_cast<size_t>(((row - 1) * 80 + column - 1) * 2)];
  }  // from 1
  uint8_t Attr(int column, int row) const { return text[static_cast<size_t>(((row - 1) * 80 + column - 1) * 2 + 1)]; }
  std::string Row(int row, int from = 1, int to = 80) const {
    std::string s;
    for (int c = from; c <= to; ++c) s.push_back(static_cast<char>(Char(c, row)));
    return s;
  }
};

class ScriptedHand : public platform::HostLink {
 public:
  explicit ScriptedHand(std::vector<Step> steps, platform::Ticks gap = 250 * platform::kMillisecond)
      : steps_(std::move(steps)), gap_(gap), next_at_(gap) {}

  void Pump(platform::Machine& m, platform::Ticks) override {
    if (KeyWaiting(m) || m.InputPending() || m.Now() < next_at_) return;
    if (next_ >= steps_.size()) {
      // Let a last step play out before calling the run stuck.
      if (m.Now() >= next_at_ + 5 * platform::kSecond) throw platform::ProgramExit{124, "script used up"};
      return;
    }
    const Step& s = steps_[next_++];
    next_at_ = m.Now() + gap_;
    switch (s.kind) {
      case Step::Kind::BiosKey:
        m.BiosStuffKey(s.word);
        break;
      case Step::Kind::ScanTap: {
        const bool grey = (s.word & 0x100) != 0;
        const int make = s.word & 0x7F;
        const platform::Ticks release = m.Now() + 30 * platform::kMillisecond;
        if (grey) m.QueueInput({m.Now(), platform::InputEvent::Kind::ScanCode, 0xE0, 0});
        m.QueueInput({m.Now(), platform::InputEvent::Kind::ScanCode, make, 0});
        if (grey) m.QueueInput({release, platform::InputEvent::Kind::ScanCode, 0xE0, 0});
        m.QueueInput({release, platform::InputEvent::Kind::ScanCode, make | 0x80, 0});
        break;
      }
      case Step::Kind::ScanPress:
      case Step::Kind::ScanRelease:
        m.QueueInput({m.Now(), platform::InputEvent::Kind::ScanCode,
                      s.kind == Step::Kind::ScanPress ? s.word : (s.word | 0x80), 0});
        next_at_ = m.Now() + 30 * platform::kMillisecond;
        break;
      case Step::Kind::MouseMove:
        m.QueueInput({m.Now(), platform::InputEvent::Kind::MouseMove, s.dx, s.dy});
        break;
      case Step::Kind::LeftClick:
      case Step::Kind::RightClick: {
        const int button = s.kind == Step::Kind::LeftClick ? 0 : 1;
        m.QueueInput({m.Now(), platform::InputEvent::Kind::MouseButton, button, 1});
        m.QueueInput({m.Now() + 50 * platform::kMillisecond, platform::InputEvent::Kind::MouseButton, button, 0});
        next_at_ = m.Now() + 400 * platform::kMillisecond;
        break;
      }
      case Step::Kind::Snap: {
        Picture p;
        p.text.assign(m.TextMemory(), m.TextMemory() + 4000);
        const auto [row, column] = m.CursorPosition();
        p.cursor_row = row;
        p.cursor_column = column;
        p.cursor_shape = m.BdaWord(platform::bda::kCursorShape);
        snaps_.push_back(std::move(p));
        next_at_ = m.Now();
        break;
      }
    }
  }

  bool Done() const { return next_ >= steps_.size(); }
  const std::vector<Picture>& Snaps() const { return snaps_; }

 private:
  // The BIOS buffer looked at directly: asking INT 16h would be an idle
  // point, and so a pump inside this pump.
  static bool KeyWaiting(const platform::Machine& m) {
    return m.BdaWord(platform::bda::kKeyBufferHead) != m.BdaWord(platform::bda::kKeyBufferTail);
  }

  std::vector<Step> steps_;
  platform::Ticks gap_;
  size_t next_ = 0;
  platform::Ticks next_at_;  // the first step, too, comes once the program is under way
  std::vector<Picture> snaps_;
};

// The screen as it is now.
inline Picture Screen(const platform::Machine& m) {
  Picture p;
  p.text.assign(m.TextMemory(), m.TextMemory() + 4000);
  const auto [row, column] = m.CursorPosition();
  p.cursor_row = row;
  p.cursor_column = column;
  p.cursor_shape = m.BdaWord(platform::bda::kCursorShape);
  return p;
}

}  // namespace picker_test
