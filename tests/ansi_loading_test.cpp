// The file side of a viewing pass against real files in a temporary
// directory: the existence test, the length, the one read, the buffers and
// the run-time error stops they end in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ansi/interpreter.h"
#include "ansi/picture.h"
#include "platform/machine.h"

namespace ansi {
namespace {

namespace fs = std::filesystem;

class Loading : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vorn_loading_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "ART");
    platform::MachineOptions options;
    options.start_directory = dir_.string();
    machine_ = std::make_unique<platform::Machine>(options);
    ResetInterpreterState();
    ViewFileName.clear();
    FileHandle = kNoFile;
  }
  void TearDown() override {
    FileBuffer = nullptr;
    ViewBuffer = nullptr;
    ViewFileName.clear();
    FileHandle = kNoFile;
    ResetInterpreterState();
    machine_.reset();
    fs::remove_all(dir_);
  }

  fs::path Write(const std::string& name, const std::string& bytes) {
    fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  // Runs `fn` as the program; the exit code (0 when it returned).
  int Run(const std::function<void()>& fn) { return platform::RunProgram(*machine_, fn, &message_); }

  fs::path dir_;
  std::unique_ptr<platform::Machine> machine_;
  std::string message_;
};

std::string Bytes(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

TEST_F(Loading, FileExistsByDirectorySearch) {
  Write("LOGO.ANS", "x");
  Write("Long Name Art.ans", "x");
  const struct {
    std::string name;
    bool exists;
  } cases[] = {
      {"LOGO.ANS", true},
      {"logo.ans", true},                    // DOS names match in any case
      {(dir_ / "LOGO.ANS").string(), true},  // a host path from the command line
      {(dir_ / "Long Name Art.ans").string(), true},
      {"MISSING.ANS", false},
      {"ART", true},    // a directory counts as existing
      {"*.ANS", true},  // so does a pattern that matches
      {"*.XYZ", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(FileExists(c.name), c.exists) << c.name;
}

TEST_F(Loading, OnlyTheFirst79CharactersOfANameAreUsed) {
  // A host path of exactly 79 characters, then more that DOS never sees.
  const size_t padding = 79 - dir_.string().size() - std::string("/").size() - std::string("/LOGO.ANS").size();
  ASSERT_GT(padding, 0u) << "temporary directory too deep for this test";
  const fs::path sub = dir_ / std::string(padding, 'p');
  fs::create_directories(sub);
  std::ofstream(sub / "LOGO.ANS", std::ios::binary) << "0123456789";
  const std::string name = (sub / "LOGO.ANS").string();
  ASSERT_EQ(name.size(), 79u);
  EXPECT_TRUE(FileExists(name + "-and-more"));
  EXPECT_EQ(GetFileLength(name + "-and-more"), 10);
  EXPECT_FALSE(FileExists(name.substr(0, 78) + "X"));
}

TEST_F(Loading, GetFileLengthReportsTheSize) {
  Write("EMPTY.ANS", "");
  Write("SMALL.ANS", Bytes(100));
  Write("BIG.ANS", Bytes(70000));
  EXPECT_EQ(GetFileLength("EMPTY.ANS"), 0);
  EXPECT_EQ(GetFileLength("SMALL.ANS"), 100);
  EXPECT_EQ(GetFileLength("BIG.ANS"), 70000);
  EXPECT_EQ(GetFileLength("MISSING.ANS"), -1);
}

// A name that exists but cannot be opened ends in "file not open".
TEST_F(Loading, GetFileLengthOfWhatCannotBeOpenedIsRunError103) {
  Write("LOGO.ANS", "x");
  for (const std::string name : {"ART", "*.ANS"}) {
    EXPECT_EQ(Run([&] { GetFileLength(name); }), 103) << name;
    EXPECT_EQ(message_, "Runtime error 103");
  }
}

TEST_F(Loading, ReadFileDataReadsAtMost64000Bytes) {
  const std::string big = Bytes(70000);
  Write("BIG.ANS", big);
  ASSERT_EQ(Run([] {
              AllocateBuffers();
              ViewFileName = "BIG.ANS";
              ReadFileData();
              EXPECT_NE(FileHandle, kNoFile);
              CloseFileData();
              EXPECT_EQ(FileHandle, kNoFile);
            }),
            0)
      << message_;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(FileBuffer), kBufferSize), big.substr(0, kBufferSize));
}

TEST_F(Loading, ReadFileDataLeavesTheRestOfTheBufferAlone) {
  Write("SMALL.ANS", "abc");
  ASSERT_EQ(Run([] {
              AllocateBuffers();
              std::fill(FileBuffer, FileBuffer + kBufferSize, 0xEE);
              ViewFileName = "SMALL.ANS";
              ReadFileData();
              CloseFileData();
            }),
            0)
      << message_;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(FileBuffer), 4), "abc\xEE");
  EXPECT_EQ(FileBuffer[kBufferSize - 1], 0xEE);
}

