// The SDL2 window host.
//
// Program thread                         Display thread (owns SDL video)
//   Pump: take queued key/mouse events     SDL_Init, window, renderer
//         into the machine; the script     loop: events -> queue (scan codes,
//         driver feeds --keys                     mouse, close, Alt+Enter)
//   Present: RenderFrameOver into     --->        newest frame's rows -> the
//            free lines of the store,             window's surface (or a texture)
//            hand over its table of lines         present with vsync
//            and wake the display thread          then wait for the next event
//   While the program waits, the machine blocks in Pump until an event
//   comes or the picture changes on its own (a blink phase). The frames'
//   pixels are in one LineStore: the program thread draws only into lines
//   that neither the frame shown nor the one handed over has.
// The speaker is an SDL audio callback that reads the tone's frequency.
#include "host/window/window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "host/render/render.h"
#include "host/script_driver.h"
#include "host/typed_input.h"
#include "host/window/sdl_library.h"
#include "host/window_title.h"
#include "platform/cp437.h"

namespace host {

std::optional<platform::ScanKey> Set1FromSdlScancode(int sdl_scancode) {
  const auto key = [](int make, bool extended = false) {
    return std::optional<platform::ScanKey>(platform::ScanKey{static_cast<uint8_t>(make), extended});
  };
  // Letters in SDL's (USB) order A..Z.
  static constexpr uint8_t kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                           0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                           0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (sdl_scancode >= SDL_SCANCODE_A && sdl_scancode <= SDL_SCANCODE_Z)
    return key(kLetters[sdl_scancode - SDL_SCANCODE_A]);
  if (sdl_scancode >= SDL_SCANCODE_1 && sdl_scancode <= SDL_SCANCODE_0)
    return key(0x02 + sdl_scancode - SDL_SCANCODE_1);
  if (sdl_scancode >= SDL_SCANCODE_F1 && sdl_scancode <= SDL_SCANCODE_F10)
    return key(0x3B + sdl_scancode - SDL_SCANCODE_F1);
  // clang-format off
  switch (sdl_scancode) {
    case SDL_SCANCODE_RETURN: return key(0x1C);
    case SDL_SCANCODE_ESCAPE: return key(0x01);
    case SDL_SCANCODE_BACKSPACE: return key(0x0E);
    case SDL_SCANCODE_TAB: return key(0x0F);
    case SDL_SCANCODE_SPACE: return key(0x39);
    case SDL_SCANCODE_MINUS: return key(0x0C);
    case SDL_SCANCODE_EQUALS: return key(0x0D);
    case SDL_SCANCODE_LEFTBRACKET: return key(0x1A);
    case SDL_SCANCODE_RIGHTBRACKET: return key(0x1B);
    case SDL_SCANCODE_BACKSLASH:
    case SDL_SCANCODE_NONUSHASH: return key(0x2B);
    case SDL_SCANCODE_SEMICOLON: return key(0x27);
    case SDL_SCANCODE_APOSTROPHE: return key(0x28);
    case SDL_SCANCODE_GRAVE: return key(0x29);
    case SDL_SCANCODE_COMMA: return key(0x33);
    case SDL_SCANCODE_PERIOD: return key(0x34);
    case SDL_SCANCODE_SLASH: return key(0x35);
    case SDL_SCANCODE_NONUSBACKSLASH: return key(0x56);
    case SDL_SCANCODE_CAPSLOCK: return key(0x3A);
    case SDL_SCANCODE_F11: return key(0x57);
    case SDL_SCANCODE_F12: return key(0x58);
    case SDL_SCANCODE_PRINTSCREEN: return key(0x37, true);
    case SDL_SCANCODE_SCROLLLOCK: return key(0x46);
    // The cursor block and the six keys above it: grey keys, E0h first.
    case SDL_SCANCODE_INSERT: return key(0x52, true);
    case SDL_SCANCODE_HOME: return key(0x47, true);
    case SDL_SCANCODE_PAGEUP: return key(0x49, true);
    case SDL_SCANCODE_DELETE: return key(0x53, true);
    case SDL_SCANCODE_END: return key(0x4F, true);
    case SDL_SCANCODE_PAGEDOWN: return key(0x51, true);
    case SDL_SCANCODE_RIGHT: return key(0x4D, true);
    case SDL_SCANCODE_LEFT: return key(0x4B, true);
    case SDL_SCANCODE_DOWN: return key(0x50, true);
    case SDL_SCANCODE_UP: return key(0x48, true);
    // The keypad: its own codes, except the grey Enter and slash.
    case SDL_SCANCODE_NUMLOCKCLEAR: return key(0x45);
    case SDL_SCANCODE_KP_DIVIDE: return key(0x35, true);
    case SDL_SCANCODE_KP_MULTIPLY: return key(0x37);
    case SDL_SCANCODE_KP_MINUS: return key(0x4A);
    case SDL_SCANCODE_KP_PLUS: return key(0x4E);
    case SDL_SCANCODE_KP_ENTER: return key(0x1C, true);
    case SDL_SCANCODE_KP_1: return key(0x4F);
    case SDL_SCANCODE_KP_2: return key(0x50);
    case SDL_SCANCODE_KP_3: return key(0x51);
    case SDL_SCANCODE_KP_4: return key(0x4B);
    case SDL_SCANCODE_KP_5: return key(0x4C);
    case SDL_SCANCODE_KP_6: return key(0x4D);
    case SDL_SCANCODE_KP_7: return key(0x47);
    case SDL_SCANCODE_KP_8: return key(0x48);
    case SDL_SCANCODE_KP_9: return key(0x49);
    case SDL_SCANCODE_KP_0: return key(0x52);
    case SDL_SCANCODE_KP_PERIOD: return key(0x53);
    // Modifiers: the right-hand Ctrl and Alt are grey keys.
    case SDL_SCANCODE_LCTRL: return key(0x1D);
    case SDL_SCANCODE_LSHIFT: return key(0x2A);
    case SDL_SCANCODE_LALT: return key(0x38);
    case SDL_SCANCODE_RCTRL: return key(0x1D, true);
    case SDL_SCANCODE_RSHIFT: return key(0x36);
    case SDL_SCANCODE_RALT: return key(0x38, true);
    case SDL_SCANCODE_LGUI: return key(0x5B, true);
    case SDL_SCANCODE_RGUI: return key(0x5C, true);
    case SDL_SCANCODE_APPLICATION: return key(0x5D, true);
    default: return std::nullopt;
  }
  // clang-format on
}

WindowSize WindowSizeFor(int scale, int usable_width, int usable_height) {
  if (scale <= 0) {
    scale = 1;
    while (kWindowBaseWidth * (scale + 1) <= usable_width && kWindowBaseHeight * (scale + 1) <= usable_height) ++scale;
  }
  return {kWindowBaseWidth * scale, kWindowBaseHeight * scale};
}

Rect FourByThreeIn(int w, int h) {
  Rect r;
  if (static_cast<int64_t>(w) * 3 > static_cast<int64_t>(h) * 4) {
    r.h = h;
    r.w = h * 4 / 3;
  } else {
    r.w = w;
    r.h = w * 3 / 4;
  }
  r.x = (w - r.w) / 2;
  r.y = (h - r.h) / 2;
  return r;
}

namespace {

// The display thread's longest wait for an event, in milliseconds.
constexpr int kLongestWaitMs = 1000;

using platform::InputEvent;
using platform::Machine;
using platform::Ticks;

// The speaker: a square wave of the frequency the program set, at a
// quarter of full scale so that it does not startle.
class SquareWave {
 public:
  void Open(const SdlLibrary* sdl) {
    sdl_ = sdl;
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = &SquareWave::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    device_ = sdl_->SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) return;  // no audio device: the speaker is silent
    rate_ = have.freq;
    sdl_->SDL_PauseAudioDevice(device_, 0);
  }
  void Close() {
    if (device_ != 0) sdl_->SDL_CloseAudioDevice(device_);
    device_ = 0;
  }
  void SetFrequency(int hz) { hz_.store(hz, std::memory_order_relaxed); }

