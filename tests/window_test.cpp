// The window host under a virtual X server: the window shows the same
// picture as the snapshot PNG, keys arrive as set-1 scan codes (Alt+Enter
// stays with the window), and closing the window ends the program with exit
// code 0. Skipped where Xvfb is not installed.
#include "host/window/window.h"

#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "host/host.h"
#include "host/render/png.h"
#include "host/render/render.h"
#include "platform/machine.h"
#include "support/mini_json.h"
#include "support/run_binary.h"
#include "support/x11_window.h"

namespace host {
namespace {

using platform::Machine;

constexpr int kScreenWidth = 1600;
constexpr int kScreenHeight = 1200;

bool XvfbInstalled() { return access("/usr/bin/Xvfb", X_OK) == 0; }

// An Xvfb of our own on a free display, its screen kept as an XWD file.
class Xvfb {
 public:
  bool Start() {
    dir_ = std::filesystem::temp_directory_path() / ("vorn_xvfb_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDERR_FILENO);
      dup2(null, STDOUT_FILENO);
      const std::string fd = std::to_string(fds[1]);
      const std::string screen = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
      execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-fbdir", dir_.c_str(),
            "-br", "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return false;
    display_ = ":" + number;
    return true;
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::string& display() const { return display_; }

  // The screen now, as a frame (XWD: big-endian header, ZPixmap of 32-bit
  // little-endian pixels 00RRGGBB after the colour map).
  bool Screen(Frame& frame) const {
    // One read of the whole file: a byte at a time is slow enough under the
    // sanitizers to sample a blinking screen too seldom.
    std::ifstream in(dir_ / "Xvfb_screen0", std::ios::binary | std::ios::ate);
    if (!in) return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(std::max<std::streamoff>(in.tellg(), 0)));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    if (bytes.size() < 100) return false;
    auto field = [&](int i) {
      const uint8_t* p = &bytes[static_cast<size_t>(i) * 4];
      return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    };
    const uint32_t header = field(0), width = field(4), height = field(5), bpp = field(11), stride = field(12);
    const uint32_t ncolors = field(19);
    const size_t start = header + ncolors * 12;
    if (bpp != 32 || bytes.size() < start + static_cast<size_t>(stride) * height) return false;
    frame.width = static_cast<int>(width);
    frame.height = static_cast<int>(height);
    frame.pixels.resize(static_cast<size_t>(width) * height);
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) {
        const uint8_t* p = &bytes[start + y * stride + x * 4];
        frame.pixels[y * width + x] = 0xFF000000u | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
      }
    return true;
  }

