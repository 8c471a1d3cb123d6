// The terminal host.
//
//   Start: check the terminal, raw mode (keeping Ctrl+C as SIGINT), the
//          alternate screen, the cursor hidden, the terminal's title
//          pushed (title.h), mouse reports, a query
//          whether the kitty keyboard protocol is there, and for a terminal
//          of 16 colours the palette probe (palette_probe.h)
//   Pump:  poll() the terminal with the machine's timeout, decode its bytes
//          into scan codes and mouse events, release keys whose repeats stopped
//   Present: the PC's screen as cells, only changed cells written, one
//          write() per frame, at most 60 frames a second; the terminal's
//          title the window's, whenever the program's title changes
//   Restore: everything undone, on every way out (signals included)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/script_driver.h"
#include "host/terminal/input.h"
#include "host/terminal/palette_probe.h"
#include "host/terminal/screen.h"
#include "host/terminal/title.h"
#include "host/terminal/view.h"
#include "host/terminal_text.h"
#include "host/typed_input.h"

namespace host {

namespace {

using platform::kMillisecond;
using platform::Ticks;
namespace term = host::terminal;

// Control sequences (xterm's ctlseqs; ECMA-48 for SGR, CUP, ED).
constexpr char kEnterAlternateScreen[] = "\x1b[?1049h";
constexpr char kLeaveAlternateScreen[] = "\x1b[?1049l";
constexpr char kHideCursor[] = "\x1b[?25l";
constexpr char kShowCursor[] = "\x1b[?25h";
constexpr char kResetAttributes[] = "\x1b[0m";
constexpr char kMouseOn[] = "\x1b[?1000h\x1b[?1006h";  // press/release reports, SGR form
constexpr char kMouseOff[] = "\x1b[?1006l\x1b[?1000l";
constexpr char kBracketedPasteOn[] = "\x1b[?2004h";  // pastes come between CSI 200 ~ and CSI 201 ~
constexpr char kBracketedPasteOff[] = "\x1b[?2004l";
constexpr char kQueryKitty[] = "\x1b[?u\x1b[c";      // kitty flags, then DA1 as a fence
constexpr char kQueryDeviceAttributes[] = "\x1b[c";  // DA1 - ECMA-48 8.3.24
// Kitty keyboard protocol flags: disambiguate (1), report event types (2),
// report all keys as escape codes (8), so that plain keys and the modifiers
// have release events too.
// Pushed with a second query, since a terminal may take only some flags;
// focus reports go with it, so that keys held when the window loses the
// focus (and whose release goes elsewhere) are let go.
constexpr char kPushKitty[] = "\x1b[>11u\x1b[?u\x1b[?1004h";
constexpr char kPopKitty[] = "\x1b[?1004l\x1b[<u";
constexpr int kKittyEventTypes = 2;
constexpr int kWheelButton = 64;  // SGR mouse: 64 wheel up, 65 wheel down

// How long the rest of an escape sequence may take to arrive before a lone
// ESC counts as the Esc key (room for a sequence split on a slow link).
constexpr Ticks kEscapeTimeout = 50 * kMillisecond;
constexpr Ticks kFramePeriod = 1'000'000'000 / 60;

// --- State that the signal handlers need: plain data, set before they are
// installed, read with async-signal-safe calls only.
struct SignalState {
  volatile sig_atomic_t active = 0;
  volatile sig_atomic_t kitty_pushed = 0;
  volatile sig_atomic_t palette_set = 0;   // the terminal's 16 colours are the VGA's: give its own back
  volatile sig_atomic_t pending_stop = 0;  // a terminating signal, to end the program with
  volatile sig_atomic_t resized = 0;
  volatile sig_atomic_t continued = 0;
  int in_fd = -1;
  int out_fd = -1;
  // The terminal opened once more, without blocking: what gives the terminal
  // back writes through it, so that a terminal that stopped reading (a
  // stalled link) cannot hold the process.
  int restore_fd = -1;
  int wake_write = -1;
  struct termios saved {};
  struct termios raw {};
  char reset[128] = {};
  size_t reset_length = 0;
  char setup[512] = {};
  size_t setup_length = 0;
};
SignalState g_signal;

// Writes to the terminal for the frames: waits while the terminal is slow,
// but gives up once a terminating signal is pending, so that the program
// can end although the terminal takes nothing more.
void WriteRaw(int fd, const char* data, size_t length) {
  while (length > 0) {
    // A write that a signal broke off after some bytes returns their count.
    if (g_signal.pending_stop != 0) return;
    const ssize_t n = ::write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) {
        if (g_signal.pending_stop != 0) return;
        if (errno == EAGAIN) {
          struct pollfd p = {fd, POLLOUT, 0};
          ::poll(&p, 1, 100);
        }
        continue;
      }
      return;  // the terminal is gone
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
}

int RestoreFd() { return g_signal.restore_fd >= 0 ? g_signal.restore_fd : g_signal.out_fd; }

// How long a write that gives the terminal back waits for room.
constexpr int kRestorePatienceMs = 100;

// Writes through the non-blocking descriptor, waiting at most
// kRestorePatienceMs for room at a time. Async-signal-safe.
bool WriteBounded(int fd, const char* data, size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n > 0) {
      data += n;
      length -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      struct pollfd p = {fd, POLLOUT, 0};
      if (::poll(&p, 1, kRestorePatienceMs) > 0) continue;
    }
    return false;
  }
  return true;
}

