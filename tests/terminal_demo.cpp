// A stand-in program for the terminal host's end-to-end tests: when the test
// binary is started with VORN_TERMINAL_DEMO set, it runs this instead of the
// tests, on a real-time machine with the terminal host, as vornview would.
// The program fills 200 rows of text memory (each "ROW nnn" and a row of
// bytes that a terminal would act on), scrolls row by row through the CRTC
// start address while Down or Up is held, and ends on Esc.
//
//   VORN_TERMINAL_DEMO=scroll|crash|beep|flood|held   what to do (flood:
//                          every cell changes in every frame; held: row 0
//                          tells how often and how long Down was down, and
//                          when it last went up, in ms of the steady clock)
//   VORN_DEMO_PIDFILE=PATH                 write the process id there
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "host/host.h"
#include "platform/machine.h"

namespace {

using platform::Machine;

constexpr uint8_t kEsc = 0x01, kUp = 0x48, kDown = 0x50;
constexpr int kPageRows = 200;
constexpr int kShownRows = 25;

// Bytes that would retitle the window, leave the alternate screen, turn the
// text red, reset the terminal, switch mouse and keypad modes, and ring.
constexpr char kHostileBytes[] =
    "\x1b]0;PWNED\x07\x1b[?1049l\x1b[31m\x1b"
    "c\x1b[?1000l\x1b=\x1b[?25h\x07\x9b"
    "2J\x1bP+q\x1b\\";

int64_t SteadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void PutText(Machine& m, int row, int column, const std::string& text, uint8_t attribute) {
  uint8_t* cells = m.TextMemory();
  for (const char ch : text) {
    if (column >= 80) break;
    cells[(row * 80 + column) * 2] = static_cast<uint8_t>(ch);
    cells[(row * 80 + column) * 2 + 1] = attribute;
    ++column;
  }
}

void SetStartRow(Machine& m, int row) {
  const auto address = static_cast<uint16_t>(row * 80);
  m.PortOut(platform::kCrtcIndexPort, static_cast<uint8_t>(platform::CrtcRegister::StartAddressHigh));
  m.PortOut(platform::kCrtcDataPort, static_cast<uint8_t>(address >> 8));
  m.PortOut(platform::kCrtcIndexPort, static_cast<uint8_t>(platform::CrtcRegister::StartAddressLow));
  m.PortOut(platform::kCrtcDataPort, static_cast<uint8_t>(address));
}

void DemoProgram(Machine& m, const std::string& mode) {
  static uint8_t down[128];
  std::memset(down, 0, sizeof down);
  // Hide the cursor as the viewer does (CRTC Cursor Start bit 5).
  m.SetCursorShape(0x20, 0x00);
  for (int row = 0; row < kPageRows; ++row) {
    char label[16];
    std::snprintf(label, sizeof label, "ROW %03d ", row);
    PutText(m, row, 0, label, static_cast<uint8_t>(0x01 + row % 15));
    PutText(m, row, 8, row % 2 ? kHostileBytes : "\xDB\xB2\xB1\xB0 \x01\x02\x03", 0x1E);
  }
  static int64_t presses, held_ms, down_since, last_up;
  presses = held_ms = down_since = last_up = 0;
  const platform::FarPtr handler = m.RegisterHandler("demo keyboard", [&m] {
    const uint8_t c = m.PortIn(platform::kKeyboardDataPort);
    if ((c & 0x7F) == kDown && down[kDown] != ((c & 0x80) ? 0 : 1)) {
      const int64_t now = SteadyMilliseconds();
      if (c & 0x80) {
        held_ms += now - down_since;
        last_up = now;
      } else {
        ++presses;
        down_since = now;
      }
    }
    if (c != 0xE0) down[c & 0x7F] = (c & 0x80) ? 0 : 1;
    m.PortOut(platform::kPicCommandPort, platform::kPicEndOfInterrupt);
  });
  m.SetIntVec(platform::kKeyboardVector, handler);
  if (mode == "beep") {
    m.Sound(800);
    m.Delay(50);
    m.NoSound();
  }
  const platform::Ticks start = m.Now();
  int top = 0;
  platform::Ticks last_step = -platform::kSecond;  // the first step at once, also in the first 40 ms
  while (!down[kEsc]) {
    m.Idle();
    if (mode == "crash" && m.Now() - start > 300 * platform::kMillisecond) ::raise(SIGSEGV);
    if (mode == "held") {
      char line[80];
      std::snprintf(line, sizeof line, "DOWN %d %s HELD %lld UP %lld ", static_cast<int>(presses),
                    down[kDown] ? "DN" : "UP", static_cast<long long>(held_ms), static_cast<long long>(last_up));
      PutText(m, 0, 0, std::string(line) + std::string(80, ' '), 0x07);
      continue;
    }
    if (mode == "flood") {
      // A new character and colour in every cell: the most a frame can hold.
      const auto step = static_cast<uint8_t>(m.Now() / platform::kMillisecond);
      uint8_t* cells = m.TextMemory();
      for (int cell = 0; cell < 80 * kShownRows; ++cell) {
        cells[cell * 2] = static_cast<uint8_t>(0xB0 + (cell + step) % 3);
        cells[cell * 2 + 1] = static_cast<uint8_t>(0x01 + (cell * 7 + step) % 0x7E);
      }
    }
    if (m.Now() - last_step < 40 * platform::kMillisecond) continue;
    if (down[kDown] && top < kPageRows - kShownRows) {
      SetStartRow(m, ++top);
      last_step = m.Now();
    } else if (down[kUp] && top > 0) {
      SetStartRow(m, --top);
      last_step = m.Now();
    }
  }
}

int RunDemo(const std::string& mode) {
  if (const char* pidfile = std::getenv("VORN_DEMO_PIDFILE")) {
    if (FILE* f = std::fopen(pidfile, "w")) {
      std::fprintf(f, "%d\n", static_cast<int>(::getpid()));
      std::fclose(f);
    }
  }
  host::HostOptions options;
  std::unique_ptr<host::Host> h = host::MakeTerminalHost(options);
  std::string error;
  if (!h->Start(error)) {
    h->Restore();
    std::fprintf(stderr, "vornview: %s\n", error.c_str());
    return 2;
  }
  platform::MachineOptions machine_options;
  machine_options.virtual_time = false;
  int code = 0;
  {
    Machine m(machine_options);
    m.AttachHost(h.get());
    code = platform::RunProgram(m, [&] { DemoProgram(m, mode); });
    h->ProgramEnded(m, code);
    m.AttachHost(nullptr);
  }
  h->Restore();
  std::fprintf(stderr, "demo ended with %d\n", code);
  return code;
}

// Runs before the tests' main when asked to.
[[maybe_unused]] const bool kDemoRan = [] {
  const char* mode = std::getenv("VORN_TERMINAL_DEMO");
  if (mode == nullptr || *mode == '\0') return false;
  std::fflush(stdout);
  std::_Exit(RunDemo(mode));
}();

}  // namespace