 private:
  static void Callback(void* userdata, Uint8* stream, int len) {
    auto& self = *static_cast<SquareWave*>(userdata);
    auto* out = reinterpret_cast<int16_t*>(stream);
    const int samples = len / 2;
    const int hz = self.hz_.load(std::memory_order_relaxed);
    if (hz <= 0 || hz >= self.rate_ / 2) {
      std::memset(stream, 0, static_cast<size_t>(len));
      self.phase_ = 0;
      return;
    }
    const double step = static_cast<double>(hz) / self.rate_;
    for (int i = 0; i < samples; ++i) {
      out[i] = self.phase_ < 0.5 ? kAmplitude : -kAmplitude;
      self.phase_ += step;
      if (self.phase_ >= 1.0) self.phase_ -= 1.0;
    }
  }
  static constexpr int16_t kAmplitude = 8000;
  const SdlLibrary* sdl_ = nullptr;
  SDL_AudioDeviceID device_ = 0;
  int rate_ = 48000;
  double phase_ = 0;
  std::atomic<int> hz_{0};
};

class WindowHost final : public Host {
 public:
  explicit WindowHost(const HostOptions& options) : options_(options), driver_(options) {}
  ~WindowHost() override { Restore(); }

  bool Start(std::string& error) override {
    std::promise<std::string> started;
    auto result = started.get_future();
    running_ = true;
    display_ = std::thread([this, &started] { DisplayThread(started); });
    error = result.get();
    if (!error.empty()) {
      display_.join();
      running_ = false;
      return false;
    }
    return true;
  }