// Async-signal-safe: write(), poll(), tcflush() and tcsetattr() only. Never
// waits for the output to drain: when the terminal takes nothing, the frames
// still queued for it are dropped (they would only be overdrawn) and the
// reset goes in their place, after a CAN that ends any sequence they broke
// off (ECMA-48 8.3.6).
void WriteReset() {
  const int fd = RestoreFd();
  auto send = [fd] {
    if (g_signal.kitty_pushed && !WriteBounded(fd, kPopKitty, sizeof kPopKitty - 1)) return false;
    if (g_signal.palette_set && !WriteBounded(fd, term::kResetPalette.data(), term::kResetPalette.size())) {
      return false;
    }
    return WriteBounded(fd, g_signal.reset, g_signal.reset_length);
  };
  if (!send()) {
    ::tcflush(g_signal.out_fd, TCOFLUSH);
    constexpr char kCancel = 0x18;
    if (WriteBounded(fd, &kCancel, 1)) send();
  }
  ::tcsetattr(g_signal.in_fd, TCSANOW, &g_signal.saved);
}

void EmergencyRestore() {
  if (!g_signal.active) return;
  g_signal.active = 0;
  WriteReset();
}

Ticks SteadyNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// One read of what the terminal sends, appended to `into`, if it comes
// before `deadline` (steady clock); false once the time is up or the
// terminal is gone.
bool ReadBefore(int fd, Ticks deadline, std::string& into) {
  const Ticks left = deadline - SteadyNow();
  if (left <= 0) return false;
  struct pollfd p = {fd, POLLIN, 0};
  struct timespec timeout = {static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
  if (::ppoll(&p, 1, &timeout, nullptr) <= 0 || !(p.revents & POLLIN)) return false;
  char buffer[1024];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n <= 0) return false;
  into.append(buffer, static_cast<size_t>(n));
  return true;
}

void Wake() {
  if (g_signal.wake_write >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signal.wake_write, &byte, 1);
  }
}

extern "C" void OnStopSignal(int sig) {
  const int saved_errno = errno;
  if (g_signal.pending_stop != 0) {
    // Asked twice and the program did not get round to stopping: now.
    EmergencyRestore();
    ::_exit(128 + sig);
  }
  g_signal.pending_stop = sig;
  Wake();
  errno = saved_errno;
}

extern "C" void OnCrashSignal(int sig) {
  EmergencyRestore();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

extern "C" void OnResize(int) {
  const int saved_errno = errno;
  g_signal.resized = 1;
  Wake();
  errno = saved_errno;
}

// Ctrl+Z (or kill -TSTP): the terminal goes back to the shell as it was,
// the process stops as it would without this handler, and once continued
// (fg) the terminal is taken again at once, before the rest of a frame
// that the stop interrupted is written.
extern "C" void OnSuspend(int);

void InstallSuspendHandler(struct sigaction* old) {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnSuspend;
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGTSTP, &sa, old);
}

