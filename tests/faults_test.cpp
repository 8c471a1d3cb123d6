// Faults: what a viewer meets in files nobody checked. The real binary run
// headless on names that are no ordinary file (directories, patterns, pipes,
// devices, links that lead nowhere or in a circle, files and directories the
// user may not read), on empty and huge files and on awkward names; and, in
// process, on files that change between the length test and the read and on
// heaps too small for the two picture buffers or the selection screen; a
// directory of 10 000 pictures on the selection screen; and every way out
// under the terminal host in tmux. Every way out must give the right status
// and message, never hang, never let a raw byte of a name or a file reach
// the terminal, leave vector 09h with the BIOS and the terminal as it was.
//
// Faults that need an ordinary user (a file or a directory the user may not
// read) run the binary, or the in-process step, as "nobody" when the tests
// run as the super-user, who reads everything.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/files/run_error_reason.h"
#include "picker_selection_fixture.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "shell/program.h"
#include "support/mini_json.h"
#include "support/run_binary.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
constexpr int kHung = -2;

bool RunningAsRoot() { return ::geteuid() == 0; }

// True when `text` is well-formed UTF-8 without ESC or other C0 controls but
// the line break: what may reach the user's terminal from the program.
bool CleanTerminalText(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c < 0x20 && c != '\n') return false;
      ++i;
      continue;
    }
    const int extra = c >= 0xF5 ? -1 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 ? 1 : -1;
    if (extra < 0 || i + static_cast<size_t>(extra) >= text.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(text[i + static_cast<size_t>(k)]) & 0xC0) != 0x80) return false;
    }
    i += static_cast<size_t>(extra) + 1;
  }
  return true;
}

