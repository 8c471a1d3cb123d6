// The whole program in-process on a machine with virtual time: start-up, the
// command-line view, and every way it ends, with its exit code, its message,
// the screen it leaves and the keyboard vector put back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ansi/interpreter.h"
#include "ansi/picture.h"
#include "picker/picker_window.h"
#include "platform/machine.h"
#include "shell/program.h"
#include "shell/selection.h"
#include "viewer/display.h"
#include "viewer/keys.h"

namespace shell {
namespace {

namespace fs = std::filesystem;
using platform::kMillisecond;

// Raw keyboard scan codes: a release is the press code with bit 7 set, so 0x01 becomes 0x81. They
// are queued as scan codes, not as characters, because the viewer puts its own handler on the
// keyboard vector.
constexpr uint8_t kEscPress = 0x01;
constexpr uint8_t kEscRelease = 0x81;

// Ends the run with a run-time error at the first idle point after the
// viewer's handler went in: a failure while the handler is installed.
class FailWhileViewing : public platform::HostLink {
 public:
  // The handler counts as installed as soon as the keyboard vector no longer equals the BIOS
  // handler. The flag is set before RunError, since that call ends the run, and it keeps a later
  // Pump from raising the error again.
  void Pump(platform::Machine& m, platform::Ticks) override {
    if (!fired && m.GetIntVec(platform::kKeyboardVector) != m.BiosKeyboardHandler()) {
      fired = true;
      m.RunError(5);
    }
  }
  // Read by the test after the run, to prove that the error came from here.
  bool fired = false;
};

// Each test calls Boot and then Run or RunProgram's checks on the same machine; machine_ is null
// until Boot, so nothing that touches it may come earlier. The program keeps its state in globals
// of ansi, viewer, picker and shell, which outlive a machine. They are therefore reset around each
// test, and a test that boots several times has to reset them itself.
class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time out of each other's
    // directories; leftovers under the same name are removed before use.
    dir_ = fs::temp_directory_path() / ("vorn_shell_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "ART");
    ResetProgramState();
  }
  void TearDown() override {
    machine_.reset();
    ResetProgramState();
    fs::remove_all(dir_);
  }

  // Binary mode and an explicit length keep CR, LF and zero bytes as given. The temporary stream
  // closes at the end of the statement, so the file is complete before the program reads it.
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  // A fresh machine started in the temporary directory with `args`; Esc is
  // pressed at 50 ms and released at 80 ms unless `keys` is false.
  platform::Machine& Boot(std::vector<std::string> args, bool keys = true) {
    // Destroys the old machine first; assigning the new one directly would construct it while the
    // old one still existed.
    machine_.reset();
    platform::MachineOptions options;
    options.arguments = std::move(args);
    options.start_directory = dir_.string();
    machine_ = std::make_unique<platform::Machine>(options);
    if (keys) {
      // Times are virtual, counted in the machine's ticks. This single Esc is what ends a normal
      // view or the selection screen, so a test that needs the picture to stay up longer passes
      // false and queues its own.
      machine_->QueueInput({50 * kMillisecond, platform::InputEvent::Kind::ScanCode, kEscPress, 0});
      machine_->QueueInput({80 * kMillisecond, platform::InputEvent::Kind::ScanCode, kEscRelease, 0});
    }
    // Taken before the program allocates anything; an equal value after the run shows that its
    // buffers were freed.
    heap_at_start_ = machine_->MaxAvail();
    return *machine_;
  }

  // Returns the exit code and leaves the closing message in message_. Clearing it first keeps a
  // message of an earlier run from being taken for this one's. Tests can pass a lambda to run a
  // part of the program instead of ProgramMain.
  int Run(const std::function<void()>& program = ProgramMain) {
    message_.clear();
    return platform::RunProgram(*machine_, program, &message_);
  }

  // A cell is two bytes, the character and then its attribute, so row 1, column 2 is read at (80 +
  // 2) * 2 = 164. Rows count from 0.
  std::string ScreenRow(int row) const {
    std::string text;
    for (int c = 0; c < 80; ++c) text += static_cast<char>(machine_->TextMemory()[(row * 80 + c) * 2]);
    return text;
  }
  // Wants both a space and the normal attribute in each cell from first_row to the end of row 24,
  // so blanks left in a picture's colour do not pass.
  bool ConsoleClearedBelow(int first_row) const {
    for (int i = first_row * 80; i < 25 * 80; ++i) {
      if (machine_->TextMemory()[i * 2] != ' ' || machine_->TextMemory()[i * 2 + 1] != machine_->NormalAttr)
        return false;
    }
    return true;
  }
  bool KeyboardVectorIsTheBios() const {
    return machine_->GetIntVec(platform::kKeyboardVector) == machine_->BiosKeyboardHandler();
  }
  bool NumLockOn() const { return machine_->BdaByte(platform::bda::kKeyboardFlags) & platform::kNumLockFlag; }