extern "C" void OnSuspend(int) {
  const int saved_errno = errno;
  const bool was_active = g_signal.active != 0;
  if (was_active) WriteReset();
  ::signal(SIGTSTP, SIG_DFL);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  ::raise(SIGTSTP);  // stopped here until SIGCONT
  InstallSuspendHandler(nullptr);
  if (was_active && g_signal.active) {
    ::tcsetattr(g_signal.in_fd, TCSANOW, &g_signal.raw);
    WriteBounded(RestoreFd(), g_signal.setup, g_signal.setup_length);
    if (g_signal.kitty_pushed) WriteBounded(RestoreFd(), kPushKitty, sizeof kPushKitty - 1);
  }
  errno = saved_errno;
}

extern "C" void OnContinue(int) {
  const int saved_errno = errno;
  g_signal.continued = 1;
  g_signal.resized = 1;
  Wake();
  errno = saved_errno;
}

// The signals whose default action ends the process (signal(7)): each ends
// the program the way Ctrl+C does, with the terminal given back first and
// 128 + the signal as the exit status. One that the process was started
// with ignored (nohup) stays ignored.
std::vector<int> StopSignals() {
  std::vector<int> signals = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE,
                              SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGTRAP, SIGSYS,  SIGIO};
#ifdef SIGPWR
  signals.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) signals.push_back(sig);
  return signals;
}
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Ctrl+Z pressed, as a report that the terminal driver did not turn into
// SIGTSTP itself.
bool IsSuspendKey(const term::TermEvent& event) {
  constexpr uint8_t kScanZ = 0x2C;
  return !event.from_text && event.action == term::TermEvent::Action::Press &&
         event.key == term::PcKey{kScanZ, false} &&
         (event.modifiers & (term::kModCtrl | term::kModAlt)) == term::kModCtrl;
}

bool TerminalSize(int fd, int& columns, int& rows) {
  struct winsize ws {};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
  columns = ws.ws_col;
  rows = ws.ws_row;
  return true;
}

class TerminalHost final : public Host {
 public:
  explicit TerminalHost(const HostOptions& options)
      : options_(options),
        script_(options, [this](const std::string& line) { warnings_.push_back(line); }),
        encoder_(term::DetectColourDepth(std::getenv("COLORTERM"), std::getenv("TERM"),
                                         term::TerminfoColours(std::getenv("TERM")))) {}
  ~TerminalHost() override { Restore(); }

  bool Start(std::string& error) override;
  void Restore() override;
  void Pump(platform::Machine& machine, Ticks may_block) override;
  void Present(const platform::Machine& machine) override;
  // The terminal blinks what blinks (SGR 5) and shows its own cursor: the
  // picture changes on its own only where a frame was held back.
  bool WakesOnInput() const override { return active_; }
  Ticks NextChange(const platform::Machine& /*machine*/) const override {
    return held_back_ || next_frame_ == 0 ? next_frame_ : platform::kNever;
  }
  bool PresentedNothingNew() const override { return !held_back_ && frame_.empty(); }
  void ProgramEnded(platform::Machine& machine, int exit_code) override { script_.ProgramEnded(machine, exit_code); }
  bool OutputFailed() const override { return script_.SnapshotFailed(); }
  // A terminal plays no tones: the run-time's beeps ring its bell, and the
  // tones a program plays on the ports (music) stay silent.
  void Bell() override {
    if (active_) WriteRaw(out_fd_, "\a", 1);  // BEL
  }

 private:
  bool OpenTerminal(std::string& error);
  std::string PrepareSignalState();
  void InstallSignalHandlers();
  void EnterRawMode();
  void DrainAnswers();
  void HandleEvent(const term::TermEvent& event, bool as_text, platform::Machine& machine, Ticks now);
  void HandleKey(const term::TermEvent& event, bool as_text, platform::Machine& machine, Ticks now);
  void HandleMouse(const term::TermEvent& event, platform::Machine& machine, Ticks now);
  void HandleKittyFlags(const term::TermEvent& event);
  bool IsText(const std::vector<term::TermEvent>& events) const;
  void ProbeColours(std::string& setup);
  void QueueCodes(platform::Machine& machine, Ticks at);
  void HandleResize();
  [[noreturn]] void Stop(platform::Machine& machine, int code);

