// Any bytes (up to the 64000 of a FileBuffer) through the real interpreter on
// a Machine, checked against what the interpreter promises:
// - no cell is written outside the 256 x 80 reachable cells of the
//   ViewBuffer (the 8-bit cursor reaches column 255 at most, so nothing
//   beyond the attribute byte of cell (255, 255) ever changes);
// - SequenceBuffer is empty whenever a step leaves more to interpret;
// - the only way out is the unsupported-sequence stop: exit code 1 and
//   "MISSING ANSI COMMAND: " with the sequence, ended by J or h;
// - the fast whole-file path (InterpretAll) leaves exactly the state that
//   single steps leave.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ansi/interpreter.h"
#include "ansi/picture.h"
#include "platform/machine.h"

namespace {

// Offset of the last byte a cell write can reach: cell (255, 255).
constexpr size_t kLastReachable = 255 * ansi::kRowBytes + 255 * 2 + 1;

struct Outcome {
  std::vector<uint8_t> view;
  std::vector<uint8_t> text_page;
  uint8_t row = 0, col = 0, attr = 0;
  bool bold = false;
  uint16_t pos = 0;
  int code = 0;
  std::string message;
};

platform::Machine& TheMachine() {
  static platform::Machine* machine = [] {
    auto* m = new platform::Machine();
    platform::RunProgram(*m, [m] { m->ConsoleInit(); });
    return m;
  }();
  return *machine;
}

Outcome Interpret(const uint8_t* data, size_t size, bool stepwise) {
  platform::Machine& machine = TheMachine();
  // Buffers of exactly 64000 bytes of their own, so that AddressSanitizer
  // sees any write past them.
  std::vector<uint8_t> file(ansi::kBufferSize, 0);
  std::memcpy(file.data(), data, size);
  Outcome out;
  out.view.assign(ansi::kBufferSize, 0);
  std::memset(machine.TextMemory(), 0x55, platform::kTextMemorySize);
  ansi::ResetInterpreterState();
  ansi::FileBuffer = file.data();
  ansi::ViewBuffer = out.view.data();
  ansi::InputLength = static_cast<uint16_t>(size);
  machine.CurrentAttr = machine.NormalAttr;
  machine.GotoXY(1, 1);
  out.code = platform::RunProgram(
      machine,
      [stepwise] {
        if (!stepwise) return ansi::InterpretAll();
        do {
          if (!ansi::SequenceBuffer.empty()) __builtin_trap();  // a step begins with it empty
          ansi::InterpretStep();
          if (ansi::MoreToInterpret && !ansi::SequenceBuffer.empty()) __builtin_trap();
          if (ansi::InputPos > ansi::InputLength) __builtin_trap();
        } while (ansi::MoreToInterpret);
      },
      &out.message);
  out.text_page.assign(machine.TextMemory(), machine.TextMemory() + 32000);
  out.row = ansi::CursorRow;
  out.col = ansi::CursorCol;
  out.attr = machine.CurrentAttr;
  out.bold = ansi::BoldOn;
  out.pos = ansi::InputPos;
  ansi::FileBuffer = nullptr;
  ansi::ViewBuffer = nullptr;
  return out;
}

void Check(const Outcome& out) {
  for (size_t i = kLastReachable + 1; i < out.view.size(); ++i) {
    if (out.view[i] != 0) __builtin_trap();
  }
  if (out.code == 0) {
    if (!out.message.empty()) __builtin_trap();
    return;
  }
  const std::string prefix = "MISSING ANSI COMMAND: ";
  if (out.code != 1) __builtin_trap();
  if (out.message.compare(0, prefix.size(), prefix) != 0) __builtin_trap();
  const std::string sequence = out.message.substr(prefix.size());
  if (sequence.empty() || sequence.front() != '\x1b' || sequence.size() > 255) __builtin_trap();
  if (sequence != ansi::SequenceBuffer.view()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > ansi::kBufferSize) return 0;
  const Outcome stepped = Interpret(data, size, true);
  Check(stepped);
  if (stepped.code == 1) {
    // Only ED and SM refuse parameter texts: the letter that acted last.
    const uint8_t final_letter = data[stepped.pos - 1];
    if (final_letter != 'J' && final_letter != 'h') __builtin_trap();
  }
  const Outcome whole = Interpret(data, size, false);
  Check(whole);
  if (whole.code != stepped.code || whole.message != stepped.message || whole.view != stepped.view ||
      whole.text_page != stepped.text_page || whole.row != stepped.row || whole.col != stepped.col ||
      whole.attr != stepped.attr || whole.bold != stepped.bold || whole.pos != stepped.pos) {
    __builtin_trap();
  }
  return 0;
}
