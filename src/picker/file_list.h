// The list behind the file selection screen: splitting a mask into the
// directory to list and the file pattern, reading that directory through
// the DOS search into a doubly linked list of fixed-size heap records,
// sorting it by name, and the text each entry shows in the window.
//
// Pipeline of one read: SplitMask (mask -> CurrentDir, FileMask), then
// Rescan (picker_window.h) calls ReadEntries once for the subdirectories
// and once for the files, SortList, and draws the list through EntryAt and
// FormatEntry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos.h"

namespace picker {

// Texts of the selection screen hold at most 80 characters; every
// assignment cuts to that.
constexpr size_t kTextMax = 80;
std::string Cut(std::string_view text, size_t max = kTextMax);

// A counted string of at most N characters, as stored in a record.
template <size_t N>
struct ShortText {
  uint8_t length = 0;
  char chars[N] = {};
  void Assign(std::string_view text) {
    length = static_cast<uint8_t>(text.size() < N ? text.size() : N);
    for (size_t i = 0; i < N; ++i) chars[i] = i < length ? text[i] : '\0';
  }
  std::string_view View() const { return {chars, length}; }
  std::string Str() const { return std::string(View()); }
};

// One listed file or directory. On the PC this is a 32-byte heap record
// (the links being 4-byte far pointers); the heap is charged exactly that.
struct FileEntry {
  ShortText<8> Name;                 // without extension; ".." for the parent entry
  ShortText<3> Extension;            // without the dot; empty when there is none
  int32_t Size = 0;                  // bytes, as DOS reports them
  uint32_t Time = 0;                 // DOS packed date (high word) and time (low word)
  uint8_t Attribute = 0;             // DOS attribute byte
  int16_t Sequence = 0;              // 1-based position in reading order
  FileEntry* BackLink = nullptr;     // previous entry in reading order
  FileEntry* ForwardLink = nullptr;  // next entry in reading order
  bool IsDirectory() const { return (Attribute & 0x10) != 0; }
};
constexpr size_t kFileEntryBytes = 32;     // what one record costs on the heap
constexpr size_t kFirstEntryMinHeap = 64;  // largest free block needed before a pass

// Sorting moves record contents, never links: Head, Tail and the links
// always describe reading-order positions.
struct FileList {
  FileEntry* Head = nullptr;  // first record; none while nothing was ever added
  FileEntry* Tail = nullptr;  // last record
  uint16_t Count = 0;
};

// From PickerState.MaskText: sets PickerState.CurrentDir and FileMask.
void SplitMask();
// Appends the matches of CurrentDir + pattern with that DOS attribute mask.
void ReadEntries(std::string_view pattern, uint8_t attributes);
// Adds one match of a search made with `attributes`: skipped when the
// directory pass (exactly 10h) meets anything but a plain directory, and
// for "."; otherwise a record is filled and hung behind Tail. Takes the
// first record from the heap itself when the list has none.
void AddMatch(const platform::SearchRec& rec, uint8_t attributes);
// Sorts the list's contents by name, then extension (not stable).
void SortList();
// True when a must come after b.
bool CompareEntries(const FileEntry& a, const FileEntry& b);
// The entry with display number n (n <= 1 gives the first); none past the end.
FileEntry* EntryAt(int n);
// Name, then "." and extension when the extension is not empty.
std::string EntryName(const FileEntry& entry);
// EntryName padded with spaces (or cut) to 12 characters.
std::string FormatEntry(const FileEntry& entry);
// Releases every record reachable from Head; Head := none, Count := 0.
void FreeList();
// Drops the list without giving its records back (the machine that held
// them is gone); for in-process runs.
void ForgetList();

std::string AddBackslash(std::string_view text);
std::string RemoveBackslash(std::string_view text);
// C:\ART\OLD\ gives C:\ART\; a text without a backslash gives "".
std::string ParentDir(std::string_view text);
// AddBackslash(CurrentDir + name).
std::string SubDir(std::string_view name);

}  // namespace picker