  HostOptions options_;
  // --keys: the script's events come in real time beside the terminal's.
  ScriptDriver script_;
  WheelPlayer wheel_;
  std::vector<std::string> warnings_;  // printed once the terminal is back
  bool active_ = false;
  bool pumping_ = false;
  bool stopping_ = false;
  int in_fd_ = STDIN_FILENO;
  int out_fd_ = STDOUT_FILENO;
  bool own_in_fd_ = false;
  int wake_[2] = {-1, -1};
  struct sigaction old_actions_[NSIG] = {};
  std::vector<int> stop_signals_;  // those with a handler of ours
  int columns_ = 80, rows_ = 25;
  // input
  std::string pending_;
  Ticks last_input_ = 0;
  bool kitty_ = false;
  bool fence_answered_ = false;  // the DA1 of the start-up query has come back
  // The answer of the kitty protocol that is awaited: the flags before the
  // push (start-up query, until its DA1 fence comes back) and the flags
  // after it. Any other CSI ? flags u (typed, pasted, injected) is ignored,
  // so that nothing but the terminal's answers switches the key decoding.
  enum class KittyAnswer : uint8_t { None, BeforePush, AfterPush };
  KittyAnswer kitty_answer_ = KittyAnswer::None;
  term::DecodeState decode_state_;
  term::KeyTracker tracker_;
  std::vector<term::TermEvent> events_;
  std::vector<uint8_t> codes_;
  term::MouseTracker mouse_;
  std::vector<platform::InputEvent> mouse_events_;
  // output
  term::FrameEncoder encoder_;
  term::CellGrid grid_;
  term::CursorSpot cursor_;
  std::string frame_;
  Ticks next_frame_ = 0;
  bool held_back_ = false;  // a Present came before next_frame_
  bool overview_valid_ = false;
  // The program's title that the terminal's title was last set from; none
  // yet (and again after a stop, which gave the terminal its own back).
  std::optional<std::string> title_;
  std::vector<uint8_t> overview_pixels_;
  std::array<platform::Rgb, 16> overview_palette_{};
};

// The terminal to draw on and the one to read keys from (standard output
// and input, or /dev/tty), its size and settings, and the pipe that wakes a
// waiting Pump; false with the reason when there is none fit to use.
bool TerminalHost::OpenTerminal(std::string& error) {
  if (!::isatty(STDOUT_FILENO)) {
    error = "the terminal display needs standard output to be a terminal";
    return false;
  }
  if (const char* term = std::getenv("TERM"); term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) {
    error = "the terminal display needs a terminal that takes control sequences (TERM is " +
            std::string(term == nullptr || *term == '\0' ? "not set" : term) + ")";
    return false;
  }
  out_fd_ = STDOUT_FILENO;
  if (::isatty(STDIN_FILENO)) {
    in_fd_ = STDIN_FILENO;
  } else {
    in_fd_ = ::open("/dev/tty", O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (in_fd_ < 0) {
      error = "the terminal display cannot read the keyboard: no terminal to read from";
      return false;
    }
    own_in_fd_ = true;
  }
  if (!TerminalSize(out_fd_, columns_, rows_)) {
    error = "the terminal display cannot tell the size of the terminal";
    return false;
  }
  if (columns_ < term::kMinimumColumns || rows_ < term::kMinimumRows) {
    error = "the terminal is " + std::to_string(columns_) + "x" + std::to_string(rows_) +
            " characters; the viewer needs at least " + std::to_string(term::kMinimumColumns) + "x" +
            std::to_string(term::kMinimumRows);
    return false;
  }
  if (::tcgetattr(in_fd_, &g_signal.saved) != 0) {
    error = std::string("the terminal display cannot read the terminal's settings: ") + std::strerror(errno);
    return false;
  }
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = std::string("the terminal display cannot start: ") + std::strerror(errno);
    return false;
  }

  return true;
}

