// A directory of art on the host and the file selection screen opened on it
// in-process, with the selection pass's settings and a scripted hand.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "picker/edit_field.h"
#include "picker/key_codes.h"
#include "picker/pick_file.h"
#include "picker/picker_window.h"
#include "picker_test_support.h"
#include "platform/machine.h"
#include "platform/toolkit.h"
#include "support/temp_dir.h"
#include "viewer/display.h"

namespace picker_test {

using testsupport::TempDir;

// The name shown in window slot `slot` (0-based, 5 a row) of a picture, and
// the slot under the bar.
inline std::string SlotText(const Picture& p, int slot) {
  const int column = 5 + (slot % 5) * 14 + 1;
  const int row = 15 + slot / 5;
  std::string s = p.Row(row, column, column + 11);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}
inline int BarSlot(const Picture& p) {
  for (int slot = 0; slot < 40; ++slot) {
    if (p.Attr(5 + (slot % 5) * 14 + 1, 15 + slot / 5) == 0x1F) return slot;
  }
  return -1;
}
inline std::string BarText(const Picture& p) {
  const int slot = BarSlot(p);
  return slot < 0 ? std::string("<no bar>") : SlotText(p, slot);
}

class SelectionScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetAll(); }
  void TearDown() override {
    ResetAll();
    machine_.reset();
  }
  static void ResetAll() {
    picker::ResetPickerState();
    picker::ResetKeyCodes();
    picker::ResetEditField();
    viewer::DisplayMode = 1;
  }

  // Starts the program's machine in `dir` and runs `body` as the program,
  // after the start-up of the toolkit and the selection screen, with the
  // selection pass's settings stored. Returns the exit code (124: the
  // program still waited when the script was used up).
  int Run(const TempDir& dir, std::vector<Step> steps, const std::function<void()>& body, size_t heap = 512 * 1024) {
    platform::MachineOptions options;
    options.start_directory = dir.path().string();
    options.heap_bytes = heap;
    // The machine before goes first: the current one is the last one made.
    machine_.reset();
    machine_ = std::make_unique<platform::Machine>(options);
    hand_ = std::make_unique<ScriptedHand>(std::move(steps));
    machine_->AttachHost(hand_.get());
    return platform::RunProgram(*machine_, [&] {
      machine_->ConsoleInit();
      platform::toolkit::InitToolkit();
      picker::InitKeyCodes();
      picker::MouseColumnSlack = 3;
      picker::PickerSettings = picker::SelectionPassSettings();
      body();
    });
  }

  // One PickFile call on `mask`, from `display_mode`; what it returned in
  // picked_ (its name and result also in name_ and result_).
  int Pick(const TempDir& dir, std::vector<Step> steps, const std::string& mask = "*.ANS", uint8_t display_mode = 1) {
    return Run(dir, std::move(steps), [&] {
      picked_ = picker::PickFile(mask, display_mode);
      name_ = picked_.name;
      result_ = picked_.result;
    });
  }

  const std::vector<Picture>& Snaps() const { return hand_->Snaps(); }

  std::unique_ptr<platform::Machine> machine_;
  std::unique_ptr<ScriptedHand> hand_;
  picker::PickedFile picked_;
  std::string name_;
  picker::PickResult result_ = picker::PickResult::Chosen;
};

}  // namespace picker_test
