// What the terminal host writes per frame: a full screen of changed cells,
// an idle screen, and a picture scrolled by one row; in 24-bit colour and
// the 256-colour set, for 80x25 and 80x50 text. The bytes are counters; the
// time is that of composing and encoding one frame.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "host/terminal/screen.h"
#include "host/terminal/view.h"
#include "platform/machine.h"

namespace {

namespace term = host::terminal;

// 200 rows of text page filled as ANSI art tends to be: shading and block
// characters in runs of one colour pair, a few cells to a dozen long.
void FillArt(platform::Machine& m, unsigned seed) {
  std::mt19937 random(seed);
  const uint8_t glyphs[] = {0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDF, 0x20, 0xFE, 'A', 0xC4};
  uint8_t* text = m.TextMemory();
  for (int row = 0; row < 200; ++row) {
    int run = 0;
    uint8_t attribute = 0x07;
    for (int column = 0; column < 80; ++column) {
      if (run-- <= 0) {
        run = 2 + static_cast<int>(random() % 10);
        attribute = static_cast<uint8_t>(random() % 0x80);
      }
      text[(row * 80 + column) * 2] = glyphs[random() % std::size(glyphs)];
      text[(row * 80 + column) * 2 + 1] = attribute;
    }
  }
}

void SetStartRow(platform::Machine& m, int row) {
  const auto address = static_cast<uint16_t>(row * 80);
  m.PortOut(platform::kCrtcIndexPort, static_cast<uint8_t>(platform::CrtcRegister::StartAddressHigh));
  m.PortOut(platform::kCrtcDataPort, static_cast<uint8_t>(address >> 8));
  m.PortOut(platform::kCrtcIndexPort, static_cast<uint8_t>(platform::CrtcRegister::StartAddressLow));
  m.PortOut(platform::kCrtcDataPort, static_cast<uint8_t>(address));
}

struct Setup {
  platform::Machine machine;
  term::FrameEncoder encoder;
  term::CellGrid grid;
  term::CursorSpot cursor;
  std::string out;
  Setup(term::ColourDepth depth, int rows) : encoder(depth), grid(80, rows) {
    if (rows == 50) machine.LoadRomFont8x8();
    encoder.Invalidate(80, rows);
  }
  size_t Frame() {
    out.clear();
    term::ComposeText(machine, grid, cursor);
    encoder.Encode(grid, cursor, out);
    return out.size();
  }
};

term::ColourDepth DepthOf(int64_t n) { return n == 24 ? term::ColourDepth::TrueColour : term::ColourDepth::Xterm256; }

// Every cell changes: two different pictures in turn.
void BM_TerminalFullFrame(benchmark::State& state) {
  Setup s(DepthOf(state.range(0)), static_cast<int>(state.range(1)));
  size_t bytes = 0, frames = 0;
  unsigned seed = 1;
  for (auto _ : state) {
    state.PauseTiming();
    FillArt(s.machine, seed++);
    state.ResumeTiming();
    bytes += s.Frame();
    ++frames;
  }
  state.counters["bytes_per_frame"] = static_cast<double>(bytes) / static_cast<double>(frames);
}
BENCHMARK(BM_TerminalFullFrame)
    ->ArgNames({"colour_bits", "rows"})
    ->Args({24, 25})
    ->Args({24, 50})
    ->Args({8, 25})
    ->Args({8, 50});

void BM_TerminalIdleFrame(benchmark::State& state) {
  Setup s(DepthOf(state.range(0)), static_cast<int>(state.range(1)));
  FillArt(s.machine, 1);
  s.Frame();
  size_t bytes = 0, frames = 0;
  for (auto _ : state) {
    bytes += s.Frame();
    ++frames;
  }
  state.counters["bytes_per_frame"] = static_cast<double>(bytes) / static_cast<double>(frames);
}
BENCHMARK(BM_TerminalIdleFrame)->ArgNames({"colour_bits", "rows"})->Args({24, 25})->Args({24, 50});

// The picture moves up by one row per frame, as holding Down does.
void BM_TerminalScrollOneRow(benchmark::State& state) {
  Setup s(DepthOf(state.range(0)), static_cast<int>(state.range(1)));
  FillArt(s.machine, 1);
  s.Frame();
  size_t bytes = 0, frames = 0;
  int top = 0;
  for (auto _ : state) {
    top = top >= 150 ? 0 : top + 1;
    SetStartRow(s.machine, top);
    bytes += s.Frame();
    ++frames;
  }
  state.counters["bytes_per_frame"] = static_cast<double>(bytes) / static_cast<double>(frames);
}
BENCHMARK(BM_TerminalScrollOneRow)->ArgNames({"colour_bits", "rows"})->Args({24, 25})->Args({24, 50})->Args({8, 25});

// The 640x480 graphics screen in half blocks on a 200x60 terminal.
void BM_TerminalOverview(benchmark::State& state) {
  std::mt19937 random(3);
  std::vector<uint8_t> pixels(platform::kGraphicsWidth * platform::kGraphicsHeight);
  for (auto& p : pixels) p = static_cast<uint8_t>(random() % 16);
  term::CellGrid grid(200, 60);
  for (auto _ : state) {
    term::ComposeOverview(pixels.data(), grid);
    benchmark::DoNotOptimize(grid);
  }
}
BENCHMARK(BM_TerminalOverview);

}  // namespace