// What undoes the set-up and what makes it again (after a stop), made now
// into the signal state so that a signal handler only writes them. Returns
// the set-up.
std::string TerminalHost::PrepareSignalState() {
  // What undoes the set-up, made now so that a signal handler only writes it.
  std::string reset;
  if (options_.mouse) reset += kMouseOff;
  reset += kBracketedPasteOff;
  reset += kResetAttributes;
  reset += kShowCursor;
  reset += kLeaveAlternateScreen;
  reset += term::kPopTitle;
  std::memcpy(g_signal.reset, reset.data(), reset.size());
  g_signal.reset_length = reset.size();
  g_signal.in_fd = in_fd_;
  g_signal.out_fd = out_fd_;
  g_signal.wake_write = wake_[1];
  g_signal.pending_stop = 0;
  g_signal.resized = 0;
  g_signal.continued = 0;
  g_signal.kitty_pushed = 0;
  g_signal.palette_set = 0;
  g_signal.active = 1;

  std::string setup = kEnterAlternateScreen;
  setup += kHideCursor;
  setup += term::kPushTitle;
  if (options_.mouse) setup += kMouseOn;
  setup += kBracketedPasteOn;
  std::memcpy(g_signal.setup, setup.data(), setup.size());
  g_signal.setup_length = setup.size();
  if (const char* name = ::ttyname(out_fd_)) {
    g_signal.restore_fd = ::open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  }
  return setup;
}

// Stop signals (when not ignored), window resizes, continuing after a stop,
// Ctrl+Z and the crash signals: each leaves the terminal as the user had it.
void TerminalHost::InstallSignalHandlers() {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnStopSignal;
  stop_signals_.clear();
  for (const int sig : StopSignals()) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &sa, &old_actions_[sig]);
    stop_signals_.push_back(sig);
  }
  sa.sa_handler = OnResize;
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGWINCH, &sa, &old_actions_[SIGWINCH]);
  sa.sa_handler = OnContinue;
  ::sigaction(SIGCONT, &sa, &old_actions_[SIGCONT]);
  InstallSuspendHandler(&old_actions_[SIGTSTP]);
  sa.sa_handler = OnCrashSignal;
  sa.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
  for (const int sig : kCrashSignals) ::sigaction(sig, &sa, &old_actions_[sig]);
}

bool TerminalHost::Start(std::string& error) {
  if (active_) return true;
  if (!OpenTerminal(error)) return false;
  std::string setup = PrepareSignalState();
  InstallSignalHandlers();

  EnterRawMode();
  if (encoder_.depth() == term::ColourDepth::Ansi16) ProbeColours(setup);
  setup += kQueryKitty;
  WriteRaw(out_fd_, setup.data(), setup.size());
  kitty_answer_ = KittyAnswer::BeforePush;
  active_ = true;
  grid_.Resize(columns_, rows_);
  encoder_.Invalidate(columns_, rows_);
  return true;
}

// How long a terminal of 16 colours has to answer the colour probe: a
// terminal answers DA1 at once, so only one that keeps quiet (or a very slow
// link, whose late answers the decoder drops) makes start-up wait this long.
constexpr Ticks kProbePatience = 200 * kMillisecond;

// A terminal of 16 colours: set to the VGA's colours for the run where it
// answers the palette query, else the 256-colour set where it showed it
// keeps one, else the nearest of its 16 (TERM=xterm, whose entry says 8,
// shows brown as brown only so). `setup`, what taking the terminal again
// after a stop writes, gets the palette too.
void TerminalHost::ProbeColours(std::string& setup) {
  WriteRaw(out_fd_, term::kColourProbe.data(), term::kColourProbe.size());
  std::string input;
  term::ColourAnswers answers;
  const Ticks deadline = SteadyNow() + kProbePatience;
  while (!answers.fenced && ReadBefore(in_fd_, deadline, input)) {
    const term::ColourAnswers more = term::TakeColourAnswers(input);
    answers.palette = answers.palette || more.palette;
    answers.xterm256 = answers.xterm256 || more.xterm256;
    answers.fenced = more.fenced;
  }
  pending_ += input;  // keys typed meanwhile
  if (answers.palette) {
    const std::string palette = term::VgaPaletteSequence();
    WriteRaw(out_fd_, palette.data(), palette.size());
    setup += palette;
    sigset_t all, old;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &old);
    if (setup.size() <= sizeof g_signal.setup) {
      std::memcpy(g_signal.setup, setup.data(), setup.size());
      g_signal.setup_length = setup.size();
    }
    g_signal.palette_set = 1;
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
  } else if (answers.xterm256) {
    encoder_ = term::FrameEncoder(term::ColourDepth::Xterm256);
  }
}

void TerminalHost::EnterRawMode() {
  struct termios raw = g_signal.saved;
  // No echo, no line editing, no flow control, no CR/NL translation; ISIG
  // stays so that Ctrl+C is SIGINT and Ctrl+Z suspends, but Ctrl+\ is a key.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
  raw.c_lflag |= ISIG;
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
#ifdef VDSUSP
  raw.c_cc[VDSUSP] = _POSIX_VDISABLE;
#endif
  g_signal.raw = raw;
  ::tcsetattr(in_fd_, TCSANOW, &raw);
}

