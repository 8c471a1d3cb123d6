// Helpers for the selection screen's tests: a fresh machine with the
// selection screen's globals at their start values, and reading cells of
// the text screen by the 1-based column and row the toolkit counts.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "picker/file_list.h"
#include "picker/picker_window.h"
#include "platform/machine.h"
#include "platform/toolkit.h"

namespace picker_window_test {

inline uint8_t CharAt(int column, int row) { return platform::pc().TextMemory()[((row - 1) * 80 + (column - 1)) * 2]; }
inline uint8_t AttrAt(int column, int row) {
  return platform::pc().TextMemory()[((row - 1) * 80 + (column - 1)) * 2 + 1];
}
// The characters of columns first..last of a row.
inline std::string TextAt(int first, int row, int last) {
  std::string text;
  for (int c = first; c <= last; ++c) text += static_cast<char>(CharAt(c, row));
  return text;
}
inline std::string RowText(int row) { return TextAt(1, row, 80); }

// Fills the whole text window with a recognisable pattern.
inline void PaintBackdrop() {
  uint8_t* text = platform::pc().TextMemory();
  for (size_t i = 0; i < platform::kTextMemorySize; i += 2) {
    text[i] = static_cast<uint8_t>('a' + (i / 2) % 26);
    text[i + 1] = static_cast<uint8_t>(0x40 + (i / 2) % 7);
  }
}

inline platform::SearchRec Match(std::string name, uint8_t attr = platform::dos_attr::kArchive, int32_t size = 0) {
  platform::SearchRec rec;
  rec.name = std::move(name);
  rec.attr = attr;
  rec.size = size;
  return rec;
}

// Names of the list in display order, as EntryName gives them.
inline std::string ListNames() {
  std::string names;
  for (int n = 1; n <= picker::PickerState.List.Count; ++n) {
    if (n > 1) names += ' ';
    names += picker::EntryName(*picker::EntryAt(n));
  }
  return names;
}

// A machine of its own for every test, with the selection screen's
// globals back at their start values before and after.
class PickerTest : public ::testing::Test {
 protected:
  explicit PickerTest(platform::MachineOptions options = {}) : machine_(std::move(options)) {}
  void SetUp() override {
    picker::ResetPickerState();
    platform::toolkit::InitToolkit();
  }
  void TearDown() override { picker::ResetPickerState(); }

  // The window of the selection pass: settings, layout.
  void UseSelectionPassWindow() {
    picker::PickerSettings = picker::SelectionPassSettings();
    picker::PickerState.Columns = picker::PickerSettings.NameColumns;
    picker::ComputeLayout();
  }
  // Entries NAME01.ANS .. NAMEnn.ANS, files, in sorted order.
  void AddNumberedFiles(int count) {
    for (int i = 1; i <= count; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "F%02d.ANS", i);
      picker::AddMatch(Match(name), 0x27);
    }
  }

  platform::Machine machine_;
};

}  // namespace picker_window_test