  void Restore() override {
    {
      std::lock_guard lock(mutex_);
      if (!running_) return;
      running_ = false;
    }
    WakeDisplay();
    if (display_.joinable()) display_.join();
  }

  void Pump(Machine& machine, Ticks may_block) override {
    std::deque<Pending>& events = taken_;
    events.clear();
    bool close = false;
    {
      std::unique_lock lock(mutex_);
      const Ticks limit = driver_.BlockLimit(machine, may_block);
      if (pending_.empty() && !close_requested_ && limit > 0) {
        wake_program_.wait_for(lock, std::chrono::nanoseconds(limit),
                               [this] { return !pending_.empty() || close_requested_; });
      }
      events.swap(pending_);
      close = close_requested_;
    }
    const Ticks now = machine.Now();
    for (const Pending& p : events) {
      if (p.wheel != 0) {
        wheel_.Add(-p.wheel);
        continue;
      }
      InputEvent e = p.event;
      e.at = now;
      machine.QueueInput(e);
    }
    wheel_.Play(machine);
    if (close && !ending_) {
      // Closing the window ends the program as its own Halt would: exit
      // procedures run (the keyboard vector goes back), exit code 0.
      ending_ = true;
      Restore();
      machine.Halt(0);
    }
    driver_.Pump(machine);
  }

  void Present(const Machine& machine) override {
    if (!running_) return;
    if (machine.WindowTitle() != program_title_) {
      program_title_ = machine.WindowTitle();
      {
        std::lock_guard lock(mutex_);
        title_ = ViewerWindowTitle(program_title_);
        title_changed_ = true;
      }
      WakeDisplay();
    }
    const Ticks now = machine.Now();
    nothing_new_ = !state_.Update(machine, now);
    if (nothing_new_) return;  // no drawing, no upload
    {
      // The lines of the frame that the display thread shows, and of the
      // last one drawn (which, when it has yet to take it, is the one handed
      // over), stay as they are; the new frame's others are drawn into the
      // rest.
      std::lock_guard lock(mutex_);
      FreeLines({&drawn_, &showing_}, free_);
    }
    RenderFrameOver(machine, now, store_, drawn_, drawn_sources_, state_.OnlyStartMoved(), free_);
    {
      std::lock_guard lock(mutex_);
      shared_.width = drawn_.width;
      shared_.height = drawn_.height;
      shared_.lines.assign(drawn_.lines.begin(), drawn_.lines.end());
      frame_ready_ = true;
    }
    WakeDisplay();
  }

  bool WakesOnInput() const override { return running_; }
  bool PresentedNothingNew() const override { return nothing_new_; }
  Ticks NextChange(const Machine& machine) const override {
    return running_ ? state_.NextChange(machine, machine.Now()) : platform::kNever;
  }

  void Speaker(int hz) override { speaker_.SetFrequency(hz); }

  void ProgramEnded(Machine& machine, int exit_code) override { driver_.ProgramEnded(machine, exit_code); }
  bool OutputFailed() const override { return driver_.SnapshotFailed(); }

 private:
  struct Pending {
    InputEvent event;
    int wheel = 0;  // notches of the mouse wheel, away from the user (up) positive
  };

  // Display thread ----------------------------------------------------------

