// The selection pass and the cycle of selection and viewing passes.
//
// A pass stores the selection screen's settings, puts the title picture on
// the screen with the status line on row 25, and opens the file selection
// screen on the remembered drive and directory with the current pattern.
// The chosen file's drive and directory are remembered so that the next
// pass opens there, with the window as it was left.
#include "shell/selection.h"

#include <string>

#include "picker/pick_file.h"
#include "picker/picker_window.h"
#include "picker/screens.h"
#include "platform/machine.h"
#include "shell/program.h"
#include "viewer/display.h"
#include "viewer/keys.h"

namespace shell {

thread_local std::string ChosenFileName;
thread_local std::string RememberedDir;
thread_local std::string RememberedDrive;
thread_local std::string ModeName;
thread_local constinit uint8_t ChosenSpeedDelay = 0;
thread_local constinit bool ListOutOfMemory = false;

namespace {

constexpr size_t kMaxText = 255;

std::string Cut(std::string text) {
  if (text.size() > kMaxText) text.resize(kMaxText);
  return text;
}

// True when the first colon of `text` is its second character.
bool HasDriveLetter(const std::string& text) { return text.find(':') == 1; }

}  // namespace

std::string PathPart(const std::string& path, int selector) {
  // The directory ends at the last backslash or colon; the extension starts
  // at the last dot after it.
  const size_t dir_end = path.find_last_of("\\:");
  const size_t name_start = dir_end == std::string::npos ? 0 : dir_end + 1;
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < name_start) dot = path.size();
  switch (selector) {
    case 1:
      return Cut(path.substr(0, name_start));
    case 2:
      return Cut(path.substr(name_start, dot - name_start));
    case 3:
      return Cut(path.substr(dot));
    default:
      return {};
  }
}

std::string DriveOf(const std::string& path) {
  const std::string dir = PathPart(path, 1);
  if (!HasDriveLetter(dir)) return {};
  char letter = dir[0];
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
  return std::string(1, letter);
}

std::string DirOf(const std::string& path) {
  std::string dir = PathPart(path, 1);
  if (HasDriveLetter(dir)) dir.erase(0, 2);
  if (dir != "\\" && !dir.empty() && dir.back() == '\\') dir.pop_back();
  return dir;
}

std::string StatusLine(int speed_delay, const std::string& mode_name) {
  return "PRESS F1 FOR HELP" + std::string(34, ' ') + "SPEED: [" + std::to_string(10 - speed_delay) + "]   MODE: [" +
         mode_name + "]";
}

std::string SelectionMask(const std::string& first_pattern) {
  const std::string pattern = picker::FileMask.empty() ? first_pattern : picker::FileMask;
  return RememberedDrive + RememberedDir + pattern;
}

void RememberPlace(const std::string& chosen) {
  RememberedDir = DirOf(chosen);
  if (RememberedDir != "\\") RememberedDir += '\\';
  const std::string drive = DriveOf(chosen);
  RememberedDrive = drive.empty() ? std::string() : drive + ":";
}

bool ListedPicture(std::string_view name) { return IsPictureName(std::string(name)); }

void RunSelectionPass(const Profile& profile) {
  auto& pc = platform::pc();
  // 1. The settings of this program's selection screen.
  picker::PickerSettings = picker::SelectionPassSettings();
  // 2.-3. The title picture, the cursor on the status row.
  pc.GotoXY(1, 25);
  picker::ShowTitleScreen();
  // 4.-5. The status line in the attribute the mode set has just restored.
  switch (viewer::DisplayMode) {
    case 1:
      ModeName = "80x25";
      break;
    case 2:
      ModeName = "80x50";
      break;
    case 3:
      ModeName = "HiRes";
      break;
    default:  // keeps the name last written
      break;
  }
  pc.ConsoleWrite(StatusLine(viewer::SpeedDelay, ModeName));
  // 6.-7. The screen opens where the last chosen file lay; the speed and
  // resolution chosen on it are the next view's.
  const picker::PickedFile picked =
      picker::PickFile(SelectionMask(profile.file_pattern), viewer::DisplayMode, profile.list_overflow,
                       profile.selection_packs, profile.pictures_only ? ListedPicture : nullptr);
  ChosenFileName = Cut(picked.name);
  ChosenSpeedDelay = picked.speed_delay;
  if (picked.result == picker::PickResult::OutOfMemory) {
    ListOutOfMemory = true;
    pc.WriteStandardError(
        "the selection screen ran out of memory: the folder holds more names than the 640 KiB PC can list "
        "(--modern lists as many as fit)\n");
  }
  viewer::DisplayMode = picked.display_mode;
  // 8.-9. Where it lies, for the next pass.
  RememberPlace(ChosenFileName);
}

void ResetSelectionState() {
  ChosenFileName.clear();
  RememberedDir.clear();
  RememberedDrive.clear();
  ModeName.clear();
  ChosenSpeedDelay = 0;
  ListOutOfMemory = false;
}

}  // namespace shell
