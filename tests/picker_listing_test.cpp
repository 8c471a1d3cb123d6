// The selection window over a real host directory: the DOS passes, the
// aliases of long names, the sort, and every cell of the window as it is
// drawn over the title picture.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "picker/file_list.h"
#include "picker/picker_window.h"
#include "picker/screens.h"
#include "picker_window_fixture.h"
#include "platform/machine.h"
#include "platform/toolkit.h"

namespace picker {
namespace {

namespace fs = std::filesystem;
using picker_window_test::AttrAt;
using picker_window_test::CharAt;
using picker_window_test::TextAt;

// A temporary directory with a few dozen pictures, other files and
// subdirectories, long names among them; the machine starts in it.
class ListingTest : public ::testing::Test {
 protected:
  ListingTest() : root_(MakeRoot()), machine_(Options(root_)) {}
  ~ListingTest() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  void SetUp() override {
    ResetPickerState();
    platform::toolkit::InitToolkit();
    for (const char* name :
         {"logo.ans", "ZED.ANS", "Long Name Art.ans", "b.ans", "a1.ans", "!bang.ans", "readme.txt", "noext"}) {
      Make(name);
    }
    for (int i = 1; i <= 32; ++i) Make("p" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".ans");
    for (const char* dir : {"sub", "Old Stuff", "zdir", ".git"}) fs::create_directory(root_ / dir);
    ASSERT_EQ(machine_.Dos().GetDir(0, start_dir_), 0);
  }
  void TearDown() override { ResetPickerState(); }

  static fs::path MakeRoot() {
    char name[] = "/tmp/plXXXXXX";
    if (mkdtemp(name) == nullptr) std::abort();
    return name;
  }
  static platform::MachineOptions Options(const fs::path& root) {
    platform::MachineOptions options;
    options.start_directory = root.string();
    return options;
  }
  void Make(const std::string& name) { std::ofstream(root_ / name) << name; }

  // The selection pass's opening: title, settings, mask, window, list.
  void OpenOver(const std::string& pattern) {
    ShowTitleScreen();
    PickerSettings = SelectionPassSettings();
    PickerState.Columns = PickerSettings.NameColumns;
    PickerState.StartDir = start_dir_;
    PickerState.MaskText = start_dir_ + "\\" + pattern;
    OpenPicker();
    ASSERT_FALSE(PickerOutOfMemory);
    SplitMask();
    ComputeLayout();
    Rescan();
  }

  fs::path root_;
  platform::Machine machine_;
  std::string start_dir_;  // e.g. C:\TMP\PLABC123
};

// The sorted list of the directory for *.ANS: directories and pictures by
// the same key, long names by their aliases, ".." after "!".
const std::vector<std::string>& ExpectedNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n = {"!BANG.ANS", "..", "A1.ANS", "B.ANS", "LOGO.ANS", "LONGNA~1.ANS", "OLDSTU~1"};
    for (int i = 1; i <= 32; ++i) n.push_back("P" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".ANS");
    for (const char* rest : {"SUB", "ZDIR", "ZED.ANS"}) n.push_back(rest);
    return n;
  }();
  return names;
}
bool IsDirName(const std::string& name) {
  return name == ".." || name == "OLDSTU~1" || name == "SUB" || name == "ZDIR";
}

TEST_F(ListingTest, TheWindowOverTheTitleCellForCell) {
  OpenOver("*.ANS");
  ASSERT_EQ(PickerState.List.Count, 42);
  EXPECT_EQ(picker_window_test::ListNames(), [] {
    std::string all;
    for (const auto& n : ExpectedNames()) all += (all.empty() ? "" : " ") + n;
    return all;
  }());

  // What the screen must hold, made from the title picture by hand.
  std::vector<uint8_t> expected(TitleScreen.begin(), TitleScreen.end());
  auto put = [&](int column, int row, uint8_t attr, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
      const size_t at = (static_cast<size_t>((row - 1) * 80 + column - 1) + i) * 2;
      expected[at] = static_cast<uint8_t>(text[i]);
      expected[at + 1] = attr;
    }
  };
  put(5, 13, 0x09, "C");
  put(6, 13, 0x00, std::string(73, ' '));
  put(6, 13, 0x01, "URRENT PATH:  " + start_dir_ + "\\*.ANS");
  for (int row = 14; row <= 23; ++row) put(4, row, 0x07, std::string(72, ' '));
  for (int n = 1; n <= 40; ++n) {
    const std::string& name = ExpectedNames()[static_cast<size_t>(n - 1)];
    const uint8_t attr = n == 1 ? 0x1F : IsDirName(name) ? 0x0C : 0x07;
    put(5 + ((n - 1) % 5) * 14, 15 + (n - 1) / 5, attr, " " + name + std::string(12 - name.size(), ' ') + " ");
  }

  const uint8_t* screen = machine_.TextMemory();
  for (size_t i = 0; i < expected.size(); i += 2) {
    const int column = static_cast<int>(i / 2 % 80) + 1, row = static_cast<int>(i / 160) + 1;
    ASSERT_EQ(screen[i], expected[i]) << "character at column " << column << ", row " << row;
    ASSERT_EQ(screen[i + 1], expected[i + 1]) << "attribute at column " << column << ", row " << row;
  }
  EXPECT_EQ(platform::toolkit::GetCursorState().top, 0);  // hidden

  // Closing puts the title picture back as it was.
  ClosePicker();
  EXPECT_TRUE(std::equal(TitleScreen.begin(), TitleScreen.end(), machine_.TextMemory()));
}

