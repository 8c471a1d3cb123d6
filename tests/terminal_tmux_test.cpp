// The terminal host end to end, inside tmux: what the pane shows while the
// program runs, held keys, and the terminal's state after every way out.
// Each test runs its own tmux server on a private socket and kills only it.
// Skipped when tmux is missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/mini_json.h"
#include "support/run_binary.h"
#include "support/sauce_fixture.h"

namespace {

namespace fs = std::filesystem;

std::string Shell(const std::string& command, int* status = nullptr) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    const int rc = ::pclose(p);
    if (status) *status = rc;
  }
  return out;
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (const char ch : s) q += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return q + "'";
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string SelfPath() { return fs::read_symlink("/proc/self/exe").string(); }

bool HaveTmux() {
  int status = -1;
  Shell("tmux -V >/dev/null 2>&1", &status);
  return status == 0;
}

// One tmux server with one pane running an interactive sh.
class Tmux {
 public:
  Tmux(int columns, int rows, const std::string& term = "screen-256color") {
    static int counter = 0;
    socket_ = "vorntest-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    dir_ = fs::temp_directory_path() / socket_;
    fs::create_directories(dir_);
    // A plain shell with a known prompt, in a pane whose TERM is `term`.
    Tmux_("-f /dev/null start-server \\; set-option -g default-terminal " + term +
          " \\; set-option -g status off \\; new-session -d -s t -x " + std::to_string(columns) + " -y " +
          std::to_string(rows) + " " + Quote("env -u COLORTERM PS1='vorn$ ' sh"));
    started_ = WaitFor([](const std::string& s) { return s.find("vorn$") != std::string::npos; });
  }
  bool started() const { return started_; }
  ~Tmux() {
    Tmux_("kill-server");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  std::string Tmux_(const std::string& args) const {
    return Shell("env -u TMUX tmux -L " + socket_ + " " + args + " 2>&1");
  }
  void Type(const std::string& line) const {
    Tmux_("send-keys -t t -l " + Quote(line));
    Tmux_("send-keys -t t Enter");
  }
  void Key(const std::string& name) const { Tmux_("send-keys -t t " + name); }
  std::string Screen() const { return Tmux_("capture-pane -p -t t"); }
  std::string ScreenWithColours() const { return Tmux_("capture-pane -p -e -t t"); }
  std::string Flags() const {
    return Tmux_("display-message -p -t t '#{alternate_on} #{cursor_flag} #{mouse_any_flag} #{keypad_flag}'");
  }
  std::string Title() const { return Tmux_("display-message -p -t t '#{pane_title}'"); }
  std::string Line(int row) const {
    std::istringstream in(Screen());
    std::string line;
    for (int i = 0; i <= row && std::getline(in, line); ++i) {
    }
    return line;
  }
  bool WaitFor(const std::function<bool(const std::string&)>& ok, int milliseconds = 8000) const {
    for (int waited = 0; waited < milliseconds; waited += 25) {
      if (ok(Screen())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }
  bool WaitForText(const std::string& text, int milliseconds = 8000) const {
    return WaitFor([&](const std::string& s) { return s.find(text) != std::string::npos; }, milliseconds);
  }
  const fs::path& dir() const { return dir_; }

 private:
  std::string socket_;
  fs::path dir_;
  bool started_ = false;
};

// A key held as a terminal sends it: once, then after the typematic delay
// again every 30 ms, for `milliseconds` in all.
void Hold(const Tmux& tmux, const std::string& key, int milliseconds) {
  tmux.Key(key);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (int held = 300; held < milliseconds; held += 30) {
    tmux.Key(key);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
}

class TerminalTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  }
  // The demo program of terminal_demo.cpp, run from the pane's shell; its
  // exit status is echoed afterwards.
  static std::string DemoCommand(const Tmux& tmux, const std::string& mode) {
    return "stty -a > " + Quote((tmux.dir() / "before").string()) + "; env VORN_TERMINAL_DEMO=" + mode +
           " VORN_DEMO_PIDFILE=" + Quote((tmux.dir() / "pid").string()) + " " + Quote(SelfPath()) + " 2> " +
           Quote((tmux.dir() / "stderr").string()) + "; s=$?; stty -a > " + Quote((tmux.dir() / "after").string()) +
           "; echo EX\"\"IT=$s";
  }
  static void ExpectTerminalGivenBack(const Tmux& tmux) {
    EXPECT_EQ(tmux.Flags(), "0 1 0 0\n") << "alternate screen, cursor, mouse, keypad";
    EXPECT_EQ(ReadFile(tmux.dir() / "before"), ReadFile(tmux.dir() / "after")) << "stty -a changed";
    // Typing shows again (echo is on) and comes out in the terminal's own colours.
    tmux.Type("echo typed-$((40+2))");
    EXPECT_TRUE(tmux.WaitForText("typed-42\n"));
    EXPECT_NE(tmux.Screen().find("echo typed-$((40+2))"), std::string::npos) << "no echo";
    const std::string coloured = tmux.ScreenWithColours();
    const size_t at = coloured.find("typed-42\n");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(coloured.rfind('\x1b', at), std::string::npos) << "colours left on: " << coloured;
  }
  // From a picture viewed from the selection screen: Esc back to the list,
  // and once it is let go, Esc out; the terminal as it was.
  static void LeaveThePictureAndTheList(const Tmux& tmux) {
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    tmux.Key("Escape");
    ASSERT_TRUE(tmux.WaitForText("PRESS F1 FOR HELP")) << tmux.Screen();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    tmux.Key("Escape");
    ASSERT_TRUE(tmux.WaitForText("EXIT=0")) << tmux.Screen();
    ExpectTerminalGivenBack(tmux);
  }

  // The bar from ".." to TOWER.ANS in examples/, and Enter views it.
  static void ViewTowerFromTheList(const Tmux& tmux) {
    for (int i = 0; i < 3; ++i) {
      tmux.Key("Right");
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    tmux.Key("Enter");
  }
};

TEST_F(TerminalTmux, ShowsTheTextScreenScrollsWhileDownIsHeldAndGivesTheTerminalBack) {
  Tmux tmux(80, 25);
  ASSERT_TRUE(tmux.started()) << "no tmux server: " << tmux.Screen();
  const std::string title = tmux.Title();
  tmux.Type(DemoCommand(tmux, "scroll"));
  ASSERT_TRUE(tmux.WaitForText("ROW 000 ")) << tmux.Screen();
  EXPECT_EQ(tmux.Line(0), "ROW 000 \u2588\u2593\u2592\u2591 \u263A\u263B\u2665");
  EXPECT_EQ(tmux.Line(24).substr(0, 8), "ROW 024 ");
  // The bytes in the cells are shown as glyphs and change no mode.
  EXPECT_EQ(tmux.Line(1).rfind("ROW 001 \u2190]0;PWNED\u2022\u2190[?1049l\u2190[31m", 0), 0u) << tmux.Line(1);
  EXPECT_EQ(tmux.Flags(), "1 0 1 0\n") << "alternate screen on, cursor hidden, mouse on, keypad untouched";
  const std::string colours = tmux.ScreenWithColours();
  EXPECT_NE(colours.find("\x1b[38;5;"), std::string::npos) << "256 colours on screen-256color";

  Hold(tmux, "Down", 1200);
  ASSERT_TRUE(tmux.WaitFor([](const std::string& s) { return s.rfind("ROW 000", 0) != 0; }));
  // Let go: the picture stops within the repeat gap and stays.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  const std::string stopped = tmux.Line(0);
  EXPECT_GT(std::stoi(stopped.substr(4, 3)), 5) << stopped;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(tmux.Line(0), stopped);

  tmux.Key("Escape");
  ASSERT_TRUE(tmux.WaitForText("EXIT=0")) << tmux.Screen();
  EXPECT_EQ(tmux.Title(), title);
  ExpectTerminalGivenBack(tmux);
}

TEST_F(TerminalTmux, ATerminalOfSixteenColoursGetsTheNearestOfThem) {
  Tmux tmux(80, 25, "xterm");
  ASSERT_TRUE(tmux.started()) << "no tmux server: " << tmux.Screen();
  tmux.Type(DemoCommand(tmux, "scroll"));
  ASSERT_TRUE(tmux.WaitForText("ROW 000 ")) << tmux.Screen();
  const std::string colours = tmux.ScreenWithColours();
  EXPECT_EQ(colours.find("38;5;"), std::string::npos);
  EXPECT_EQ(colours.find("38;2;"), std::string::npos);
  EXPECT_NE(colours.find("\x1b[93"), std::string::npos) << "bright yellow on blue";
  tmux.Key("Escape");
  ASSERT_TRUE(tmux.WaitForText("EXIT=0")) << tmux.Screen();
}

TEST_F(TerminalTmux, SignalsAndCrashesGiveTheTerminalBack) {
  struct Case {
    std::string how;
    std::string exit;
  } cases[] = {{"ctrl-c", "EXIT=130"}, {"TERM", "EXIT=143"}, {"HUP", "EXIT=129"},
               {"crash", "EXIT=139"},  {"USR1", "EXIT=138"}, {"PIPE", "EXIT=141"},
               {"XFSZ", "EXIT=153"},   {"PWR", "EXIT=158"},  {"RTMIN", "EXIT=162"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Tmux tmux(80, 25);
    ASSERT_TRUE(tmux.started()) << "no tmux server: " << tmux.Screen();
    tmux.Type(DemoCommand(tmux, c.how == "crash" ? "crash" : "scroll"));
    ASSERT_TRUE(tmux.WaitForText("ROW 000 ")) << tmux.Screen();
    if (c.how == "ctrl-c") {
      tmux.Key("C-c");
    } else if (c.how != "crash") {
      const std::string pid = ReadFile(tmux.dir() / "pid");
      ASSERT_FALSE(pid.empty());
      Shell("kill -s " + c.how + " " + pid);
    }
    ASSERT_TRUE(tmux.WaitForText(c.exit)) << tmux.Screen();
    ExpectTerminalGivenBack(tmux);
  }
}

TEST_F(TerminalTmux, AStopFromOutsideGivesTheTerminalToTheShellUntilFg) {
  Tmux tmux(80, 25);
  ASSERT_TRUE(tmux.started()) << "no tmux server: " << tmux.Screen();
  tmux.Type("env VORN_TERMINAL_DEMO=scroll VORN_DEMO_PIDFILE=" + Quote((tmux.dir() / "pid").string()) + " " +
            Quote(SelfPath()) + " 2>/dev/null");
  ASSERT_TRUE(tmux.WaitForText("ROW 000 ")) << tmux.Screen();
  const std::string pid = ReadFile(tmux.dir() / "pid");
  ASSERT_FALSE(pid.empty());
  Shell("kill -TSTP " + pid);
  ASSERT_TRUE(tmux.WaitFor([&](const std::string&) { return tmux.Flags() == "0 1 0 0\n"; })) << tmux.Flags();
  tmux.Type("fg");
  ASSERT_TRUE(tmux.WaitFor([&](const std::string&) { return tmux.Line(0).rfind("ROW 000 ", 0) == 0; }))
      << tmux.Screen();
  EXPECT_EQ(tmux.Flags(), "1 0 1 0\n");
  tmux.Key("Escape");
  ASSERT_TRUE(tmux.WaitFor([&](const std::string&) { return tmux.Flags() == "0 1 0 0\n"; })) << tmux.Flags();
  tmux.Type("echo EXIT=$?");
  ASSERT_TRUE(tmux.WaitForText("EXIT=0")) << tmux.Screen();
}

TEST_F(TerminalTmux, AResizeRedrawsAndAShortTerminalSaysWhatItLeavesOut) {
  Tmux tmux(80, 25);
  ASSERT_TRUE(tmux.started()) << "no tmux server: " << tmux.Screen();
  tmux.Type(DemoCommand(tmux, "scroll"));
  ASSERT_TRUE(tmux.WaitForText("ROW 000 ")) << tmux.Screen();
  // Larger: the screen centred, in black all round.
  tmux.Tmux_("resize-window -t t -x 100 -y 30");
  EXPECT_TRUE(tmux.WaitFor([&](const std::string&) { return tmux.Line(26).rfind("ROW 024", 10) == 10; }))
      << tmux.Screen();
  EXPECT_EQ(tmux.Line(2).substr(0, 17), std::string(10, ' ') + "ROW 000");
  {
    std::istringstream in(tmux.ScreenWithColours());
    std::string top;
    std::getline(in, top);
    EXPECT_NE(top.find("48;5;16m"), std::string::npos) << "the row above the screen is not black: " << top;
  }
  tmux.Tmux_("resize-window -t t -x 80 -y 20");
  EXPECT_TRUE(tmux.WaitForText("rows 1-19 of 25 shown")) << tmux.Screen();
  EXPECT_EQ(tmux.Line(18).substr(0, 8), "ROW 018 ");
  tmux.Key("Escape");
  ASSERT_TRUE(tmux.WaitForText("EXIT=0")) << tmux.Screen();
  EXPECT_EQ(tmux.Flags(), "0 1 0 0\n");
  // The terminal's own colours are back: nothing the shell shows is coloured.
  tmux.Type("clear; echo AFTER");
  ASSERT_TRUE(tmux.WaitForText("AFTER\n")) << tmux.Screen();
  EXPECT_EQ(tmux.ScreenWithColours().find("\x1b["), std::string::npos) << tmux.ScreenWithColours();
}

TEST_F(TerminalTmux, ATerminalSmallerThan80x24IsRefusedBeforeAnythingIsDrawn) {
  Tmux tmux(80, 23);
  ASSERT_TRUE(tmux.started()) << "no tmux server: " << tmux.Screen();
  tmux.Type(DemoCommand(tmux, "scroll"));
  ASSERT_TRUE(tmux.WaitForText("EXIT=2")) << tmux.Screen();
  EXPECT_EQ(ReadFile(tmux.dir() / "stderr"),
            "vornview: the terminal is 80x23 characters; the viewer needs at least 80x24\n");
  EXPECT_EQ(tmux.ScreenWithColours().find('\x1b'), std::string::npos) << "something was drawn";
  ExpectTerminalGivenBack(tmux);
}

TEST_F(TerminalTmux, CtrlZSuspendsUntilFgAndTheTerminalIsTheShellsMeanwhile) {
  Tmux tmux(80, 25);
  ASSERT_TRUE(tmux.started()) << "no tmux server: " << tmux.Screen();
  tmux.Type("stty -a > " + Quote((tmux.dir() / "before").string()) + "; env VORN_TERMINAL_DEMO=scroll " +
            Quote(SelfPath()) + " 2>/dev/null");
  ASSERT_TRUE(tmux.WaitForText("ROW 000 ")) << tmux.Screen();
  tmux.Key("C-z");
  ASSERT_TRUE(tmux.WaitFor([&](const std::string&) { return tmux.Flags() == "0 1 0 0\n"; })) << tmux.Flags();
  // The shell has the terminal as it was: its settings, and it runs commands.
  tmux.Type("stty -a > " + Quote((tmux.dir() / "after").string()) + "; echo stopped-$((6*7))");
  ASSERT_TRUE(tmux.WaitForText("stopped-42\n")) << tmux.Screen();
  EXPECT_EQ(ReadFile(tmux.dir() / "before"), ReadFile(tmux.dir() / "after")) << "stty -a changed while stopped";
  tmux.Type("fg");
  ASSERT_TRUE(tmux.WaitFor([&](const std::string&) { return tmux.Line(0).rfind("ROW 000 ", 0) == 0; }))
      << tmux.Screen();
  EXPECT_EQ(tmux.Flags(), "1 0 1 0\n");
  tmux.Key("Escape");
  ASSERT_TRUE(tmux.WaitFor([&](const std::string&) { return tmux.Flags() == "0 1 0 0\n"; })) << tmux.Flags();
  tmux.Type("echo EX\"\"IT=$?");
  ASSERT_TRUE(tmux.WaitForText("EXIT=0")) << tmux.Screen();
}

TEST_F(TerminalTmux, ADumbTerminalIsRefusedBeforeAnythingIsDrawn) {
  Tmux tmux(80, 25);
  ASSERT_TRUE(tmux.started()) << "no tmux server: " << tmux.Screen();
  tmux.Type("TERM=dumb; export TERM; " + DemoCommand(tmux, "scroll"));
  ASSERT_TRUE(tmux.WaitForText("EXIT=2")) << tmux.Screen();
  EXPECT_EQ(ReadFile(tmux.dir() / "stderr"),
            "vornview: the terminal display needs a terminal that takes control sequences (TERM is dumb)\n");
  EXPECT_EQ(tmux.ScreenWithColours().find('\x1b'), std::string::npos) << "something was drawn";
}

// --- The real program ---------------------------------------------------------

std::string RightTrimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

const fs::path kExamples = fs::path(VORN_SOURCE_DIR) / "examples";

// vornview run from the pane's shell in `directory`; stderr to a file unless
// `stderr_to_pane`, the exit status echoed afterwards (once "after" is
// written, so that a test that sees EXIT= can read it). The command line
// spells it EX""IT=, so that only the echo, not the typed line, shows EXIT=.
std::string ViewerCommand(const Tmux& tmux, const fs::path& directory, const std::string& args,
                          bool stderr_to_pane = false) {
  return "cd " + Quote(directory.string()) + "; stty -a > " + Quote((tmux.dir() / "before").string()) + "; " +
         Quote(VORN_BINARY) + " --video=terminal " + args +
         (stderr_to_pane ? "" : " 2> " + Quote((tmux.dir() / "stderr").string())) + "; s=$?; stty -a > " +
         Quote((tmux.dir() / "after").string()) + "; echo EX\"\"IT=$s";
}

TEST_F(TerminalTmux, AnExamplePictureShowsAsTheHeadlessScreenDoesAndScrollsWhileDownIsHeld) {
  // What the screen holds, from a headless run of the same file.
  const fs::path prefix = fs::temp_directory_path() / ("vorn_term_snap_" + std::to_string(::getpid()));
  const testbin::Result headless =
      testbin::Run({"--video=headless", "--keys=wait:300", "--snapshot=" + prefix.string(), "TOWER.ANS"}, kExamples);
  ASSERT_EQ(headless.status, 124) << headless.err;
  const testjson::Value snapshot = testjson::Parse(testbin::Slurp(prefix.string() + ".json"));
  fs::remove(prefix.string() + ".json");
  fs::remove(prefix.string() + ".png");

  Tmux tmux(80, 25);
  ASSERT_TRUE(tmux.started()) << "no tmux server: " << tmux.Screen();
  const std::string title = tmux.Title();
  tmux.Type(ViewerCommand(tmux, kExamples, "TOWER.ANS"));
  const std::string first = RightTrimmed(snapshot["text"][0].Str());
  ASSERT_TRUE(tmux.WaitFor([&](const std::string&) { return tmux.Line(0) == first; })) << tmux.Screen();
  for (size_t row = 0; row < 25; ++row) {
    EXPECT_EQ(tmux.Line(static_cast<int>(row)), RightTrimmed(snapshot["text"][row].Str())) << "row " << row;
  }

  Hold(tmux, "Down", 1500);
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  const std::string stopped = tmux.Screen();
  EXPECT_NE(tmux.Line(0), first) << "Down held did not move the picture";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(tmux.Screen(), stopped) << "the picture kept moving after Down was let go";

  tmux.Key("Escape");
  ASSERT_TRUE(tmux.WaitForText("EXIT=0")) << tmux.Screen();
  EXPECT_EQ(tmux.Title(), title);
  ExpectTerminalGivenBack(tmux);
}

// The rows of a headless run's snapshot: what the machine's screen holds.
std::vector<std::string> HeadlessRows(const std::vector<std::string>& args) {
  const fs::path prefix = fs::temp_directory_path() / ("vorn_term_snap_" + std::to_string(::getpid()));
  std::vector<std::string> all = {"--video=headless", "--keys=wait:500", "--snapshot=" + prefix.string()};
  all.insert(all.end(), args.begin(), args.end());
  const testbin::Result run = testbin::Run(all, kExamples);
  std::vector<std::string> rows;
  if (run.status != 124) return rows;
  const testjson::Value snapshot = testjson::Parse(testbin::Slurp(prefix.string() + ".json"));
  for (const testjson::Value& row : snapshot["text"].array) rows.push_back(RightTrimmed(row.Str()));
  fs::remove(prefix.string() + ".json");
  fs::remove(prefix.string() + ".png");
  return rows;
}

TEST_F(TerminalTmux, TheSelectionScreenLeadsToAPictureAndBackAndEscLeaves) {
  const std::vector<std::string> selection = HeadlessRows({});
  const std::vector<std::string> tower = HeadlessRows({"TOWER.ANS"});
  ASSERT_EQ(selection.size(), 25u);
  ASSERT_EQ(tower.size(), 25u);
  Tmux tmux(80, 25);
  ASSERT_TRUE(tmux.started()) << "no tmux server: " << tmux.Screen();
  tmux.Type(ViewerCommand(tmux, kExamples, ""));
  ASSERT_TRUE(tmux.WaitForText("PRESS F1 FOR HELP")) << tmux.Screen();
  EXPECT_EQ(tmux.Line(24), "PRESS F1 FOR HELP" + std::string(34, ' ') + "SPEED: [5]   MODE: [80x25]");
  for (int row = 0; row < 25; ++row) EXPECT_EQ(tmux.Line(row), selection[static_cast<size_t>(row)]) << "row " << row;

  ViewTowerFromTheList(tmux);
  ASSERT_TRUE(tmux.WaitFor([&](const std::string&) { return tmux.Line(1) == tower[1]; })) << tmux.Screen();
  for (int row = 0; row < 25; ++row) EXPECT_EQ(tmux.Line(row), tower[static_cast<size_t>(row)]) << "row " << row;

  LeaveThePictureAndTheList(tmux);
}

TEST_F(TerminalTmux, In80x24TheSelectionScreenKeepsItsStatusLineAndAPictureSaysWhatIsCut) {
  const std::vector<std::string> selection = HeadlessRows({});
  ASSERT_EQ(selection.size(), 25u);
  Tmux tmux(80, 24);
  ASSERT_TRUE(tmux.started()) << "no tmux server: " << tmux.Screen();
  tmux.Type(ViewerCommand(tmux, kExamples, ""));
  ASSERT_TRUE(tmux.WaitForText("PRESS F1 FOR HELP")) << tmux.Screen();
  // Rows 2 to 25 of the screen: the title's top row is the one given up.
  for (int row = 0; row < 24; ++row)
    EXPECT_EQ(tmux.Line(row), selection[static_cast<size_t>(row + 1)]) << "row " << row;

  // TOWER.ANS viewed: its top rows, and a note.
  ViewTowerFromTheList(tmux);
  ASSERT_TRUE(tmux.WaitForText("80x25: rows 1-23 of 25 shown")) << tmux.Screen();
  const std::vector<std::string> tower = HeadlessRows({"TOWER.ANS"});
  ASSERT_EQ(tower.size(), 25u);
  for (int row = 0; row < 23; ++row) EXPECT_EQ(tmux.Line(row), tower[static_cast<size_t>(row)]) << "row " << row;

  // Narrower than 80 columns: the left columns, and a note that says so.
  tmux.Tmux_("resize-window -t t -x 70 -y 30");
  EXPECT_TRUE(tmux.WaitForText("80x25: columns 1-70 of 80 shown")) << tmux.Screen();
  EXPECT_EQ(tmux.Line(0), RightTrimmed(tower[0].substr(0, 70)));
  tmux.Tmux_("resize-window -t t -x 80 -y 24");
  LeaveThePictureAndTheList(tmux);
}

// Text pasted (bracketed) or typed ahead in one burst reaches the path field
// whole, although the BIOS key buffer holds 15 keys.
TEST_F(TerminalTmux, PastedAndTypedAheadTextReachesThePathFieldWhole) {
  Tmux tmux(80, 25);
  ASSERT_TRUE(tmux.started()) << "no tmux server: " << tmux.Screen();
  tmux.Type(ViewerCommand(tmux, kExamples, ""));
  ASSERT_TRUE(tmux.WaitForText("PRESS F1 FOR HELP")) << tmux.Screen();
  const std::string path_line = tmux.Line(12);
  tmux.Key("c");
  const auto cleared = [&] {
    std::string backspaces;
    for (int i = 0; i < 60; ++i) backspaces += "BSpace ";
    tmux.Key(backspaces);
    return tmux.WaitForText("CURRENT PATH:  \u00b7\u00b7\u00b7\u00b7\u00b7\u00b7\u00b7\u00b7");
  };
  ASSERT_TRUE(cleared()) << tmux.Screen();
  tmux.Tmux_("set-buffer " + Quote("C:\\ART\\PICTURES\\OF\\A\\LONG\\WAY\\*.ANS"));
  tmux.Tmux_("paste-buffer -p -t t");
  EXPECT_TRUE(tmux.WaitForText("CURRENT PATH:  C:\\ART\\PICTURES\\OF\\A\\LONG\\WAY\\*.ANS\u00b7")) << tmux.Screen();
  ASSERT_TRUE(cleared()) << tmux.Screen();
  tmux.Tmux_("send-keys -t t -l " + Quote("D:\\TYPED\\AHEAD\\IN\\ONE\\BURST\\*.ANS"));
  EXPECT_TRUE(tmux.WaitForText("CURRENT PATH:  D:\\TYPED\\AHEAD\\IN\\ONE\\BURST\\*.ANS\u00b7")) << tmux.Screen();
  tmux.Key("Escape");
  ASSERT_TRUE(tmux.WaitFor([&](const std::string&) { return tmux.Line(12) == path_line; })) << tmux.Screen();
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  tmux.Key("Escape");
  ASSERT_TRUE(tmux.WaitForText("EXIT=0")) << tmux.Screen();
  ExpectTerminalGivenBack(tmux);
}

// A wheel notch (as the terminal reports it, SGR 1006) is an arrow key's
// step on the selection screen and three rows in the viewer, as in the window.
TEST_F(TerminalTmux, TheWheelMovesTheBarARowAndScrollsThePicture) {
  Tmux tmux(80, 25);
  ASSERT_TRUE(tmux.started()) << "no tmux server: " << tmux.Screen();
  const fs::path list = tmux.dir() / "list";
  fs::create_directories(list);
  for (int i = 0; i < 30; ++i) std::ofstream(list / ("A" + std::to_string(10 + i) + ".ANS")) << "x";
  tmux.Type(ViewerCommand(tmux, list, ""));
  ASSERT_TRUE(tmux.WaitForText("A39.ANS")) << tmux.Screen();
  const std::string first = tmux.ScreenWithColours();
  const std::string notch_down = "send-keys -t t -l " + Quote("\x1b[<65;40;12M");
  tmux.Tmux_(notch_down);
  ASSERT_TRUE(tmux.WaitFor([&](const std::string&) { return tmux.ScreenWithColours() != first; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string after_notch = tmux.ScreenWithColours();
  tmux.Key("Up");
  ASSERT_TRUE(tmux.WaitFor([&](const std::string&) { return tmux.ScreenWithColours() == first; }))
      << "one Up does not undo the notch";
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  tmux.Key("Down");
  EXPECT_TRUE(tmux.WaitFor([&](const std::string&) { return tmux.ScreenWithColours() == after_notch; }))
      << "the notch is not the step of Down";
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  tmux.Key("Escape");
  ASSERT_TRUE(tmux.WaitForText("EXIT=0")) << tmux.Screen();

  const fs::path prefix = tmux.dir() / "wheel";
  tmux.Type("clear; " +
            ViewerCommand(tmux, kExamples, "--keys=wait:5000 --snapshot=" + Quote(prefix.string()) + " TOWER.ANS"));
  ASSERT_TRUE(tmux.WaitForText("\u2588")) << tmux.Screen();
  tmux.Tmux_(notch_down);
  tmux.Tmux_(notch_down);
  ASSERT_TRUE(tmux.WaitForText("EXIT=124")) << tmux.Screen();
  const testjson::Value snapshot = testjson::Parse(testbin::Slurp(prefix.string() + ".json"));
  const int64_t scan_lines = snapshot["crtc_start"].Int() / 80 * 16 + snapshot["preset_row_scan"].Int();
  EXPECT_EQ(scan_lines, 2 * 3 * 16) << "two notches scroll three rows each";
}

// Keys that arrive in one read (over SSH keys come batched) all count:
// four Right arrows sent together move the bar four entries, alone or with
// the Enter that follows them in the same read.
TEST_F(TerminalTmux, KeysThatArriveTogetherAllCount) {
  Tmux tmux(80, 25);
  ASSERT_TRUE(tmux.started()) << "no tmux server: " << tmux.Screen();
  const fs::path list = tmux.dir() / "list";
  fs::create_directories(list);
  for (int i = 10; i < 40; ++i) std::ofstream(list / ("A" + std::to_string(i) + ".ANS")) << "PICTURE A" << i;
  const std::string four_rights = "\x1b[C\x1b[C\x1b[C\x1b[C";
  for (const bool enter_with_them : {true, false}) {
    SCOPED_TRACE(enter_with_them ? "Enter in the same read" : "Enter after them");
    tmux.Type("clear; " + ViewerCommand(tmux, list, ""));
    ASSERT_TRUE(tmux.WaitForText("A39.ANS")) << tmux.Screen();
    // The bar starts on "..": four entries on is A13.
    const auto a13_row = [&] {
      std::istringstream in(tmux.ScreenWithColours());
      std::string line;
      while (std::getline(in, line) && line.find("A13.ANS") == std::string::npos) {
      }
      return line;
    };
    const std::string before = a13_row();
    tmux.Tmux_("send-keys -t t -l " + Quote(four_rights + (enter_with_them ? "\r" : "")));
    if (!enter_with_them) {
      ASSERT_TRUE(tmux.WaitFor([&](const std::string&) { return a13_row() != before; })) << tmux.Screen();
      tmux.Key("Enter");
    }
    EXPECT_TRUE(tmux.WaitForText("PICTURE A13")) << tmux.Screen();
    tmux.Key("Escape");
    ASSERT_TRUE(tmux.WaitForText("A39.ANS")) << tmux.Screen();
    tmux.Key("Escape");
    ASSERT_TRUE(tmux.WaitForText("EXIT=0")) << tmux.Screen();
  }
}

TEST_F(TerminalTmux, AKeyScriptDrivesTheTerminalInRealTime) {
  Tmux tmux(80, 25);
  ASSERT_TRUE(tmux.started()) << "no tmux server: " << tmux.Screen();
  const fs::path prefix = tmux.dir() / "shot";
  tmux.Type(ViewerCommand(tmux, kExamples,
                          "--keys='wait:300 down*800 wait:300' --snapshot=" + Quote(prefix.string()) + " TOWER.ANS"));
  ASSERT_TRUE(tmux.WaitForText("EXIT=124")) << tmux.Screen();
  const testjson::Value snapshot = testjson::Parse(testbin::Slurp(prefix.string() + ".json"));
  EXPECT_GT(snapshot["crtc_start"].Int(), 0) << "Down held by the script moved nothing";
  EXPECT_TRUE(snapshot["exit_code"].IsNull());
  ExpectTerminalGivenBack(tmux);
}

TEST_F(TerminalTmux, NoMouseLeavesMouseReportingOff) {
  Tmux tmux(80, 25);
  ASSERT_TRUE(tmux.started()) << "no tmux server: " << tmux.Screen();
  tmux.Type(ViewerCommand(tmux, kExamples, "--no-mouse VORN.ANS"));
  ASSERT_TRUE(tmux.WaitForText("\u2588")) << tmux.Screen();
  EXPECT_EQ(tmux.Flags(), "1 0 0 0\n");
  tmux.Key("Escape");
  ASSERT_TRUE(tmux.WaitForText("EXIT=0")) << tmux.Screen();
  ExpectTerminalGivenBack(tmux);
}

TEST_F(TerminalTmux, ModeKeysShow80x50InPartAndTheOverviewInHalfBlocks) {
  Tmux tmux(80, 25);
  ASSERT_TRUE(tmux.started()) << "no tmux server: " << tmux.Screen();
  tmux.Type(ViewerCommand(tmux, kExamples, "TOWER.ANS"));
  ASSERT_TRUE(tmux.WaitForText("\u2588")) << tmux.Screen();
  tmux.Key("+");
  EXPECT_TRUE(tmux.WaitForText("80x50: rows 1-24 of 50 shown")) << tmux.Screen();
  // Without release events a key counts as held until its repeats would
  // have come: a key pressed later than the quickest repeat could come
  // must wait that long to be a new press.
  const auto let_go = [] { std::this_thread::sleep_for(std::chrono::milliseconds(800)); };
  let_go();
  tmux.Key("-");
  EXPECT_TRUE(tmux.WaitFor([](const std::string& s) { return s.find("80x50") == std::string::npos; }));
  let_go();
  // A quick double tap is two presses: 80x25 to 80x50 to the overview.
  tmux.Key("+");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  tmux.Key("+");
  // The overview: half blocks (spaces where both halves agree) over all rows.
  EXPECT_TRUE(tmux.WaitFor([&](const std::string& screen) {
    int rows_with_blocks = 0;
    for (int row = 0; row < 25; ++row) rows_with_blocks += tmux.Line(row).find("\u2580") != std::string::npos;
    return rows_with_blocks >= 20 && screen.find("80x50") == std::string::npos;
  })) << tmux.Screen();
  let_go();
  tmux.Key("-");
  EXPECT_TRUE(tmux.WaitForText("80x50: rows 1-24 of 50 shown")) << tmux.Screen();
  let_go();
  tmux.Key("Escape");
  ASSERT_TRUE(tmux.WaitForText("EXIT=0")) << tmux.Screen();
  ExpectTerminalGivenBack(tmux);
}

TEST_F(TerminalTmux, TheNotFoundMessageComesAfterTheTerminalIsBackAndAHostileNameShowsAsGlyphs) {
  Tmux tmux(80, 25);
  ASSERT_TRUE(tmux.started()) << "no tmux server: " << tmux.Screen();
  const std::string title = tmux.Title();
  // A name that would retitle the window, leave the alternate screen and turn the text red.
  tmux.Type(ViewerCommand(tmux, kExamples, "\"$(printf '\\033]0;PWNED\\007\\033[?1049l\\033[31mX.ANS')\"",
                          /*stderr_to_pane=*/true));
  ASSERT_TRUE(tmux.WaitForText("EXIT=1")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("File \u2190]0;PWNED\u2022\u2190[?1049l\u2190[31mX.ANS not found!\nEXIT=1"),
            std::string::npos)
      << tmux.Screen();
  EXPECT_EQ(tmux.Title(), title);
  ExpectTerminalGivenBack(tmux);
}

TEST_F(TerminalTmux, AHostileFileLeavesTheTerminalAsItWas) {
  Tmux tmux(80, 25);
  ASSERT_TRUE(tmux.started()) << "no tmux server: " << tmux.Screen();
  const std::string title = tmux.Title();
  {
    std::ofstream art(tmux.dir() / "HOSTILE.ANS", std::ios::binary);
    art << "Hello \x1b]0;PWNED\x07 \x1b"
           "c \x1bP+q\x1b\\ \x07\x9b"
           "31m \x1b[?1049l\x1b[?25h\x1b[?1000l "
        << "\x1b]8;;http://example.invalid\x1b\\link\x1b[31mred\r\n";
  }
  tmux.Type(ViewerCommand(tmux, tmux.dir(), "HOSTILE.ANS", /*stderr_to_pane=*/true));
  // Whether the program shows it or stops at an escape sequence it does not know,
  // the modes stay as the viewer set them and come back as they were.
  ASSERT_TRUE(tmux.WaitFor([](const std::string& s) {
    return s.find("Hello") != std::string::npos || s.find("EXIT=") != std::string::npos;
  })) << tmux.Screen();
  if (tmux.Screen().find("EXIT=") == std::string::npos) {
    EXPECT_EQ(tmux.Flags(), "1 0 1 0\n");
    tmux.Key("Escape");
  }
  ASSERT_TRUE(tmux.WaitForText("EXIT=")) << tmux.Screen();
  EXPECT_EQ(tmux.Title(), title);
  ExpectTerminalGivenBack(tmux);
}

// A picture playing at a modem's rate: the terminal's title is the window's
// (the SAUCE title made safe, the rate), follows B, and the terminal's own
// title comes back when the program leaves, by Esc or by Ctrl+C.
TEST_F(TerminalTmux, ThePlayingRateShowsInTheTerminalsTitleUntilTheProgramLeaves) {
  Tmux tmux(80, 25);
  ASSERT_TRUE(tmux.started()) << "no tmux server: " << tmux.Screen();
  const std::string title = tmux.Title();
  {
    testsauce::Fields fields;
    fields.title = "\x1b]0;PWNED\x07\xdbTower";
    std::string picture;
    for (int row = 0; row < 200; ++row) picture += "row " + std::to_string(row) + std::string(60, '.') + "\r\n";
    std::ofstream(tmux.dir() / "PLAY.ANS", std::ios::binary) << testsauce::WithSauce(picture, fields);
  }
  const std::string shown = "VORN ANSI VIEWER - \u2190]0;PWNED\u2022\u2588Tower - Vorn - Test Group";
  const auto title_is = [&](const std::string& wanted) {
    return tmux.WaitFor([&](const std::string&) { return tmux.Title() == wanted + "\n"; });
  };
  for (const std::string way_out : {"Escape", "C-c"}) {
    SCOPED_TRACE(way_out);
    tmux.Type("clear");
    tmux.Type(ViewerCommand(tmux, tmux.dir(), "--baud=2400 PLAY.ANS"));
    ASSERT_TRUE(tmux.WaitForText("row 1")) << tmux.Screen();
    ASSERT_TRUE(title_is(shown + " - 2400 bit/s")) << tmux.Title();
    tmux.Key("b");
    ASSERT_TRUE(title_is(shown + " - 9600 bit/s")) << tmux.Title();
    tmux.Key(way_out);
    ASSERT_TRUE(tmux.WaitForText(way_out == "C-c" ? "EXIT=130" : "EXIT=0")) << tmux.Screen();
    EXPECT_EQ(tmux.Title(), title);
    ExpectTerminalGivenBack(tmux);
  }
  // Ctrl+Z gives the terminal its own title while the program is stopped;
  // fg sets the program's again.
  tmux.Type("clear; cd " + Quote(tmux.dir().string()) + "; " + Quote(VORN_BINARY) +
            " --video=terminal --baud=2400 PLAY.ANS 2>/dev/null");
  ASSERT_TRUE(title_is(shown + " - 2400 bit/s")) << tmux.Title();
  tmux.Key("C-z");
  ASSERT_TRUE(title_is(title.substr(0, title.size() - 1))) << tmux.Title();
  tmux.Type("fg");
  ASSERT_TRUE(title_is(shown + " - 2400 bit/s")) << tmux.Title();
  tmux.Key("Escape");
  ASSERT_TRUE(tmux.WaitFor([&](const std::string&) { return tmux.Flags() == "0 1 0 0\n"; })) << tmux.Flags();
  EXPECT_EQ(tmux.Title(), title);
}

// The viewer at rest blocks in the terminal host until something comes: a
// resize is still drawn, a key pressed after a long rest still moves the
// picture, and SIGTERM still ends the run with the terminal given back.
TEST_F(TerminalTmux, AViewerAtRestDrawsAResizeSeesAKeyAndEndsOnSigterm) {
  const std::vector<std::string> rows = HeadlessRows({"TOWER.ANS"});
  ASSERT_EQ(rows.size(), 25u);
  Tmux tmux(80, 25);
  ASSERT_TRUE(tmux.started()) << "no tmux server: " << tmux.Screen();
  tmux.Type(ViewerCommand(tmux, kExamples, "TOWER.ANS"));
  ASSERT_TRUE(tmux.WaitFor([&](const std::string&) { return tmux.Line(0) == rows[0]; })) << tmux.Screen();
  const auto shown_at = [&](int top, size_t left) {
    for (size_t row = 0; row < rows.size(); ++row) {
      const std::string want = rows[row].empty() ? "" : std::string(left, ' ') + rows[row];
      if (tmux.Line(top + static_cast<int>(row)) != want) return false;
    }
    return true;
  };

  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // at rest
  tmux.Tmux_("resize-window -t t -x 100 -y 30");
  EXPECT_TRUE(tmux.WaitFor([&](const std::string&) { return shown_at(2, 10); })) << tmux.Screen();

  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  Hold(tmux, "Down", 1000);
  EXPECT_TRUE(tmux.WaitFor([&](const std::string&) { return !shown_at(2, 10); }))
      << "Down held after the rest did not move the picture";

  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  tmux.Tmux_("resize-window -t t -x 80 -y 25");
  EXPECT_TRUE(tmux.WaitFor([&](const std::string&) { return tmux.Line(0) != rows[0] && !tmux.Line(24).empty(); }))
      << tmux.Screen();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  std::string shell = tmux.Tmux_("display-message -p -t t '#{pane_pid}'");
  shell = shell.substr(0, shell.find('\n'));
  std::istringstream children(ReadFile("/proc/" + shell + "/task/" + shell + "/children"));
  std::string viewer;
  children >> viewer;
  ASSERT_FALSE(viewer.empty()) << "no viewer under the pane's shell " << shell;
  Shell("kill -TERM " + viewer);
  ASSERT_TRUE(tmux.WaitForText("EXIT=143")) << tmux.Screen();
  tmux.Type("clear");
  ExpectTerminalGivenBack(tmux);
}

}  // namespace