// Answers to the queries still on their way (the start-up query, the one
// that follows the kitty push) would reach the shell once the terminal is
// given back, as if typed. One more DA1, which a terminal answers after all
// of them, and the input read and dropped up to its answer (for at most
// 250 ms, for a terminal that keeps quiet); tcflush drops the rest.
void TerminalHost::DrainAnswers() {
  const int fd = RestoreFd();
  // A terminal that takes no query sends no answer either.
  if (!WriteBounded(fd, kQueryDeviceAttributes, sizeof kQueryDeviceAttributes - 1)) return;
  int awaited = fence_answered_ ? 1 : 2;
  const Ticks deadline = SteadyNow() + 250 * kMillisecond;
  while (awaited > 0 && ReadBefore(in_fd_, deadline, pending_)) {
    events_.clear();
    pending_.erase(0, term::DecodeInput(pending_, false, events_));
    for (const term::TermEvent& event : events_) {
      if (event.kind == term::TermEvent::Kind::DeviceAttributes) --awaited;
    }
  }
  pending_.clear();
}

void TerminalHost::Restore() {
  if (!active_) return;
  active_ = false;
  DrainAnswers();
  // Signals wait until the terminal is back and the handlers are gone.
  sigset_t all, old;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &old);
  EmergencyRestore();
  ::tcflush(in_fd_, TCIFLUSH);
  for (const int sig : stop_signals_) ::sigaction(sig, &old_actions_[sig], nullptr);
  for (const int sig : kCrashSignals) ::sigaction(sig, &old_actions_[sig], nullptr);
  ::sigaction(SIGWINCH, &old_actions_[SIGWINCH], nullptr);
  ::sigaction(SIGCONT, &old_actions_[SIGCONT], nullptr);
  ::sigaction(SIGTSTP, &old_actions_[SIGTSTP], nullptr);
  g_signal.wake_write = -1;
  g_signal.pending_stop = 0;
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
  ::close(wake_[0]);
  ::close(wake_[1]);
  wake_[0] = wake_[1] = -1;
  if (g_signal.restore_fd >= 0) ::close(g_signal.restore_fd);
  g_signal.restore_fd = -1;
  if (own_in_fd_) ::close(in_fd_);
  own_in_fd_ = false;
  for (const std::string& line : warnings_) std::fprintf(stderr, "vornview: %s\n", SafeForTerminal(line).c_str());
  warnings_.clear();
}

void TerminalHost::Stop(platform::Machine& machine, int code) {
  // The program's exit procedures run, as on a Ctrl+Break; main restores
  // the terminal and ends with the code.
  machine.Halt(code);
}

void TerminalHost::HandleResize() {
  int columns = columns_, rows = rows_;
  if (TerminalSize(out_fd_, columns, rows)) {
    columns_ = columns;
    rows_ = rows;
  }
  grid_.Resize(columns_, rows_);
  encoder_.Invalidate(columns_, rows_);
  overview_valid_ = false;
  next_frame_ = 0;
}

void TerminalHost::QueueCodes(platform::Machine& machine, Ticks at) {
  for (const uint8_t code : codes_) machine.QueueInput({at, platform::InputEvent::Kind::ScanCode, code, 0});
  codes_.clear();
}

// Several characters in one read (or a bracketed paste) are text: pasted or
// typed ahead, not a key held, unless they are the repeats of the key that
// is held.
bool TerminalHost::IsText(const std::vector<term::TermEvent>& events) const {
  int characters = 0;
  bool all_the_held_key = true;
  for (const term::TermEvent& event : events) {
    if (event.kind != term::TermEvent::Kind::Key || !event.from_text) continue;
    if (event.pasted) return true;
    ++characters;
    all_the_held_key = all_the_held_key && event.typed == 0 && tracker_.Repeating(event.key);
  }
  return characters >= 2 && !all_the_held_key;
}

