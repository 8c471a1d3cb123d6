// PickFile and its key loop. The loop moves the highlight bar over the list
// in the window (cursor keys, PgUp/PgDn, Home/End, Ctrl-Home/Ctrl-End, the
// mouse), enters directories, opens the path edit and the help page, and
// takes the viewer's speed (1..9) and resolution (+, -) for the next view.
//
// The current entry is HighlightIndex itself and ScrollRows follows the
// window, so that the next call reopens the window as it was left.
#include "picker/pick_file.h"

#include <algorithm>
#include <string>

#include "picker/file_list.h"
#include "picker/key_codes.h"
#include "picker/packs.h"
#include "picker/path_entry.h"
#include "picker/picker_window.h"
#include "picker/screens.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/toolkit.h"

namespace picker {

namespace {

namespace tk = platform::toolkit;

// Where the status line shows the speed digit and the mode name.
constexpr int kStatusRow = 25;
constexpr int kSpeedColumn = 60;
constexpr int kModeColumn = 72;

// The window size the ScrollRows updates of PgUp, PgDn and Ctrl-End are
// counted in: 5 columns, 8 rows, as the selection pass lays the window out.
constexpr int kFixedColumns = 5;
constexpr int kFixedRowsLessOne = 7;
constexpr int kFixedRows = 8;

thread_local constinit PickResult g_result = PickResult::Chosen;
thread_local constinit bool g_done = false;
// The display mode of the next view, as + and - move it during a call.
thread_local constinit uint8_t g_display_mode = 1;

uint8_t Upper(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c; }

int Count() { return PickerState.List.Count; }

void WriteStatus(int column, const std::string& text) {
  tk::MoveTextCursor(column, kStatusRow);
  platform::pc().ConsoleWrite(text);
}

// The bar from the current entry to entry m.
void MoveBarTo(int m) {
  DrawEntry(HighlightIndex);
  HighlightIndex = static_cast<int16_t>(m);
  DrawBar(HighlightIndex);
}

void Finish(PickResult result, const std::string& name) {
  g_result = result;
  PickerState.ChosenName = Cut(name);
  g_done = true;
}

void ChooseCurrentEntry() {
  const FileEntry* entry = EntryAt(HighlightIndex);
  if (entry == nullptr) return;
  const std::string name = EntryName(*entry);
  if (entry->IsDirectory()) {
    ScrollRows = 0;
    PickerState.CurrentDir = name == ".." ? ParentDir(PickerState.CurrentDir) : SubDir(name);
    FreeList();
    Rescan();
    return;
  }
  Finish(PickResult::Chosen, PickerState.CurrentDir + name);
}

void PageUp() {
  auto& st = PickerState;
  const int page = st.Columns * st.Rows;
  if (st.First > 1) {
    st.First = static_cast<int16_t>(st.First - page);
    ScrollRows = ScrollRows >= kFixedRows ? static_cast<uint16_t>(ScrollRows - kFixedRows) : 0;
    if (st.First < 1) {
      st.First = 1;
      ScrollRows = 0;
    }
  }
  SetLast();
  int cur = HighlightIndex - page;
  if (cur < 1) {
    cur = 1;
    ScrollRows = 0;
  }
  HighlightIndex = static_cast<int16_t>(cur);
  RedrawList();
}

void PageDown() {
  auto& st = PickerState;
  const int n = Count();
  if (st.Last >= n) {
    MoveBarTo(st.Last);
    return;
  }
  const int page = st.Columns * st.Rows;
  st.First = static_cast<int16_t>(st.First + page);
  st.Last = static_cast<int16_t>(st.Last + page);
  int cur = HighlightIndex + page;
  ScrollRows = static_cast<uint16_t>(ScrollRows + kFixedRows);
  if (st.Last > n) {
    const int over = (st.Last - n) / kFixedColumns;
    ScrollRows = ScrollRows >= over ? static_cast<uint16_t>(ScrollRows - over) : 0;
    EndPage();
    while (cur < st.First) cur += st.Columns;
    if (cur > st.Last) cur = st.Last;
  }
  HighlightIndex = static_cast<int16_t>(cur);
  RedrawList();
}

void CtrlEnd() {
  auto& st = PickerState;
  const int n = Count();
  if (st.Last == n) {
    MoveBarTo(n);
    return;
  }
  const int rows = n / kFixedColumns - kFixedRowsLessOne;
  ScrollRows = static_cast<uint16_t>(rows > 0 ? rows : 0);
  EndPage();
  HighlightIndex = static_cast<int16_t>(n);
  RedrawList();
}

void SpeedKey(uint8_t digit) {
  PickerSpeedDelay = static_cast<uint8_t>(10 - (digit - '0'));
  WriteStatus(kSpeedColumn, std::string(1, static_cast<char>(digit)));
}

void ModeUp() {
  if (g_display_mode == 1) {
    g_display_mode = 2;
    WriteStatus(kModeColumn, "80x50");
  } else if (g_display_mode == 2) {
    g_display_mode = 3;
    WriteStatus(kModeColumn, "HiRes");
  }
}

void ModeDown() {
  if (g_display_mode == 2) {
    g_display_mode = 1;
    WriteStatus(kModeColumn, "80x25");
  } else if (g_display_mode == 3) {
    g_display_mode = 2;
    WriteStatus(kModeColumn, "80x50");
  }
}

// Moves the bar `step` entries on (back when negative) if there is an entry
// there, scrolling the window a row when the bar leaves it.
void StepBar(int step) {
  const auto& st = PickerState;
  const int target = HighlightIndex + step;
  if (target < 1 || target > Count()) return;
  DrawEntry(HighlightIndex);
  HighlightIndex = static_cast<int16_t>(target);
  if (step > 0 && target > st.Last) {
    ScrollDownOneRow();
  } else if (step < 0 && target < st.First) {
    ScrollUpOneRow();
  } else {
    DrawBar(target);
  }
}

// The mouse's sideways moves stay within the bar's row of the window.
void MouseRight() {
  const int cur = HighlightIndex;
  if (cur % PickerState.Columns != 0 && cur < PickerState.Last) MoveBarTo(cur + 1);
}

void MouseLeft() {
  const int c = PickerState.Columns;
  const int cur = HighlightIndex;
  if (cur % c != 1 % c && cur > 1) MoveBarTo(cur - 1);
}

// Home and End: the first and the last entry of the bar's row.
void RowStart() {
  const int c = PickerState.Columns;
  const int cur = HighlightIndex;
  if (cur % c != 1 % c) MoveBarTo(cur - (cur - 1) % c);
}

void RowEnd() {
  const int c = PickerState.Columns;
  const int cur = HighlightIndex;
  if (cur % c != 0) {
    const int m = cur + c - cur % c;
    MoveBarTo(m < PickerState.Last ? m : PickerState.Last);
  }
}

void CtrlHome() {
  if (HighlightIndex > 1) {
    if (PickerState.First > 1) ScrollRows = 0;
    GoTop();
  }
}

// The keys that choose for the next view: the speed (1..9) and the
// resolution (+, -). False for any other key.
bool ViewChoiceKey(uint8_t code) {
  switch (code) {
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
      SpeedKey(code);
      return true;
    case '+':
      ModeUp();
      return true;
    case '-':
      ModeDown();
      return true;
    default:
      return false;
  }
}

// The keys and mouse moves that move the bar over the list. False for any
// other key.
bool BarKey(uint8_t code) {
  const int c = PickerState.Columns;
  const int n = Count();
  const int cur = HighlightIndex;
  switch (code) {
    case kKeyDown:
    case kMouseDown:
      StepBar(c);
      return true;
    case kKeyUp:
    case kMouseUp:
      StepBar(-c);
      return true;
    case kKeyRight:
      StepBar(1);
      return true;
    case kKeyLeft:
      StepBar(-1);
      return true;
    case kMouseRight:
      MouseRight();
      return true;
    case kMouseLeft:
      MouseLeft();
      return true;
    case kKeyHome:
      RowStart();
      return true;
    case kKeyEnd:
      RowEnd();
      return true;
    case kKeyCtrlHome:
      CtrlHome();
      return true;
    case kKeyCtrlEnd:
      if (cur < n) CtrlEnd();
      return true;
    case kKeyPgUp:
      if (cur > 1) PageUp();
      return true;
    case kKeyPgDn:
      if (cur < n) PageDown();
      return true;
    default:
      return false;
  }
}

// The keys that leave the list for another screen or end the call: help,
// the path edit, choosing the entry, giving up.
void ScreenKey(uint8_t code) {
  const PickerSettingsRecord& s = PickerSettings;
  switch (code) {
    case kKeyF1:
      if (s.HelpKey) ShowHelpScreen();
      break;
    case 'C':
      if (s.DirNavigation) {
        ScrollRows = 0;
        ChangePath();
      }
      break;
    case kKeyEnter:
    case kMouseLeftButton:
      ChooseCurrentEntry();
      break;
    case kKeyEsc:
    case kMouseRightButton:
      if (s.AllowEscape) Finish(PickResult::Escaped, {});
      break;
    default:
      break;
  }
}

// One key of the loop.
void ActOn(uint8_t code) {
  if (ViewChoiceKey(code) || BarKey(code)) return;
  ScreenKey(code);
}

// After the opening display: the window scrolled down ScrollRows rows, as it
// was left. A remembered place that no longer fits the list (the directory
// changed since) is brought back so that the bar stays in the window.
void ScrollToRememberedRows() {
  auto& st = PickerState;
  const int n = Count();
  const int c = st.Columns;
  const int r = st.Rows;
  if (n == 0) {
    ScrollRows = 0;
    return;
  }
  const bool moved = HighlightIndex < 1 || HighlightIndex > n;
  if (moved) HighlightIndex = static_cast<int16_t>(HighlightIndex < 1 ? 1 : n);
  const int bar_row = (HighlightIndex - 1) / c;  // list row of the bar, from 0
  int rows = ScrollRows;
  if (rows > bar_row) rows = bar_row;
  if (rows < bar_row - (r - 1)) rows = bar_row - (r - 1);
  ScrollRows = static_cast<uint16_t>(rows);
  for (int i = 0; i < rows; ++i) {
    st.First = static_cast<int16_t>(st.First + c);
    SetLast();
    RedrawList();
  }
  if (rows == 0 && moved) RedrawList();
}

// The screen from its opening to its closing; the name as PickedFile has it.
std::string OpenAndPick(std::string_view mask, ListOverflow overflow, PickResult& result, bool packs = false) {
  auto& st = PickerState;
  st.MaskText = Cut(mask);
  st.Packs = packs;
  st.List = FileList{};
  PickerOutOfMemory = false;
  st.Columns = static_cast<uint8_t>(std::clamp<int>(PickerSettings.NameColumns, 1, 5));
  OpenPicker();
  if (PickerOutOfMemory) {
    result = PickResult::OutOfMemory;
    return {};
  }
  std::string start;
  if (platform::pc().Dos().GetDir(0, start) != platform::dos_error::kNone) {
    // The screen is closed again, so that nothing of it stays behind.
    ClosePicker();
    result = PickResult::NoCurrentDir;
    return {};
  }
  st.StartDir = Cut(start);
  g_result = PickResult::Chosen;
  SplitMask();
  ComputeLayout();
  Rescan();
  // The classic screen gives up when the first read of the list runs out of
  // heap; ShowWhatFits (the modern profile) shows the entries that fit,
  // sorted, as a later re-read of the same folder does, so a huge folder
  // never ends the program by itself.
  if (PickerOutOfMemory && overflow == ListOverflow::GiveUp) {
    ClosePicker();
    result = PickResult::OutOfMemory;
    return {};
  }
  ScrollToRememberedRows();
  SelectionKeyLoop();
  ClosePicker();
  KeepHighlight = true;
  result = g_result;
  return result == PickResult::Chosen ? st.ChosenName : std::string{};
}

}  // namespace

std::string NeighbourPicture(std::string_view chosen, int step, bool packs, bool& wrapped) {
  auto& st = PickerState;
  wrapped = false;
  const size_t slash = chosen.rfind('\\');
  if (slash == std::string_view::npos) return {};
  const std::string dir(chosen.substr(0, slash + 1));
  const std::string name(chosen.substr(slash + 1));
  // The list as the screen reads it, without drawing a window.
  if (st.List.Head != nullptr) FreeList();
  st.List = FileList{};
  st.CurrentDir = Cut(dir);
  st.Packs = packs;
  PickerOutOfMemory = false;
  const uint8_t attributes = PickerSettings.SearchAttributes & 0x37;
  if (packs) {
    ReadPackEntries(attributes);
  } else {
    if (attributes & 0x10) ReadEntries("*.*", 0x10);
    if (attributes != 0x10) ReadEntries(FileMask, attributes & 0x2F);
  }
  if (PickerSettings.SortOrder != 1) SortList();
  const int count = st.List.Count;
  int at = 0;
  for (int n = 1; n <= count && at == 0; ++n) {
    if (EntryName(*EntryAt(n)) == name) at = n;
  }
  std::string found;
  for (int tries = 0, n = at; tries < count && at != 0; ++tries) {
    n += step;
    if (n > count || n < 1) {
      n = n > count ? 1 : count;
      wrapped = true;
    }
    const FileEntry* entry = EntryAt(n);
    if (entry->IsDirectory()) continue;
    found = dir + EntryName(*entry);
    // The bar on it, the window scrolled as little as keeps it in sight.
    const int columns = std::max<int>(1, st.Columns);
    const int bar_row = (n - 1) / columns;
    const int rows = std::max<int>(1, st.Rows);
    int scrolled = ScrollRows;
    if (scrolled > bar_row) scrolled = bar_row;
    if (scrolled < bar_row - (rows - 1)) scrolled = bar_row - (rows - 1);
    ScrollRows = static_cast<uint16_t>(scrolled);
    HighlightIndex = static_cast<int16_t>(n);
    KeepHighlight = true;
    break;
  }
  FreeList();
  st.Packs = false;
  return found;
}

void InitSelectionScreen() {
  PickerSettings = PickerSettingsRecord{};
  MouseColumnSlack = 3;
}

void SelectionKeyLoop() {
  g_done = false;
  while (!g_done) {
    while (Count() == 0) {
      const int answer = NoFilesPrompt();
      if (answer == kNameChosen) {
        Finish(PickResult::Chosen, PickerState.ChosenName);
        return;
      }
      if (answer == kPromptGivenUp) {
        Finish(PickResult::PromptGivenUp, {});
        return;
      }
    }
    ActOn(Upper(ReadKeyCode()));
  }
}

PickedFile PickFile(std::string_view mask, uint8_t display_mode, ListOverflow overflow, bool packs,
                    bool (*picture_filter)(std::string_view name)) {
  PickedFile picked;
  g_display_mode = display_mode;
  PickerState.PictureFilter = picture_filter;
  picked.name = OpenAndPick(mask, overflow, picked.result, packs);
  picked.speed_delay = PickerSpeedDelay;
  picked.display_mode = g_display_mode;
  return picked;
}

std::string PickFile(std::string_view mask, PickResult& result) {
  g_display_mode = 1;
  PickerState.PictureFilter = nullptr;
  return OpenAndPick(mask, ListOverflow::GiveUp, result);
}

}  // namespace picker
