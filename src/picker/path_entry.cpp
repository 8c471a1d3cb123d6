// ChangePath, PromptForName and NoFilesPrompt. What was typed is classified
// by its wildcard, backslash and colon characters: a pattern or a directory
// is listed through SplitMask and Rescan; a plain name is the choice.
#include "picker/path_entry.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "picker/edit_field.h"
#include "picker/file_list.h"
#include "picker/key_codes.h"
#include "picker/picker_window.h"
#include "platform/machine.h"
#include "platform/toolkit.h"

namespace picker {

namespace {

namespace tk = platform::toolkit;

constexpr int kFieldLength = 53;
constexpr int kPathColumn = 20;  // right after "CURRENT PATH:  "
constexpr int kPathRow = 13;
constexpr unsigned kNothingListedHz = 800;
constexpr unsigned kNothingListedMs = 200;
constexpr int kBoxWidth = 55;  // the field and its two frame cells
constexpr int kBoxFallbackLeft = 11;
constexpr int kDoubleLine = 2;

size_t ScreenCells() { return static_cast<size_t>(tk::ScreenLines) * tk::kScreenColumns; }

// The whole screen saved into a heap block, and put back. A copy is taken
// only after the caller has made sure the heap can hold it.
uint8_t* SaveScreen() {
  uint8_t* copy = platform::pc().GetMem(ScreenCells() * 2);
  tk::CopyFromScreen(0, copy, ScreenCells());
  return copy;
}

void RestoreScreen(uint8_t* copy) {
  tk::CopyToScreen(copy, 0, ScreenCells());
  platform::pc().FreeMem(copy);
}

bool HeapHoldsScreen() { return platform::pc().MaxAvail() >= ScreenCells() * 2; }

bool Cancelled() { return EditExitKey == kKeyEsc || EditExitKey == kMouseRightButton; }

void ListMask(const std::string& mask) {
  PickerState.MaskText = Cut(mask);
  SplitMask();
  FreeList();
  Rescan();
}

}  // namespace

void ChangePath() {
  if (!HeapHoldsScreen()) return;
  const std::string old_dir = PickerState.CurrentDir;
  const std::string old_mask = FileMask;
  uint8_t* copy = SaveScreen();
  FieldForeground = 15;  // white on black from now on
  FieldBackground = 0;
  std::string text = Cut(PickerState.CurrentDir + FileMask);
  EditField(kPathColumn, kPathRow, kFieldLength, text);
  RestoreScreen(copy);
  if (Cancelled()) return;
  ListMask(text);
  if (PickerState.List.Count == 0) {
    auto& pc = platform::pc();
    pc.Sound(kNothingListedHz);
    pc.Delay(kNothingListedMs);
    pc.NoSound();
    PickerState.CurrentDir = old_dir;
    FileMask = old_mask;
    FreeList();
    Rescan();
  }
}

std::string PromptForName() {
  if (!HeapHoldsScreen()) return {};
  uint8_t* copy = SaveScreen();
  const PickerSettingsRecord& s = PickerSettings;
  const int top = PickerState.Top;
  int x = PickerState.Left;
  if (x + kBoxWidth > 80) x = kBoxFallbackLeft;
  tk::DrawFilledFrame(x, top, x + kBoxWidth - 1, top + 2, s.FrameForeground, s.FrameBackground, kDoubleLine);
  tk::PutTextCentred(x, x + kBoxWidth, top, s.KeyLabelForeground, s.FrameBackground, kNoFilesTitle);
  std::string text;
  EditField(x + 1, top + 1, kFieldLength, text);
  RestoreScreen(copy);
  if (Cancelled()) return {};
  return text;
}

int NoFilesPrompt() {
  const std::string typed = PromptForName();
  PickerState.ChosenName = typed;
  if (typed.empty()) return kPromptGivenUp;
  const bool wildcard = typed.find_first_of("*?") != std::string::npos;
  if (wildcard || typed.back() == '\\') {
    ListMask(typed);
    return kAskAgain;
  }
  if (typed.find_first_of("\\:") == std::string::npos) {
    PickerState.ChosenName = Cut(PickerState.CurrentDir + typed);
    return kNameChosen;
  }
  // A path or drive without a wildcard: dropped; the list is still empty,
  // so the key loop asks again.
  return kAskAgain;
}

}  // namespace picker
