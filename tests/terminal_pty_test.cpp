// The terminal host against a terminal played by the test on a pseudo
// terminal: one that answers the kitty keyboard protocol's query, so that
// held keys follow press and release events exactly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "terminal_model.h"

namespace {

using host::terminal::testing::TerminalModel;

class FakeTerminal {
 public:
  explicit FakeTerminal(const char* demo_mode, const char* term = "xterm-kitty") : model_(80, 25) {
    model_.AllowModes();
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    const std::string slave_name = ::ptsname(master_);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();
      const int slave = ::open(slave_name.c_str(), O_RDWR);
      ::ioctl(slave, TIOCSCTTY, 0);
      struct winsize ws = {25, 80, 0, 0};
      ::ioctl(slave, TIOCSWINSZ, &ws);
      ::dup2(slave, 0);
      ::dup2(slave, 1);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 2);
      ::setenv("TERM", term, 1);
      ::unsetenv("COLORTERM");
      ::setenv("VORN_TERMINAL_DEMO", demo_mode, 1);
      ::execl(self.c_str(), self.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~FakeTerminal() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }
  bool ok() const { return master_ >= 0 && pid_ > 0; }

  // Reads what the program writes for `milliseconds`, or until `until` shows.
  bool Read(int milliseconds, const std::string& until = "") {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
      if (!until.empty() && output_.find(until) != std::string::npos) return true;
      struct pollfd p = {master_, POLLIN, 0};
      if (::poll(&p, 1, 10) > 0) {
        char buffer[8192];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) break;
        output_.append(buffer, static_cast<size_t>(n));
        model_.Feed(std::string_view(buffer, static_cast<size_t>(n)));
      }
    }
    return until.empty() || output_.find(until) != std::string::npos;
  }
  // Reads what comes until `until` on the steady clock.
  void ReadUntil(std::chrono::steady_clock::time_point until) {
    while (true) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return;
      struct pollfd p = {master_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) > 0) {
        char buffer[8192];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) return;
        output_.append(buffer, static_cast<size_t>(n));
        model_.Feed(std::string_view(buffer, static_cast<size_t>(n)));
      }
    }
  }
  std::string Row(int row) const { return model_.Row(row); }
  // Reads until the screen's top row holds `text` (or passes `test`), for at
  // most `milliseconds`.
  bool ReadUntilTopRowHas(const std::string& text, int milliseconds) {
    return ReadUntilTopRow([&](const std::string& row) { return row.find(text) != std::string::npos; }, milliseconds);
  }
  bool ReadUntilTopRow(const std::function<bool(const std::string&)>& test, int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!test(model_.Row(0))) {
      if (std::chrono::steady_clock::now() >= end) return false;
      Read(10);
    }
    return true;
  }
  void Send(const std::string& bytes) { [[maybe_unused]] ssize_t n = ::write(master_, bytes.data(), bytes.size()); }
  int TopRow() const {
    const std::string row = model_.Row(0);
    return row.rfind("ROW ", 0) == 0 ? std::stoi(row.substr(4, 3)) : -1;
  }
  // The exit status, reading what the program writes meanwhile; -1 when it
  // is still running after ten seconds. (A program that has let go of the
  // terminal makes each read end at once, so the wait is by the clock, not
  // by a count of reads.)
  int Wait() {
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    pid_t ended = 0;
    while ((ended = ::waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end) {
      Read(10);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (ended != pid_) return -1;
    exited_ = true;
    Read(200);  // what is still on its way
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  const std::string& output() const { return output_; }
  pid_t pid() const { return pid_; }
  int master() const { return master_; }

  // Reads nothing until the program's output stops growing: the terminal
  // has stalled (as over a stopped link) and the program's writes block.
  bool StallUntilStuck() {
    int last = -1, same = 0;
    for (int i = 0; i < 400; ++i) {
      int queued = 0;
      ::ioctl(master_, FIONREAD, &queued);
      same = queued == last ? same + 1 : 0;
      last = queued;
      if (same >= 6 && queued > 2048) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // The exit status once the program has ended without anything read from
  // the terminal, or -1 when it is still running after `milliseconds`.
  int WaitWithoutReading(int milliseconds) {
    int status = 0;
    for (int waited = 0; waited < milliseconds; waited += 10) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  std::string output_;
  TerminalModel model_;
};

TEST(TerminalKitty, WithoutEventTypesTheRepeatGapDecidesAsElsewhere) {
  FakeTerminal terminal("scroll");
  ASSERT_TRUE(terminal.ok());
  ASSERT_TRUE(terminal.Read(5000, "\x1b[?u"));
  terminal.Send("\x1b[?0u\x1b[?62;22c");
  ASSERT_TRUE(terminal.Read(3000, "\x1b[>11u\x1b[?u"));
  terminal.Send("\x1b[?1u");  // only disambiguation took: no release events will come
  ASSERT_TRUE(terminal.Read(3000, "ROW 000"));
  terminal.Send("\x1b[B");  // Down, once: a tap
  terminal.Read(1200);
  const int stopped = terminal.TopRow();
  EXPECT_GT(stopped, 0);
  terminal.Read(400);
  EXPECT_EQ(terminal.TopRow(), stopped) << "a key without a release event stayed down";
  terminal.Send("\x1b[27u");
  EXPECT_EQ(terminal.Wait(), 0);
  EXPECT_NE(terminal.output().rfind("\x1b[<u"), std::string::npos) << "the pushed flags were not popped";
}

// A terminal without the protocol: the answer of its kind typed or
// injected later (CSI ? u, CSI ? 3 u) switches nothing, so that keys still
// go up after their tap and Esc still leaves.
TEST(TerminalKitty, AStrayAnswerLaterSwitchesNothing) {
  FakeTerminal terminal("scroll");
  ASSERT_TRUE(terminal.ok());
  ASSERT_TRUE(terminal.Read(5000, "\x1b[?u"));
  terminal.Send("\x1b[?62;22c");  // DA1 alone: no kitty protocol
  ASSERT_TRUE(terminal.Read(3000, "ROW 000"));
  terminal.Send("\x1b[?u\x1b[?3u");
  terminal.Read(200);
  EXPECT_EQ(terminal.output().find("\x1b[>11u"), std::string::npos) << "the protocol was pushed";
  terminal.Send("\x1b[B");  // Down, once: a tap
  terminal.Read(1200);
  const int stopped = terminal.TopRow();
  EXPECT_GT(stopped, 0);
  terminal.Read(400);
  EXPECT_EQ(terminal.TopRow(), stopped) << "a tapped key stayed down";
  terminal.Send("\x1b");
  EXPECT_EQ(terminal.Wait(), 0);
}

// What the "held" demo shows on its top row.
struct DownStats {
  int presses = -1;
  bool down = false;
  int64_t held_ms = 0, last_up = 0;
};
DownStats ParseStats(const std::string& row) {
  DownStats s;
  char state[3] = {};
  long long held = 0, up = 0;
  if (std::sscanf(row.c_str(), "DOWN %d %2s HELD %lld UP %lld", &s.presses, state, &held, &up) != 4) return {};
  s.down = std::string(state) == "DN";
  s.held_ms = held;
  s.last_up = up;
  return s;
}

int64_t SteadyMs(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// A terminal without release events, played with the typematic timings that
// terminals use (delays of 100 ms to 1 s, 10 to 60 repeats a second): a lone
// press is a tap of about 30 ms; a held Down is down as long as the hold,
// less at most the delay, and goes up within one row's scrolling (16 scan
// lines at the default speed, 80 ms) of the moment its next repeat was due.
struct Typematic {
  int delay_ms, rate;
};
class TerminalTypematic : public ::testing::TestWithParam<Typematic> {};

TEST_P(TerminalTypematic, ATapIsATapAndAHoldLastsAsLongAsItsRepeats) {
  using Clock = std::chrono::steady_clock;
  using std::chrono::milliseconds;
  constexpr int64_t kOneRowMs = 80;
  const Typematic c = GetParam();
  {
    FakeTerminal terminal("held");
    ASSERT_TRUE(terminal.ok());
    ASSERT_TRUE(terminal.ReadUntilTopRowHas("DOWN 0 UP", 5000)) << terminal.Row(0);

    terminal.Send("\x1b[B");
    ASSERT_TRUE(terminal.ReadUntilTopRowHas("DOWN 1 UP", 3000)) << terminal.Row(0);
    const DownStats tap = ParseStats(terminal.Row(0));
    EXPECT_GE(tap.held_ms, 20);
    EXPECT_LE(tap.held_ms, 80) << "a lone press is a tap";

    // Quiet for longer than any typematic delay, then the hold.
    terminal.ReadUntil(Clock::now() + milliseconds(1300));
    const int hold_ms = c.delay_ms + 800, interval_ms = 1000 / c.rate;
    const Clock::time_point start = Clock::now();
    terminal.Send("\x1b[B");
    Clock::time_point last = start;
    for (int t = c.delay_ms; t < hold_ms; t += interval_ms) {
      terminal.ReadUntil(start + milliseconds(t));
      last = Clock::now();
      terminal.Send("\x1b[B");
    }
    terminal.ReadUntil(start + milliseconds(hold_ms));
    ASSERT_TRUE(terminal.ReadUntilTopRow(
        [](const std::string& row) {
          const DownStats s = ParseStats(row);
          return s.presses >= 3 && !s.down;
        },
        3000))
        << terminal.Row(0);
    const DownStats hold = ParseStats(terminal.Row(0));
    const int64_t held = hold.held_ms - tap.held_ms;
    EXPECT_EQ(hold.presses, 3) << "the hold's own tap, then one stretch held";
    EXPECT_GE(held, hold_ms - c.delay_ms - 40);
    EXPECT_LE(held, hold_ms + kOneRowMs);
    EXPECT_LE(hold.last_up - (SteadyMs(last) + interval_ms), kOneRowMs) << "went up too long after the release";
    EXPECT_GE(hold.last_up, SteadyMs(last)) << "went up before the repeats stopped";
    terminal.Send("\x1b");
    EXPECT_EQ(terminal.Wait(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(DelaysAndRates, TerminalTypematic,
                         ::testing::Values(Typematic{100, 60}, Typematic{250, 30}, Typematic{500, 25},
                                           Typematic{660, 40}, Typematic{1000, 10}),
                         [](const ::testing::TestParamInfo<Typematic>& test) {
                           return "Delay" + std::to_string(test.param.delay_ms) + "msRate" +
                                  std::to_string(test.param.rate);
                         });

// A terminal that stops reading (a stalled SSH link) while the program
// floods it: a SIGTERM, or two at once, still ends the program at once, with
// the terminal's settings given back, and the reset in place of the frames
// that were still queued for it.
TEST(TerminalPty, AStalledTerminalHoldsNeitherTheEndNorTheRestore) {
  for (const int signals : {1, 2}) {
    SCOPED_TRACE(std::to_string(signals) + " SIGTERM");
    FakeTerminal terminal("flood");
    ASSERT_TRUE(terminal.ok());
    ASSERT_TRUE(terminal.Read(5000, "\x1b[?u"));
    ASSERT_TRUE(terminal.StallUntilStuck()) << "the output never filled the terminal";
    for (int k = 0; k < signals; ++k) ::kill(terminal.pid(), SIGTERM);
    const int status = terminal.WaitWithoutReading(10000);
    ASSERT_EQ(status, 143) << "the program did not end while the terminal read nothing";
    struct termios settings {};
    ASSERT_EQ(::tcgetattr(terminal.master(), &settings), 0);
    EXPECT_TRUE(settings.c_lflag & ECHO) << "echo not given back";
    EXPECT_TRUE(settings.c_lflag & ICANON) << "line editing not given back";
    terminal.Read(500);
    const std::string& out = terminal.output();
    const size_t leave = out.rfind("\x1b[?1049l");
    ASSERT_NE(leave, std::string::npos) << "the alternate screen was not left";
    EXPECT_EQ(out.find("\x1b[H", leave), std::string::npos) << "a frame came after the reset";
  }
}

// TERM=xterm, whose entry says 8 colours: the terminal is asked for its
// palette behind a DA1. One that answers gets the VGA's 16 colours for the
// run (brown is ANSI 3) and its own back at every way out; one that keeps
// only a 256-colour SGR gets that set; one that answers neither keeps its
// 16, and start-up never waits long for a terminal that keeps quiet.
TEST(TerminalPty, ASixteenColourTerminalIsAskedForItsPaletteAndGetsItBack) {
  constexpr char kProbe[] = "\x1b]4;3;?\x1b\\";
  constexpr char kVgaBrown[] = ";3;rgb:aa/55/00;";
  constexpr char kGiveBack[] = "\x1b]104\x1b\\";
  const struct {
    const char* name;
    std::string answer;  // to the probe, the DA1 last
    bool palette;
    bool xterm256;
    int signal;  // 0: Esc ends it
  } cases[] = {
      {"palette", "\x1b]4;3;rgb:cdcd/cdcd/0000\x1b\\\x1bP0$r\x1b\\\x1b[?64;1c", true, false, 0},
      {"palette, BEL, SIGTERM", "\x1b]4;3;rgb:cdcd/cdcd/0000\x07\x1b[?1;2c", true, false, SIGTERM},
      {"256 colours", "\x1bP1$r0;48;5;130m\x1b\\\x1b[?64;1c", false, true, 0},
      {"neither", "\x1b[?1;2c", false, false, 0},
      {"quiet", "", false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTerminal terminal("scroll", "xterm");
    ASSERT_TRUE(terminal.ok());
    ASSERT_TRUE(terminal.Read(5000, kProbe)) << "no palette query";
    const auto asked = std::chrono::steady_clock::now();
    if (!c.answer.empty()) terminal.Send(c.answer);
    ASSERT_TRUE(terminal.Read(5000, "ROW 000"));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2)) << "start-up waited";
    const std::string& out = terminal.output();
    EXPECT_EQ(out.find(kVgaBrown) != std::string::npos, c.palette) << "the VGA's palette";
    const size_t probe_end = out.find("\x1b[c");
    ASSERT_NE(probe_end, std::string::npos);
    EXPECT_EQ(out.find("38;5;", probe_end) != std::string::npos, c.xterm256) << "256-colour SGR after the probe";
    if (c.signal != 0) {
      ::kill(terminal.pid(), c.signal);
      EXPECT_EQ(terminal.WaitWithoutReading(10000), 128 + c.signal);
      terminal.Read(300);  // what it wrote on its way out
    } else {
      terminal.Send("\x1b");
      EXPECT_EQ(terminal.Wait(), 0);
    }
    const size_t leave = out.rfind("\x1b[?1049l");
    ASSERT_NE(leave, std::string::npos);
    const size_t give_back = out.rfind(kGiveBack);
    EXPECT_EQ(give_back != std::string::npos && give_back < leave, c.palette) << "the terminal's own colours";
  }
}

TEST(TerminalPty, ABeepRingsTheBellOnceAndALoneEscIsTheEscKey) {
  FakeTerminal terminal("beep");
  ASSERT_TRUE(terminal.ok());
  ASSERT_TRUE(terminal.Read(5000, "ROW 000"));
  terminal.Read(200);
  size_t bells = 0;
  for (const char ch : terminal.output()) bells += ch == '\a';
  EXPECT_EQ(bells, 1u);
  terminal.Send("\x1b");  // no kitty answer: a lone ESC, once nothing follows
  EXPECT_EQ(terminal.Wait(), 0);
}

TEST(TerminalKitty, HeldKeysFollowPressAndReleaseAndTheProtocolIsSwitchedOff) {
  FakeTerminal terminal("scroll");
  ASSERT_TRUE(terminal.ok());
  ASSERT_TRUE(terminal.Read(5000, "\x1b[?u")) << "no query for the kitty protocol";
  terminal.Send("\x1b[?0u\x1b[?62;22c");  // flags 0 now, then the DA1 answer
  ASSERT_TRUE(terminal.Read(3000, "\x1b[>11u\x1b[?u")) << "protocol not pushed";
  terminal.Send("\x1b[?11u");  // the flags now in effect
  ASSERT_TRUE(terminal.Read(3000, "ROW 000"));
  terminal.Read(100);
  ASSERT_EQ(terminal.TopRow(), 0);

  // Down pressed and held without any repeat for longer than a terminal's
  // typematic delay: it counts as held all the time.
  terminal.Send("\x1b[1;1:1B");
  terminal.Read(800);
  const int at_800 = terminal.TopRow();
  terminal.Read(300);
  const int at_1100 = terminal.TopRow();
  EXPECT_GT(at_800, 5);
  EXPECT_GT(at_1100, at_800) << "Down was let go without a release event";
  terminal.Send("\x1b[1;1:3B");  // released
  terminal.Read(200);
  const int stopped = terminal.TopRow();
  terminal.Read(400);
  EXPECT_EQ(terminal.TopRow(), stopped);

  // Up held, then the window loses the focus: its release would go
  // elsewhere, so it counts as released.
  terminal.Send("\x1b[1;1:1A");
  terminal.Read(300);
  EXPECT_LT(terminal.TopRow(), stopped);
  terminal.Send("\x1b[O");
  terminal.Read(200);
  const int unfocused = terminal.TopRow();
  terminal.Read(400);
  EXPECT_EQ(terminal.TopRow(), unfocused);

  // Esc pressed and released in one read: a tap, which the program sees.
  terminal.Send("\x1b[27u\x1b[27;1:3u");
  EXPECT_EQ(terminal.Wait(), 0);
  const std::string& out = terminal.output();
  const size_t pop = out.rfind("\x1b[<u");
  const size_t leave = out.rfind("\x1b[?1049l");
  ASSERT_NE(pop, std::string::npos) << "protocol not popped";
  ASSERT_NE(leave, std::string::npos);
  EXPECT_LT(pop, leave) << "popped after leaving the alternate screen, whose stack it was on";
}

}  // namespace