// True when every directory above `path` lets others pass (search bit for
// "others"): what "nobody" needs to reach it.
bool OthersCanReach(const fs::path& path) {
  for (fs::path p = path.parent_path(); !p.empty(); p = p.parent_path()) {
    struct stat st;
    if (::stat(p.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
    if (p == p.root_path()) break;
  }
  return true;
}

// The binary as "nobody" may run it. The build tree may lie in a directory
// only its owner may enter (a fresh clone in a private temporary directory),
// so the binary is copied once to a directory of its own in the temporary
// directory, removed when the tests end. Empty, with `why`, when no place
// the unprivileged user can reach is found.
const std::string& UnprivilegedBinary(std::string& why) {
  struct Copy {
    fs::path dir;
    std::string binary;
    std::string why;
    Copy() {
      if (OthersCanReach(VORN_BINARY)) {
        binary = VORN_BINARY;
        return;
      }
      dir = fs::temp_directory_path() / ("vorn_nobody_" + std::to_string(::getpid()));
      std::error_code ec;
      fs::remove_all(dir, ec);
      if (!fs::create_directory(dir, ec) || ::chmod(dir.c_str(), 0755) != 0 || !OthersCanReach(dir / "vornview")) {
        why = "neither the build tree nor " + fs::temp_directory_path().string() + " can be reached by others";
        return;
      }
      const fs::path copy = dir / "vornview";
      if (!fs::copy_file(VORN_BINARY, copy, ec) || ::chmod(copy.c_str(), 0755) != 0) {
        why = "cannot copy the binary to " + copy.string() + ": " + ec.message();
        return;
      }
      binary = copy.string();
    }
    ~Copy() {
      std::error_code ec;
      if (!dir.empty()) fs::remove_all(dir, ec);
    }
  };
  static const Copy copy;
  why = copy.why;
  return copy.binary;
}

// Runs VORN_BINARY headless in `cwd`, as "nobody" when `unprivileged` and we
// are the super-user. A run that has not ended after 20 s is killed and
// reported as hung.
testbin::Result RunBinary(const std::vector<std::string>& args, const fs::path& cwd, bool unprivileged) {
  const std::string out_path = (cwd / "stdout.txt").string();
  const std::string err_path = (cwd / "stderr.txt").string();
  const bool drop = unprivileged && ::geteuid() == 0;
  std::string why;
  std::vector<std::string> argv_s = {drop ? UnprivilegedBinary(why) : std::string(VORN_BINARY)};
  if (argv_s[0].empty()) {
    ADD_FAILURE() << "cannot run the binary as \"nobody\": " << why;
    return {};
  }
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) ::_exit(126);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    if (drop) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(126);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  testbin::Result r;
  if (pid < 0) return r;
  int wstatus = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (::waitpid(pid, &wstatus, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &wstatus, 0);
      r.status = kHung;
      return r;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // waiting for the child, not timing it
  }
  if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
  r.out = testbin::Slurp(out_path);
  r.err = testbin::Slurp(err_path);
  return r;
}

class Faults : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vorn_faults_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    Unlock();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // An unprivileged run must be able to write its snapshot here.
    if (RunningAsRoot()) {
      ASSERT_EQ(::chown(dir_.c_str(), kNobody, kNobody), 0);
    }
    prefix_ = (dir_ / "snap").string();
  }
  void TearDown() override {
    Unlock();
    fs::remove_all(dir_);
  }
  // Gives every locked entry its permissions back so that it can be removed.
  void Unlock() {
    std::error_code ec;
    for (const auto& path : locked_) fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
  }

  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  void Lock(const std::string& name) {
    locked_.push_back(dir_ / name);
    ASSERT_EQ(::chmod((dir_ / name).c_str(), 0), 0);
  }
  // The binary on `name` (after "--"): Enter leaves the picture.
  testbin::Result View(const std::string& name, const std::string& keys = "wait:200 snap enter wait:300",
                       bool unprivileged = false) {
    return RunBinary({"--video=headless", "--keys=" + keys, "--snapshot=" + prefix_, "--", name}, dir_, unprivileged);
  }
  testjson::Value Snapshot(const std::string& suffix = "") const {
    return testjson::Parse(testbin::Slurp(prefix_ + suffix + ".json"));
  }
  // What every run must leave: the snapshot of its end with the status as
  // exit code and the BIOS keyboard handler back in vector 09h; and only
  // clean text on the terminal.
  void ExpectCleanEnd(const testbin::Result& r, int status) {
    ASSERT_NE(r.status, kHung) << "the run did not end";
    EXPECT_EQ(r.status, status) << r.err;
    EXPECT_TRUE(CleanTerminalText(r.err)) << r.err;
    EXPECT_TRUE(CleanTerminalText(r.out)) << r.out;
    const auto snap = Snapshot();
    EXPECT_EQ(snap["exit_code"].Int(), status);
    EXPECT_EQ(snap["keyboard_vector"].Str(), "bios");
  }

  fs::path dir_;
  std::string prefix_;
  std::vector<fs::path> locked_;
};

// Names that are no ordinary file: each ends with its own status and line.
TEST_F(Faults, NamesThatAreNoOrdinaryFile) {
  if (std::string why; RunningAsRoot() && UnprivilegedBinary(why).empty()) GTEST_SKIP() << why;
  fs::create_directories(dir_ / "ART");
  Write("ONE.ANS", "1");
  Write("TWO.ANS", "2");
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0644), 0);
  fs::create_symlink("loop", dir_ / "loop");
  fs::create_symlink("nowhere.ans", dir_ / "dangling.ans");
  fs::create_directories(dir_ / "LOCKED");
  Write("LOCKED/IN.ANS", "in");
  Write("SECRET.ANS", "secret");
  Lock("SECRET.ANS");
  Lock("LOCKED");
  const struct {
    std::string name;
    int status;
    std::string err;
  } cases[] = {
      {"ART", 103, "Runtime error 103\nvornview: ART: a directory, not a file\n"},         // exists, does not open
      {"*.ANS", 103, "Runtime error 103\nvornview: *.ANS: a pattern, not a file name\n"},  // matches
      {"pipe", 103, "Runtime error 103\nvornview: pipe: a pipe or device, not a file\n"},  // never waited on
      {"/dev/null", 103, "Runtime error 103\nvornview: /dev/null: a pipe or device, not a file\n"},
      {"/dev/zero", 103, "Runtime error 103\nvornview: /dev/zero: a pipe or device, not a file\n"},
      {"NUL", 1, "File NUL not found!\n"},    // no DOS device names on this machine
      {"loop", 1, "File loop not found!\n"},  // a link to itself
      {"loop/X.ANS", 1, "File loop/X.ANS not found!\n"},
      {"dangling.ans", 1, "File dangling.ans not found!\n"},
      {"SECRET.ANS", 103, "Runtime error 103\nvornview: SECRET.ANS: permission denied\n"},  // listed, not opened
      {"LOCKED/IN.ANS", 1, "File LOCKED/IN.ANS not found!\n"},  // in a directory the user may not read
      {"LOCKED", 103, "Runtime error 103\nvornview: LOCKED: a directory, not a file\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = View(c.name, "wait:200 enter wait:300", true);
    ExpectCleanEnd(r, c.status);
    EXPECT_EQ(r.err, c.err);
  }
}

