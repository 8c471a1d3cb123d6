/*
 * Builds the list of a folder in which archives count as folders, and draws long names and the
 * description box. ReadPackEntries first refills a per-thread map from 8.3 to host names, because
 * its archive test looks names up there. The text and status line functions later use the same
 * map, so it must belong to the folder whose entries they are given. Both screen functions restore
 * cells from ScreenCopy and do nothing while it is null.
 */
#include "picker/packs.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "ansi/diz.h"
#include "picker/picker_window.h"
#include "platform/archive.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/toolkit.h"

namespace picker {

namespace tk = platform::toolkit;
using platform::pc;

namespace {

constexpr size_t kEntryText = 12;
constexpr char kCutMark = '\x10';  // ►
// The status line's free part: "PRESS F1 FOR HELP" and the blanks after it.
constexpr int kStatusRow = 25;
constexpr int kStatusNameColumns = 51;
// The description box: ten lines of 45 characters, as BBS lists took them.
constexpr int kDizLines = 10;
constexpr int kDizColumns = 45;
constexpr int kDizTop = 1;
constexpr uint8_t kDizAttr = 0x1F;  // bright white on blue

// 8.3 name -> host name, for the folder listed last.
thread_local std::unordered_map<std::string, std::string> g_long_names;

std::string ShortName(const FileEntry& entry) { return EntryName(entry); }

// Names equal to their 8.3 form are left out, so a failed lookup means the entry has no separate
// long name.
void ReadLongNames() {
  g_long_names.clear();
  platform::DosFileSystem& dos = pc().Dos();
  platform::LfnFindRec rec;
  int search = 0;
  int error = dos.LfnFindFirst(PickerState.CurrentDir + "*", 0x37, 0, search, rec);
  while (error == platform::dos_error::kNone) {
    if (rec.long_name != rec.short_name) g_long_names.emplace(rec.short_name, rec.long_name);
    error = dos.LfnFindNext(search, rec);
  }
  if (search != 0) dos.LfnFindClose(search);
}

std::string HostNameOf(const std::string& short_name) {
  auto it = g_long_names.find(short_name);
  return it == g_long_names.end() ? short_name : it->second;
}

// The host name is tested because an 8.3 name keeps at most three characters of the extension. A
// folder named like an archive stays a plain folder.
bool IsArchive(const platform::SearchRec& rec) {
  return (rec.attr & platform::dos_attr::kDirectory) == 0 && platform::IsArchiveName(HostNameOf(rec.name));
}

// One DOS search of CurrentDir + pattern; each match that `take` keeps is
// added, as ReadEntries adds them, while the heap holds records.
template <typename Take>
void ReadMatches(const std::string& pattern, uint8_t attributes, Take take) {
  platform::Machine& m = pc();
  // An earlier pass may have set the flag already; this one then adds nothing, and the entries
  // listed so far stay.
  if (PickerOutOfMemory || m.MaxAvail() < kFirstEntryMinHeap) {
    PickerOutOfMemory = true;
    return;
  }
  platform::SearchRec rec;
  for (int error = m.Dos().FindFirst(Cut(PickerState.CurrentDir + pattern), attributes, rec);
       error == platform::dos_error::kNone; error = m.Dos().FindNext(rec)) {
    if (m.MaxAvail() < kFileEntryBytes) {
      PickerOutOfMemory = true;
      return;
    }
    // take may change the record first: the folder bit set on an archive reaches AddMatch this
    // way.
    if (take(rec)) AddMatch(rec, attributes);
  }
}

}  // namespace

// Each code point or stray byte gives one character, so the result's size is its width in columns:
// C3h A9h (é) becomes the single character 82h.
std::string Cp437Name(std::string_view host) {
  std::string out;
  size_t i = 0;
  while (i < host.size()) {
    const auto c = static_cast<unsigned char>(host[i]);
    if (c < 0x80) {
      out += c < 0x20 || c == 0x7F ? '_' : static_cast<char>(c);
      ++i;
      continue;
    }
    const platform::Utf8Sequence seq = platform::DecodeUtf8(host.substr(i));
    if (seq.length == 0) {
      out += static_cast<char>(c);  // not UTF-8: the byte is its own code
      ++i;
      continue;
    }
    const int code = platform::UnicodeToCp437(seq.code_point);
    out += code > 0 ? static_cast<char>(code) : '?';
    i += seq.length;
  }
  return out;
}

void ReadPackEntries(uint8_t attributes) {
  ReadLongNames();
  const uint8_t files = attributes & 0x2F;
  if (attributes & platform::dos_attr::kDirectory) {
    ReadEntries("*.*", platform::dos_attr::kDirectory);
    // Archives are searched with *.* so that, like folders, they are listed whatever FileMask
    // holds.
    ReadMatches("*.*", files, [](platform::SearchRec& rec) {
      if (!IsArchive(rec)) return false;
      rec.attr |= platform::dos_attr::kDirectory;  // entered with Enter, drawn as a folder
      return true;
    });
  }
  // Exactly 10h asks for folders alone, so no plain files are read. Archives are refused here
  // because the mask could match them a second time.
  if (attributes != platform::dos_attr::kDirectory) {
    ReadMatches(FileMask, files, [](const platform::SearchRec& rec) { return !IsArchive(rec); });
  }
}

std::string LongNameOf(const FileEntry& entry) {
  auto it = g_long_names.find(ShortName(entry));
  return it == g_long_names.end() ? std::string() : Cp437Name(it->second);
}

std::string PackEntryText(const FileEntry& entry) {
  std::string text = LongNameOf(entry);
  if (text.empty()) text = ShortName(entry);
  // Twelve characters fit whole; thirteen become the first eleven and the mark.
  if (text.size() > kEntryText) text = text.substr(0, kEntryText - 1) + kCutMark;
  text.resize(kEntryText, ' ');
  return text;
}

void ShowNameOnStatusLine(const FileEntry* entry) {
  const PickerStateRecord& s = PickerState;
  if (s.ScreenCopy == nullptr) return;
  std::string name = entry != nullptr ? LongNameOf(*entry) : std::string();
  // Also empty for a null entry. Restoring the cells wipes the name of the entry shown before.
  if (name.empty()) {
    // The selection pass's own text, from the screen as the picker opened it.
    tk::CopyToScreen(s.ScreenCopy + (kStatusRow - 1) * tk::kScreenColumns * 2, (kStatusRow - 1) * tk::kScreenColumns,
                     kStatusNameColumns);
    return;
  }
  if (static_cast<int>(name.size()) > kStatusNameColumns) name = name.substr(0, kStatusNameColumns - 1) + kCutMark;
  name.resize(kStatusNameColumns, ' ');
  tk::PutText(1, kStatusRow, tk::MakeAttr(PickerSettings.BarBackground + 8, 0), name);
}

void ShowDescription() {
  const PickerStateRecord& s = PickerState;
  if (s.ScreenCopy == nullptr) return;
  // Row 12, the bottom edge of a ten-line box. These rows are restored before the file is opened,
  // so the early returns below leave no old box behind.
  const int bottom = kDizTop + kDizLines + 1;
  // The title picture back, as it was under the box of the folder before.
  tk::CopyToScreen(s.ScreenCopy + (kDizTop - 1) * tk::kScreenColumns * 2, (kDizTop - 1) * tk::kScreenColumns,
                   static_cast<size_t>(bottom - kDizTop + 1) * tk::kScreenColumns);
  platform::DosFileSystem& dos = pc().Dos();
  int handle = 0;
  if (dos.Open(Cut(s.CurrentDir + std::string(ansi::kDizName)), handle) != platform::dos_error::kNone) return;
  std::string bytes(4096, '\0');
  uint32_t done = 0;
  dos.Read(handle, reinterpret_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()), done);
  dos.Close(handle);
  // Cuts the buffer to the bytes read; text beyond the first 4096 is ignored.
  bytes.resize(done);
  const std::vector<std::string> lines = ansi::DizLines(bytes, kDizLines, kDizColumns);
  if (lines.empty()) return;
  const int width = kDizColumns + 4;
  // The width of 49 is 45 text columns plus a frame cell and a blank on each side; on 80 columns
  // the box spans 16 to 64.
  const int left = (tk::kScreenColumns - width) / 2 + 1;
  const int box_bottom = kDizTop + static_cast<int>(lines.size()) + 1;
  tk::DrawFilledFrame(left, kDizTop, left + width - 1, box_bottom, 15, 1, 2);
  tk::PutTextCentred(left, left + width - 1, kDizTop, 14, 1, " FILE_ID.DIZ ");
  for (size_t i = 0; i < lines.size(); ++i) {
    tk::PutText(left + 2, kDizTop + 1 + static_cast<int>(i), kDizAttr, lines[i]);
  }
}

// Afterwards LongNameOf returns an empty text until ReadPackEntries fills the map again.
void ForgetPackNames() { g_long_names.clear(); }

}  // namespace picker
