// The viewer's display work: drawing the HiRes overview of a full picture,
// and showing a picture then scrolling it to its end in virtual time.
#include <benchmark/benchmark.h>

#include <vector>

#include "ansi/picture.h"
#include "platform/machine.h"
#include "viewer/display.h"
#include "viewer/keys.h"
#include "viewer/overview.h"

namespace {

// A picture with no black cells, so that every cell costs its eight pixels.
struct Picture {
  std::vector<uint8_t> file_buffer = std::vector<uint8_t>(ansi::kBufferSize, 0);
  std::vector<uint8_t> view_buffer = std::vector<uint8_t>(ansi::kBufferSize, 0);
  explicit Picture(uint8_t rows) {
    for (size_t i = 0; i < view_buffer.size(); i += 2) {
      view_buffer[i] = static_cast<uint8_t>(0xB0 + i % 48);
      view_buffer[i + 1] = static_cast<uint8_t>(0x10 + i % 0x6F);
    }
    ansi::FileBuffer = file_buffer.data();
    ansi::ViewBuffer = view_buffer.data();
    ansi::CursorRow = rows;
  }
  ~Picture() {
    ansi::FileBuffer = nullptr;
    ansi::ViewBuffer = nullptr;
  }
};

void BM_DrawOverview256Rows(benchmark::State& state) {
  platform::Machine machine;
  Picture picture(255);
  viewer::SetOverviewMode();
  for (auto _ : state) {
    viewer::DrawOverview();
    benchmark::DoNotOptimize(machine.Pixels());
  }
  state.SetItemsProcessed(state.iterations() * 256 * 80);
}
BENCHMARK(BM_DrawOverview256Rows)->Unit(benchmark::kMillisecond);

// Ends the view as soon as the picture has reached its limit.
class EscAtTheEnd : public platform::HostLink {
 public:
  void Pump(platform::Machine& m, platform::Ticks) override {
    if (!sent_ && viewer::ScrollPos == viewer::ModeLimit()) {
      sent_ = true;
      m.QueueInput({m.Now(), platform::InputEvent::Kind::ScanCode, viewer::scan::kEsc});
    }
  }

 private:
  bool sent_ = false;
};

// ShowPicture, then End from the top to ModeLimit (2800 steps of a scan line
// in 80x25, 1 ms of virtual time each), as a view of a 255-row picture does.
void BM_ShowPictureAndScrollToTheEnd(benchmark::State& state) {
  for (auto _ : state) {
    platform::Machine machine;
    Picture picture(255);
    viewer::ResetViewerState();
    machine.SetIntVec(platform::kKeyboardVector, viewer::KeyboardHandlerAddress());
    viewer::LoadFont8x16();
    viewer::ShowPicture();
    machine.QueueInput(
        {machine.Now() + platform::kMillisecond, platform::InputEvent::Kind::ScanCode, viewer::scan::kEnd});
    machine.QueueInput({machine.Now() + 2 * platform::kMillisecond, platform::InputEvent::Kind::ScanCode,
                        viewer::scan::kEnd | viewer::scan::kBreakBit});
    EscAtTheEnd host;
    machine.AttachHost(&host);
    viewer::ViewKeyLoop();
    machine.AttachHost(nullptr);
    if (viewer::ScrollPos != 2800) state.SkipWithError("the view did not reach its end");
    state.counters["virtual_ms"] = static_cast<double>(machine.Now()) / platform::kMillisecond;
  }
}
BENCHMARK(BM_ShowPictureAndScrollToTheEnd)->Unit(benchmark::kMillisecond);

}  // namespace
