// The file selection window: its settings record, the state of one call of
// the selection screen, the globals that outlive a call, and the layout,
// drawing, reading and scrolling of the list in the window.
//
// Positions count columns 1..80 and rows 1..25, as the toolkit does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "picker/file_list.h"
#include "platform/toolkit.h"

namespace picker {

// The selection screen's settings, one byte each. Colours are 0..15; an
// attribute is background x 16 + foreground. The fields marked "off" switch
// features this program never turns on; they have no effect here.
struct PickerSettingsRecord {
  uint8_t WindowLeft = 0;           // 1..80: left frame column (at most 80 - width); else centred
  uint8_t WindowTop = 0;            // 1..ScreenLines - 2: top frame row; else row 5
  uint8_t WindowRows = 0;           // 1..23: list rows; else 8
  uint8_t SearchAttributes = 0x31;  // DOS attribute mask; only the bits of 37h count
  uint8_t FrameStyle = 1;           // DrawFrame style; 0 draws the frame as spaces
  uint8_t FrameForeground = 7;      // also the boxed prompt's foreground
  uint8_t FrameBackground = 1;      // also the boxed prompt's and its title's background
  uint8_t KeyLabelForeground = 14;  // the boxed prompt's title
  uint8_t ListBackground = 0;       // list area and entries not under the bar
  uint8_t FileForeground = 15;      // file entries and the list messages
  uint8_t DirForeground = 14;       // directory entries
  uint8_t BarForeground = 0;        // highlight bar
  uint8_t BarBackground = 3;
  uint8_t AllowEscape = 1;    // Esc and the right button leave the screen
  uint8_t LongFormat = 1;     // off
  uint8_t NameColumns = 5;    // 1..5
  uint8_t ShowHeader = 1;     // off
  uint8_t RestoreScreen = 1;  // put back the screen under the window at the end
  uint8_t HelpKey = 1;        // F1 shows the help page
  uint8_t FormatKey = 1;      // off
  uint8_t ZoomKey = 1;        // off
  uint8_t ZoomBottom = 25;
  uint8_t SortKeys = 1;   // off
  uint8_t SortOrder = 1;  // 1 reading order, 2 name then extension
  uint8_t AscendingOrder = 1;
  uint8_t DirNavigation = 1;  // subdirectories listed and entered; C edits the path
  uint8_t DirSelect = 0;      // off
  uint8_t TypeToPrompt = 1;   // off
};
extern thread_local PickerSettingsRecord PickerSettings;

// The values the selection pass stores before every call (the defaults
// elsewhere).
PickerSettingsRecord SelectionPassSettings();

// The state of one call of the selection screen. The current entry number
// of the call is the global HighlightIndex itself.
struct PickerStateRecord {
  platform::toolkit::CursorState SavedCursor;  // column, row, top and bottom scan line at opening
  uint8_t* ScreenCopy = nullptr;               // ScreenLines x 160 bytes from the heap, or none
  FileList List;
  std::string ChosenName;  // <= 80
  std::string CurrentDir;  // <= 80, ends in a backslash
  int16_t Last = 0;        // last entry shown in the window
  int16_t First = 0;       // first entry shown in the window
  uint8_t Columns = 5;     // entries per window row: NameColumns
  std::string StartDir;    // <= 80: current directory of the current drive at the call, e.g. C:\ART
  uint8_t Rows = 8;        // list rows in the window
  uint8_t Bottom = 0, Separator = 0, Top = 0, Right = 0, Left = 0;  // frame; Separator = Top
  std::string MaskText;                                             // <= 80: the mask handed in or last entered
  // Set by OpenPicker, cleared by the end of the next Rescan: the opening
  // display from the top keeps a remembered HighlightIndex when
  // KeepHighlight is set.
  bool Opening = false;
  // The modern screen's packs (picker/packs.h): archives as folders, long
  // names, the folder's FILE_ID.DIZ.
  bool Packs = false;
  // Beyond the specified screen (the modern profile): while the file
  // pattern is *.*, only the files this takes are listed (the pictures of
  // every type the program reads); none: every file.
  bool (*PictureFilter)(std::string_view name) = nullptr;
};
extern thread_local PickerStateRecord PickerState;

// Globals of the selection screen that outlive a call.
extern thread_local std::string FileMask;                // <= 80: the file-name part of the mask, e.g. "*.ANS"
extern thread_local constinit uint8_t PickerSpeedDelay;  // a SpeedDelay value chosen here; 0 while none was
extern thread_local constinit uint16_t ScrollRows;       // list rows the window is scrolled down
extern thread_local constinit int16_t HighlightIndex;    // current entry, 1-based, kept between calls
extern thread_local constinit bool KeepHighlight;        // set whenever PickFile returns after its key loop
extern thread_local constinit bool PickerOutOfMemory;    // the heap could not hold the screen copy or an entry

// Every global of the selection screen (settings, state, the list, the
// toolkit's save slots) back to its start value.
void ResetPickerState();

// Saves the screen under the window and hides the cursor; sets
// PickerOutOfMemory (and does nothing else) when the heap cannot hold the copy.
void OpenPicker();
// Puts back the screen (RestoreScreen) and the cursor; frees the list and the copy.
void ClosePicker();
// Left, Right, Rows, Top, Separator and Bottom from the settings.
void ComputeLayout();
// The window as a block of spaces in the list colours, framed.
void DrawWindow();
// Row 13: "CURRENT PATH:  " and CurrentDir + FileMask, kept on its row.
void ShowCurrentPath();
// Draws the window, reads and sorts the list, shows it from the top or
// "No files ... ".
void Rescan();

// Entry n in the list colours / under the bar; nothing unless First <= n <= Last.
void DrawEntry(int n);
void DrawBar(int n);
// Every entry shown, then the bar on HighlightIndex.
void RedrawList();
// Last := First + Rows x Columns - 1, not above Count.
void SetLast();
// First moves one row; the window is redrawn; ScrollRows follows.
void ScrollDownOneRow();
void ScrollUpOneRow();
// The list from entry 1; the bar on entry 1 (or, on the opening display
// after a visit that ended through its key loop, on HighlightIndex).
void GoTop();
// Last := Count and First so that the last entry is in the bottom row, or
// one row above it when Count is a multiple of Columns.
void EndPage();

// The column and row of entry n's text (a space, 12 characters, a space).
int EntryColumn(int n);
int EntryRow(int n);

}  // namespace picker