  // The screen's pixels at `points` (x, y), as Screen() gives them, without
  // converting the rest (fast enough to catch a blink phase in an
  // instrumented build).
  bool PixelsAt(const std::vector<std::pair<int, int>>& points, std::vector<uint32_t>& out) const {
    std::ifstream in(dir_ / "Xvfb_screen0", std::ios::binary | std::ios::ate);
    const auto size = static_cast<size_t>(in.tellg());
    if (size < 100) return false;
    std::vector<uint8_t> bytes(size);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    auto field = [&](int i) {
      const uint8_t* p = &bytes[static_cast<size_t>(i) * 4];
      return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    };
    const uint32_t header = field(0), height = field(5), bpp = field(11), stride = field(12), ncolors = field(19);
    const size_t start = header + ncolors * 12;
    if (bpp != 32 || bytes.size() < start + static_cast<size_t>(stride) * height) return false;
    out.clear();
    for (const auto& [x, y] : points) {
      const uint8_t* p = &bytes[start + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4];
      out.push_back(0xFF000000u | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
    }
    return true;
  }

 private:
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  std::string display_;
};

// The window's client area on the screen, scaled back to the display's own
// resolution by sampling the centre of each display pixel's block.
Frame ScaleBack(const Frame& screen, int left, int top, int w, int h, int width, int height) {
  Frame f;
  f.width = width;
  f.height = height;
  f.pixels.resize(f.Index(0, height));
  const Rect r = FourByThreeIn(w, h);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int sx = left + r.x + static_cast<int>((x + 0.5) * r.w / width);
      const int sy = top + r.y + static_cast<int>((y + 0.5) * r.h / height);
      f.pixels[f.Index(x, y)] = screen.At(sx, sy);
    }
  return f;
}

void DrawPicture(Machine& m) {
  m.SetCursorShape(0x20, 0);
  uint8_t* mem = m.TextMemory();
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) {
      mem[r * 160 + c * 2] = static_cast<uint8_t>(r < 3 ? "VORN WINDOW TEST "[c % 17] : 0xB0 + (r + c) % 4 * 8 % 48);
      mem[r * 160 + c * 2 + 1] = static_cast<uint8_t>((r * 5 + c / 10) & 0x7F);
    }
}

// SDL asks the D-Bus session bus for the screen saver and input methods. The
// tests' own X server has no session bus; pointed at none, libdbus fails at
// once instead of launching a bus of its own, which would outlive the test
// (and leaves behind state its own shutdown never frees).
void NoSessionBus() { setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vorn-test-no-session-bus", 1); }

template <typename Pred>
bool WaitUntil(Pred pred, int seconds = 10) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return pred();
}

class WindowHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(xvfb_.Start()) << "Xvfb did not start";
    const char* old = std::getenv("DISPLAY");
    old_display_ = old ? old : "";
    had_display_ = old != nullptr;
    setenv("DISPLAY", xvfb_.display().c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    NoSessionBus();
    // SDL's own renderer: the GL drivers it would load under Xvfb keep
    // blocks that LeakSanitizer cannot put a name to once SDL unloads them.
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
  }
  void TearDown() override {
    if (had_display_)
      setenv("DISPLAY", old_display_.c_str(), 1);
    else
      unsetenv("DISPLAY");
  }
  Xvfb xvfb_;
  std::string old_display_;
  bool had_display_ = false;
};

TEST_F(WindowHostTest, ShowsTheSnapshotPictureScaledSharply) {
  Machine m;
  DrawPicture(m);
  HostOptions options;
  options.scale = 2;
  auto h = MakeWindowHost(options);
  std::string error;
  ASSERT_TRUE(h->Start(error)) << error;
  m.AttachHost(h.get());

  const std::string snap =
      (std::filesystem::temp_directory_path() / ("vorn_win_" + std::to_string(getpid()) + ".png")).string();
  const WindowSize size = WindowSizeFor(2, 0, 0);
  ASSERT_EQ(size.width, 1440);
  ASSERT_EQ(size.height, 1080);
  const int left = (kScreenWidth - size.width) / 2;
  const int top = (kScreenHeight - size.height) / 2;

  for (const bool graphics : {false, true}) {
    if (graphics) {
      m.SetVideoMode(0x12);
      for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) m.WritePixel(x, y, static_cast<uint8_t>((x / 3 + y / 5) % 16));
    }
    ASSERT_TRUE(WriteSnapshotPng(m, snap));
    Frame expected;
    ASSERT_TRUE(ReadPng(snap, expected, error)) << error;
    Frame shown;
    const bool same = WaitUntil([&] {
      h->Present(m);
      Frame screen;
      if (!xvfb_.Screen(screen)) return false;
      shown = ScaleBack(screen, left, top, size.width, size.height, expected.width, expected.height);
      return shown == expected;
    });
    if (!same) {
      WritePng(snap + (graphics ? "-window-12h.png" : "-window-text.png"), shown, error);
      FAIL() << "the window does not show the snapshot picture (" << (graphics ? "mode 12h" : "text") << "); see "
             << snap << "-window-*.png";
    }
  }
  std::filesystem::remove(snap);
  m.AttachHost(nullptr);
  h->Restore();
  h->Restore();  // safe twice
}

