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
// back): a short high tone, as the PC speaker gave it.
constexpr unsigned kWrapNoteHz = 1760;
constexpr unsigned kWrapNoteMs = 60;

// The picture N or P asks for after `end`, or empty for the selection pass.
std::string NextChoice(viewer::ViewEnd end, const Profile& profile) {
  if (end == viewer::ViewEnd::Left || ChosenFileName.empty()) return {};
  bool wrapped = false;
  std::string next = picker::NeighbourPicture(ChosenFileName, end == viewer::ViewEnd::NextPicture ? 1 : -1,
                                              profile.selection_packs, wrapped);
  if (!next.empty() && wrapped) {
    auto& pc = platform::pc();
    pc.Sound(kWrapNoteHz);
    pc.Delay(kWrapNoteMs);
    pc.NoSound();
  }
  return next;
}

}  // namespace

void RunSelectionCycle(const Profile& profile) {
  viewer::ViewEnd end = viewer::ViewEnd::Left;
  while (true) {
    viewer::ClearTextPage();  // 32000 bytes of 0 from B800h:0000
    viewer::SetScrollPosition(0);
    viewer::SetTextMode80x25();  // CurrentAttr back to NormalAttr as well
    if (std::string next = NextChoice(end, profile); !next.empty()) {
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
