// Interpreting a full 64000-byte FileBuffer: dense colour art (an SGR
// sequence before nearly every cell, with cursor moves) and plain text.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ansi/interpreter.h"
#include "ansi/picture.h"
#include "platform/machine.h"

namespace {

// Block shading in changing colours: every cell gets its own SGR, lines end
// in CR LF, and every few lines a cursor position and a step back.
std::string DenseColourArt() {
  std::string art;
  const char shades[] = {'\xb0', '\xb1', '\xb2', '\xdb'};
  int cell = 0;
  while (art.size() < ansi::kBufferSize) {
    art += "\x1b[" + std::to_string(cell % 2) + ";3" + std::to_string(cell % 8) + ";4" +
           std::to_string((cell / 8) % 8) + "m";
    art += shades[cell % 4];
    if (++cell % 80 == 0) {
      art += "\r\n";
      if (cell % 640 == 0) art += "\x1b[" + std::to_string(cell / 80 % 200 + 1) + ";1H\x1b[2C\x1b[2D";
    }
  }
  art.resize(ansi::kBufferSize);
  return art;
}

std::string PlainText() {
  const std::string line = "The quick brown fox jumps over the lazy dog, and then it does it again.";
  std::string text;
  while (text.size() < ansi::kBufferSize) text += line + "\r\n";
  text.resize(ansi::kBufferSize);
  return text;
}

void Interpret(benchmark::State& state, const std::string& input) {
  platform::Machine machine;
  std::vector<uint8_t> file(input.begin(), input.end());
  std::vector<uint8_t> view(ansi::kBufferSize);
  ansi::FileBuffer = file.data();
  ansi::ViewBuffer = view.data();
  for (auto _ : state) {
    ansi::ResetInterpreterState();
    machine.CurrentAttr = 0x07;
    ansi::InputLength = ansi::kBufferSize;
    ansi::InterpretAll();
    benchmark::DoNotOptimize(view.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * ansi::kBufferSize);
  ansi::FileBuffer = nullptr;
  ansi::ViewBuffer = nullptr;
}

void BM_InterpretDenseColourArt(benchmark::State& state) { Interpret(state, DenseColourArt()); }
void BM_InterpretPlainText(benchmark::State& state) { Interpret(state, PlainText()); }

BENCHMARK(BM_InterpretDenseColourArt);
BENCHMARK(BM_InterpretPlainText);

}  // namespace
