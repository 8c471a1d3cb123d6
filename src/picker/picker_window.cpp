// The file selection window: layout from the settings, the frame, the
// current-path line, reading the list and drawing it in name columns with
// the highlight bar.
#include "picker/picker_window.h"

#include <algorithm>

#include "picker/packs.h"
#include "platform/machine.h"
#include "platform/toolkit.h"

namespace picker {

using platform::pc;
namespace tk = platform::toolkit;

thread_local PickerSettingsRecord PickerSettings;
thread_local PickerStateRecord PickerState;
thread_local std::string FileMask;
thread_local constinit uint8_t PickerSpeedDelay = 0;
thread_local constinit uint16_t ScrollRows = 0;
thread_local constinit int16_t HighlightIndex = 1;
thread_local constinit bool KeepHighlight = false;
thread_local constinit bool PickerOutOfMemory = false;

namespace {

// The machine whose heap holds the screen copy (Machine::Id), 0 for none.
thread_local constinit uint64_t g_copy_machine = 0;

// Each entry's text takes a space, 12 characters and a space.
constexpr int kEntryWidth = 14;
// The current-path line: "C" at column 5, "URRENT PATH:  " from column 6,
// the path from column 20.
constexpr int kPathRow = 13;
constexpr int kPathColumn = 20;
constexpr uint8_t kPathKeyAttr = 0x09;  // light blue on black
constexpr uint8_t kPathClearAttr = 0x00;
constexpr uint8_t kPathTextAttr = 0x01;  // blue on black
constexpr char kShortenedMark = '\x11';  // CP437 11h: a left-pointing triangle

size_t ScreenCopyBytes() { return static_cast<size_t>(tk::ScreenLines) * tk::kScreenColumns * 2; }

void FreeScreenCopy() {
  PickerStateRecord& s = PickerState;
  if (s.ScreenCopy != nullptr && g_copy_machine == pc().Id()) pc().FreeMem(s.ScreenCopy);
  s.ScreenCopy = nullptr;
  g_copy_machine = 0;
}

int ColumnsOrOne() { return std::max<int>(PickerState.Columns, 1); }

// The opening display after a visit that ended through its key loop keeps
// HighlightIndex and ScrollRows. When the list changed meanwhile they are
// brought back into range: the bar on the last entry at most, and the
// window scrolled so that the bar's row is one of its rows, never further
// than the end page goes. Values that fit the list are left as they are.
void FitRememberedPosition() {
  const PickerStateRecord& s = PickerState;
  const int count = s.List.Count;
  HighlightIndex = static_cast<int16_t>(std::clamp<int>(HighlightIndex, 1, std::max(count, 1)));
  const int columns = ColumnsOrOne();
  const int bar_row = (HighlightIndex - 1) / columns;
  // Never further down than the end page would scroll.
  const int end_first = count - columns * (s.Rows - 1) - count % columns + 1;
  const int end_scroll = std::max(0, (end_first - 1) / columns);
  const int lowest = std::max(0, bar_row - s.Rows + 1);
  const int highest = std::max(lowest, std::min(bar_row, end_scroll));
  ScrollRows = static_cast<uint16_t>(std::clamp<int>(ScrollRows, lowest, highest));
}

}  // namespace

PickerSettingsRecord SelectionPassSettings() {
  PickerSettingsRecord r;
  r.WindowTop = 14;
  r.SearchAttributes = 0x37;
  r.FrameStyle = 0;
  r.FrameBackground = 0;
  r.FileForeground = 7;
  r.DirForeground = 12;
  r.BarForeground = 15;
  r.BarBackground = 1;
  r.LongFormat = 0;
  r.ShowHeader = 0;
  r.HelpKey = 1;
  r.FormatKey = 0;
  r.ZoomKey = 0;
  r.SortKeys = 0;
  r.SortOrder = 2;
  r.TypeToPrompt = 0;
  return r;
}

void ResetPickerState() {
  bool running = true;
  try {
    (void)pc();
  } catch (...) {
    running = false;
  }
  if (running) {
    FreeList();
    FreeScreenCopy();
  } else {
    ForgetList();
    PickerState.ScreenCopy = nullptr;
    g_copy_machine = 0;
  }
  PickerSettings = PickerSettingsRecord{};
  PickerState = PickerStateRecord{};
  FileMask.clear();
  PickerSpeedDelay = 0;
  ScrollRows = 0;
  HighlightIndex = 1;
  KeepHighlight = false;
  PickerOutOfMemory = false;
  ForgetPackNames();
  tk::ResetToolkit();
}

void OpenPicker() {
  platform::Machine& m = pc();
  PickerStateRecord& s = PickerState;
  if (m.MaxAvail() < ScreenCopyBytes()) {
    PickerOutOfMemory = true;
    return;
  }
  FreeScreenCopy();
  s.ScreenCopy = m.GetMem(ScreenCopyBytes());
  g_copy_machine = m.Id();
  tk::CopyFromScreen(0, s.ScreenCopy, static_cast<size_t>(tk::ScreenLines) * tk::kScreenColumns);
  s.SavedCursor = tk::GetCursorState();
  tk::CursorOff();
  s.Opening = true;
}

void ClosePicker() {
  PickerStateRecord& s = PickerState;
  if (PickerSettings.RestoreScreen && s.ScreenCopy != nullptr && g_copy_machine == pc().Id()) {
    tk::CopyToScreen(s.ScreenCopy, 0, static_cast<size_t>(tk::ScreenLines) * tk::kScreenColumns);
  }
  tk::SetCursorPos(s.SavedCursor.column, s.SavedCursor.row);
  tk::SetCursorShape(s.SavedCursor.top, s.SavedCursor.bottom);
  FreeList();
  FreeScreenCopy();
  ForgetPackNames();
}

void ComputeLayout() {
  const PickerSettingsRecord& p = PickerSettings;
  PickerStateRecord& s = PickerState;
  s.Columns = p.NameColumns;  // as PickFile sets it; kept in step here
  const int width = p.NameColumns * kEntryWidth + 1;
  int left;
  if (p.WindowLeft >= 1 && p.WindowLeft <= 80) {
    left = p.WindowLeft > 80 - width ? 80 - width : p.WindowLeft;
  } else {
    left = (80 - width) / 2;
  }
  s.Left = static_cast<uint8_t>(left);
  s.Right = static_cast<uint8_t>(left + width);
  s.Rows = (p.WindowRows >= 1 && p.WindowRows <= 23) ? p.WindowRows : 8;
  const int lines = tk::ScreenLines;
  s.Top = (p.WindowTop >= 1 && p.WindowTop <= lines - 2) ? p.WindowTop : 5;
  s.Separator = s.Top;
  s.Bottom = static_cast<uint8_t>(s.Separator + s.Rows + 1);
  if (s.Bottom > lines) {
    s.Bottom = static_cast<uint8_t>(lines);
    s.Top = static_cast<uint8_t>(s.Bottom - (s.Rows + 1));
    s.Separator = s.Top;
  }
}

void DrawWindow() {
  const PickerSettingsRecord& p = PickerSettings;
  const PickerStateRecord& s = PickerState;
  tk::FillArea(s.Left, s.Top, s.Right, s.Bottom, p.FileForeground, p.ListBackground);
  tk::DrawFrame(s.Left, s.Top, s.Right, s.Bottom, p.FrameForeground, p.FrameBackground, p.FrameStyle);
}

void ShowCurrentPath() {
  const PickerStateRecord& s = PickerState;
  std::string path = Cut(s.CurrentDir + FileMask);
  // The window's width limits the path, and so does the row: it starts at
  // column 20 and must end by column 80 so that it never runs on into the
  // window below.
  const int limit = std::max(1, std::min(s.Right - s.Left - 2, tk::kScreenColumns - kPathColumn + 1));
  if (static_cast<int>(path.size()) > limit) {
    path = kShortenedMark + path.substr(path.size() - static_cast<size_t>(limit - 1));
  }
  tk::PutText(5, kPathRow, kPathKeyAttr, "C");
  tk::PutText(6, kPathRow, kPathClearAttr, std::string(73, ' '));
  tk::PutText(6, kPathRow, kPathTextAttr, "URRENT PATH:  " + path);
}

void Rescan() {
  const PickerSettingsRecord& p = PickerSettings;
  PickerStateRecord& s = PickerState;
  // The list is re-read from nothing; records of an earlier read that is
  // still hanging from Head would otherwise be lost.
  if (s.List.Head != nullptr) FreeList();
  DrawWindow();
  s.List.Count = 0;
  const uint8_t attributes = p.SearchAttributes & 0x37;
  if (s.Packs) {
    ReadPackEntries(p.DirNavigation ? attributes : attributes & 0x2F);
  } else if (p.DirNavigation && (attributes & 0x10)) {
    ReadEntries("*.*", 0x10);
    if (attributes != 0x10) ReadEntries(FileMask, attributes & 0x2F);
  } else {
    ReadEntries(FileMask, attributes & 0x2F);
  }
  ShowCurrentPath();
  if (p.SortOrder != 1) SortList();
  if (s.Packs) ShowDescription();
  if (s.List.Count == 0) {
    tk::PutText(s.Left + 2, s.Separator + 1, tk::MakeAttr(p.FileForeground, p.ListBackground), "No files ... ");
  } else {
    GoTop();
  }
  s.Opening = false;
}

int EntryColumn(int n) {
  const PickerStateRecord& s = PickerState;
  return s.Left + 1 + ((n - s.First) % ColumnsOrOne()) * kEntryWidth;
}

int EntryRow(int n) {
  const PickerStateRecord& s = PickerState;
  return s.Separator + 1 + (n - s.First) / ColumnsOrOne();
}

namespace {

void DrawEntryIn(int n, bool bar) {
  const PickerSettingsRecord& p = PickerSettings;
  const PickerStateRecord& s = PickerState;
  if (n < s.First || n > s.Last) return;
  const FileEntry* entry = EntryAt(n);
  if (entry == nullptr) return;
  uint8_t attr;
  if (bar) {
    attr = tk::MakeAttr(p.BarForeground, p.BarBackground);
  } else {
    attr = tk::MakeAttr(entry->IsDirectory() ? p.DirForeground : p.FileForeground, p.ListBackground);
  }
  tk::PutText(EntryColumn(n), EntryRow(n), attr, " " + (s.Packs ? PackEntryText(*entry) : FormatEntry(*entry)) + " ");
  if (bar && s.Packs) ShowNameOnStatusLine(entry);
}

}  // namespace

void DrawEntry(int n) { DrawEntryIn(n, false); }
void DrawBar(int n) { DrawEntryIn(n, true); }

void RedrawList() {
  const PickerSettingsRecord& p = PickerSettings;
  const PickerStateRecord& s = PickerState;
  if (s.Columns > 1 && s.Last == s.List.Count) {
    tk::FillArea(s.Left + 1, s.Bottom - 1, s.Right - 1, s.Bottom - 1, p.FileForeground, p.ListBackground);
  }
  for (int n = s.First; n <= s.Last && n <= s.List.Count; ++n) {
    if (n != HighlightIndex) DrawEntry(n);
  }
  DrawBar(HighlightIndex);
}

void SetLast() {
  PickerStateRecord& s = PickerState;
  s.Last = static_cast<int16_t>(std::min<int>(s.First + s.Rows * s.Columns - 1, s.List.Count));
}

void ScrollDownOneRow() {
  PickerState.First = static_cast<int16_t>(PickerState.First + PickerState.Columns);
  SetLast();
  RedrawList();
  ++ScrollRows;
}

void ScrollUpOneRow() {
  PickerState.First = static_cast<int16_t>(PickerState.First - PickerState.Columns);
  SetLast();
  RedrawList();
  --ScrollRows;
}

void GoTop() {
  PickerStateRecord& s = PickerState;
  s.First = 1;
  SetLast();
  if (s.Opening && KeepHighlight) {
    FitRememberedPosition();
  } else {
    HighlightIndex = 1;
  }
  RedrawList();
}

void EndPage() {
  PickerStateRecord& s = PickerState;
  const int columns = ColumnsOrOne();
  s.Last = static_cast<int16_t>(s.List.Count);
  const int first = s.Last - columns * (s.Rows - 1) - (s.Last % columns) + 1;
  // A list that fits the window starts at its first entry.
  s.First = static_cast<int16_t>(std::max(first, 1));
}

}  // namespace picker
