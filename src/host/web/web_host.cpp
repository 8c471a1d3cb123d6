// The web host: the program and the emulated PC in a browser page.
//
// Everything runs on the page's main thread. The program's waits and busy
// loops meet the host at the machine's idle points (Pump); there the host
// gives the browser its turn with an asynchronous sleep (Asyncify unwinds
// the program's stack to the browser's event loop and rewinds it when the
// sleep is over), so the page stays responsive and the main thread is idle
// while the program waits. The page's own script (page/vorn_page.js, the
// `vorn` object) owns the canvas, the DOM events and Web Audio; this file
// drives the machine:
//
//   page events (keys, pasted text, mouse motion, wheel) --queue in vorn--> Pump --> Machine
//   Machine --Present--> RenderFrame --> RGBA --> vorn.present (canvas)
//   Machine --Speaker--> vorn.speaker (a square wave once the page was clicked)
//   program end --> vorn.ended (the message, a button to start again)
//
// C: is emscripten's in-memory file system: the bundled examples and the
// files the user opens or drops on the page, all in its root.
#include <emscripten.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/key_script.h"
#include "host/options.h"
#include "host/program_run.h"
#include "host/render/render.h"
#include "host/snapshot.h"
#include "host/typed_input.h"
#include "host/web/dom_keys.h"
#include "platform/cp437.h"
#include "platform/machine.h"
#include "platform/scan_codes.h"
#include "shell/program.h"

// --- The page's side ------------------------------------------------------------