// Batch export of a folder in which not every picture can be converted:
// each that cannot gets a line, the others their PNGs, and the status says
// that not all were converted.
TEST_F(Faults, BatchExportOfAFolderWithRefusedAndUnreadablePictures) {
  if (std::string why; RunningAsRoot() && UnprivilegedBinary(why).empty()) GTEST_SKIP() << why;
  fs::create_directories(dir_ / "ART/SUB");
  Write("ART/GOOD.ANS", "\x1b[1;33mGOOD\r\n");
  Write("ART/GOOD.ice", "\x1b[44m  \r\n");  // its PNG would be GOOD.ANS's
  Write("ART/Long Name.ans", "long");
  Write("ART/SUB/DEEP.ANS", "deep");
  Write("ART/BAD.ANS", "ok\x1b[5nthere");  // an unknown final runs on to the h
  Write("ART/LOCKED.ANS", "secret");
  Lock("ART/LOCKED.ANS");
  ASSERT_EQ(::mkfifo((dir_ / "ART/PIPE.ANS").c_str(), 0644), 0);
  fs::create_symlink("nowhere", dir_ / "ART/GONE.ANS");
  Write("ART/notes.txt", "not a picture");

  const auto r = RunBinary({"--out-dir=PNG", "--recursive", "-j", "3", "ART"}, dir_, true);
  ASSERT_NE(r.status, kHung) << "the batch did not end";
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(CleanTerminalText(r.err)) << r.err;
  for (const char* png : {"PNG/GOOD.png", "PNG/Long Name.png", "PNG/SUB/DEEP.png"}) {
    EXPECT_EQ(testbin::Slurp(dir_ / png).substr(0, 8), "\x89PNG\r\n\x1a\n") << png;
  }
  size_t pngs = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir_ / "PNG")) pngs += entry.is_regular_file();
  EXPECT_EQ(pngs, 3u) << "only the converted pictures have PNGs, and no temporary file is left";
  // One line for each picture not converted, then the summary; no progress
  // bar, as standard error is no terminal.
  for (const char* line : {
           "vornview: ART/BAD.ANS: MISSING ANSI COMMAND: \u2190[5nth\n",
           "vornview: ART/LOCKED.ANS: Runtime error 103 (ART/LOCKED.ANS: permission denied)\n",
           "vornview: ART/GONE.ANS: File ART/GONE.ANS not found!\n",
           "vornview: ART/GOOD.ice: not converted: its PNG PNG/GOOD.png is that of ART/GOOD.ANS\n",
       }) {
    EXPECT_NE(r.err.find(line), std::string::npos) << line << "\nin:\n" << r.err;
  }
  EXPECT_NE(r.err.find("vornview: ART/PIPE.ANS: Runtime error 103"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
  const std::string summary = "vornview: 3 converted, 4 refused, 1 failed\n";
  EXPECT_EQ(r.err.substr(r.err.size() - std::min(r.err.size(), summary.size())), summary) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 6) << r.err;

  // Files named and a folder without --recursive: all converted, status 0.
  const auto again = RunBinary({"--render=PNG2/", "ART/GOOD.ANS", "ART/SUB", "ART/GOOD.ANS"}, dir_, true);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.err, "vornview: 2 converted, 0 refused, 0 failed\n");
  EXPECT_TRUE(fs::exists(dir_ / "PNG2/GOOD.png"));
  EXPECT_TRUE(fs::exists(dir_ / "PNG2/DEEP.png"));
}

