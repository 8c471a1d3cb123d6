// The headless host in-process: scripted runs in virtual time, the exit
// status 124 of a script used up, and the snapshot files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/host.h"
#include "host/render/png.h"
#include "host/script_driver.h"
#include "host/snapshot.h"
#include "support/mini_json.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using platform::CrtcRegister;

// A file that cannot be opened gives an empty string, so a snapshot that was not written shows up
// later, when the text is parsed.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives each test a directory of its own, named after the process id and the test, so that
// parallel runs do not overwrite each other's snapshots.
class HeadlessRun : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vorn_headless_" + std::to_string(::getpid()) + "_" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    // A leftover directory under the same name would spoil checks that a file does not exist, such
    // as the one for shot-3.json.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs `program` on a headless host with the given script; returns the exit code.
  int Run(const std::string& keys, const std::function<void(platform::Machine&)>& program, bool with_keys = true) {
    HostOptions options;
    options.video = HostOptions::Video::Headless;
    options.has_keys = with_keys;
    options.keys = keys;
    options.snapshot = (dir_ / "shot").string();
    // The machine is given a bare pointer to this host, so the host is created first: locals go in
    // reverse order, and the machine is gone before it.
    auto h = MakeHeadlessHost(options);
    std::string error;
    EXPECT_TRUE(h->Start(error));
    platform::Machine m;
    m.AttachHost(h.get());
    const int code = platform::RunProgram(m, [&] { program(m); });
    // Comes after the program has stopped but while the machine still exists, since the host is
    // handed both the machine and the exit code.
    h->ProgramEnded(m, code);
    h->Restore();
    return code;
  }

  // "shot" is the state at the end of the run; "shot-1", "shot-2" and so on come from the script's
  // snap steps.
  testjson::Value Snapshot(const std::string& name = "shot") {
    return testjson::Parse(ReadFile(dir_ / (name + ".json")));
  }

  fs::path dir_;
};

// Never returns by itself; a run with this program ends only when the host stops it from inside
// Idle.
void SpinForever(platform::Machine& m) {
  while (true) m.Idle();
}

TEST_F(HeadlessRun, ScriptUsedUpWhileTheProgramRunsEndsWith124) {
  platform::Ticks ended_at = 0;
  // 300 ms of holding plus 200 ms of waiting put the end at 500 ms, which the time_ms bounds below
  // check.
  const int code = Run("down*300 wait:200", [&](platform::Machine& m) {
    m.AddExitProc([&] { ended_at = m.Now(); });
    SpinForever(m);
  });
  EXPECT_EQ(code, kScriptUsedUpExitCode);
  const auto snap = Snapshot();
  // The status 124 belongs to the host; the program itself never ended, so the snapshot has no
  // exit code to show.
  EXPECT_TRUE(snap["exit_code"].IsNull());
  EXPECT_GE(snap["time_ms"].Int(), 500);
  EXPECT_LE(snap["time_ms"].Int(), 501);
  EXPECT_EQ(ended_at, 0);  // stopped from outside: the program's exit procedures do not run
}

TEST_F(HeadlessRun, ProgramEndingFirstKeepsItsCodeAndSnapshotsItsEnd) {
  const int code = Run("wait:5000", [](platform::Machine& m) {
    m.Delay(20);
    m.ConsoleWrite("Bye");
    m.Halt(3, "Bye");
  });
  EXPECT_EQ(code, 3);
  const auto snap = Snapshot();
  EXPECT_EQ(snap["exit_code"].Int(), 3);
  EXPECT_EQ(snap["text"][0].Str().substr(0, 4), "Bye ");
  EXPECT_EQ(snap["time_ms"].Int(), 20);
  Frame frame;
  std::string error;
  ASSERT_TRUE(ReadPng((dir_ / "shot.png").string(), frame, error)) << error;
  // 80 columns of 9 dots and 25 rows of 16 lines make 720 by 400.
  EXPECT_EQ(frame.width, 720);
  EXPECT_EQ(frame.height, 400);
}

TEST_F(HeadlessRun, WithoutKeysTheProgramGetsOneSecond) {
  EXPECT_EQ(Run("", SpinForever, /*with_keys=*/false), kScriptUsedUpExitCode);
  EXPECT_EQ(Snapshot()["time_ms"].Int(), 1000);
}