// The real binary in a window of its own, its output dropped: `picture`
// with a key script and its snapshots at `snapshot`.
pid_t StartInWindow(const std::string& scale, const std::string& keys, const std::string& snapshot,
                    const std::string& picture) {
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    const std::string keys_option = "--keys=" + keys, snapshot_option = "--snapshot=" + snapshot;
    execl(VORN_BINARY, "vornview", "--video=window", scale.c_str(), keys_option.c_str(), snapshot_option.c_str(),
          picture.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return child;
}

// The real binary: an example picture in the window, scripted by --keys in
// real time, against the headless snapshot of the same picture.
TEST_F(WindowHostTest, TheViewerWindowShowsWhatTheHeadlessSnapshotShows) {
  const std::string dir = std::filesystem::temp_directory_path() / ("vorn_winbin_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string picture = std::string(VORN_SOURCE_DIR) + "/examples/VORN.ANS";
  const std::string headless = "'" + std::string(VORN_BINARY) + "' --video=headless --keys=wait:500 --snapshot=" + dir +
                               "/headless '" + picture + "' >/dev/null 2>&1";
  ASSERT_EQ(WEXITSTATUS(std::system(headless.c_str())), 124);
  Frame expected;
  std::string error;
  ASSERT_TRUE(ReadPng(dir + "/headless.png", expected, error)) << error;

  const pid_t child = StartInWindow("--scale=2", "wait:700 snap wait:5000", dir + "/window", picture);
  ASSERT_GT(child, 0);
  const int left = (kScreenWidth - 1440) / 2;
  const int top = (kScreenHeight - 1080) / 2;
  Frame shown;
  const bool same = WaitUntil([&] {
    if (!std::filesystem::exists(dir + "/window-1.png")) return false;
    Frame screen;
    if (!xvfb_.Screen(screen)) return false;
    shown = ScaleBack(screen, left, top, 1440, 1080, expected.width, expected.height);
    return shown == expected;
  });
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  if (!same) {
    WritePng(dir + "-window.png", shown, error);
    FAIL() << "the window does not show the headless snapshot; see " << dir << "-window.png";
  }
  Frame window_snapshot;
  ASSERT_TRUE(ReadPng(dir + "/window-1.png", window_snapshot, error)) << error;
  EXPECT_EQ(window_snapshot, expected) << "the window's own snapshot is the headless one";
  std::filesystem::remove_all(dir);
}

// The real binary in the window: a wheel notch scrolls the picture three
// rows, as in the terminal.
TEST_F(WindowHostTest, AWheelNotchScrollsThePictureThreeRows) {
  const std::string dir = std::filesystem::temp_directory_path() / ("vorn_winwheel_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const pid_t child = StartInWindow("--scale=1", "wait:500 snap wait:5000", dir + "/window",
                                    std::string(VORN_SOURCE_DIR) + "/examples/TOWER.ANS");
  ASSERT_GT(child, 0);
  EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(dir + "/window-1.json"); }));
  EXPECT_TRUE(testx11::TurnWheel(xvfb_.display(), "VORN ANSI VIEWER", true));
  EXPECT_TRUE(testx11::TurnWheel(xvfb_.display(), "VORN ANSI VIEWER", true));
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 124);
  const std::string json = testbin::Slurp(dir + "/window.json");
  const testjson::Value snapshot = testjson::Parse(json);
  EXPECT_EQ(snapshot["crtc_start"].Int() / 80 * 16 + snapshot["preset_row_scan"].Int(), 2 * 3 * 16) << json;
  std::filesystem::remove_all(dir);
}

// Keys pushed into SDL's queue as the desktop would send them.
void PushKey(SDL_Scancode code, bool down, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat;
  e.key.keysym.scancode = code;
  e.key.keysym.mod = mod;
  SDL_PushEvent(&e);
}