TEST_F(Faults, AnEmptyFileShowsAnEmptyPicture) {
  Write("EMPTY.ANS", "");
  const auto r = View("EMPTY.ANS");
  ExpectCleanEnd(r, 0);
  EXPECT_TRUE(r.err.empty()) << r.err;
  const auto shown = Snapshot("-1");
  EXPECT_TRUE(shown["exit_code"].IsNull());
  EXPECT_EQ(shown["keyboard_vector"].Str(), "program");
  for (int row = 0; row < 25; ++row) EXPECT_EQ(shown["text"][static_cast<size_t>(row)].Str(), std::string(80, ' '));
}

// A 10 MB file: only its first 64000 bytes are read. A sequence cut by the
// 64000th byte is dropped, and the unsupported one that follows it in the
// file, which would end the run with status 1, is never seen.
TEST_F(Faults, OfAHugeFileOnlyTheFirst64000BytesCount) {
  std::string bytes = "TOP\r\n";
  bytes.resize(63998, '\r');  // CR: one row down, nothing drawn
  bytes += "\x1b[";
  bytes += "0J";  // bytes 64000 and 64001
  bytes.resize(10 * 1024 * 1024, '\r');
  Write("HUGE.ANS", bytes);
  const auto r = View("HUGE.ANS");
  ExpectCleanEnd(r, 0);
  // The picture as the program shows it, and a line after the run on what it left out.
  EXPECT_EQ(r.err,
            "HUGE.ANS: more than 64 000 bytes and more than 256 rows, which the classic profile does not show as "
            "drawn; try --modern\n");
  EXPECT_EQ(Snapshot("-1")["text"][0].Str().substr(0, 4), "TOP ");
}

