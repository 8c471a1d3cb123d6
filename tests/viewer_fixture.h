// A viewing pass set up by hand on an in-process machine with virtual time:
// the two picture buffers, a picture of R rows shown in a display mode, the
// viewer's keyboard handler in vector 09h, and keys fed as set-1 scan codes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ansi/picture.h"
#include "platform/machine.h"
#include "viewer/display.h"
#include "viewer/keys.h"
#include "viewer/overview.h"

namespace viewer_test {

using platform::kMillisecond;
using platform::Ticks;

// Records every SetScrollPosition: it is the one place outside the keyboard
// handler that reads a port with interrupts disabled (the CRTC Offset
// register), and the machine pumps its host at every port read.
class StepRecorder : public platform::HostLink {
 public:
  struct Step {
    Ticks at;
    uint16_t pos;
  };
  void Pump(platform::Machine& m, Ticks /*may_block*/) override {
    if (!m.InterruptsEnabled() && !m.Irq1InService()) steps.push_back({m.Now(), viewer::ScrollPos});
  }
  std::vector<Step> steps;
};

// A cell pattern that differs from row to row and column to column and is
// never 0, so that a copy of the text page can be compared byte for byte.
inline uint8_t PictureByte(size_t offset) { return static_cast<uint8_t>(1 + (offset * 7 + offset / 160) % 251); }

class ViewerFixture : public ::testing::Test {
 protected:
  ViewerFixture() : file_buffer_(ansi::kBufferSize, 0), view_buffer_(ansi::kBufferSize, 0) {}

  void SetUp() override {
    viewer::ResetViewerState();
    ansi::FileBuffer = file_buffer_.data();
    ansi::ViewBuffer = view_buffer_.data();
    ansi::CursorRow = 0;
    machine_.AttachHost(&recorder_);
    // As the shell does it around a viewing pass.
    saved_vector_ = machine_.GetIntVec(platform::kKeyboardVector);
    machine_.SetIntVec(platform::kKeyboardVector, viewer::KeyboardHandlerAddress());
  }

  void TearDown() override {
    machine_.SetIntVec(platform::kKeyboardVector, saved_vector_);
    machine_.AttachHost(nullptr);
    ansi::FileBuffer = nullptr;
    ansi::ViewBuffer = nullptr;
    viewer::ResetViewerState();
  }

  void FillPicture() {
    for (size_t i = 0; i < view_buffer_.size(); ++i) view_buffer_[i] = PictureByte(i);
  }

  // The text screen as the loader prepares it for `mode` before a picture
  // is interpreted, with the text page cleared.
  static void PrepareScreenFor(uint8_t mode) {
    viewer::DisplayMode = mode;
    if (mode == 1) viewer::LoadFont8x16();
    if (mode == 2) {
      viewer::SetTextMode80x50();
      viewer::HideCursor();
    }
    viewer::ClearTextPage();
  }

  // What LoadPicture and ShowPicture do for a picture of `rows` rows in
  // `mode`, then the view moved to `start` as the keys would have left it.
  void ShowPictureOf(uint8_t rows, uint8_t mode, uint16_t start = 0) {
    PrepareScreenFor(mode);
    FillPicture();
    ansi::CursorRow = rows;
    viewer::ShowPicture();
    viewer::ScrollPos = start;
    if (mode != 3) viewer::SetScrollPosition(start);
    recorder_.steps.clear();
    base_ = machine_.Now();
  }

  Ticks At(int ms) const { return base_ + static_cast<Ticks>(ms) * kMillisecond; }

  // Keys are collected and queued in time order when the machine runs (the
  // machine applies an event stamped before the last queued one after it).
  void Scan(int ms, uint8_t code, bool grey = false) {
    if (grey) pending_.push_back({At(ms), platform::InputEvent::Kind::ScanCode, viewer::scan::kExtendedPrefix});
    pending_.push_back({At(ms), platform::InputEvent::Kind::ScanCode, code});
  }
  void QueueKeys() {
    std::stable_sort(pending_.begin(), pending_.end(),
                     [](const platform::InputEvent& a, const platform::InputEvent& b) { return a.at < b.at; });
    for (const auto& e : pending_) machine_.QueueInput(e);
    pending_.clear();
  }
  void RunFor(int ms) {
    QueueKeys();
    machine_.Delay(static_cast<unsigned>(ms));
  }
  void RunView() {
    QueueKeys();
    viewer::ViewKeyLoop();
    ended_at_ = machine_.Now();
  }
  void Press(int ms, uint8_t code, bool grey = false) { Scan(ms, code, grey); }
  void Release(int ms, uint8_t code, bool grey = false) {
    Scan(ms, static_cast<uint8_t>(code | viewer::scan::kBreakBit), grey);
  }
  void Tap(int ms, uint8_t code, bool grey = false, int hold_ms = 30) {
    Press(ms, code, grey);
    Release(ms + hold_ms, code, grey);
  }

  // Runs the viewing keys until Esc, pressed at `esc_ms`, ends them; then
  // lets Esc go so that a following run starts with an empty table.
  void RunViewUntilEsc(int esc_ms) {
    Tap(esc_ms, viewer::scan::kEsc);
    RunView();
    machine_.Delay(100);
  }

  uint8_t Crtc(platform::CrtcRegister reg) const { return machine_.Crtc(reg); }
  bool CursorHidden() const { return (Crtc(platform::CrtcRegister::CursorStart) & 0x20) != 0; }

  platform::Machine machine_;
  StepRecorder recorder_;
  std::vector<uint8_t> file_buffer_;
  std::vector<uint8_t> view_buffer_;
  platform::FarPtr saved_vector_;
  Ticks base_ = 0;
  Ticks ended_at_ = 0;
  std::vector<platform::InputEvent> pending_;
};

}  // namespace viewer_test
