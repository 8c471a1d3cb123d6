// The cycle of selection and viewing passes, run when no file is named on
// the command line. It has no end of its own: the empty name of a pass given
// up on the selection screen ends the program inside ViewFile.
#include "ansi/picture.h"
#include "picker/pick_file.h"
#include "platform/machine.h"
#include "shell/program.h"
#include "shell/selection.h"
#include "viewer/display.h"

namespace shell {

namespace {

// The note of N or P going round from the last picture to the first (or
// back): a line in the middle of the screen while a short high tone sounds,
// as the PC speaker gave it, and a moment more to read it.
constexpr unsigned kWrapNoteHz = 1760;
constexpr unsigned kWrapToneMs = 60;
constexpr unsigned kWrapNoteMs = 700;
constexpr int kWrapNoteRow = 12;
constexpr uint8_t kWrapNoteAttr = 0x1F;  // bright white on blue

void ShowWrapNote(bool forward) {
  auto& pc = platform::pc();
  const std::string note =
      forward ? " END OF THE LIST: BACK TO THE FIRST PICTURE " : " START OF THE LIST: ON TO THE LAST PICTURE ";
  pc.CurrentAttr = kWrapNoteAttr;
  pc.GotoXY(static_cast<int>(40 - note.size() / 2), kWrapNoteRow);
  pc.ConsoleWrite(note);
  pc.Sound(kWrapNoteHz);
  pc.Delay(kWrapToneMs);
  pc.NoSound();
  pc.Delay(kWrapNoteMs - kWrapToneMs);
}

}  // namespace

std::string NeighbourPictureAfter(viewer::ViewEnd end, const std::string& shown, const Profile& profile) {
  if (end == viewer::ViewEnd::Left || shown.empty()) return {};
  const bool forward = end == viewer::ViewEnd::NextPicture;
  bool wrapped = false;
  std::string next = picker::NeighbourPicture(shown, forward ? 1 : -1, profile.selection_packs, wrapped);
  if (!next.empty() && wrapped) ShowWrapNote(forward);
  return next;
}

void RunSelectionCycle(const Profile& profile) {
  viewer::ViewEnd end = viewer::ViewEnd::Left;
  while (true) {
    viewer::ClearTextPage();  // 32000 bytes of 0 from B800h:0000
    viewer::SetScrollPosition(0);
    viewer::SetTextMode80x25();  // CurrentAttr back to NormalAttr as well
    if (std::string next = NeighbourPictureAfter(end, ChosenFileName, profile); !next.empty()) {
      ChosenFileName = next;
    } else {
      RunSelectionPass(profile);
    }
    ansi::ViewFileName = ChosenFileName;
    ansi::AllocateBuffers();
    end = ViewFile(profile, profile.next_picture_keys);
    RestoreKeyboardVector();
    ansi::FreeBuffers();
    ResetViewState();
  }
}

}  // namespace shell