  fs::path dir_;
  std::unique_ptr<platform::Machine> machine_;
  std::string message_;
  size_t heap_at_start_ = 0;
};

// The line may have at most 80 characters: with more, the unsigned subtraction wraps round to a
// huge count.
std::string Padded(const std::string& line) { return line + std::string(80 - line.size(), ' '); }

TEST_F(Program, ViewsTheNamedFileAndEndsOnAClearedScreen) {
  Write("LOGO.ANS", "\x1b[1;33;44mVORN\r\n");
  // The second argument is there to show that only the first is taken as the file name.
  Boot({"LOGO.ANS", "ignored.ans"});
  EXPECT_EQ(Run(), 0) << message_;
  EXPECT_TRUE(KeyboardVectorIsTheBios());
  EXPECT_EQ(machine_->MaxAvail(), heap_at_start_);  // both buffers given back
  EXPECT_EQ(machine_->VideoMode(), 0x03);
  EXPECT_EQ(machine_->TextRows(), 25);
  EXPECT_EQ(machine_->CurrentAttr, machine_->NormalAttr);
  EXPECT_TRUE(ConsoleClearedBelow(0));
  EXPECT_EQ(machine_->CursorPosition(), std::make_pair(uint8_t{0}, uint8_t{0}));
  EXPECT_EQ(machine_->CrtcStartAddress(), 0);
  EXPECT_FALSE(NumLockOn());  // never turned back on
  EXPECT_EQ(ansi::ViewFileName, "LOGO.ANS");
  // The one CR LF after VORN moved the cursor down a row. The interpreter's globals can still be
  // read here because they are reset only in TearDown.
  EXPECT_EQ(ansi::CursorRow, 1);
  EXPECT_EQ(viewer::SpeedDelay, 5);
  EXPECT_EQ(viewer::DisplayMode, 1);
}

TEST_F(Program, ShowsThePictureWhileViewing) {
  Write("LOGO.ANS", "\x1b[1;33;44mVORN\r\n");
  Boot({"LOGO.ANS"}, false);
  // Esc comes 100 ms after the look at 400 ms; the one Boot queues at 50 ms would have ended the
  // view before it.
  machine_->QueueInput({500 * kMillisecond, platform::InputEvent::Kind::ScanCode, kEscPress, 0});
  struct Look : platform::HostLink {
    void Pump(platform::Machine& m, platform::Ticks) override {
      if (!seen && m.Now() >= 400 * kMillisecond) {
        seen = true;
        cell = m.TextMemory()[0];
        attr = m.TextMemory()[1];
        vector_is_viewers = m.GetIntVec(platform::kKeyboardVector) == viewer::KeyboardHandlerAddress();
        cursor_shape = m.Crtc(platform::CrtcRegister::CursorStart);
      }
    }
    bool seen = false;
    bool vector_is_viewers = false;
    uint8_t cell = 0, attr = 0, cursor_shape = 0;
  } look;
  // The machine holds a pointer to a local object, so it is detached again after the run.
  machine_->AttachHost(&look);
  EXPECT_EQ(Run(), 0) << message_;
  machine_->AttachHost(nullptr);
  ASSERT_TRUE(look.seen);
  EXPECT_EQ(look.cell, 'V');
  // SGR 44 gives background 1 (blue), SGR 33 gives colour 6 and SGR 1 adds 8: 0x10 + 6 + 8 = 0x1E.
  EXPECT_EQ(look.attr, 0x1E);
  EXPECT_TRUE(look.vector_is_viewers);
  EXPECT_TRUE(look.cursor_shape & 0x20);  // cursor hidden
}

TEST_F(Program, MissingFileIsReportedOnAClearedConsoleWithCode1) {
  Boot({"nothere.ans"});
  // Something on the screen before: the report clears it.
  machine_->ConsoleWrite("old text");
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(message_, "File nothere.ans not found!");
  EXPECT_EQ(ScreenRow(0), Padded("File nothere.ans not found!"));
  EXPECT_TRUE(ConsoleClearedBelow(1));
  EXPECT_EQ(machine_->CursorPosition(), std::make_pair(uint8_t{1}, uint8_t{0}));
  EXPECT_EQ(machine_->VideoMode(), 0x03);  // the start-up text mode
  EXPECT_TRUE(KeyboardVectorIsTheBios());
  EXPECT_EQ(machine_->MaxAvail(), heap_at_start_);  // nothing allocated
  EXPECT_FALSE(NumLockOn());                        // start-up turned it off before the test
}

TEST_F(Program, NameIsUsedUnchanged) {
  Write("logo.ans", "x");
  Boot({"LoGo.AnS"});
  EXPECT_EQ(Run(), 0) << message_;  // DOS matches names in any case
  EXPECT_EQ(ansi::ViewFileName, "LoGo.AnS");
}

// A directory or a pattern passes the existence test and then cannot be
// opened: run-time error 103, before the keyboard handler goes in.
TEST_F(Program, DirectoryOrPatternEndsWithRunError103) {
  Write("LOGO.ANS", "x");
  for (const std::string& name : std::vector<std::string>{"ART", "*.ANS", (dir_ / "ART").string()}) {
    // Needed in each round, as Boot renews the machine but not the program's globals.
    ResetProgramState();
    Boot({name});
    EXPECT_EQ(Run(), 103) << name;
    EXPECT_EQ(message_, "Runtime error 103");
    EXPECT_TRUE(KeyboardVectorIsTheBios());
  }
}

TEST_F(Program, UnsupportedSequenceEndsWithItsMessageAndTheVectorBack) {
  Write("BAD.ANS", "AB\x1b[1;31mC\x1b[?33hD");
  Boot({"BAD.ANS"});
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(message_, "MISSING ANSI COMMAND: \x1b[?33h");
  EXPECT_TRUE(KeyboardVectorIsTheBios());
  // On the console at its cursor (top left, as start-up left it), in the
  // attribute the picture had set.
  EXPECT_EQ(ScreenRow(0).substr(0, 28), "MISSING ANSI COMMAND: \x1b[?33h");
  // Bold red is 4 + 8 = 0x0C. The message has overwritten the A in this cell, so the attribute is
  // the message's own.
  EXPECT_EQ(machine_->TextMemory()[1], 0x0C);
}

TEST_F(Program, RunErrorWhileViewingPutsTheVectorBackFirst) {
  Write("LOGO.ANS", "hello");
  // No Esc is queued, so the injected error is what ends the view.
  Boot({"LOGO.ANS"}, false);
  FailWhileViewing fail;
  machine_->AttachHost(&fail);
  EXPECT_EQ(Run(), 5);
  machine_->AttachHost(nullptr);
  EXPECT_TRUE(fail.fired);
  EXPECT_EQ(message_, "Runtime error 5");
  EXPECT_TRUE(KeyboardVectorIsTheBios());
}

TEST_F(Program, NotEnoughMemoryIsRunError203BeforeTheHandler) {
  Write("LOGO.ANS", "x");
  Boot({"LOGO.ANS"});
  // Set after Boot, so the limit applies to the run: 100000 bytes are too few for the buffers it
  // allocates.
  machine_->SetHeapLimit(100000);
  EXPECT_EQ(Run(), 203);
  EXPECT_EQ(message_, "Runtime error 203");
  EXPECT_TRUE(KeyboardVectorIsTheBios());
}

TEST_F(Program, WithoutAFileNameEscOnTheSelectionScreenEndsWith0) {
  Boot({});
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(message_, "");
  EXPECT_EQ(machine_->VideoMode(), 0x03);
  EXPECT_TRUE(KeyboardVectorIsTheBios());
  EXPECT_FALSE(NumLockOn());
}

TEST_F(Program, InterpretsAtMost64000Bytes) {
  // An empty file, one byte below the limit, exactly at it, and well above it.
  const struct {
    size_t size;
    uint16_t input_length;
  } cases[] = {{0, 0}, {63999, 63999}, {64000, 64000}, {70000, 64000}};
  for (const auto& c : cases) {
    ResetProgramState();
    // Text up to the size, and in a longer file an unsupported sequence
    // just after byte 64000 that would end the program if it were read.
    std::string bytes(c.size, 'x');
    // Overwrites four bytes in place, at 64000 to 64003, so the file keeps its size of 70000.
    if (c.size > 64000) bytes.replace(64000, 4, "\x1b[0J");
    Write("ART.ANS", bytes);
    Boot({"ART.ANS"});
    EXPECT_EQ(Run(), 0) << c.size << ": " << message_;
    EXPECT_EQ(ansi::InputLength, c.input_length) << c.size;
    EXPECT_EQ(ansi::InputPos, c.input_length) << c.size;
    // Text wraps every 80 characters and the row counter holds 8 bits: 64000 / 80 = 800 rows leave
    // 800 - 768 = 32, and 63999 leaves 31.
    EXPECT_EQ(ansi::CursorRow, c.input_length / 80 % 256) << c.size;
  }
}

TEST_F(Program, RunsAgainInTheSameProcess) {
  Write("BAD.ANS", "\x1b[J");
  Write("LOGO.ANS", "\x1b[1mA");
  // Alternating the two files covers a good run after a failed one and a failed one after a good
  // one.
  for (int i = 0; i < 3; ++i) {
    ResetProgramState();
    Boot({"BAD.ANS"});
    EXPECT_EQ(Run(), 1);
    EXPECT_TRUE(KeyboardVectorIsTheBios());
    ResetProgramState();
    Boot({"LOGO.ANS"});
    EXPECT_EQ(Run(), 0) << message_;
    EXPECT_TRUE(KeyboardVectorIsTheBios());
    EXPECT_TRUE(ansi::BoldOn);
  }
}

// One machine running the program twice: the second run puts the vector
// back as well.
TEST_F(Program, EveryRunOnOneMachineRestoresTheVector) {
  Write("BAD.ANS", "\x1b[J");
  Boot({"BAD.ANS"});
  for (int i = 0; i < 2; ++i) {
    ResetProgramState();
    EXPECT_EQ(Run(), 1);
    EXPECT_TRUE(KeyboardVectorIsTheBios()) << "run " << i;
  }
}

TEST_F(Program, SpeedChosenOnTheSelectionScreenIsTakenOver) {
  Write("LOGO.ANS", "x");
  Boot({"LOGO.ANS"});
  // Drives one viewing pass without ProgramMain, so the test itself sets the name, allocates the
  // buffers before ViewFile and puts the vector back after it.
  ansi::ViewFileName = "LOGO.ANS";
  ChosenSpeedDelay = 2;  // as a selection pass returns it
  EXPECT_EQ(Run([] {
              ansi::AllocateBuffers();
              ViewFile(Profile{});
              RestoreKeyboardVector();
            }),
            0)
      << message_;
  // Without a choice this would be 5, as in the plain command-line view.
  EXPECT_EQ(viewer::SpeedDelay, 2);
}

// What the screen is while the picture is viewed in each display mode.
TEST_F(Program, LoadPicturePreparesTheScreenForTheDisplayMode) {
  std::string picture;
  // Row r gets colour r % 8, so each row can be told from its neighbours by text and attribute.
  for (int r = 0; r < 30; ++r) picture += "\x1b[3" + std::to_string(r % 8) + "mrow " + std::to_string(r) + "\r\n";
  Write("ROWS.ANS", picture);
  const struct {
    uint8_t display_mode;
    uint8_t video_mode;
    int rows;
    int char_height;
  } cases[] = {{1, 0x03, 25, 16}, {2, 0x03, 50, 8}, {3, 0x12, 0, 0}};
  // Both text modes fill 400 scan lines, 25 * 16 and 50 * 8. The third is a graphics mode, for
  // which Look records 0 rows and height 0.
  for (const auto& c : cases) {
    ResetProgramState();
    Boot({"ROWS.ANS"}, false);
    machine_->QueueInput({500 * kMillisecond, platform::InputEvent::Kind::ScanCode, kEscPress, 0});
    struct Look : platform::HostLink {
      void Pump(platform::Machine& m, platform::Ticks) override {
        if (!seen && m.Now() >= 400 * kMillisecond) {
          seen = true;
          video_mode = m.VideoMode();
          rows = m.TextMode() ? m.TextRows() : 0;
          char_height = m.TextMode() ? m.CharHeight() : 0;
          cursor_hidden = m.Crtc(platform::CrtcRegister::CursorStart) & 0x20;
          // Row 29 starts at byte 29 * 160; its six characters with attributes take 12 bytes. In
          // 80x25 it lies below the visible screen but is in text memory all the same. It is
          // copied now because the screen is cleared when the view ends.
          row29 = std::string(reinterpret_cast<const char*>(m.TextMemory()) + 29 * 160, 12);
        }
      }
      bool seen = false, cursor_hidden = false;
      int video_mode = 0, rows = 0, char_height = 0;
      std::string row29;
    } look;
    machine_->AttachHost(&look);
    const uint8_t display_mode = c.display_mode;
    EXPECT_EQ(Run([display_mode] {
                platform::pc().ConsoleInit();
                viewer::DisplayMode = display_mode;
                ansi::ViewFileName = "ROWS.ANS";
                ansi::AllocateBuffers();
                ViewFile(Profile{});
                RestoreKeyboardVector();
              }),
              0)
        << message_;
    machine_->AttachHost(nullptr);
    ASSERT_TRUE(look.seen);
    EXPECT_EQ(look.video_mode, c.video_mode) << int{c.display_mode};
    EXPECT_EQ(look.rows, c.rows) << int{c.display_mode};
    EXPECT_EQ(look.char_height, c.char_height) << int{c.display_mode};
    EXPECT_EQ(ansi::CursorRow, 30);
    if (c.display_mode != 3) {
      EXPECT_TRUE(look.cursor_hidden) << int{c.display_mode};
      // 29 % 8 = 5, so each character carries attribute 5. The literal is split before 2 and 9
      // because a hex escape takes in every hex digit that follows: \x05 directly before 9 would
      // be read as \x059.
      EXPECT_EQ(look.row29, std::string("r\x05o\x05w\x05 \x05"
                                        "2\x05"
                                        "9\x05"));
    }
  }
}

TEST_F(Program, EmptyNameEndsThePassWithCode0) {
  // With no key queued, the pass has to end by itself; the name is empty because SetUp reset the
  // globals.
  Boot({}, false);
  machine_->SetVideoMode(0x03);
  machine_->LoadRomFont8x8();  // as if a pass had left 80x50
  EXPECT_EQ(Run([] {
              ansi::AllocateBuffers();
              ViewFile(Profile{});
            }),
            0);
  EXPECT_EQ(machine_->VideoMode(), 0x03);
  EXPECT_EQ(machine_->TextRows(), 25);
  EXPECT_TRUE(KeyboardVectorIsTheBios());
}

TEST_F(Program, ResetViewStateKeepsTheUsersChoices) {
  Boot({}, false);
  // Every field gets a value other than its reset value, so a field that is not cleared, or one
  // cleared by mistake, shows up below. Position, parser and scroll state belong to one picture;
  // speeds, display mode and the current attribute carry over to the next.
  ansi::CursorRow = 9;
  ansi::CursorCol = 8;
  ansi::InputPos = 7;
  ansi::InputLength = 6;
  ansi::BoldOn = true;
  ansi::SequenceBuffer.assign("\x1b[1");
  ansi::ParamText.assign("1");
  viewer::ScrollPos = 100;
  viewer::PageStep = 3;
  viewer::SpeedDelay = 2;
  viewer::DisplayMode = 2;
  picker::PickerSpeedDelay = 4;
  machine_->CurrentAttr = 0x1E;
  ResetViewState();
  EXPECT_EQ(ansi::CursorRow, 0);
  EXPECT_EQ(ansi::CursorCol, 0);
  EXPECT_EQ(ansi::InputPos, 0);
  EXPECT_EQ(ansi::InputLength, 0);
  EXPECT_FALSE(ansi::BoldOn);
  EXPECT_TRUE(ansi::SequenceBuffer.empty());
  EXPECT_TRUE(ansi::ParamText.empty());
  EXPECT_EQ(viewer::ScrollPos, 0);
  EXPECT_EQ(viewer::PageStep, 0);
  EXPECT_EQ(viewer::SpeedDelay, 2);
  EXPECT_EQ(viewer::DisplayMode, 2);
  EXPECT_EQ(picker::PickerSpeedDelay, 4);
  EXPECT_EQ(machine_->CurrentAttr, 0x1E);
}

TEST_F(Program, NumLockOffClearsOnlyBit5) {
  Boot({}, false);
  // Starting with all bits set shows that the other flags survive: 0xFF without 0x20 is 0xDF.
  machine_->SetBdaByte(platform::bda::kKeyboardFlags, 0xFF);
  NumLockOff();
  EXPECT_EQ(machine_->BdaByte(platform::bda::kKeyboardFlags), 0xDF);
}

}  // namespace
}  // namespace shell
