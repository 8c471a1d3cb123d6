// The entry field fed random keys through the BIOS key buffer, always ending
// with Enter. Input: column, row, length, the starting text's length, that
// text, then two bytes a key (a selector and a value: ordinary character or
// extended scan code). Whatever the keys, the field:
// - ends, with Enter accepted or a cancel key before it (EditExitKey 13 or
//   27, or 132 from an extended key of that code);
// - leaves a text of at most 80 characters (at most `length` when accepted),
//   upper-cased;
// - draws only on its own row, within its cells, which end by column 80;
// - puts the hardware cursor's place and shape back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "picker/edit_field.h"
#include "picker/key_codes.h"
#include "platform/machine.h"

namespace {

constexpr uint16_t kEnterKey = 0x1C0D;
constexpr size_t kRowBytes = 160;

// Hands the machine one key at a time whenever the BIOS buffer is empty, and
// Enter once the fuzz input is used up. A field that asks for more after
// that has failed to end.
class KeyHost : public platform::HostLink {
 public:
  explicit KeyHost(std::vector<uint16_t> keys) : keys_(std::move(keys)) {}
  void Pump(platform::Machine& machine, platform::Ticks) override {
    const uint16_t head = machine.BdaWord(platform::bda::kKeyBufferHead);
    if (head != machine.BdaWord(platform::bda::kKeyBufferTail)) return;
    if (next_ < keys_.size()) {
      machine.BiosStuffKey(keys_[next_++]);
    } else if (!enter_sent_) {
      enter_sent_ = true;
      machine.BiosStuffKey(kEnterKey);
    } else if (++idle_after_enter_ > 1000) {
      __builtin_trap();  // the field did not end on Enter
    }
  }

 private:
  std::vector<uint16_t> keys_;
  size_t next_ = 0;
  bool enter_sent_ = false;
  int idle_after_enter_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > 4096) return 0;
  const int column = 1 + data[0] % 80;
  const int row = 1 + data[1] % 25;
  const int length = 1 + data[2] % 80;
  const size_t text_length = data[3];
  size_t at = 4;
  std::string text(reinterpret_cast<const char*>(data + at), std::min(text_length, size - at));
  at += text.size();
  std::vector<uint16_t> keys;
  for (; at + 1 < size; at += 2) {
    const uint8_t selector = data[at];
    const uint8_t value = data[at + 1];
    // Odd selector: an extended key (character 0, scan code `value`); even:
    // an ordinary character with the selector's half as its scan code.
    keys.push_back(selector & 1 ? static_cast<uint16_t>(value << 8)
                                : static_cast<uint16_t>(((selector >> 1) << 8) | value));
  }

  // One machine for many inputs (making one costs more than a whole edit);
  // a fresh one now and then, so that what it records (beeps) stays small.
  // (Never destroyed at exit: it outlives the machine registry.)
  static platform::Machine* shared = nullptr;
  static int uses = 0;
  if (shared == nullptr || ++uses % 1000 == 0) {
    delete shared;
    platform::MachineOptions options;
    options.mouse = false;
    shared = new platform::Machine(options);
  }
  platform::Machine& machine = *shared;
  machine.SetBdaWord(platform::bda::kKeyBufferHead, platform::bda::kKeyBuffer);
  machine.SetBdaWord(platform::bda::kKeyBufferTail, platform::bda::kKeyBuffer);
  machine.SetVideoMode(0x03);
  KeyHost host(std::move(keys));
  machine.AttachHost(&host);
  std::vector<uint8_t> before;
  uint16_t shape_before = 0;
  const int code = platform::RunProgram(machine, [&] {
    machine.ConsoleInit();
    picker::ResetKeyCodes();
    picker::ResetEditField();
    picker::InitKeyCodes();
    machine.SetCursorPosition(3, 7);
    before.assign(machine.TextMemory(), machine.TextMemory() + platform::kTextMemorySize);
    shape_before = machine.BdaWord(platform::bda::kCursorShape);
    picker::EditField(column, row, length, text);
  });
  machine.AttachHost(nullptr);
  if (code != 0) __builtin_trap();

  // The text.
  if (text.size() > static_cast<size_t>(picker::kMaxFieldText)) __builtin_trap();
  for (char c : text) {
    if (c >= 'a' && c <= 'z') __builtin_trap();
  }
  const uint8_t exit_key = picker::EditExitKey;
  if (exit_key != 13 && exit_key != 27 && exit_key != 132 && exit_key != 133) __builtin_trap();
  if ((exit_key == 13 || exit_key == 133) && text.size() > static_cast<size_t>(length)) __builtin_trap();

  // The field's cells: on its row, from its (possibly moved) column, ending by
  // column 80.
  const int first = column + length - 1 > 80 ? 81 - length : column;
  const size_t lo = (static_cast<size_t>(row - 1) * 80 + static_cast<size_t>(first - 1)) * 2;
  const size_t hi = lo + static_cast<size_t>(length) * 2;
  if (first < 1 || first + length - 1 > 80) __builtin_trap();
  const uint8_t* after = machine.TextMemory();
  for (size_t i = 0; i < platform::kTextMemorySize; ++i) {
    if ((i < lo || i >= hi) && after[i] != before[i]) __builtin_trap();
  }
  if (hi > static_cast<size_t>(row) * kRowBytes) __builtin_trap();

  // The cursor's place and shape are back as they were.
  const auto [cursor_row, cursor_column] = machine.CursorPosition();
  if (cursor_row != 3 || cursor_column != 7) __builtin_trap();
  if (machine.BdaWord(platform::bda::kCursorShape) != shape_before) __builtin_trap();
  return 0;
}