TEST_F(ListingTest, HiddenFilesOnlyWithTheirBitAndDotDirectoriesNever) {
  Make(".secret.ans");
  fs::create_directory(root_ / ".cache.ans");
  const auto count_hidden = [] {
    int hidden = 0;
    for (int n = 1; n <= PickerState.List.Count; ++n) hidden += (EntryAt(n)->Attribute & 0x02) != 0;
    return hidden;
  };
  OpenOver("*.ANS");  // 37h
  EXPECT_EQ(PickerState.List.Count, 43);
  EXPECT_EQ(count_hidden(), 1);
  for (int n = 1; n <= PickerState.List.Count; ++n) EXPECT_NE(EntryAt(n)->Attribute, 0x12);
  ClosePicker();

  PickerSettings = SelectionPassSettings();
  PickerSettings.SearchAttributes = 0x31;
  PickerState.Columns = 5;
  OpenPicker();
  ComputeLayout();
  Rescan();
  EXPECT_EQ(PickerState.List.Count, 42);
  EXPECT_EQ(count_hidden(), 0);
}

TEST_F(ListingTest, ReadingFilesBlinksWhereTheListWillBe) {
  PickerSettings = SelectionPassSettings();
  PickerState.CurrentDir = start_dir_ + "\\";
  ComputeLayout();
  ReadEntries("*.ANS", 0x27);
  EXPECT_EQ(TextAt(6, 15, 18), "Reading files");
  for (int c = 6; c <= 18; ++c) EXPECT_EQ(AttrAt(c, 15), 0x87);  // light grey on black, blinking
  EXPECT_EQ(PickerState.List.Count, 38);
}

TEST_F(ListingTest, NoMatchShowsNoFilesAndABadDirectoryToo) {
  for (const std::string& mask : std::vector<std::string>{"C:\\NOSUCH\\*.ANS", "Q:*.ANS", "*.XYZ"}) {
    ResetPickerState();
    platform::toolkit::InitToolkit();
    PickerSettings = SelectionPassSettings();
    PickerState.Columns = 5;
    // A bare pattern and a drive without a directory (Q:) list StartDir.
    PickerState.StartDir = "C:\\NOSUCH";
    PickerState.MaskText = mask;
    SplitMask();
    ComputeLayout();
    Rescan();
    EXPECT_EQ(PickerState.List.Count, 0) << mask;
    EXPECT_EQ(TextAt(6, 15, 18), "No files ... ") << mask;
    EXPECT_EQ(PickerState.CurrentDir, "C:\\NOSUCH\\") << mask;
  }
}

TEST_F(ListingTest, TheHeapRunningOutKeepsWhatWasRead) {
  struct Case {
    size_t free_after_open;
    int count;
  };
  // The directory pass needs 64 bytes to start and one 32-byte record for
  // each of its four directories; the files pass needs 64 again to start.
  const Case cases[] = {
      {64 + 3 * 32, 4},  // every directory, then no room to start the files
      {64 + 5 * 32, 7},  // and three pictures
      {63, 0},           // not even the directory pass starts
  };
  for (const Case& c : cases) {
    ResetPickerState();
    platform::toolkit::InitToolkit();
    machine_.SetHeapLimit(1 << 20);
    ShowTitleScreen();
    PickerSettings = SelectionPassSettings();
    PickerState.Columns = 5;
    PickerState.StartDir = start_dir_;
    PickerState.MaskText = "*.ANS";
    OpenPicker();
    machine_.SetHeapLimit(machine_.options().heap_bytes - machine_.MaxAvail() + c.free_after_open);
    ASSERT_EQ(machine_.MaxAvail(), c.free_after_open);
    SplitMask();
    ComputeLayout();
    Rescan();
    EXPECT_TRUE(PickerOutOfMemory) << c.free_after_open;
    ASSERT_EQ(PickerState.List.Count, c.count) << c.free_after_open;
    // What was read is shown, sorted, with the bar on the first.
    for (int n = 1; n <= c.count; ++n) {
      EXPECT_EQ(TextAt(EntryColumn(n), EntryRow(n), EntryColumn(n) + 13), " " + FormatEntry(*EntryAt(n)) + " ");
      if (n > 1) {
        EXPECT_FALSE(CompareEntries(*EntryAt(n - 1), *EntryAt(n)));
      }
    }
    if (c.count == 0) {
      EXPECT_EQ(TextAt(6, 15, 18), "No files ... ");
    }
    ClosePicker();
    EXPECT_TRUE(std::equal(TitleScreen.begin(), TitleScreen.end(), machine_.TextMemory()));
  }
}

TEST_F(ListingTest, ASubdirectoryAndItsParent) {
  Make("sub/inner.ans");
  OpenOver("*.ANS");
  PickerState.CurrentDir = SubDir("SUB");
  FreeList();
  Rescan();
  EXPECT_EQ(picker_window_test::ListNames(), ".. INNER.ANS");
  EXPECT_TRUE(EntryAt(1)->IsDirectory());
  PickerState.CurrentDir = ParentDir(PickerState.CurrentDir);
  FreeList();
  Rescan();
  EXPECT_EQ(PickerState.List.Count, 42);
}

}  // namespace
}  // namespace picker