// Awkward host names, passed after "--": each is viewed; missing, each is
// named in the message with its bytes as CP437 glyphs.
TEST_F(Faults, AwkwardNamesAreViewedAndNamedCleanly) {
  const struct {
    std::string name;
    std::string shown;  // in "File ... not found!"
  } cases[] = {
      {"Cool Art.ans", "Cool Art.ans"},
      {"it's \"art\".ans", "it's \"art\".ans"},
      {"caf\xe9 \x82t\xe9.ans", "caf\u0398 \u00e9t\u0398.ans"},  // Latin-1 bytes, no UTF-8
      {"-dash.ans", "-dash.ans"},
      {"--double.ans", "--double.ans"},
      {"--", "--"},
      {"esc\x1b[2Jname.ans", "esc\u2190[2Jname.ans"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    const auto missing = View(c.name, "wait:200 enter wait:300");
    ExpectCleanEnd(missing, 1);
    EXPECT_EQ(missing.err, "File " + c.shown + " not found!\n");

    Write(c.name, "\x1b[1;31mHI");
    const auto r = View(c.name);
    ExpectCleanEnd(r, 0);
    EXPECT_TRUE(r.err.empty()) << r.err;
    EXPECT_EQ(Snapshot("-1")["text"][0].Str().substr(0, 3), "HI ");
    fs::remove(dir_ / c.name);
  }
}

// --- In process: a file that changes between the length test and the read.

// Changes the file system once, just before the second open of a file: the
// one of the read, after the length test opened and closed it.
void ChangeAtTheSecondOpen(platform::Machine& machine, std::function<void()> change, bool& fired) {
  fired = false;
  machine.Dos().before_open = [change = std::move(change), &fired, opens = 0](std::string_view) mutable {
    if (++opens == 2) {
      fired = true;
      change();
    }
  };
}

class FaultsInProcess : public Faults {
 protected:
  void SetUp() override {
    Faults::SetUp();
    shell::ResetProgramState();
  }
  void TearDown() override {
    machine_.reset();
    shell::ResetProgramState();
    Faults::TearDown();
  }
  platform::Machine& Boot(std::vector<std::string> args, size_t heap = 512 * 1024, const fs::path& start = {}) {
    machine_.reset();
    shell::ResetProgramState();
    platform::MachineOptions options;
    options.arguments = std::move(args);
    options.start_directory = start.empty() ? dir_.string() : start.string();
    options.heap_bytes = heap;
    machine_ = std::make_unique<platform::Machine>(options);
    // Esc pressed at 50 ms, released at 80 ms.
    machine_->QueueInput({50 * platform::kMillisecond, platform::InputEvent::Kind::ScanCode, 0x01, 0});
    machine_->QueueInput({80 * platform::kMillisecond, platform::InputEvent::Kind::ScanCode, 0x81, 0});
    return *machine_;
  }
  int Run() {
    message_.clear();
    return platform::RunProgram(*machine_, shell::ProgramMain, &message_);
  }
  bool KeyboardVectorIsTheBios() const {
    return machine_->GetIntVec(platform::kKeyboardVector) == machine_->BiosKeyboardHandler();
  }

  std::unique_ptr<platform::Machine> machine_;
  std::string message_;
};

TEST_F(FaultsInProcess, AFileThatChangesBeforeTheReadEndsWithItsDosError) {
  const fs::path file = dir_ / "LOGO.ANS";
  const struct {
    const char* what;
    std::function<void()> change;
    int status;
    const char* reason;  // the host's line after the stop
  } cases[] = {
      {"removed", [&] { fs::remove(file); }, 2, "no such file"},
      {"replaced by a directory", [&] { fs::remove(file), fs::create_directory(file); }, 5, "a directory, not a file"},
      {"replaced by a FIFO", [&] { fs::remove(file), ::mkfifo(file.c_str(), 0644); }, 5,
       "a pipe or device, not a file"},
      {"replaced by a link to itself", [&] { fs::remove(file), fs::create_symlink("LOGO.ANS", file); }, 3,
       "a loop of symbolic links"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(file);
    Write("LOGO.ANS", "hello");
    Boot({"LOGO.ANS"});
    bool fired = false;
    ChangeAtTheSecondOpen(*machine_, c.change, fired);
    EXPECT_EQ(Run(), c.status);
    EXPECT_TRUE(fired);
    EXPECT_EQ(message_, "Runtime error " + std::to_string(c.status));
    EXPECT_EQ(host::RunErrorReason(*machine_, "logo.ans"), std::string("logo.ans: ") + c.reason);
    EXPECT_TRUE(KeyboardVectorIsTheBios());
  }
}

// The file is made unreadable after the length test: access denied, 5. As
// the super-user the run takes the effective user id of "nobody" meanwhile.
TEST_F(FaultsInProcess, AFileMadeUnreadableBeforeTheReadIsAccessDenied) {
  Write("LOGO.ANS", "hello");
  Boot({"LOGO.ANS"});
  bool fired = false;
  ChangeAtTheSecondOpen(
      *machine_, [this] { Lock("LOGO.ANS"); }, fired);
  const bool drop = RunningAsRoot();
  if (drop) {
    ASSERT_EQ(::chown((dir_ / "LOGO.ANS").c_str(), kNobody, kNobody), 0);  // so that "nobody" may lock it
    ASSERT_EQ(::seteuid(kNobody), 0);
  }
  const int status = Run();
  if (drop) {
    ASSERT_EQ(::seteuid(0), 0);
  }
  EXPECT_TRUE(fired);
  EXPECT_EQ(status, 5);
  EXPECT_EQ(message_, "Runtime error 5");
  EXPECT_TRUE(KeyboardVectorIsTheBios());
}

// The two 64000-byte buffers are taken without a test of the heap first:
// with less than both, run-time error 203, before the keyboard handler.
TEST_F(FaultsInProcess, TooLittleHeapForTheTwoBuffersIsRunError203) {
  Write("LOGO.ANS", "hello");
  const struct {
    size_t heap;
    int status;
  } cases[] = {{0, 203}, {63999, 203}, {64000, 203}, {127999, 203}, {128000, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.heap);
    Boot({"LOGO.ANS"}, c.heap);
    EXPECT_EQ(Run(), c.status) << message_;
    EXPECT_EQ(message_, c.status == 0 ? "" : "Runtime error 203");
    EXPECT_EQ(host::RunErrorReason(*machine_, "LOGO.ANS"),
              c.status == 0 ? "" : "run-time error 203: not enough memory on the emulated PC");
    EXPECT_TRUE(KeyboardVectorIsTheBios());
  }
}

}  // namespace

// --- The selection screen on a heap too small for it. --------------------

// 10 000 pictures, created in an order of their own, in a directory whose
// name fits 8.3 (so its DOS name stays put beside other tests).
void TenThousandPictures(const picker_test::TempDir& dir) {
  char name[32];
  for (int i = 0; i < 10000; ++i) {
    std::snprintf(name, sizeof name, "P%05d.ANS", (i * 7919) % 10000);
    std::ofstream(dir.path() / name) << "x";
  }
}

// Without a file name the program opens the selection screen. A heap that
// cannot hold its screen copy, or that runs out while the list is first
// read, makes it return at once with an empty name (its code 2), and the
// viewing pass that follows ends the program: at once with status 203 and a
// line on standard error that says why when the two picture buffers still
// fit (never status 0, as a user's Esc), else with run-time error 203 as they
// are taken. Esc, queued late, is never needed.
TEST_F(FaultsInProcess, ASelectionScreenWithoutHeapEndsWithoutWaiting) {
  picker_test::TempDir dir;
  TenThousandPictures(dir);
  const struct {
    const char* what;
    size_t heap;
    int status;
  } cases[] = {
      {"no room for the screen copy", 3000, 203},
      {"room for the buffers, not for the list", 200000, 0},
  };
  const std::string out_of_memory =
      "the selection screen ran out of memory: the folder holds more names than the 640 KiB PC can list "
      "(--modern lists as many as fit)\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Boot({}, c.heap, dir.path());
    machine_->QueueInput({60 * platform::kSecond, platform::InputEvent::Kind::ScanCode, 0x01, 0});
    machine_->QueueInput({61 * platform::kSecond, platform::InputEvent::Kind::ScanCode, 0x81, 0});
    const bool run_error = c.status != 0;
    EXPECT_EQ(Run(), 203) << message_;
    EXPECT_EQ(message_, run_error ? "Runtime error 203" : "");
    EXPECT_EQ(host::RunErrorReason(*machine_, "LOGO.ANS"),
              run_error ? "run-time error 203: not enough memory on the emulated PC" : "");
    EXPECT_EQ(machine_->StandardErrorText(), out_of_memory);
    EXPECT_LT(machine_->Now(), 60 * platform::kSecond) << "the screen waited for a key";
    EXPECT_TRUE(KeyboardVectorIsTheBios());
  }
}

