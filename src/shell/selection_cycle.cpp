// The cycle of selection and viewing passes, run when no file is named on
// the command line. It has no end of its own: the empty name of a pass given
// up on the selection screen ends the program inside ViewFile.
#include "ansi/picture.h"
#include "shell/program.h"
#include "shell/selection.h"
#include "viewer/display.h"

namespace shell {

void RunSelectionCycle(const Profile& profile) {
  while (true) {
    viewer::ClearTextPage();  // 32000 bytes of 0 from B800h:0000
    viewer::SetScrollPosition(0);
    viewer::SetTextMode80x25();  // CurrentAttr back to NormalAttr as well
    RunSelectionPass(profile);
    ansi::ViewFileName = ChosenFileName;
    ansi::AllocateBuffers();
    ViewFile(profile);
    RestoreKeyboardVector();
    ansi::FreeBuffers();
    ResetViewState();
  }
}

}  // namespace shell