// clang-format off
EM_JS(void, PagePresent, (const uint8_t* rgba, int width, int height), {
  vorn.present(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
});
// The next queued page event: its kind (0: none left), two numbers and, for
// a key, its KeyboardEvent.code.
EM_JS(int, PageNextEvent, (int* numbers, char* code, int code_size), {
  const e = vorn.nextEvent();
  if (!e) return 0;
  HEAP32[numbers >> 2] = e.a;
  HEAP32[(numbers >> 2) + 1] = e.b;
  stringToUTF8(e.code || "", code, code_size);
  return e.kind;
});
// The text of the paste event that PageNextEvent gave last (malloc'ed UTF-8).
EM_JS(char*, PagePastedText, (), {
  const text = vorn.pastedText();
  const size = lengthBytesUTF8(text) + 1;
  const p = _malloc(size);
  stringToUTF8(text, p, size);
  return p;
});
EM_JS(int, PageRestartRequested, (), { return vorn.takeRestart() ? 1 : 0; });
// The picture dropped alone onto the page (once), or null.
EM_JS(char*, PageOpenFile, (), {
  const value = vorn.takeOpenFile();
  if (value === null) return 0;
  const size = lengthBytesUTF8(value) + 1;
  const p = _malloc(size);
  stringToUTF8(value, p, size);
  return p;
});
EM_ASYNC_JS(void, PageSleep, (double milliseconds), { await vorn.sleep(milliseconds); });
EM_JS(void, PageSpeaker, (int hz), { vorn.speaker(hz); });
// The page's title: the viewer's name, then the program's window title
// (the picture's SAUCE name, the playback rate) when it has one.
EM_JS(void, PageTitle, (const char* title), {
  const t = UTF8ToString(title);
  document.title = t ? "VORN ANSI VIEWER - " + t : "VORN ANSI VIEWER";
});
EM_JS(void, PageEnded, (int code, const char* message), { vorn.ended(code, UTF8ToString(message)); });
// 1: the next run as the address says; 0: on the selection screen.
EM_ASYNC_JS(int, PageWaitForRestart, (), { return await vorn.waitForRestart(); });
// A setting of the page's address (?file=NAME&keys=...), or null when absent.
EM_JS(char*, PageSetting, (const char* name), {
  const value = vorn.setting(UTF8ToString(name));
  if (value === null) return 0;
  const size = lengthBytesUTF8(value) + 1;
  const p = _malloc(size);
  stringToUTF8(value, p, size);
  return p;
});
// clang-format on

namespace host {

namespace {

using platform::InputEvent;
using platform::Machine;
using platform::Ticks;

// Page events, as vorn_page.js numbers them.
enum PageEvent : int { kNone = 0, kKey = 1, kMouseMove = 2, kMouseButton = 3, kWheel = 4, kPaste = 5 };
// A key event's first number: released, pressed, or pressed again by the
// browser's repeat of a held key.
enum PageKeyAction : int { kKeyUp = 0, kKeyDown = 1, kKeyRepeat = 2 };

// How long the program may run without a turn for the browser when it never
// waits (a long interpretation, a drawing loop): a few frames of the page.
constexpr Ticks kLongestRun = 30 * platform::kMillisecond;

std::optional<std::string> Setting(const char* name) {
  char* value = PageSetting(name);
  if (value == nullptr) return std::nullopt;
  std::string s(value);
  std::free(value);
  return s;
}

class WebHost final : public Host {
 public:
  explicit WebHost(const HostOptions& options) : options_(options) {
    if (options.has_keys) {
      std::string error;
      if (auto script = ParseKeyScript(options.keys, error)) feeder_.emplace(std::move(*script));
    }
  }

  bool Start(std::string& /*error*/) override { return true; }
  void Restore() override {}
  bool RestartRequested() const { return restart_; }

  void Pump(Machine& machine, Ticks may_block) override {
    TakePageEvents(machine);
    if (!restart_ && PageRestartRequested() != 0) {
      // New files on C: (opened or dropped): the program ends as its own
      // Halt would (exit procedures run, the keyboard vector goes back) and
      // starts again on the selection screen, which lists them.
      restart_ = true;
      machine.Halt(0);
    }
    wheel_player_.Play(machine);
    Ticks limit = std::max<Ticks>(may_block, 0);
    if (feeder_) {
      // The page plays a key script in real time; `snap` has no files here.
      while (feeder_->Pump(machine) != 0) {
      }
      if (const auto due = feeder_->NextDue()) limit = std::clamp<Ticks>(*due - machine.Now(), 0, limit);
    }
    const Ticks now = machine.Now();
    if (limit > 0 || now - last_turn_ >= kLongestRun) {
      PageSleep(static_cast<double>(limit) / platform::kMillisecond);
      last_turn_ = machine.Now();
      TakePageEvents(machine);
    }
  }

  void Present(const Machine& machine) override {
    if (machine.WindowTitle() != title_) {
      title_ = machine.WindowTitle();
      PageTitle(platform::Cp437ToUtf8(title_).c_str());
    }
    const Ticks now = machine.Now();
    if (!state_.Update(machine, now)) return;  // nothing new on the display
    RenderFrame(machine, now, frame_);
    // 0xAARRGGBB words to the canvas's R, G, B, A bytes: a little-endian
    // word 0xAABBGGRR.
    rgba_.resize(frame_.pixels.size());
    uint32_t* out = rgba_.data();
    for (const uint32_t p : frame_.pixels) *out++ = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
    PagePresent(reinterpret_cast<const uint8_t*>(rgba_.data()), frame_.width, frame_.height);
  }

  void Speaker(int hz) override { PageSpeaker(hz); }

 private:
  void TakePageEvents(Machine& machine) {
    int numbers[2] = {0, 0};
    char code[32];
    while (const int kind = PageNextEvent(numbers, code, sizeof code)) {
      switch (kind) {
        case kKey:
          Key(machine, code, numbers[0], numbers[1]);
          break;
        case kPaste: {
          char* text = PagePastedText();
          QueueText(machine, text, machine.Now());
          std::free(text);
          break;
        }
        case kMouseMove:
          if (options_.mouse) MouseMove(machine, numbers[0] / 100.0, numbers[1] / 100.0);
          break;
        case kMouseButton:
          if (options_.mouse) Queue(machine, InputEvent::Kind::MouseButton, numbers[0], numbers[1]);
          break;
        case kWheel:
          wheel_player_.Add(wheel_.Add(numbers[0] / 100.0, numbers[1]));
          break;
        default:
          break;
      }
    }
  }

  void Queue(Machine& machine, InputEvent::Kind kind, int a, int b) {
    InputEvent e;
    e.kind = kind;
    e.a = a;
    e.b = b;
    e.at = machine.Now();
    machine.QueueInput(e);
  }

  // The typed character (and kText) goes with the make or break code, not
  // the E0h.
  void ScanCodes(Machine& machine, platform::ScanKey key, bool down, int typed) {
    const platform::ScanBytes bytes = platform::ScanCodeBytes(key, !down);
    for (uint8_t i = 0; i < bytes.count; ++i) {
      Queue(machine, InputEvent::Kind::ScanCode, bytes.bytes[i], i + 1 == bytes.count ? typed : 0);
    }
  }

  // A press or release of the page; a key the browser repeats arrives as
  // more presses, as a keyboard's typematic sends the make code again.
  // `character` is what the user's own layout typed with the press (0: none),
  // given to the BIOS with the scan code instead of its US translation. A
  // character typed (not the browser's repeat of a held key) is text: typed
  // ahead of a busy program it waits for room in the BIOS key buffer instead
  // of being lost, as in the window and the terminal.
  void Key(Machine& machine, const char* code, int action, int character) {
    const auto key = Set1FromDomCode(code);
    if (!key) return;
    const bool down = action != kKeyUp;
    int typed = 0;
    if (down && character != 0 && !key->extended) {
      const auto cp = static_cast<char32_t>(character);
      const int cp437 = cp >= 0x20 && cp < 0x7F ? static_cast<int>(cp) : platform::UnicodeToCp437(cp);
      if (cp437 >= 0x20) typed = InputEvent::kTypedCharacter | cp437;
      if (typed != 0 && action == kKeyDown) typed |= InputEvent::kText;
    }
    ScanCodes(machine, *key, down, typed);
  }

  // The mouse's motion in pixels of the driver's grid; the parts of a pixel
  // add up.
  void MouseMove(Machine& machine, double dx, double dy) {
    mouse_x_ += dx;
    mouse_y_ += dy;
    const int x = static_cast<int>(mouse_x_);
    const int y = static_cast<int>(mouse_y_);
    if (x == 0 && y == 0) return;
    mouse_x_ -= x;
    mouse_y_ -= y;
    Queue(machine, InputEvent::Kind::MouseMove, x, y);
  }

  HostOptions options_;
  std::optional<KeyFeeder> feeder_;
  DisplayState state_;
  Frame frame_;
  std::vector<uint32_t> rgba_;
  WheelNotches wheel_;
  WheelPlayer wheel_player_;
  Ticks last_turn_ = 0;
  double mouse_x_ = 0, mouse_y_ = 0;
  bool restart_ = false;
  std::string title_;
};

const Machine* g_machine = nullptr;  // the machine of the run, for vorn_snapshot_json
std::string g_snapshot;

// The page's address as the command line: `modern` and `ice` as those
// options, `baud` as --baud, `keys` as --keys, `file` as FILE. `whole`
// false: the options alone, for the run that lists the files just put on
// C:, or shows the one picture dropped alone.
std::vector<std::string> PageArguments(bool whole) {
  std::vector<std::string> args;
  if (Setting("modern").value_or("") == "1") args.emplace_back("--modern");
  if (Setting("ice").value_or("") == "1") args.emplace_back("--ice");
  if (const auto baud = Setting("baud")) args.push_back("--baud=" + *baud);
  if (!whole) {
    if (char* dropped = PageOpenFile()) {
      args.emplace_back("--");
      args.emplace_back(dropped);
      std::free(dropped);
    }
    return args;
  }
  if (const auto keys = Setting("keys")) args.push_back("--keys=" + *keys);
  if (const auto file = Setting("file"); file && !file->empty()) {
    args.emplace_back("--");
    args.push_back(*file);
  }
  return args;
}

// One run of the program, as the page's address says (`whole`) or on the
// selection screen with its options. Returns its exit code and the line it
// ended with (UTF-8), or the page address's fault. `restart` says that the
// page asked for a new run (files added) and nothing is to be shown.
int RunOnce(bool whole, std::string& message, bool& restart) {
  HostOptions options;
  std::string error;
  if (ParseCommandLine(PageArguments(whole), options, error) != CommandLineAction::Run) {
    message = "vornview: " + (error.empty() ? std::string("the page's address asks for no run") : error);
    return kUsageExitCode;
  }
  WebHost web(options);
  const ProgramFile file = ProgramFileOf(options.program_args);
  platform::MachineOptions machine_options = MachineOptionsFor(options, file, /*virtual_time=*/false);
  if (machine_options.start_directory.empty()) machine_options.start_directory = "/";
  const shell::ProgramOptions program_options = ProgramOptionsFor(options);
  struct Forget {  // also when something escapes the run
    ~Forget() { g_machine = nullptr; }
  } forget;
  const ProgramRun run = RunProgramOnMachine(
      machine_options, &web, file,
      [&] {
        g_machine = &platform::pc();
        shell::ProgramMainWith(program_options);
      },
      [&](Machine& machine, int code) {
        PageSpeaker(0);
        web.Present(machine);  // the screen as the program left it, its last line on it
        g_snapshot = SnapshotJson(machine, code);
        g_machine = nullptr;
      });
  const int code = run.exit_code;
  // What the program wrote on its standard error (a picture cut short), then
  // its closing line, and after a run-time error stop the host's line that
  // names the file and why.
  message = run.notes + run.closing_line;
  if (!run.error_reason.empty()) message += (message.empty() ? "" : "\n") + ("vornview: " + run.error_reason);
  restart = web.RestartRequested();
  return code;
}

// Emscripten's file system starts with /dev, /proc, /tmp and /home: on C:
// they would be listed beside the pictures. The empty ones go, and the two
// that hold the standard streams get dot names, which DOS marks hidden and
// the selection screen does not list.
void TidyRoot() {
  rmdir("/home/web_user");
  rmdir("/home");
  rmdir("/tmp");
  std::rename("/dev", "/.dev");
  std::rename("/proc", "/.proc");
  chdir("/");
}

}  // namespace

}  // namespace host

// The snapshot JSON of the running machine (or of the last one, once it
// ended), for the page's tests and for anyone curious in the console.
extern "C" EMSCRIPTEN_KEEPALIVE const char* vorn_snapshot_json() {
  if (host::g_machine != nullptr) host::g_snapshot = host::SnapshotJson(*host::g_machine, std::nullopt);
  return host::g_snapshot.c_str();
}

int main() {
  host::TidyRoot();
  // The first run and each one started again with the button are the
  // address's; one that follows new files on C: (during a run or after its
  // end) shows the selection screen.
  bool whole = true;
  while (true) {
    std::string message;
    bool restart = false;
    int code = host::kHostFailureExitCode;
    try {
      code = host::RunOnce(whole, message, restart);
    } catch (const std::exception& e) {
      message = std::string("vornview: internal error: ") + e.what();
    } catch (...) {
      message = "vornview: internal error";
    }
    whole = !restart;
    if (restart) continue;
    PageEnded(code, message.c_str());
    whole = PageWaitForRestart() != 0;
  }
}