// The real binary on a directory of 10 000 pictures: the selection screen
// opens with them sorted, Ctrl+End goes to the last one, and Esc ends.
TEST(FaultsBinary, TenThousandFilesAreListedSortedAndScrolled) {
  picker_test::TempDir dir;
  TenThousandPictures(dir);
  const std::string prefix = (dir.path() / "snap").string();
  const auto r = testbin::Run(
      {"--video=headless", "--keys=wait:500 snap ctrl+end wait:300 snap esc wait:300", "--snapshot=" + prefix},
      dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const auto load = [&](const std::string& suffix) {
    return testjson::Parse(testbin::Slurp(prefix + suffix + ".json"));
  };
  // The window's rows 15 to 22, five 14-column slots a row from column 6
  // (from the cells: the text rows hold the frame as multi-byte UTF-8).
  const auto slots = [](const testjson::Value& snap) {
    std::vector<std::string> names;
    for (size_t row = 14; row < 22; ++row) {
      const std::string& cells = snap["cells"][row].Str();
      for (size_t slot = 0; slot < 5; ++slot) {
        std::string name;
        for (size_t column = 5 + slot * 14; column < 5 + slot * 14 + 12; ++column) {
          name.push_back(static_cast<char>(std::stoi(cells.substr(column * 4, 2), nullptr, 16)));
        }
        while (!name.empty() && name.back() == ' ') name.pop_back();
        names.push_back(name);
      }
    }
    return names;
  };
  const auto top = slots(load("-1"));
  ASSERT_GE(top.size(), 4u);
  EXPECT_EQ(top[0], "..");
  EXPECT_EQ(top[1], "P00000.ANS");
  EXPECT_EQ(top[2], "P00001.ANS");
  EXPECT_EQ(top[3], "P00002.ANS");
  const auto end = slots(load("-2"));
  std::vector<std::string> shown;
  for (const auto& name : end) {
    if (!name.empty()) shown.push_back(name);
  }
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown[shown.size() - 2], "P09998.ANS");
  EXPECT_EQ(shown.back(), "P09999.ANS");
  const auto last = load("");
  EXPECT_EQ(last["exit_code"].Int(), 0);
  EXPECT_EQ(last["keyboard_vector"].Str(), "bios");
}