  void DisplayThread(std::promise<std::string>& started) {
    std::string error;
    if (!OpenDisplay(error)) {
      CloseDisplay();
      started.set_value(error.empty() ? "no display" : error);
      return;
    }
    started.set_value({});
    bool have_frame = false;
    bool redraw = false;
    SDL_Event event;
    bool have_event = false;
    while (true) {
      // The event the wait returned, then every one queued behind it.
      while (have_event || sdl_->SDL_PollEvent(&event)) {
        have_event = false;
        if (event.type != SDL_TEXTINPUT && event.type != wake_event_) FlushHeldPress();
        redraw |= HandleEvent(event);
      }
      FlushHeldPress();
      redraw |= CheckFullscreenTook();
      {
        std::unique_lock lock(mutex_);
        if (!frame_ready_ && running_ && !redraw && !title_changed_) {
          lock.unlock();
          // Blocks until the desktop or the program thread (WakeDisplay)
          // sends something; a full-screen request is looked at again soon.
          const bool checking = fullscreen_check_ != std::chrono::steady_clock::time_point{};
          have_event = sdl_->SDL_WaitEventTimeout(&event, checking ? 2 : kLongestWaitMs) == 1;
          lock.lock();
        }
        if (!running_) break;
        if (title_changed_) {
          sdl_->SDL_SetWindowTitle(window_, title_.c_str());
          title_changed_ = false;
        }
        if (frame_ready_) {
          // The frame shown before is no longer read: its lines may be
          // drawn over from here on.
          std::swap(showing_, shared_);
          frame_ready_ = false;
          have_frame = true;
          redraw = true;
        }
      }
      if (redraw && have_frame) {
        Show(showing_);
        redraw = false;
      }
    }
    CloseDisplay();
  }

  bool OpenDisplay(std::string& error) {
    sdl_ = LoadSdlLibrary(error);
    if (sdl_ == nullptr) return false;
    sdl_->SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    sdl_->SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    sdl_->SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    bool video = false;
    WithStderrQuiet([&] { video = sdl_->SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0; });
    if (!video) {
      error = std::string("no display: ") + sdl_->SDL_GetError();
      return false;
    }
    sdl_started_ = true;
    // SDL falls back to drivers that draw into memory; they are no display.
    const char* driver = sdl_->SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
      error = "no display answers";
      return false;
    }
    SDL_Rect usable{0, 0, kWindowBaseWidth, kWindowBaseHeight};
    if (sdl_->SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {0, 0, kWindowBaseWidth, kWindowBaseHeight};
    // Leave room for the window's frame and the desktop's panels.
    const WindowSize size = WindowSizeFor(options_.scale, usable.w * 9 / 10, usable.h * 9 / 10);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = sdl_->SDL_CreateWindow(kViewerName, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
                                     size.height, flags);
    if (window_ == nullptr) {
      error = std::string("cannot open a window: ") + sdl_->SDL_GetError();
      return false;
    }
    sdl_->SDL_SetWindowMinimumSize(window_, 320, 240);
    renderer_ = sdl_->SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (renderer_ == nullptr) renderer_ = sdl_->SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
    if (renderer_ != nullptr && OnSoftwareGl()) {
      // OpenGL drawn by the CPU (a virtual X server, no graphics driver):
      // SDL's own nearest-pixel blit costs a third of what the GL emulation
      // does for the same frames.
      sdl_->SDL_DestroyRenderer(renderer_);
      sdl_->SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
      renderer_ = sdl_->SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (renderer_ == nullptr) renderer_ = sdl_->SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ == nullptr) {
      error = std::string("cannot draw in the window: ") + sdl_->SDL_GetError();
      return false;
    }
    SDL_RendererInfo info{};
    software_renderer_ = sdl_->SDL_GetRendererInfo(renderer_, &info) == 0 && info.name != nullptr &&
                         std::strcmp(info.name, "software") == 0;
    const Uint32 wake = sdl_->SDL_RegisterEvents(1);
    wake_event_ = wake == static_cast<Uint32>(-1) ? static_cast<Uint32>(SDL_USEREVENT) : wake;
    sdl_->SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    sdl_->SDL_RenderClear(renderer_);
    sdl_->SDL_RenderPresent(renderer_);
    OpenAudio();
    return true;
  }

  // True when the renderer draws with an OpenGL that runs on the CPU
  // (Mesa's llvmpipe, softpipe or swrast).
  bool OnSoftwareGl() {
    SDL_RendererInfo info{};
    if (sdl_->SDL_GetRendererInfo(renderer_, &info) != 0 || info.name == nullptr) return false;
    if (std::strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned int);
    auto get_string = reinterpret_cast<GetString>(sdl_->SDL_GL_GetProcAddress("glGetString"));
    if (get_string == nullptr) return false;
    constexpr unsigned int kGlRenderer = 0x1F01;
    const auto* name = reinterpret_cast<const char*>(get_string(kGlRenderer));
    if (name == nullptr) return false;
    const std::string renderer(name);
    return renderer.find("llvmpipe") != std::string::npos || renderer.find("softpipe") != std::string::npos ||
           renderer.find("swrast") != std::string::npos;
  }

