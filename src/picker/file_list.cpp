// The directory list: mask splitting, the DOS search into heap records,
// the exchange sort by name, and the entry texts.
#include "picker/file_list.h"

#include <new>
#include <utility>

#include "picker/picker_window.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/toolkit.h"

namespace picker {

using platform::pc;

namespace {

// The machine whose heap holds the list's records (Machine::Id), 0 for none.
thread_local constinit uint64_t g_list_machine = 0;

FileEntry* NewEntry() {
  platform::Machine& m = pc();
  uint8_t* block = m.GetMemWide(kFileEntryBytes, sizeof(FileEntry));
  g_list_machine = m.Id();
  return new (block) FileEntry{};
}

void Fill(FileEntry& entry, const platform::SearchRec& rec, uint16_t count) {
  entry.Attribute = rec.attr;
  entry.Time = rec.time;
  entry.Size = rec.size;
  const std::string_view name = rec.name;
  if (name == "..") {
    entry.Name.Assign("..");
    entry.Extension.Assign("");
  } else if (const size_t dot = name.find('.'); dot != std::string_view::npos) {
    entry.Name.Assign(name.substr(0, dot));
    entry.Extension.Assign(name.substr(dot + 1));
  } else {
    entry.Name.Assign(name);
    entry.Extension.Assign("");
  }
  entry.Sequence = static_cast<int16_t>(count + 1);
  entry.ForwardLink = nullptr;
}

}  // namespace

void AddMatch(const platform::SearchRec& rec, uint8_t attributes) {
  // The directory pass takes only plain directories.
  if (attributes == platform::dos_attr::kDirectory && rec.attr != platform::dos_attr::kDirectory) return;
  if (rec.name == ".") return;
  // The modern screen's *.*: the pictures only (and every folder).
  if (PickerState.PictureFilter != nullptr && (rec.attr & platform::dos_attr::kDirectory) == 0 && FileMask == "*.*" &&
      !PickerState.PictureFilter(rec.name)) {
    return;
  }
  FileList& list = PickerState.List;
  if (list.Count == 0 && list.Head == nullptr) {
    list.Head = NewEntry();
    list.Tail = list.Head;
  }
  if (list.Count == 0) {
    Fill(*list.Head, rec, list.Count);
    list.Head->BackLink = nullptr;
    list.Tail = list.Head;
  } else {
    FileEntry* entry = NewEntry();
    Fill(*entry, rec, list.Count);
    entry->BackLink = list.Tail;
    list.Tail->ForwardLink = entry;
    list.Tail = entry;
  }
  ++list.Count;
}

namespace {

// One match of the search; `error` is what the search call just reported.
void AddReported(const platform::SearchRec& rec, uint8_t attributes, int error) {
  if (error == platform::dos_error::kNone) AddMatch(rec, attributes);
}

bool Greater(std::string_view a, std::string_view b) {
  // char_traits<char> compares as unsigned char: character code by code,
  // and a text that begins the other is the smaller.
  return a.compare(b) > 0;
}

void ExchangeContents(FileEntry& a, FileEntry& b) {
  FileEntry* const a_back = a.BackLink;
  FileEntry* const a_forward = a.ForwardLink;
  FileEntry* const b_back = b.BackLink;
  FileEntry* const b_forward = b.ForwardLink;
  std::swap(a, b);
  a.BackLink = a_back;
  a.ForwardLink = a_forward;
  b.BackLink = b_back;
  b.ForwardLink = b_forward;
}

}  // namespace

std::string Cut(std::string_view text, size_t max) { return std::string(text.substr(0, max)); }

void SplitMask() {
  PickerStateRecord& s = PickerState;
  const std::string& mask = s.MaskText;
  const size_t last_backslash = mask.rfind('\\');
  const size_t first_colon = mask.find(':');
  // 1-based positions, 0 when absent.
  const size_t b = last_backslash == std::string::npos ? 0 : last_backslash + 1;
  const size_t a = first_colon == std::string::npos ? 0 : first_colon + 1;
  if (b == 0 && a == 0) {  // a bare pattern: *.ANS
    FileMask = Cut(mask);
    s.CurrentDir = AddBackslash(s.StartDir);
  } else if (b == mask.size()) {  // a directory: \ANSI\ .
    FileMask = "*.*";
    s.CurrentDir = Cut(mask);
  } else if (b == 0 && a == 2) {  // drive and pattern: A:*.ANS
    FileMask = Cut(mask.substr(2));
    const char letter = mask[0];
    const int drive = (letter >= 'a' && letter <= 'z' ? letter - 32 : letter) - 64;
    std::string dir;
    if (drive >= 1 && drive <= 26 && pc().Dos().GetDir(static_cast<uint8_t>(drive), dir) == 0) {
      s.CurrentDir = AddBackslash(dir);
    } else {
      s.CurrentDir = AddBackslash(s.StartDir);
    }
  } else {  // a directory and a pattern
    FileMask = Cut(mask.substr(b, 12));
    s.CurrentDir = Cut(mask.substr(0, b));
  }
}

void ReadEntries(std::string_view pattern, uint8_t attributes) {
  platform::Machine& m = pc();
  PickerStateRecord& s = PickerState;
  FileList& list = s.List;
  if (m.MaxAvail() < kFirstEntryMinHeap) {
    PickerOutOfMemory = true;
    return;
  }
  const auto attr = static_cast<uint8_t>(PickerSettings.ListBackground * 16 + PickerSettings.FileForeground + 128);
  platform::toolkit::PutText(s.Left + 2, s.Separator + 1, attr, "Reading files");

  platform::SearchRec rec;
  int error = m.Dos().FindFirst(Cut(s.CurrentDir + std::string(pattern)), attributes, rec);
  if (error != platform::dos_error::kNone) return;
  // The first record. One left unfilled by an earlier pass (every match
  // skipped) is taken again rather than lost.
  if (list.Count == 0 && list.Head == nullptr) {
    list.Head = NewEntry();
    list.Tail = list.Head;
  }
  AddReported(rec, attributes, error);
  while (error == platform::dos_error::kNone && !PickerOutOfMemory) {
    if (m.MaxAvail() < kFileEntryBytes) {
      PickerOutOfMemory = true;
    } else {
      error = m.Dos().FindNext(rec);
      AddReported(rec, attributes, error);
    }
  }
}

bool CompareEntries(const FileEntry& a, const FileEntry& b) {
  if (a.Name.View() == b.Name.View()) return Greater(a.Extension.View(), b.Extension.View());
  return Greater(a.Name.View(), b.Name.View());
}

void SortList() {
  FileList& list = PickerState.List;
  int gap = list.Count / 2;
  while (gap > 0) {
    bool swapped = false;
    FileEntry* p1 = list.Head;
    FileEntry* p2 = p1;
    for (int k = 0; k < gap && p2 != nullptr; ++k) p2 = p2->ForwardLink;
    for (int i = 1; i <= list.Count - gap && p1 != nullptr && p2 != nullptr; ++i) {
      if (i > 1) {
        p1 = p1->ForwardLink;
        p2 = p2->ForwardLink;
        if (p1 == nullptr || p2 == nullptr) break;
      }
      if (CompareEntries(*p1, *p2)) {
        ExchangeContents(*p1, *p2);
        swapped = true;
      }
    }
    if (!swapped) gap /= 2;
  }
}

FileEntry* EntryAt(int n) {
  FileEntry* entry = PickerState.List.Head;
  for (int i = 1; i < n && entry != nullptr; ++i) entry = entry->ForwardLink;
  return entry;
}

std::string EntryName(const FileEntry& entry) {
  std::string name = entry.Name.Str();
  if (entry.Extension.length != 0) name += "." + entry.Extension.Str();
  return name;
}

std::string FormatEntry(const FileEntry& entry) {
  std::string text = EntryName(entry);
  text.resize(12, ' ');
  return text;
}

void FreeList() {
  FileList& list = PickerState.List;
  platform::Machine& m = pc();
  if (g_list_machine == m.Id()) {
    for (FileEntry* entry = list.Head; entry != nullptr;) {
      FileEntry* next = entry->ForwardLink;
      m.FreeMem(reinterpret_cast<uint8_t*>(entry));
      entry = next;
    }
  }
  list.Head = nullptr;
  list.Tail = nullptr;
  // Nothing is left to count; drawing from a stale Count would walk off
  // the end of a list that is gone.
  list.Count = 0;
  g_list_machine = 0;
}

void ForgetList() {
  PickerState.List = FileList{};
  g_list_machine = 0;
}

std::string AddBackslash(std::string_view text) {
  std::string t = Cut(text);
  if (t.empty() || t.back() != '\\') t += '\\';
  return Cut(t);
}

std::string RemoveBackslash(std::string_view text) {
  std::string t = Cut(text);
  if (!t.empty() && t.back() == '\\') t.pop_back();
  return t;
}

std::string ParentDir(std::string_view text) {
  const std::string u = RemoveBackslash(text);
  const size_t last = u.rfind('\\');
  return last == std::string::npos ? std::string() : u.substr(0, last + 1);
}

std::string SubDir(std::string_view name) { return AddBackslash(PickerState.CurrentDir + std::string(name)); }

}  // namespace picker