// A key: Ctrl+Z stops the job; pasted or typed-ahead text goes in as text
// keys; a character of the user's layout as one tap; the kitty protocol's
// presses and releases as they come; any other report as a tap or the
// typematic's repeat.
void TerminalHost::HandleKey(const term::TermEvent& event, bool as_text, platform::Machine& machine, Ticks now) {
  if (IsSuspendKey(event)) {
    // Ctrl+Z as a key report (kitty protocol, modifyOtherKeys), where
    // the terminal driver does not see it: the job stops as it would.
    ::kill(0, SIGTSTP);
    return;
  }
  if (as_text) {
    // Pasted or typed ahead: each character a tap, fed to the BIOS as
    // the program makes room for it.
    if (event.action != term::TermEvent::Action::Press) return;
    tracker_.ReleaseTyped(codes_);
    QueueCodes(machine, now);
    QueueTextKey(machine,
                 {event.key, (event.modifiers & term::kModShift) != 0, (event.modifiers & term::kModCtrl) != 0,
                  (event.modifiers & term::kModAlt) != 0, event.typed},
                 now);
  } else if (event.typed != 0) {
    // A character of the user's layout goes in as one tap that says
    // what was typed, after the keys before it.
    if (event.action != term::TermEvent::Action::Press) return;
    QueueCodes(machine, now);
    machine.QueueInput({now, platform::InputEvent::Kind::ScanCode, event.key.make,
                        platform::InputEvent::kTypedCharacter | event.typed});
    machine.QueueInput({now + term::KeyTracker::kTapLength, platform::InputEvent::Kind::ScanCode,
                        event.key.make | term::scan::kBreakBit, 0});
  } else if (kitty_ && !event.from_text) {
    QueueCodes(machine, now);
    const Ticks at = tracker_.Exact(event.key, event.action, now, codes_);
    QueueCodes(machine, at);
  } else if (event.action != term::TermEvent::Action::Release) {
    if (kitty_) {
      tracker_.Tapped(event.key, event.modifiers, now, codes_);
    } else {
      tracker_.Typed(event.key, event.modifiers, now, codes_);
    }
  }
}

// The wheel as notches of Up and Down; the rest for the mouse driver, in
// cells of the text the terminal shows.
void TerminalHost::HandleMouse(const term::TermEvent& event, platform::Machine& machine, Ticks now) {
  if (options_.mouse && (event.button & kWheelButton) && event.pressed) {
    QueueCodes(machine, now);
    wheel_.Add((event.button & 1) != 0 ? 1 : -1);
  } else if (options_.mouse) {
    mouse_events_.clear();
    const term::TextWindow shown = term::ShownText(machine, columns_, rows_);
    mouse_.Report(event, machine.TextRows(), now, mouse_events_, shown.left, shown.top);
    for (const platform::InputEvent& e : mouse_events_) machine.QueueInput(e);
  }
}

// The kitty keyboard protocol's answers: to the first query (push the
// flags), then to the query after the push (release events will come).
void TerminalHost::HandleKittyFlags(const term::TermEvent& event) {
  if (kitty_answer_ == KittyAnswer::BeforePush && !g_signal.kitty_pushed) {
    // The answer to the first query: the protocol is there.
    WriteRaw(out_fd_, kPushKitty, sizeof kPushKitty - 1);
    g_signal.kitty_pushed = 1;
    kitty_answer_ = KittyAnswer::AfterPush;
  } else if (kitty_answer_ == KittyAnswer::AfterPush) {
    kitty_answer_ = KittyAnswer::None;
    if (!kitty_ && (event.flags & kKittyEventTypes)) {
      // The answer after the push: release events will come.
      tracker_.ReleaseAll(codes_);
      kitty_ = true;
    }
  }
}

void TerminalHost::HandleEvent(const term::TermEvent& event, bool as_text, platform::Machine& machine, Ticks now) {
  using Kind = term::TermEvent::Kind;
  switch (event.kind) {
    case Kind::Key:
      HandleKey(event, as_text, machine, now);
      break;
    case Kind::Mouse:
      HandleMouse(event, machine, now);
      break;
    case Kind::KittyFlags:
      HandleKittyFlags(event);
      break;
    case Kind::FocusOut:
      if (kitty_) tracker_.ReleaseAll(codes_);
      break;
    case Kind::DeviceAttributes:
      fence_answered_ = true;
      // The start-up query's fence: no flags came before it, no protocol.
      if (kitty_answer_ == KittyAnswer::BeforePush) kitty_answer_ = KittyAnswer::None;
      break;
    case Kind::FocusIn:
      break;
  }
}

