// Frame rendering and PNG output: one 720x400 text frame, one 640x480
// mode-12h frame, a snapshot PNG, and a whole 256-row picture as a palette PNG.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>

#include "host/render/export.h"
#include "host/render/png.h"
#include "host/render/render.h"
#include "platform/machine.h"
#include "platform/rom_fonts.h"

namespace {

void FillText(platform::Machine& m) {
  uint8_t* mem = m.TextMemory();
  for (size_t i = 0; i < platform::kTextMemorySize; i += 2) {
    mem[i] = static_cast<uint8_t>(0xB0 + (i / 2) % 48);
    mem[i + 1] = static_cast<uint8_t>((i / 2) * 7);
  }
}

void BM_TextFrame(benchmark::State& state) {
  platform::Machine m;
  FillText(m);
  m.PortOutW(platform::kCrtcIndexPort, 0x0508);  // preset row scan 5
  host::Frame frame;
  platform::Ticks t = 0;
  for (auto _ : state) {
    host::RenderFrame(m, t, frame);
    t += m.FramePeriod();
    benchmark::DoNotOptimize(frame.pixels.data());
  }
}
BENCHMARK(BM_TextFrame);

void BM_HiResFrame(benchmark::State& state) {
  platform::Machine m;
  m.SetVideoMode(0x12);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) m.WritePixel(x, y, static_cast<uint8_t>((x / 2 + y / 4) % 16));
  host::Frame frame;
  for (auto _ : state) {
    host::RenderFrame(m, 0, frame);
    benchmark::DoNotOptimize(frame.pixels.data());
  }
}
BENCHMARK(BM_HiResFrame);

std::string TempPng(const char* name) { return "/tmp/vorn_bench_" + std::to_string(getpid()) + name; }

void BM_SnapshotPng(benchmark::State& state) {
  platform::Machine m;
  FillText(m);
  const std::string path = TempPng("_snap.png");
  for (auto _ : state) host::WriteSnapshotPng(m, path);
  unlink(path.c_str());
}
BENCHMARK(BM_SnapshotPng)->Unit(benchmark::kMillisecond);

void BM_PicturePng256Rows(benchmark::State& state) {
  // Art-like: runs of a few cells of one shade and colour; Arg(1): every
  // cell different, the worst case for the compressor.
  std::vector<uint8_t> cells(64000);
  const bool busy = state.range(1) != 0;
  for (size_t i = 0; i < cells.size(); i += 2) {
    const size_t run = busy ? i / 2 : i / 2 / 6;
    cells[i] =
        busy ? static_cast<uint8_t>(0xB0 + run % 48) : static_cast<uint8_t>("\xB0\xB1\xB2\xDB\xDC\xDF "[run % 7]);
    cells[i + 1] = static_cast<uint8_t>(run * 7 & 0x7F);
  }
  const host::TextPicture picture{cells.data(), 256, platform::kRomFont8x16, 16, 16, static_cast<int>(state.range(0))};
  const std::string path = TempPng("_picture.png");
  std::string error;
  for (auto _ : state)
    host::WriteIndexedPng(
        path, 80 * picture.dots, 256 * 16, host::kVgaPalette,
        [&](int y, uint8_t* out) { host::DrawTextPictureRow(picture, y, out); }, error);
  unlink(path.c_str());
}
BENCHMARK(BM_PicturePng256Rows)->Args({9, 0})->Args({8, 0})->Args({9, 1})->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The --render path in-process: interpretation of the long example picture
// and its PNG (the whole-process time adds start-up: measure that with
// hyperfine on build/vornview --render).
void BM_RenderFileToPng(benchmark::State& state) {
  host::HostOptions options;
  options.render_png = TempPng("_export.png");
  options.program_args = {std::string(VORN_SOURCE_DIR) + "/examples/TOWER.ANS"};
  std::string message;
  std::string error;
  for (auto _ : state) host::RenderFileToPng(options, message, error);
  unlink(options.render_png.c_str());
}
BENCHMARK(BM_RenderFileToPng)->Unit(benchmark::kMillisecond);

}  // namespace