// 20 000 pictures: more than the list's heap holds. The classic selection
// screen gives up on its first read and the program ends at once (as the
// in-process test above pins); with --modern the screen opens with the
// entries that fit, sorted, and goes on as usual.
TEST(FaultsBinary, AFolderTooBigForTheListIsListedInPartWithModern) {
  picker_test::TempDir dir;
  char name[32];
  for (int i = 0; i < 20000; ++i) {
    std::snprintf(name, sizeof name, "P%05d.ANS", (i * 7919) % 20000);
    std::ofstream(dir.path() / name) << "x";
  }
  const std::string prefix = (dir.path() / "snap").string();
  const std::string keys = "--keys=wait:500 snap ctrl+end wait:300 snap esc wait:300";
  const auto classic = testbin::Run({"--video=headless", keys, "--snapshot=" + prefix}, dir.path());
  EXPECT_EQ(classic.status, 203) << classic.err;
  EXPECT_EQ(classic.err,
            "the selection screen ran out of memory: the folder holds more names than the 640 KiB PC can list "
            "(--modern lists as many as fit)\n");
  EXPECT_FALSE(fs::exists(prefix + "-1.json")) << "the classic program ended before the first snap";

  const auto r = testbin::Run({"--video=headless", "--modern", keys, "--snapshot=" + prefix}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
  const auto text = [&](const std::string& suffix) {
    const auto snap = testjson::Parse(testbin::Slurp(prefix + suffix + ".json"));
    std::string all;
    for (size_t row = 14; row < 22; ++row) all += snap["text"][row].Str() + "\n";
    return all;
  };
  const std::string top = text("-1");
  EXPECT_NE(top.find(" ..  "), std::string::npos) << top;
  EXPECT_NE(top.find("P00000.ANS"), std::string::npos) << top;
  EXPECT_LT(top.find("P00000.ANS"), top.find("P00001.ANS")) << top;
  // The end of the list: the last pictures that fitted, not the last of all.
  const std::string end = text("-2");
  EXPECT_EQ(end.find("P19999.ANS"), std::string::npos) << end;
  EXPECT_NE(end.find("P1"), std::string::npos) << end;
}

// A subdirectory the user may not read is listed, and entered it shows
// only the way back out; Esc then ends as usual.
TEST(FaultsBinary, AnUnreadableSubdirectoryShowsOnlyTheWayOut) {
  if (std::string why; RunningAsRoot() && UnprivilegedBinary(why).empty()) GTEST_SKIP() << why;
  picker_test::TempDir dir;
  dir.File("A.ANS");
  dir.File("LOCKED/IN.ANS");
  ASSERT_EQ(::chmod((dir.path() / "LOCKED").c_str(), 0), 0);
  if (RunningAsRoot()) {
    ASSERT_EQ(::chown(dir.path().c_str(), kNobody, kNobody), 0);
  }
  const std::string prefix = (dir.path() / "snap").string();
  // "..", A.ANS, LOCKED: two steps right, Enter.
  const auto r = RunBinary(
      {"--video=headless", "--keys=wait:300 right right enter wait:300 snap esc wait:300", "--snapshot=" + prefix},
      dir.path(), true);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto inside = testjson::Parse(testbin::Slurp(prefix + "-1.json"));
  EXPECT_NE(inside["text"][12].Str().find("CURRENT PATH:  C:"), std::string::npos);
  EXPECT_NE(inside["text"][12].Str().find("\\LOCKED\\*.ANS"), std::string::npos) << inside["text"][12].Str();
  const std::string& list = inside["text"][14].Str();
  EXPECT_NE(list.find(" .. "), std::string::npos) << list;
  EXPECT_EQ(list.find("IN.ANS"), std::string::npos) << list;
  const auto last = testjson::Parse(testbin::Slurp(prefix + ".json"));
  EXPECT_EQ(last["exit_code"].Int(), 0);
  EXPECT_EQ(last["keyboard_vector"].Str(), "bios");
  ::chmod((dir.path() / "LOCKED").c_str(), 0755);
}

// --- The terminal host: every way out gives the terminal back. -----------

std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (const char ch : s) q += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return q + "'";
}