TEST_F(Loading, ReadOnlyFileReads) {
  const fs::path path = Write("LOCKED.ANS", "AB");
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  ASSERT_EQ(Run([] {
              AllocateBuffers();
              ViewFileName = "LOCKED.ANS";
              InputLength = static_cast<uint16_t>(GetFileLength(ViewFileName));
              ReadFileData();
              CloseFileData();
            }),
            0)
      << message_;
  EXPECT_EQ(InputLength, 2);
  EXPECT_EQ(FileBuffer[0], 'A');
}

// The file went away between the length test and the read: the DOS error
// number is the exit code.
TEST_F(Loading, ReadFileDataOfAVanishedFileIsRunError2) {
  Write("GONE.ANS", "x");
  EXPECT_EQ(Run([this] {
              AllocateBuffers();
              ViewFileName = "GONE.ANS";
              EXPECT_EQ(GetFileLength(ViewFileName), 1);
              fs::remove(dir_ / "GONE.ANS");
              ReadFileData();
            }),
            2);
  EXPECT_EQ(message_, "Runtime error 2");
}

// Ctrl-Z ends the picture; what follows it in the file is never looked at.
TEST_F(Loading, InterpretsTheFileUpToCtrlZ) {
  Write("CTRLZ.ANS", "\x1b[1;32mHi\r\nthere\x1a\x1b[J never read");
  ASSERT_EQ(Run([] {
              AllocateBuffers();
              ViewFileName = "CTRLZ.ANS";
              InputLength = static_cast<uint16_t>(GetFileLength(ViewFileName));
              ReadFileData();
              InterpretAll();
              CloseFileData();
            }),
            0)
      << message_;
  EXPECT_EQ(ViewBuffer[0], 'H');
  EXPECT_EQ(ViewBuffer[1], 0x0A);
  EXPECT_EQ(ViewBuffer[kRowBytes + 8], 'e');
  EXPECT_EQ(CursorRow, 1);
  EXPECT_EQ(CursorCol, 5);
}

TEST_F(Loading, BuffersComeFromTheHeap) {
  const size_t before = machine_->MaxAvail();
  ASSERT_EQ(Run([] { AllocateBuffers(); }), 0);
  EXPECT_NE(FileBuffer, nullptr);
  EXPECT_NE(ViewBuffer, nullptr);
  EXPECT_NE(FileBuffer, ViewBuffer);
  EXPECT_LE(machine_->MaxAvail(), before - 2 * kBufferSize);
  ASSERT_EQ(Run([] { FreeBuffers(); }), 0);
  EXPECT_EQ(FileBuffer, nullptr);
  EXPECT_EQ(ViewBuffer, nullptr);
  EXPECT_EQ(machine_->MaxAvail(), before);
}

TEST_F(Loading, NotEnoughMemoryForTheBuffersIsRunError203) {
  for (const size_t heap : {size_t{1000}, size_t{kBufferSize + 1000}}) {
    machine_->SetHeapLimit(heap);
    EXPECT_EQ(Run([] { AllocateBuffers(); }), 203) << heap;
    EXPECT_EQ(message_, "Runtime error 203");
    machine_->SetHeapLimit(1 << 20);
    ASSERT_EQ(Run([] { FreeBuffers(); }), 0);
  }
}

}  // namespace
}  // namespace ansi