TEST_F(WindowHostTest, MouseAndKeysArriveAsTheMachineWantsThemAndClosingEndsTheProgram) {
  Machine m;
  std::vector<int> bytes;
  m.SetIntVec(platform::kKeyboardVector, m.RegisterHandler("recorder", [&] {
    bytes.push_back(m.PortIn(platform::kKeyboardDataPort));
    m.PortOut(platform::kPicCommandPort, platform::kPicEndOfInterrupt);
  }));
  HostOptions options;
  options.scale = 1;
  auto h = MakeWindowHost(options);
  std::string error;
  ASSERT_TRUE(h->Start(error)) << error;
  m.AttachHost(h.get());

  // The mouse: window pixels over the picture to the driver's 640x200 grid
  // (720x540 at scale 1: 90 pixels across are 80 mickeys, 27 down are 10).
  DrawPicture(m);
  const Frame frame = RenderFrame(m, m.Now());
  ASSERT_TRUE(WaitUntil([&] {
    h->Present(m);
    Frame screen;
    return xvfb_.Screen(screen) &&
           ScaleBack(screen, (kScreenWidth - 720) / 2, (kScreenHeight - 540) / 2, 720, 540, 720, 400) == frame;
  })) << "the window shows the picture";
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.xrel = 90;
  motion.motion.yrel = 27;
  SDL_PushEvent(&motion);
  int x = 0, y = 0, buttons = 0;
  EXPECT_TRUE(WaitUntil([&] {
    m.Idle();
    m.MouseGetState(x, y, buttons);
    return x != 320;
  }));
  EXPECT_EQ(x, 400);
  EXPECT_EQ(y, 110);
  SDL_Event press{};
  press.type = SDL_MOUSEBUTTONDOWN;
  press.button.button = SDL_BUTTON_LEFT;
  SDL_PushEvent(&press);
  press.type = SDL_MOUSEBUTTONUP;
  SDL_PushEvent(&press);
  int presses = 0;
  EXPECT_TRUE(WaitUntil([&] {
    m.Idle();
    presses += m.MousePressCount(0);
    return presses > 0;
  }));
  EXPECT_EQ(presses, 1);

  PushKey(SDL_SCANCODE_DOWN, true);
  PushKey(SDL_SCANCODE_DOWN, true, KMOD_NONE, 1);  // the desktop's repeat: typematic make
  PushKey(SDL_SCANCODE_DOWN, false);
  PushKey(SDL_SCANCODE_A, true);
  PushKey(SDL_SCANCODE_A, false);
  PushKey(SDL_SCANCODE_LALT, true, KMOD_LALT);
  PushKey(SDL_SCANCODE_RETURN, true, KMOD_LALT);  // Alt+Enter: the window's, not the program's
  PushKey(SDL_SCANCODE_RETURN, false, KMOD_LALT);
  PushKey(SDL_SCANCODE_LALT, false);
  PushKey(SDL_SCANCODE_KP_ENTER, true);
  PushKey(SDL_SCANCODE_KP_ENTER, false);
  // A notch of the wheel each way: a tap of the grey Up, then of Down.
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = 1;
  SDL_PushEvent(&wheel);
  wheel.wheel.y = -1;
  SDL_PushEvent(&wheel);
  const std::vector<int> want = {0xE0, 0x50, 0xE0, 0x50, 0xE0, 0xD0, 0x1E, 0x9E, 0x38, 0xB8, 0xE0,
                                 0x1C, 0xE0, 0x9C, 0xE0, 0x48, 0xE0, 0xC8, 0xE0, 0x50, 0xE0, 0xD0};
  EXPECT_TRUE(WaitUntil([&] {
    m.Delay(1);  // virtual time: the release of a notch comes 30 ms after its press
    return bytes.size() >= want.size();
  }));
  EXPECT_EQ(bytes, want);

  // What the user's layout typed rides with the scan code: "ö" on the key
  // a US keyboard has ";" on (a German layout) reaches the BIOS as 94h.
  m.SetIntVec(platform::kKeyboardVector, m.BiosKeyboardHandler());
  SDL_Event typed[2]{};
  typed[0].type = SDL_KEYDOWN;
  typed[0].key.state = SDL_PRESSED;
  typed[0].key.keysym.scancode = SDL_SCANCODE_SEMICOLON;
  typed[1].type = SDL_TEXTINPUT;
  std::strcpy(typed[1].text.text, "\xc3\xb6");
  SDL_PeepEvents(typed, 2, SDL_ADDEVENT, 0, 0);
  PushKey(SDL_SCANCODE_SEMICOLON, false);
  uint16_t key = 0;
  EXPECT_TRUE(WaitUntil([&] {
    m.Idle();
    return m.BiosKeyAvailable(&key);
  }));
  EXPECT_EQ(key, 0x2794);
  while (m.BiosKeyAvailable()) m.BiosReadKey();

  // Typed ahead of a program that reads nothing meanwhile: 30 characters,
  // twice what the BIOS buffer holds, all arrive.
  for (int i = 0; i < 30; ++i) {
    SDL_Event ahead[2]{};
    ahead[0].type = SDL_KEYDOWN;
    ahead[0].key.state = SDL_PRESSED;
    ahead[0].key.keysym.scancode = static_cast<SDL_Scancode>(SDL_SCANCODE_A + i % 26);
    ahead[1].type = SDL_TEXTINPUT;
    ahead[1].text.text[0] = static_cast<char>('a' + i % 26);
    SDL_PeepEvents(ahead, 2, SDL_ADDEVENT, 0, 0);
    PushKey(static_cast<SDL_Scancode>(SDL_SCANCODE_A + i % 26), false);
  }
  EXPECT_TRUE(WaitUntil([&] {
    m.Idle();
    return m.TextWaiting();
  })) << "the rest waits for room";
  std::string typed_ahead;
  while (typed_ahead.size() < 30 && WaitUntil([&] { return m.BiosKeyAvailable(); }, 5)) {
    typed_ahead += static_cast<char>(m.BiosReadKey() & 0xFF);
  }
  EXPECT_EQ(typed_ahead, "abcdefghijklmnopqrstuvwxyzabcd");

  bool exit_proc_ran = false;
  m.AddExitProc([&] { exit_proc_ran = true; });
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  const auto started = std::chrono::steady_clock::now();
  const int code = platform::RunProgram(m, [&] {
    while (std::chrono::steady_clock::now() - started < std::chrono::seconds(10)) m.Idle();
    m.Halt(99);
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(exit_proc_ran) << "the program's exit procedures run, so the keyboard vector goes back";
  m.AttachHost(nullptr);
  h->Restore();
}

// The window's name as the X server has it, "" when there is none.
std::string WindowName(const std::string& display) {
  const std::string command = "DISPLAY=" + display + " xwininfo -root -tree 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  std::string out;
  char buffer[4096];
  while (const size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  pclose(pipe);
  const size_t at = out.find("\"VORN ANSI VIEWER");
  return at == std::string::npos ? "" : out.substr(at + 1, out.find('"', at + 1) - at - 1);
}

TEST_F(WindowHostTest, TheTitleFollowsTheProgramsWindowTitle) {
  if (access("/usr/bin/xwininfo", X_OK) != 0) GTEST_SKIP() << "xwininfo is not installed";
  Machine m;
  auto h = MakeWindowHost(HostOptions{});
  std::string error;
  ASSERT_TRUE(h->Start(error)) << error;
  m.AttachHost(h.get());
  EXPECT_TRUE(WaitUntil([&] { return WindowName(xvfb_.display()) == "VORN ANSI VIEWER"; }));
  m.SetWindowTitle("Tower - M\x94ller - Group");
  EXPECT_TRUE(WaitUntil([&] {
    h->Present(m);
    return WindowName(xvfb_.display()) == "VORN ANSI VIEWER - Tower - M\u00f6ller - Group";
  })) << WindowName(xvfb_.display());
  m.SetWindowTitle("");
  EXPECT_TRUE(WaitUntil([&] {
    h->Present(m);
    return WindowName(xvfb_.display()) == "VORN ANSI VIEWER";
  })) << WindowName(xvfb_.display());
  m.AttachHost(nullptr);
  h->Restore();
}

// Below 720x540 the picture is filtered: a pattern of single-pixel columns
// comes out grey, where nearest scaling would keep some columns and drop
// others. Alt+Enter goes to full screen and back to the same place and size,
// with no window manager to help.
TEST_F(WindowHostTest, ASmallWindowIsFilteredAndAltEnterWorksBothWaysWithoutAWindowManager) {
  Machine m;
  m.SetVideoMode(0x12);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) m.WritePixel(x, y, x % 2 ? 15 : 0);
  HostOptions options;
  options.scale = 1;
  auto h = MakeWindowHost(options);
  std::string error;
  ASSERT_TRUE(h->Start(error)) << error;
  m.AttachHost(h.get());
  const Frame frame = RenderFrame(m, m.Now());
  const int left = (kScreenWidth - 720) / 2, top = (kScreenHeight - 540) / 2;
  const auto shows = [&](int x, int y, int w, int hgt) {
    return WaitUntil([&] {
      m.Delay(5);
      h->Present(m);
      Frame screen;
      return xvfb_.Screen(screen) && ScaleBack(screen, x, y, w, hgt, frame.width, frame.height) == frame;
    });
  };
  ASSERT_TRUE(shows(left, top, 720, 540)) << "sharp at 720x540";

  ASSERT_TRUE(testx11::ResizeWindow(xvfb_.display(), "VORN ANSI VIEWER", 360, 270));
  int grey = 0, all = 0;
  EXPECT_TRUE(WaitUntil([&] {
    m.Delay(5);
    h->Present(m);
    Frame screen;
    if (!xvfb_.Screen(screen)) return false;
    grey = all = 0;
    for (int y = top + 10; y < top + 260; ++y)
      for (int x = left + 10; x < left + 350; ++x, ++all) {
        const uint32_t p = screen.At(x, y) & 0xFF;
        grey += p > 0x30 && p < 0xD0;
      }
    return grey > all * 3 / 4;
  })) << grey
      << " of " << all << " pixels grey";

  ASSERT_TRUE(testx11::ResizeWindow(xvfb_.display(), "VORN ANSI VIEWER", 720, 540));
  ASSERT_TRUE(shows(left, top, 720, 540)) << "sharp again at 720x540";
  for (int round = 0; round < 2; ++round) {
    PushKey(SDL_SCANCODE_LALT, true, KMOD_LALT);
    PushKey(SDL_SCANCODE_RETURN, true, KMOD_LALT);
    PushKey(SDL_SCANCODE_RETURN, false, KMOD_LALT);
    PushKey(SDL_SCANCODE_LALT, false);
    EXPECT_TRUE(shows(0, 0, kScreenWidth, kScreenHeight)) << "full screen, round " << round;
    PushKey(SDL_SCANCODE_LALT, true, KMOD_LALT);
    PushKey(SDL_SCANCODE_RETURN, true, KMOD_LALT);
    PushKey(SDL_SCANCODE_RETURN, false, KMOD_LALT);
    PushKey(SDL_SCANCODE_LALT, false);
    EXPECT_TRUE(shows(left, top, 720, 540)) << "back in its window, round " << round;
  }
  m.AttachHost(nullptr);
  h->Restore();
}

// A program at rest in real time, its loop changing nothing: the machine
// blocks in the window host, yet the cursor and a blinking cell go on
// blinking in the window, and a key pressed after the rest still reaches
// the program.
TEST_F(WindowHostTest, AtRestTheCursorAndABlinkingCellBlinkAndAKeyStillArrives) {
  std::promise<std::vector<Frame>> phases_promise;
  auto phases_future = phases_promise.get_future();
  std::atomic<bool> ended{false};
  std::vector<int> bytes;
  std::thread program([&] {
    platform::MachineOptions machine_options;
    machine_options.virtual_time = false;
    Machine m(machine_options);
    DrawPicture(m);
    m.SetCursorShape(14, 15);
    m.SetCursorPosition(10, 20);
    m.TextMemory()[12 * 160 + 40 * 2] = 0xDB;
    m.TextMemory()[12 * 160 + 40 * 2 + 1] = 0x8E;  // yellow, blinking
    m.SetIntVec(platform::kKeyboardVector, m.RegisterHandler("recorder", [&] {
      bytes.push_back(m.PortIn(platform::kKeyboardDataPort));
      m.PortOut(platform::kPicCommandPort, platform::kPicEndOfInterrupt);
    }));
    // The four frames of the two blink phases: cursor shown or not, the
    // cell shown or not.
    std::vector<Frame> phases;
    for (int k = 0; k < 4; ++k) phases.push_back(RenderFrame(m, k * kCursorBlinkFrames * m.FramePeriod()));
    HostOptions options;
    options.scale = 1;
    auto h = MakeWindowHost(options);
    std::string error;
    if (!h->Start(error)) {
      phases_promise.set_value({});
      ended = true;
      return;
    }
    phases_promise.set_value(phases);
    m.AttachHost(h.get());
    platform::RunProgram(m, [&] {
      while (bytes.empty()) m.Idle();
    });
    m.AttachHost(nullptr);
    h->Restore();
    ended = true;
  });
  const std::vector<Frame> phases = phases_future.get();
  ASSERT_EQ(phases.size(), 4u) << "the window did not start";
  // Where they differ: the cursor's cell and the blinking one, as the
  // window at scale 1 (720x540) shows the 720x400 frame.
  std::vector<std::pair<int, int>> frame_points, screen_points;
  for (const auto& [row, column] : {std::pair{10, 20}, std::pair{12, 40}})
    for (int y = row * 16; y < row * 16 + 16; ++y)
      for (int x = column * 9; x < column * 9 + 9; ++x) {
        frame_points.emplace_back(x, y);
        screen_points.emplace_back((kScreenWidth - 720) / 2 + static_cast<int>((x + 0.5) * 720 / 720),
                                   (kScreenHeight - 540) / 2 + static_cast<int>((y + 0.5) * 540 / 400));
      }
  std::vector<std::vector<uint32_t>> expected(phases.size());
  for (size_t k = 0; k < phases.size(); ++k)
    for (const auto& [x, y] : frame_points) expected[k].push_back(phases[k].At(x, y));
  for (size_t a = 0; a < 4; ++a)
    for (size_t b = a + 1; b < 4; ++b) ASSERT_NE(expected[a], expected[b]) << "phases " << a << " and " << b;

  std::vector<bool> seen(4, false);
  const bool all_seen = WaitUntil(
      [&] {
        std::vector<uint32_t> shown;
        if (!xvfb_.PixelsAt(screen_points, shown)) return false;
        for (size_t k = 0; k < expected.size(); ++k) seen[k] = seen[k] || shown == expected[k];
        return std::count(seen.begin(), seen.end(), true) == 4;
      },
      60);
  EXPECT_TRUE(all_seen) << "cursor on, blink on: " << seen[0] << "; cursor off: " << seen[1]
                        << "; cell hidden: " << seen[2] << "; both off: " << seen[3];

  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // a long rest
  PushKey(SDL_SCANCODE_A, true);
  const bool arrived = WaitUntil([&] { return ended.load(); });
  if (!arrived) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  }
  program.join();
  EXPECT_TRUE(arrived) << "the key pressed after the rest did not reach the program";
}

TEST(WindowHost, StartFailsWithAMessageWhenNoDisplayAnswers) {
  const char* old = std::getenv("DISPLAY");
  const std::string saved = old ? old : "";
  setenv("DISPLAY", ":31999", 1);  // nothing listens there
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const std::string saved_wayland = wayland ? wayland : "";
  unsetenv("WAYLAND_DISPLAY");
  setenv("SDL_VIDEODRIVER", "x11", 1);
  NoSessionBus();
  auto h = MakeWindowHost(HostOptions{});
  std::string error;
  EXPECT_FALSE(h->Start(error));
  EXPECT_FALSE(error.empty());
  h->Restore();
  unsetenv("SDL_VIDEODRIVER");
  if (old)
    setenv("DISPLAY", saved.c_str(), 1);
  else
    unsetenv("DISPLAY");
  if (wayland) setenv("WAYLAND_DISPLAY", saved_wayland.c_str(), 1);
}

TEST(WindowHost, GreyKeysSendE0First) {
  struct Case {
    SDL_Scancode code;
    int make;
    bool extended;
  };
  for (const Case c : {Case{SDL_SCANCODE_UP, 0x48, true},        Case{SDL_SCANCODE_KP_8, 0x48, false},
                       Case{SDL_SCANCODE_PAGEDOWN, 0x51, true},  Case{SDL_SCANCODE_KP_3, 0x51, false},
                       Case{SDL_SCANCODE_INSERT, 0x52, true},    Case{SDL_SCANCODE_DELETE, 0x53, true},
                       Case{SDL_SCANCODE_HOME, 0x47, true},      Case{SDL_SCANCODE_END, 0x4F, true},
                       Case{SDL_SCANCODE_KP_ENTER, 0x1C, true},  Case{SDL_SCANCODE_RETURN, 0x1C, false},
                       Case{SDL_SCANCODE_KP_DIVIDE, 0x35, true}, Case{SDL_SCANCODE_SLASH, 0x35, false},
                       Case{SDL_SCANCODE_RCTRL, 0x1D, true},     Case{SDL_SCANCODE_LCTRL, 0x1D, false},
                       Case{SDL_SCANCODE_RALT, 0x38, true},      Case{SDL_SCANCODE_KP_MINUS, 0x4A, false},
                       Case{SDL_SCANCODE_KP_PLUS, 0x4E, false},  Case{SDL_SCANCODE_EQUALS, 0x0D, false},
                       Case{SDL_SCANCODE_MINUS, 0x0C, false},    Case{SDL_SCANCODE_1, 0x02, false},
                       Case{SDL_SCANCODE_0, 0x0B, false},        Case{SDL_SCANCODE_Q, 0x10, false},
                       Case{SDL_SCANCODE_F1, 0x3B, false},       Case{SDL_SCANCODE_F12, 0x58, false},
                       Case{SDL_SCANCODE_ESCAPE, 0x01, false}}) {
    const auto k = Set1FromSdlScancode(c.code);
    ASSERT_TRUE(k.has_value()) << SDL_GetScancodeName(c.code);
    EXPECT_EQ(k->make, c.make) << SDL_GetScancodeName(c.code);
    EXPECT_EQ(k->extended, c.extended) << SDL_GetScancodeName(c.code);
  }
}

TEST(WindowHost, GeometryIsFourByThree) {
  EXPECT_EQ(WindowSizeFor(1, 0, 0).width, 720);
  EXPECT_EQ(WindowSizeFor(3, 0, 0).height, 1620);
  EXPECT_EQ(WindowSizeFor(0, 1920 * 9 / 10, 1080 * 9 / 10).width, 720) << "1440x1080 does not fit 1728x972";
  EXPECT_EQ(WindowSizeFor(0, 3840, 2160).width, 2880);
  EXPECT_EQ(WindowSizeFor(0, 300, 200).width, 720) << "at least scale 1";
  const Rect wide = FourByThreeIn(1920, 1080);
  EXPECT_EQ(wide.w, 1440);
  EXPECT_EQ(wide.h, 1080);
  EXPECT_EQ(wide.x, 240);
  const Rect tall = FourByThreeIn(800, 1000);
  EXPECT_EQ(tall.w, 800);
  EXPECT_EQ(tall.h, 600);
  EXPECT_EQ(tall.y, 200);
}

}  // namespace
}  // namespace host