  // Libraries that find no display or no sound device complain on stderr,
  // which is the user's terminal; it points at /dev/null while they are
  // tried (only this thread runs then: the program thread waits for Start).
  template <typename Fn>
  static void WithStderrQuiet(Fn fn) {
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    fn();
    std::fflush(stderr);
    if (saved >= 0 && null >= 0) dup2(saved, STDERR_FILENO);
    if (saved >= 0) close(saved);
    if (null >= 0) close(null);
  }

  // The speaker, when the machine has a sound device; without one it stays
  // silent.
  void OpenAudio() {
    WithStderrQuiet([this] {
      if (sdl_->SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        audio_started_ = true;
        speaker_.Open(sdl_);
      }
    });
  }

  void CloseDisplay() {
    if (sdl_ == nullptr) return;
    KeepLoadedLibraries();
    speaker_.Close();
    if (texture_ != nullptr) sdl_->SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) sdl_->SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) sdl_->SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    if (audio_started_) sdl_->SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audio_started_ = false;
    // Also after a failed SDL_Init, which keeps the hints set before it.
    sdl_->SDL_Quit();
    sdl_started_ = false;
  }

  // SDL loads its drivers (X11 and its extensions, GL, sound) with dlopen and
  // unloads them in SDL_Quit, although some of them still hold blocks that
  // only their own globals point at: unloaded, those blocks are lost. Every
  // library in the process stays loaded for the rest of its life instead.
  static void KeepLoadedLibraries() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
          if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
            dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
          }
          return 0;
        },
        nullptr);
  }

  void Show(const LineFrame& frame) {
    int w = 0;
    int h = 0;
    sdl_->SDL_GetRendererOutputSize(renderer_, &w, &h);
    const Rect r = FourByThreeIn(w, h);
    // The rows of the picture shown, one to one or scaled by SDL.
    const auto row = [this, &frame](int y) { return store_.Line(frame.lines[static_cast<size_t>(y)]); };
    // Smaller than 720x540 nearest scaling would drop whole pixel columns
    // and rows of the glyphs ("MODE" reads "NODE"): there each pixel shown
    // is the average of the area it covers, drawn one to one. At and above
    // that size the picture stays sharp, nearest scaled.
    const bool small = r.w < kWindowBaseWidth || r.h < kWindowBaseHeight;
    if (small) {
      Pixels(store_, frame, whole_);
      small_ = AreaScaled(whole_, r.w, r.h);
    }
    const int shown_width = small ? small_.width : frame.width;
    const int shown_height = small ? small_.height : frame.height;
    const auto shown_row = [&](int y) -> const uint32_t* {
      return small ? &small_.pixels[small_.Index(0, y)] : row(y);
    };
    // Where the picture covers the whole window there is nothing to clear.
    const bool covered = r.x == 0 && r.y == 0 && r.w == w && r.h == h;
    if (software_renderer_ && covered && shown_width == r.w && ShowInWindowSurface(w, h, shown_height, shown_row)) {
      dest_ = r;
      return;
    }
    // A renderer that draws in memory scales pixel by pixel. Where the
    // picture is as wide as the frame, the texture is as high as the picture
    // instead, its rows the frame's rows that SDL's nearest scaling would
    // pick, and the renderer only copies it.
    const bool rows_here = software_renderer_ && shown_width == r.w && shown_height != r.h;
    const int texture_height = rows_here ? r.h : shown_height;
    if (texture_ == nullptr || texture_width_ != shown_width || texture_height_ != texture_height) {
      if (texture_ != nullptr) sdl_->SDL_DestroyTexture(texture_);
      // The frame's words as XRGB: its alpha is always FFh, and a texture
      // without alpha is copied, not blended, by a renderer that draws in
      // memory (as under Xvfb).
      texture_ = sdl_->SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, shown_width,
                                         texture_height);
      if (texture_ == nullptr) return;
      sdl_->SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
      texture_width_ = shown_width;
      texture_height_ = texture_height;
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (sdl_->SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return;
    CopyRows(shown_width, shown_height, shown_row, static_cast<uint8_t*>(pixels), pitch, texture_height_);
    sdl_->SDL_UnlockTexture(texture_);
    const SDL_Rect dest{r.x, r.y, r.w, r.h};
    if (!(software_renderer_ && covered)) sdl_->SDL_RenderClear(renderer_);
    sdl_->SDL_RenderCopy(renderer_, texture_, nullptr, &dest);
    sdl_->SDL_RenderPresent(renderer_);
    dest_ = r;
  }

  // A renderer that draws in memory draws into the window's surface, which
  // SDL then puts on the screen. Where the picture covers the window, one to
  // one across, its rows (those that SDL's nearest scaling would pick) are
  // written there straight, the bytes that SDL's copy of a texture of them
  // would write, and presented. False where the surface is not of the
  // frame's words (XRGB): there SDL converts a texture's pixels.
  template <typename Row>
  bool ShowInWindowSurface(int w, int h, int height, const Row& row) {
    SDL_Surface* surface = sdl_->SDL_GetWindowSurface(window_);
    if (surface == nullptr || surface->format == nullptr || surface->format->format != SDL_PIXELFORMAT_RGB888 ||
        SDL_MUSTLOCK(surface) || surface->w != w || surface->h != h) {
      return false;
    }
    CopyRows(surface->w, height, row, static_cast<uint8_t*>(surface->pixels), surface->pitch, surface->h);
    sdl_->SDL_RenderPresent(renderer_);
    return true;
  }

  // The picture's rows (`width` pixels each, `height` of them) into rows of
  // `pitch` bytes at `out`, `out_height` of them: where that is less or
  // more than `height`, each the row that SDL's nearest scaling samples
  // (16.16 fixed point, from the middle of the first step).
  template <typename Row>
  static void CopyRows(int width, int height, const Row& row, uint8_t* out, int pitch, int out_height) {
    const auto row_bytes = static_cast<size_t>(width) * 4;
    const int64_t step = (int64_t{height} << 16) / out_height;
    int64_t at = step / 2;
    for (int y = 0; y < out_height; ++y, at += step) {
      const int source = out_height == height ? y : static_cast<int>(at >> 16);
      std::memcpy(out + static_cast<ptrdiff_t>(y) * pitch, row(source), row_bytes);
    }
  }

  // Returns true when the window needs drawing again.
  bool HandleEvent(const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT:
        RequestClose();
        return false;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) RequestClose();
        return event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        HandleKey(event.key);
        return false;
      case SDL_TEXTINPUT:
        HandleText(event.text);
        return false;
      case SDL_MOUSEMOTION:
        if (options_.mouse) HandleMouseMotion(event.motion);
        return false;
      case SDL_MOUSEWHEEL:
        if (options_.mouse && event.wheel.y != 0) {
          std::lock_guard lock(mutex_);
          const int notches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
          pending_.push_back({InputEvent{}, std::clamp(notches, -10, 10)});
          wake_program_.notify_all();
        }
        return false;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (options_.mouse && (event.button.button == SDL_BUTTON_LEFT || event.button.button == SDL_BUTTON_RIGHT)) {
          InputEvent e;
          e.kind = InputEvent::Kind::MouseButton;
          e.a = event.button.button == SDL_BUTTON_LEFT ? 0 : 1;
          e.b = event.type == SDL_MOUSEBUTTONDOWN ? 1 : 0;
          Queue(e);
        }
        return false;
      default:
        return false;
    }
  }

  void HandleKey(const SDL_KeyboardEvent& key) {
    const bool down = key.type == SDL_KEYDOWN;
    const SDL_Scancode code = key.keysym.scancode;
    const bool enter = code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER;
    // Alt+Enter belongs to the window: it toggles full screen, and neither
    // its press nor its release reaches the program.
    if (enter && (down ? (key.keysym.mod & KMOD_ALT) != 0 : swallowed_enter_[code == SDL_SCANCODE_KP_ENTER])) {
      swallowed_enter_[code == SDL_SCANCODE_KP_ENTER] = down;
      if (down && key.repeat == 0) ToggleFullscreen();
      return;
    }
    const auto set1 = Set1FromSdlScancode(code);
    if (!set1) return;
    // A key the desktop repeats arrives as more presses: the keyboard's
    // typematic sends the make code again, without a release between.
    const platform::ScanBytes bytes = platform::ScanCodeBytes(*set1, !down);
    InputEvent e;
    e.kind = InputEvent::Kind::ScanCode;
    // The E0h of a grey key goes at once; the make or break code may wait.
    for (const uint8_t* byte = bytes.begin(); byte + 1 < bytes.end(); ++byte) {
      e.a = *byte;
      Queue(e);
    }
    e.a = bytes.end()[-1];
    // A press that may type a character in the user's layout waits for the
    // text SDL sends right behind it (see HandleText).
    const bool keypad = code >= SDL_SCANCODE_KP_DIVIDE && code <= SDL_SCANCODE_KP_PERIOD;
    if (down && !set1->extended && !keypad && (key.keysym.mod & (KMOD_CTRL | KMOD_LALT)) == 0) {
      held_press_ = e;
      held_press_is_repeat_ = key.repeat != 0;
      return;
    }
    Queue(e);
  }

  // The character the user's own layout typed with the press just before:
  // the BIOS gets it with the scan code instead of its US translation, so
  // an "ö" or an "@" on AltGr reaches the program as the user sees it.
  void HandleText(const SDL_TextInputEvent& text) {
    if (!held_press_) return;
    const char32_t cp = platform::DecodeUtf8(text.text).code_point;
    const int code = cp >= 0x20 && cp < 0x7F ? static_cast<int>(cp) : platform::UnicodeToCp437(cp);
    if (code >= 0) held_press_->b = InputEvent::kTypedCharacter | code;
    // A character typed (not the desktop's repeat of a held key) is text:
    // typed ahead of a busy program it waits for room in the BIOS buffer
    // instead of being lost, as in the terminal.
    if (code >= 0 && !held_press_is_repeat_) held_press_->b |= InputEvent::kText;
    FlushHeldPress();
  }

  void FlushHeldPress() {
    if (!held_press_) return;
    const InputEvent e = *held_press_;
    held_press_.reset();
    Queue(e);
  }

  void HandleMouseMotion(const SDL_MouseMotionEvent& motion) {
    // Window pixels to the driver's 640x200 grid over the picture's rectangle.
    if (dest_.w <= 0 || dest_.h <= 0) return;
    int window_w = 0, window_h = 0, output_w = 0, output_h = 0;
    sdl_->SDL_GetWindowSize(window_, &window_w, &window_h);
    sdl_->SDL_GetRendererOutputSize(renderer_, &output_w, &output_h);
    const double dpi_x = window_w > 0 ? static_cast<double>(output_w) / window_w : 1.0;
    const double dpi_y = window_h > 0 ? static_cast<double>(output_h) / window_h : 1.0;
    mouse_x_ += motion.xrel * dpi_x * 640.0 / dest_.w;
    mouse_y_ += motion.yrel * dpi_y * 200.0 / dest_.h;
    const int dx = static_cast<int>(mouse_x_);
    const int dy = static_cast<int>(mouse_y_);
    if (dx == 0 && dy == 0) return;
    mouse_x_ -= dx;
    mouse_y_ -= dy;
    InputEvent e;
    e.kind = InputEvent::Kind::MouseMove;
    e.a = dx;
    e.b = dy;
    Queue(e);
  }

  // The program thread's news for the display thread (a frame, a title,
  // the end): an event of our own, which ends its wait for events.
  void WakeDisplay() {
    if (wake_event_ == 0) return;
    SDL_Event e{};
    e.type = wake_event_;
    sdl_->SDL_PushEvent(&e);
  }

  void Queue(const InputEvent& e) {
    std::lock_guard lock(mutex_);
    pending_.push_back({e});
    wake_program_.notify_all();
  }

  void RequestClose() {
    std::lock_guard lock(mutex_);
    close_requested_ = true;
    wake_program_.notify_all();
  }

  // Full screen is the window manager's to give (SDL asks it with
  // _NET_WM_STATE). Without one nothing happens, so when the window has not
  // changed its size soon after the request, it is made full screen by hand:
  // borderless, over the whole display. Either way the window goes back
  // where it was, as it was, since without a window manager nothing else
  // would put it back.
  void ToggleFullscreen() {
    const bool full = manual_fullscreen_ || (sdl_->SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    fullscreen_check_ = {};
    if (!full) {
      sdl_->SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
      sdl_->SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
      sdl_->SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
      fullscreen_check_ = std::chrono::steady_clock::now();
      return;
    }
    if (manual_fullscreen_) {
      manual_fullscreen_ = false;
      sdl_->SDL_SetWindowBordered(window_, SDL_TRUE);
    } else {
      sdl_->SDL_SetWindowFullscreen(window_, 0);
    }
    if (windowed_.w > 0 && windowed_.h > 0) {
      sdl_->SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
      sdl_->SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
    }
  }

  // True when an X window manager runs (EWMH: the root window names its
  // check window in _NET_SUPPORTING_WM_CHECK). Xlib is SDL's, found in the
  // process; any other video driver counts as one that has a manager.
  bool HaveWindowManager() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!sdl_->SDL_GetWindowWMInfo(window_, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    using InternAtom = unsigned long (*)(void*, const char*, int);
    using DefaultRoot = unsigned long (*)(void*);
    using GetProperty = int (*)(void*, unsigned long, unsigned long, long, long, int, unsigned long, unsigned long*,
                                int*, unsigned long*, unsigned long*, unsigned char**);
    using Free = int (*)(void*);
    const auto intern = reinterpret_cast<InternAtom>(dlsym(RTLD_DEFAULT, "XInternAtom"));
    const auto root = reinterpret_cast<DefaultRoot>(dlsym(RTLD_DEFAULT, "XDefaultRootWindow"));
    const auto get = reinterpret_cast<GetProperty>(dlsym(RTLD_DEFAULT, "XGetWindowProperty"));
    const auto free = reinterpret_cast<Free>(dlsym(RTLD_DEFAULT, "XFree"));
    if (intern == nullptr || root == nullptr || get == nullptr || free == nullptr) return true;
    void* display = info.info.x11.display;
    const unsigned long check = intern(display, "_NET_SUPPORTING_WM_CHECK", 1);
    if (check == 0) return false;  // the atom was never made: no manager
    unsigned long type = 0, items = 0, after = 0;
    int format = 0;
    unsigned char* data = nullptr;
    constexpr unsigned long kAnyPropertyType = 0;
    const int status =
        get(display, root(display), check, 0, 1, 0, kAnyPropertyType, &type, &format, &items, &after, &data);
    if (data != nullptr) free(data);
    return status == 0 && items > 0;
  }

  // Returns true when the window was made full screen by hand.
  bool CheckFullscreenTook() {
    if (fullscreen_check_ == std::chrono::steady_clock::time_point{}) return false;
    fullscreen_check_ = {};
    if (HaveWindowManager()) return false;
    SDL_Rect bounds{};
    const int display = sdl_->SDL_GetWindowDisplayIndex(window_);
    if (sdl_->SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) != 0) return false;
    sdl_->SDL_SetWindowFullscreen(window_, 0);
    sdl_->SDL_SetWindowBordered(window_, SDL_FALSE);
    sdl_->SDL_SetWindowPosition(window_, bounds.x, bounds.y);
    sdl_->SDL_SetWindowSize(window_, bounds.w, bounds.h);
    manual_fullscreen_ = true;
    return true;
  }

  HostOptions options_;
  ScriptDriver driver_;
  WheelPlayer wheel_;          // on the program's thread, in Pump
  std::deque<Pending> taken_;  // Pump's events, kept for the next Pump

  // Shared between the threads, under mutex_.
  std::mutex mutex_;
  std::condition_variable wake_program_;
  std::deque<Pending> pending_;
  bool close_requested_ = false;
  std::atomic<bool> running_{false};
  // The frames' lines: the program thread draws into the lines that no
  // frame below has, the display thread reads those of showing_.
  LineStore store_;
  LineFrame shared_;   // the newest frame, for the display thread, when frame_ready_
  LineFrame showing_;  // the frame the display thread shows (set by it)
  bool frame_ready_ = false;
  std::string title_;  // the window's title, for the display thread
  bool title_changed_ = false;

  // Program thread only.
  LineFrame drawn_;                  // the last frame drawn, drawn over by the next
  std::vector<uint16_t> free_;       // the lines it may draw into
  TextLineSources drawn_sources_{};  // what each of its scan lines shows
  std::string program_title_;        // the machine's window title last seen (program thread)
  DisplayState state_;               // what the last frame handed over showed
  bool nothing_new_ = false;         // the last Present found nothing to draw
  bool ending_ = false;

  // Display thread only.
  std::thread display_;
  // Set before Start returns, read by both threads.
  const SdlLibrary* sdl_ = nullptr;
  Uint32 wake_event_ = 0;  // the type of WakeDisplay's event
  bool sdl_started_ = false;
  bool audio_started_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int texture_width_ = 0;
  int texture_height_ = 0;
  bool software_renderer_ = false;  // SDL draws in memory, pixel by pixel
  Frame whole_;                     // the frame's pixels, to be made smaller
  Frame small_;                     // the frame made smaller for a window below 720x540
  Rect dest_;
  double mouse_x_ = 0;
  double mouse_y_ = 0;
  bool swallowed_enter_[2] = {false, false};
  Rect windowed_;                                             // the window's place before it went full screen
  std::chrono::steady_clock::time_point fullscreen_check_{};  // full screen asked for, not yet seen to
  bool manual_fullscreen_ = false;
  std::optional<InputEvent> held_press_;
  bool held_press_is_repeat_ = false;
  SquareWave speaker_;
};

}  // namespace

std::unique_ptr<Host> MakeWindowHost(const HostOptions& options) { return std::make_unique<WindowHost>(options); }

}  // namespace host