// The viewer in the terminal of a tmux pane of its own (a private server,
// ended by its socket), on each fault in turn: after every run the terminal
// modes (stty) are as before, the normal screen is back with the cursor
// shown, mouse and keypad modes are off.
TEST_F(Faults, EveryWayOutGivesTheTerminalBack) {
  if (Shell("tmux -V 2>/dev/null").empty()) GTEST_SKIP() << "tmux is not installed";
  fs::create_directories(dir_ / "ART");
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0644), 0);
  Write("BAD.ANS", "AB\x1b[1;31m\x1b[0J");
  Write("EMPTY.ANS", "");
  Write("HUGE.ANS", std::string(200000, 'x'));
  const std::string socket = "vornfaults-" + std::to_string(::getpid());
  const auto tmux = [&socket](const std::string& args) { return Shell("tmux -L " + socket + " " + args + " 2>&1"); };
  tmux("-f /dev/null new-session -d -s t -x 80 -y 25 " + Quote("env -u COLORTERM PS1='vorn$ ' sh"));
  tmux("set-option -g status off");
  struct EndServer {
    std::function<void()> end;
    ~EndServer() { end(); }
  } end_server{[&tmux] { tmux("kill-server"); }};
  const auto wait_for = [&](const std::string& text) {
    for (int i = 0; i < 800; ++i) {
      if (tmux("capture-pane -p -t t").find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));  // polling the pane, not timing the program
    }
    return false;
  };
  EXPECT_TRUE(wait_for("vorn$"));
  const std::string title = tmux("display-message -p -t t '#{pane_title}'");
  const struct {
    std::string name;
    int status;
  } cases[] = {{"ART", 103}, {"pipe", 103}, {"NOTHERE.ANS", 1}, {"BAD.ANS", 1}, {"EMPTY.ANS", 0}, {"HUGE.ANS", 0}};
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ++run;
    const std::string before = (dir_ / "stty-before").string();
    const std::string after = (dir_ / "stty-after").string();
    tmux("send-keys -t t -l " +
         Quote("clear; cd " + Quote(dir_.string()) + "; stty -a > " + before + "; " + Quote(VORN_BINARY) +
               " --video=terminal --keys='wait:300 enter' -- " + c.name + " 2>/dev/null; s=$?; stty -a > " + after +
               "; echo DO\"\"NE" + std::to_string(run) + "=$s"));
    tmux("send-keys -t t Enter");
    // (The typed line spells it DO""NE, so that only the echo shows DONE.)
    ASSERT_TRUE(wait_for("DONE" + std::to_string(run) + "=")) << tmux("capture-pane -p -t t");
    EXPECT_TRUE(wait_for("DONE" + std::to_string(run) + "=" + std::to_string(c.status)))
        << tmux("capture-pane -p -t t");
    EXPECT_EQ(tmux("display-message -p -t t '#{alternate_on} #{cursor_flag} #{mouse_any_flag} #{keypad_flag}'"),
              "0 1 0 0\n")
        << "alternate screen, cursor, mouse, keypad";
    EXPECT_EQ(tmux("display-message -p -t t '#{pane_title}'"), title) << "the terminal's own title";
    EXPECT_EQ(testbin::Slurp(before), testbin::Slurp(after)) << "stty -a changed";
    // Nothing the terminal said to the program (answers to its queries)
    // is left for the shell to read as typed: a command typed now runs as typed.
    const std::string typed = "typed" + std::to_string(run) + "-$((40+2))";
    tmux("send-keys -t t -l " + Quote("echo " + typed));
    tmux("send-keys -t t Enter");
    EXPECT_TRUE(wait_for("\ntyped" + std::to_string(run) + "-42\n")) << tmux("capture-pane -p -t t");
    EXPECT_EQ(tmux("capture-pane -p -t t").find("not found"), std::string::npos) << tmux("capture-pane -p -t t");
  }
}