TEST_F(HeadlessRun, NumberedSnapshotsShowTheStateAtTheirPoint) {
  // a is down from 0 to 30 ms and b from 60 to 90, so the second snap falls at 90 ms, when both
  // have been echoed.
  const int code = Run("snap type:ab snap wait:50", [](platform::Machine& m) {
    while (true) {
      const uint16_t key = m.BiosReadKey();
      // The low byte of a BIOS key is its character and the high byte its scan code: a arrives as
      // 1E61h and 61h is written.
      m.ConsoleWrite(std::string(1, static_cast<char>(key & 0xFF)));
    }
  });
  EXPECT_EQ(code, kScriptUsedUpExitCode);
  EXPECT_EQ(Snapshot("shot-1")["text"][0].Str().substr(0, 3), "   ");
  EXPECT_EQ(Snapshot("shot-2")["text"][0].Str().substr(0, 3), "ab ");
  EXPECT_EQ(Snapshot()["text"][0].Str().substr(0, 3), "ab ");
  EXPECT_FALSE(fs::exists(dir_ / "shot-3.json"));
  EXPECT_TRUE(fs::exists(dir_ / "shot-1.png"));
  EXPECT_TRUE(fs::exists(dir_ / "shot-2.png"));
}

TEST_F(HeadlessRun, ScriptedScrollKeysReachAProgramHandler) {
  // A program that keeps its own key table, as the viewer does: a 300 ms
  // hold of Down is seen as held for exactly that long.
  platform::Ticks pressed = -1, released = -1;
  Run("wait:100 down*300", [&](platform::Machine& m) {
    // Down sends E0h before its code, which matches neither test. The hold is shorter than the 500
    // ms typematic delay, so no repeat overwrites the press time.
    m.SetIntVec(platform::kKeyboardVector, m.RegisterHandler("KeyboardHandler", [&] {
      const uint8_t c = m.PortIn(platform::kKeyboardDataPort);
      if (c == 0x50) pressed = m.Now();
      if (c == 0xD0) released = m.Now();
      // Without this acknowledgement the keyboard interrupt stays in service and the release would
      // never arrive.
      m.PortOut(platform::kPicCommandPort, platform::kPicEndOfInterrupt);
    }));
    SpinForever(m);
  });
  EXPECT_NEAR(static_cast<double>(released - pressed), 300.0 * platform::kMillisecond, 20.0 * platform::kMicrosecond);
  EXPECT_EQ(Snapshot()["keyboard_vector"].Str(), "program");
}

TEST(SnapshotJson, ShowsTheRowsFromTheStartAddress) {
  platform::Machine m;
  uint8_t* text = m.TextMemory();
  // Row 1 of the page: "A" white on blue, then a NUL and CP437 block and box
  // characters and a quote that JSON must escape.
  const uint8_t row1[] = {'A', 0x1F, 0x00, 0x07, 0xDB, 0x0E, 0xC9, 0x07, '"', 0x07, '\\', 0x07};
  // A row is 80 cells of two bytes, character then attribute, so byte 160 begins row 1.
  std::copy(std::begin(row1), std::end(row1), text + 160);
  // A word written to the index port selects the register with its low byte and sets it with its
  // high byte. Registers 0Ch and 0Dh hold the high and low half of the start address, counted in
  // cells.
  m.PortOutW(platform::kCrtcIndexPort, static_cast<uint16_t>(0x00 << 8 | 0x0C));  // start address 80
  m.PortOutW(platform::kCrtcIndexPort, static_cast<uint16_t>(80 << 8 | 0x0D));
  m.PortOutW(platform::kCrtcIndexPort, static_cast<uint16_t>(5 << 8 | 0x08));     // preset row scan 5
  m.PortOutW(platform::kCrtcIndexPort, static_cast<uint16_t>(0x20 << 8 | 0x0A));  // cursor off
  m.SetBdaByte(platform::bda::kKeyboardFlags, 0);
  m.Sound(440);
  m.Delay(100);
  m.NoSound();
  const auto s = testjson::Parse(SnapshotJson(m, std::nullopt));
  EXPECT_EQ(s["video_mode"].Int(), 3);
  EXPECT_EQ(s["rows"].Int(), 25);
  EXPECT_EQ(s["char_height"].Int(), 16);
  EXPECT_EQ(s["crtc_start"].Int(), 80);
  EXPECT_EQ(s["preset_row_scan"].Int(), 5);
  // The start address was set through the ports, which leaves the BIOS data area's own copy at 0.
  EXPECT_EQ(s["bda_regen_start"].Int(), 0);
  EXPECT_FALSE(s["cursor_visible"].Bool());
  EXPECT_EQ(s["keyboard_vector"].Str(), "bios");
  EXPECT_FALSE(s["numlock"].Bool());
  ASSERT_EQ(s["text"].array.size(), 25u);
  ASSERT_EQ(s["cells"].array.size(), 25u);
  // The length is taken in bytes because the block and box characters are three bytes each in
  // UTF-8; the NUL shows as a blank.
  EXPECT_EQ(s["text"][0].Str().substr(0, std::string("A █╔\"\\ ").size()), "A █╔\"\\ ");
  // Four hex digits a cell, so 28 digits cover the six cells written and one untouched blank,
  // 2007. A full row is 80 times 4, or 320.
  EXPECT_EQ(s["cells"][0].Str().substr(0, 28), "411F0007DB0EC90722075C072007");
  EXPECT_EQ(s["cells"][0].Str().size(), 320u);
  EXPECT_EQ(s["beeps"][0][0].Int(), 440);
  EXPECT_EQ(s["beeps"][0][1].Int(), 100);
  EXPECT_TRUE(s["exit_code"].IsNull());
  // A code of 0 is a number in the JSON; null is kept for a program that has not ended.
  EXPECT_EQ(testjson::Parse(SnapshotJson(m, 0))["exit_code"].Int(), 0);
}

