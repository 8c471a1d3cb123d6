/*
 * Checks how search results become the picker's list and how a typed mask becomes a directory and
 * a pattern. Records go in through AddMatch, are ordered by SortList and are read back through
 * EntryAt, ListNames and FormatEntry, all working on the global PickerState. The mask tests set
 * StartDir and MaskText, call SplitMask, then read CurrentDir and FileMask. Because this state is
 * global, a test that loops over cases has to set it afresh for each one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "picker/file_list.h"
#include "picker/picker_window.h"
#include "picker_window_fixture.h"

namespace picker {
namespace {

using picker_window_test::ListNames;
using picker_window_test::Match;
using picker_window_test::PickerTest;

class FileListTest : public PickerTest {
 protected:
  // `attributes` is the search mask of the pass, not the attribute of a record. The default 37h
  // lets files and directories through together, while exactly 10h selects the stricter directory
  // pass.
  void AddAll(const std::vector<platform::SearchRec>& matches, uint8_t attributes = 0x37) {
    for (const auto& rec : matches) AddMatch(rec, attributes);
  }
  void SortWithNames() {
    // The order has to be chosen before SortList runs; 2 is the one expected to give name, then
    // extension.
    PickerSettings.SortOrder = 2;
    SortList();
  }
};

TEST_F(FileListTest, SortsByNameThenExtension) {
  struct Case {
    std::vector<std::string> reading_order;
    std::string sorted;
  };
  // An empty extension sorts first and a shorter one before a longer one it begins, hence FOO,
  // FOO.A, FOO.ANS whatever the reading order.
  const Case cases[] = {
      {{"C", "B.ANS", "A.TXT"}, "A.TXT B.ANS C"},
      {{"B.ANS", "C", "A.TXT"}, "A.TXT B.ANS C"},
      {{"FOO.ANS", "FOO", "FOO.A"}, "FOO FOO.A FOO.ANS"},
      {{"FOO.A", "FOO.ANS", "FOO"}, "FOO FOO.A FOO.ANS"},
      // ".." (two codes 46) comes after names starting below code 46 and
      // before digits and letters.
      {{"ZED.ANS", "0DAY.ANS", "..", "-DASH", "!BANG", "$CASH"}, "!BANG $CASH -DASH .. 0DAY.ANS ZED.ANS"},
      {{"A"}, "A"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    // Empties the list; otherwise the names of the previous case would show up in this one.
    ResetPickerState();
    for (const std::string& name : c.reading_order) AddMatch(Match(name), 0x27);
    SortWithNames();
    EXPECT_EQ(ListNames(), c.sorted);
  }
}

TEST_F(FileListTest, DirectoriesSortWithTheFiles) {
  // The directory is read first and must end up second, so its attribute has to travel with its
  // name.
  AddAll({Match("ZZZ", 0x10), Match("AAA.ANS")});
  SortWithNames();
  EXPECT_EQ(ListNames(), "AAA.ANS ZZZ");
  EXPECT_FALSE(EntryAt(1)->IsDirectory());
  EXPECT_TRUE(EntryAt(2)->IsDirectory());
}

TEST_F(FileListTest, SortingMovesContentsAndKeepsTheLinks) {
  std::vector<std::string> names;
  // 7919 and 1000 share no factor, so the 150 numbers all differ and no two names tie. They start
  // N0.A0, N919.A1, N838.A2, well out of order.
  for (int i = 0; i < 150; ++i)
    names.push_back("N" + std::to_string((i * 7919) % 1000) + ".A" + std::to_string(i % 10));
  // The size is set to the length of the name (7 for N919.A1), so a size left behind by the sort
  // can be noticed later.
  for (const auto& name : names) AddMatch(Match(name, 0x20, static_cast<int32_t>(name.size())), 0x27);
  std::vector<FileEntry*> records;
  // The addresses are taken before sorting, to show afterwards that no record was relinked.
  for (int n = 1; n <= PickerState.List.Count; ++n) records.push_back(EntryAt(n));

  SortWithNames();

  // The same records in the same reading-order chain...
  ASSERT_EQ(PickerState.List.Count, 150);
  EXPECT_EQ(PickerState.List.Head, records.front());
  EXPECT_EQ(PickerState.List.Tail, records.back());
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(EntryAt(static_cast<int>(i) + 1), records[i]);
    EXPECT_EQ(records[i]->BackLink, i == 0 ? nullptr : records[i - 1]);
  }
  // ...now holding the contents in order, every field moved together.
  std::vector<std::pair<std::string, std::string>> expected;
  // Pairs compare the name first and the extension only on a tie, the same key the sort must
  // follow.
  for (const auto& name : names) {
    const size_t dot = name.find('.');
    expected.emplace_back(name.substr(0, dot), name.substr(dot + 1));
  }
  std::sort(expected.begin(), expected.end());
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i]->Name.Str(), expected[i].first);
    EXPECT_EQ(records[i]->Extension.Str(), expected[i].second);
    EXPECT_EQ(records[i]->Size, static_cast<int32_t>(EntryName(*records[i]).size()));
    // Sequence is the reading position counted from 1, so N919.A1 keeps 2 wherever it lands and
    // leads back to names[1].
    EXPECT_EQ(names[static_cast<size_t>(records[i]->Sequence - 1)], EntryName(*records[i]));
  }
}

TEST_F(FileListTest, MatchesAreSplitAndNumberedInReadingOrder) {
  AddAll({Match("LOGO.ANS", 0x20, 1234), Match("README"), Match("..", 0x10), Match("A.B.C"), Match(".", 0x10)});
  ASSERT_EQ(PickerState.List.Count, 4);  // "." is never listed
  const FileEntry& logo = *EntryAt(1);
  EXPECT_EQ(logo.Name.Str(), "LOGO");
  EXPECT_EQ(logo.Extension.Str(), "ANS");
  EXPECT_EQ(logo.Size, 1234);
  EXPECT_EQ(logo.Sequence, 1);
  EXPECT_EQ(EntryAt(2)->Extension.length, 0);
  EXPECT_EQ(EntryName(*EntryAt(2)), "README");  // no trailing dot
  EXPECT_EQ(EntryAt(3)->Name.Str(), "..");
  EXPECT_EQ(EntryAt(3)->Extension.length, 0);
  EXPECT_TRUE(EntryAt(3)->IsDirectory());
  EXPECT_EQ(EntryAt(4)->Name.Str(), "A");  // split at the first dot
  EXPECT_EQ(EntryAt(4)->Extension.Str(), "B.C");
  EXPECT_EQ(EntryAt(4)->Sequence, 4);
}

TEST_F(FileListTest, TheDirectoryPassTakesOnlyPlainDirectories) {
  // 11h, 30h and 12h all contain the directory bit, yet are refused: this pass wants the attribute
  // to equal 10h, not merely include it.
  AddAll({Match("PLAIN", 0x10), Match("RDONLY", 0x11), Match("ARCHIVE", 0x30), Match("FILE.ANS", 0x20),
          Match("HIDDEN", 0x12)},
         0x10);
  EXPECT_EQ(ListNames(), "PLAIN");
  // The files pass (mask without 10h) takes whatever DOS returned.
  AddAll({Match("RDONLY.ANS", 0x21)}, 0x27);
  // A second pass appends to the list, so PLAIN from the first is still there.
  EXPECT_EQ(ListNames(), "PLAIN RDONLY.ANS");
}

TEST_F(FileListTest, EntryAtCountsFromHead) {
  AddAll({Match("ONE"), Match("TWO"), Match("THREE")});
  // Numbers below 1 give the head, but one past the last entry gives null, which callers must be
  // ready for.
  EXPECT_EQ(EntryAt(-5), PickerState.List.Head);
  EXPECT_EQ(EntryAt(0), PickerState.List.Head);
  EXPECT_EQ(EntryName(*EntryAt(3)), "THREE");
  EXPECT_EQ(EntryAt(3), PickerState.List.Tail);
  EXPECT_EQ(EntryAt(4), nullptr);
}

TEST_F(FileListTest, FormatEntryIsTwelveCharacters) {
  // Twelve is 8 for the name, 1 for the dot and 3 for the extension; LOGO.ANS takes 8 and gets 4
  // spaces.
  AddAll({Match("LOGO.ANS"), Match("X"), Match("ABCDEFGH.ANS"), Match("..", 0x10)});
  EXPECT_EQ(FormatEntry(*EntryAt(1)), "LOGO.ANS    ");
  EXPECT_EQ(FormatEntry(*EntryAt(2)), "X           ");
  EXPECT_EQ(FormatEntry(*EntryAt(3)), "ABCDEFGH.ANS");
  EXPECT_EQ(FormatEntry(*EntryAt(4)), "..          ");
}

TEST_F(FileListTest, RecordsAreChargedToTheHeapAndGivenBack) {
  const size_t free_at_start = machine_.MaxAvail();
  AddAll({Match("A"), Match("B"), Match("C")});
  // The heap shrinks by exactly the record size per entry, with nothing extra for the list itself.
  EXPECT_EQ(machine_.MaxAvail(), free_at_start - 3 * kFileEntryBytes);
  FreeList();
  EXPECT_EQ(machine_.MaxAvail(), free_at_start);
  EXPECT_EQ(PickerState.List.Head, nullptr);
  EXPECT_EQ(PickerState.List.Count, 0);
}

TEST_F(FileListTest, SplitMask) {
  struct Case {
    std::string mask, current_dir, file_mask;
  };
  const Case cases[] = {
      {"*.ANS", "C:\\ART\\", "*.ANS"},  // bare pattern: StartDir
      {"LOGO.ANS", "C:\\ART\\", "LOGO.ANS"},
      {"\\ANSI\\", "\\ANSI\\", "*.*"},  // a directory of the current drive
      {"A:\\", "A:\\", "*.*"},
      {"C:\\ART\\OLD\\*.ANS", "C:\\ART\\OLD\\", "*.ANS"},
      {"..\\ART\\LOGO.ANS", "..\\ART\\", "LOGO.ANS"},      // relative, used unchanged
      {"\\X\\ABCDEFGHIJKLMNOP", "\\X\\", "ABCDEFGHIJKL"},  // at most 12 characters
      {"AB:C", "", "AB:C"},                                // a colon elsewhere: no directory
      {"1:*.ANS", "C:\\ART\\", "*.ANS"},                   // no such drive: StartDir
  };
  for (const Case& c : cases) {
    // StartDir has no trailing backslash here; SplitMask supplies it when it falls back to this
    // directory.
    PickerState.StartDir = "C:\\ART";
    PickerState.MaskText = c.mask;
    SplitMask();
    EXPECT_EQ(PickerState.CurrentDir, c.current_dir) << c.mask;
    EXPECT_EQ(FileMask, c.file_mask) << c.mask;
  }
}

TEST_F(FileListTest, SplitMaskAsksDosForTheDriveOfADriveAndPattern) {
  std::string c_dir;
  // DOS numbers drives from 1 for A:, so 3 is C:.
  ASSERT_EQ(machine_.Dos().GetDir(3, c_dir), 0);
  // Differs from the directory DOS reports, so falling back to StartDir would fail the test. The
  // lower-case drive letter must be accepted too.
  PickerState.StartDir = "C:\\SOMEWHERE";
  PickerState.MaskText = "c:*.ANS";
  SplitMask();
  EXPECT_EQ(PickerState.CurrentDir, AddBackslash(c_dir));
  EXPECT_EQ(FileMask, "*.ANS");
}

TEST_F(FileListTest, PathOperations) {
  EXPECT_EQ(AddBackslash(""), "\\");
  EXPECT_EQ(AddBackslash("C:\\ART"), "C:\\ART\\");
  EXPECT_EQ(AddBackslash("C:\\ART\\"), "C:\\ART\\");
  // Paths hold at most 80 characters, so a full one comes back without the backslash; 79 still has
  // room for it.
  EXPECT_EQ(AddBackslash(std::string(80, 'A')), std::string(80, 'A'));  // no room left
  EXPECT_EQ(AddBackslash(std::string(79, 'A')), std::string(79, 'A') + "\\");
  EXPECT_EQ(RemoveBackslash("C:\\ART\\"), "C:\\ART");
  EXPECT_EQ(RemoveBackslash("C:\\ART"), "C:\\ART");
  EXPECT_EQ(RemoveBackslash(""), "");
  EXPECT_EQ(ParentDir("C:\\ART\\OLD\\"), "C:\\ART\\");
  EXPECT_EQ(ParentDir("C:\\ART\\"), "C:\\");
  // A root has no parent, and the empty result says so.
  EXPECT_EQ(ParentDir("C:\\"), "");
  PickerState.CurrentDir = "C:\\ART\\";
  // SubDir builds on CurrentDir, which already ends in a backslash, and returns a path that ends
  // in one too.
  EXPECT_EQ(SubDir("OLD"), "C:\\ART\\OLD\\");
}

}  // namespace
}  // namespace picker