void TerminalHost::Pump(platform::Machine& machine, Ticks may_block) {
  if (!active_ || pumping_) return;
  pumping_ = true;
  struct Guard {
    bool& flag;
    ~Guard() { flag = false; }
  } guard{pumping_};
  Ticks now = machine.Now();
  Ticks wait = script_.BlockLimit(machine, std::max<Ticks>(may_block, 0));
  if (tracker_.Deadline() != 0) wait = std::min(wait, std::max<Ticks>(tracker_.Deadline() - now, 0));
  if (!pending_.empty()) wait = std::min(wait, std::max<Ticks>(last_input_ + kEscapeTimeout - now, 0));

  struct pollfd fds[2] = {{in_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
  struct timespec timeout = {static_cast<time_t>(wait / 1'000'000'000), static_cast<long>(wait % 1'000'000'000)};
  const int ready = ::ppoll(fds, 2, &timeout, nullptr);
  now = machine.Now();
  if (ready > 0 && (fds[1].revents & POLLIN)) {
    char drain[64];
    while (::read(wake_[0], drain, sizeof drain) > 0) {
    }
  }
  if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
    char buffer[4096];
    const ssize_t n = ::read(in_fd_, buffer, sizeof buffer);
    if (n > 0) {
      pending_.append(buffer, static_cast<size_t>(n));
      last_input_ = now;
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      if (fds[0].revents & (POLLHUP | POLLERR)) g_signal.pending_stop = SIGHUP;  // the terminal is gone
    }
  }
  if (!pending_.empty()) {
    events_.clear();
    const size_t used = term::DecodeInput(pending_, now - last_input_ >= kEscapeTimeout, decode_state_, events_);
    pending_.erase(0, used);
    const bool text = IsText(events_);
    for (const term::TermEvent& event : events_) HandleEvent(event, text && event.from_text, machine, now);
  }
  tracker_.Expire(now, codes_);
  QueueCodes(machine, now);
  wheel_.Play(machine);
  script_.Pump(machine);

  if (const int sig = g_signal.pending_stop; sig != 0 && !stopping_) {
    // It stays pending, so that a second signal ends the process at once.
    stopping_ = true;
    Stop(machine, 128 + sig);
  }
  if (g_signal.continued) {
    // Back from a stop: the terminal was taken again by the handler; keys
    // held before it went up elsewhere.
    g_signal.continued = 0;
    title_.reset();  // the handler pushed the terminal's title again: ours is set anew
    tracker_.ReleaseAll(codes_);
    QueueCodes(machine, now);
  }
  if (g_signal.resized) {
    g_signal.resized = 0;
    HandleResize();
  }
}

void TerminalHost::Present(const platform::Machine& machine) {
  if (!active_) return;
  const Ticks now = machine.Now();
  held_back_ = now < next_frame_;
  if (held_back_) return;
  next_frame_ = std::max(next_frame_ + kFramePeriod, now - kFramePeriod);
  if (machine.TextMode()) {
    overview_valid_ = false;
    term::ComposeText(machine, grid_, cursor_);
  } else {
    cursor_ = {};
    const uint8_t* pixels = machine.Pixels();
    const size_t size = static_cast<size_t>(platform::kGraphicsWidth) * platform::kGraphicsHeight;
    const std::array<platform::Rgb, 16> palette = platform::ShownColours(machine);
    if (!overview_valid_ || palette != overview_palette_ || std::memcmp(overview_pixels_.data(), pixels, size) != 0) {
      overview_pixels_.assign(pixels, pixels + size);
      overview_palette_ = palette;
      term::ComposeOverview(pixels, grid_, palette);
      overview_valid_ = true;
    }
  }
  frame_.clear();
  encoder_.Encode(grid_, cursor_, frame_);
  if (!title_ || *title_ != machine.WindowTitle()) {
    title_ = machine.WindowTitle();
    frame_ += term::TitleSequence(*title_);
  }
  if (!frame_.empty()) WriteRaw(out_fd_, frame_.data(), frame_.size());
}

}  // namespace

std::unique_ptr<Host> MakeTerminalHost(const HostOptions& options) { return std::make_unique<TerminalHost>(options); }

}  // namespace host