TEST(SnapshotJson, FontAndModeChangesShowInRowsAndHeight) {
  platform::Machine m;
  // With characters 8 lines high instead of 16, the same 400 lines hold 50 rows.
  m.LoadRomFont8x8();
  auto s = testjson::Parse(SnapshotJson(m, std::nullopt));
  EXPECT_EQ(s["rows"].Int(), 50);
  EXPECT_EQ(s["char_height"].Int(), 8);
  EXPECT_EQ(s["text"].array.size(), 50u);
  EXPECT_TRUE(s["numlock"].Bool());
  // Mode 12h is a graphics mode, so there are no text rows and no cursor to report.
  m.SetVideoMode(0x12);
  s = testjson::Parse(SnapshotJson(m, std::nullopt));
  EXPECT_EQ(s["video_mode"].Int(), 0x12);
  EXPECT_TRUE(s["text"].array.empty());
  EXPECT_FALSE(s["cursor_visible"].Bool());
}

TEST(SnapshotJson, TheShownRowsWrapAtTheEndOfTheTextWindow) {
  platform::Machine m;
  m.TextMemory()[0] = 'W';
  // Halved because the size is in bytes and the address in cells. Row 0 of the picture is then the
  // window's last row, and row 1 continues at offset 0, where the W is.
  const uint16_t start = platform::kTextMemorySize / 2 - 80;  // the last row of the window
  m.PortOutW(platform::kCrtcIndexPort, static_cast<uint16_t>((start >> 8) << 8 | 0x0C));
  m.PortOutW(platform::kCrtcIndexPort, static_cast<uint16_t>((start & 0xFF) << 8 | 0x0D));
  const auto s = testjson::Parse(SnapshotJson(m, std::nullopt));
  EXPECT_EQ(s["text"][1].Str()[0], 'W');
}

TEST(SnapshotFiles, AnUnwritablePrefixIsReportedNotFatal) {
  platform::Machine m;
  std::string error;
  // The error names the .png file, the prefix with its suffix added, so the user sees which path
  // failed.
  EXPECT_FALSE(WriteSnapshot(m, "/nonexistent-dir/x/shot", std::nullopt, error));
  EXPECT_NE(error.find("/nonexistent-dir/x/shot.png"), std::string::npos) << error;
}

}  // namespace
}  // namespace host

namespace host {
namespace {

TEST(ScriptDriverBlocking, ARealTimeHostWaitsNoLongerThanTheNextScriptStep) {
  platform::MachineOptions machine_options;
  machine_options.virtual_time = false;
  platform::Machine m(machine_options);
  HostOptions options;
  options.has_keys = true;
  options.keys = "wait:60000 x";
  ScriptDriver driver(options);
  const platform::Ticks ms = platform::kMillisecond;
  // The script's clock starts at the first Pump, so until then any blocking would delay its first
  // step.
  EXPECT_EQ(driver.BlockLimit(m, ms), 0);  // not started: pump at once
  driver.Pump(m);
  // The limit is the smaller of the time asked for and the time to the next step: 1 ms against
  // 60000 ms gives 1 ms.
  EXPECT_EQ(driver.BlockLimit(m, ms), ms);  // x is a minute away
  EXPECT_EQ(driver.BlockLimit(m, 0), 0);    // a port read never blocks

  HostOptions unscripted;
  ScriptDriver idle(unscripted);
  EXPECT_FALSE(idle.Scripted());
  // With no script there is no next step to shorten the wait, so the time asked for comes back
  // whole even before a Pump.
  EXPECT_EQ(idle.BlockLimit(m, ms), ms);
  idle.Pump(m);  // nothing to feed, never ends the run
}

}  // namespace
}  // namespace host
