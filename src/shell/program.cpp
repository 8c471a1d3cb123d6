// Start-up, the command-line view, one viewing pass and shutdown.
//
// A viewing pass owns the keyboard vector from just before loading until the
// user leaves the picture. Every way out of the program while the viewer's
// handler is installed (an unsupported escape sequence, a failed load, a
// run-time error) goes through Machine::Halt, whose exit procedures put the
// saved vector back first.
#include "shell/program.h"

#include <string>

#include "ansi/decoded_picture.h"
#include "ansi/interpreter.h"
#include "ansi/modern_picture.h"
#include "ansi/picture.h"
#include "picker/edit_field.h"
#include "picker/key_codes.h"
#include "picker/picker_window.h"
#include "platform/machine.h"
#include "platform/toolkit.h"
#include "shell/load_picture.h"
#include "shell/selection.h"
#include "viewer/display.h"
#include "viewer/keys.h"
#include "viewer/modern_view.h"
#include "viewer/music.h"
#include "viewer/overview.h"
#include "viewer/picture_view.h"
#include "viewer/playback.h"

namespace shell {

using platform::pc;

thread_local constinit platform::FarPtr SavedKeyboardVector;
thread_local constinit bool KeyboardHandlerInstalled = false;

namespace {

constexpr uint8_t kDefaultSpeedDelay = 5;
constexpr uint8_t kDefaultDisplayMode = 1;  // 80x25
constexpr uint16_t kInitialScrollLimit = 2800;
constexpr size_t kShortStringMax = 255;

// The machine (by its Id, 0 for none) whose exit procedures hold the vector
// restore; the exit procedures run once, so it is registered again after.
thread_local constinit uint64_t ExitProcMachine = 0;

void RestoreVectorOnExit() {
  ExitProcMachine = 0;
  if (KeyboardHandlerInstalled) RestoreKeyboardVector();
}

void InstallKeyboardHandler() {
  platform::Machine& machine = pc();
  if (ExitProcMachine != machine.Id()) {
    machine.AddExitProc(RestoreVectorOnExit);
    ExitProcMachine = machine.Id();
  }
  SavedKeyboardVector = machine.GetIntVec(platform::kKeyboardVector);
  machine.SetIntVec(platform::kKeyboardVector, viewer::KeyboardHandlerAddress());
  KeyboardHandlerInstalled = true;
}

std::string FirstArgument() { return pc().ParamStr(1).substr(0, kShortStringMax); }

// The first argument as the file to view: tested for existence, then the
// buffers allocated.
void TakeFileFromCommandLine() {
  const std::string name = FirstArgument();
  if (!ansi::FileExists(name)) ReportFileNotFound();
  ansi::ViewFileName = name;
  ansi::AllocateBuffers();
}

// InputLength: the file's length, at most the file buffer.
void MeasureViewFile() {
  const int32_t length = ansi::GetFileLength(ansi::ViewFileName);
  ansi::InputLength = (length >= 0 && length <= ansi::kBufferSize) ? static_cast<uint16_t>(length) : ansi::kBufferSize;
}

// The whole DOS path of `name` (C:\ART\LOGO.ANS, every part its 8.3
// alias), as the selection screen names what it returns.
std::string WholeDosPath(const std::string& name) {
  std::string whole;
  constexpr uint8_t kShortForm = 1;
  return pc().Dos().LfnTrueName(name, kShortForm, whole) == platform::dos_error::kNone ? whole : std::string{};
}

// With N and P (the modern profile) the pictures of the file's folder or
// archive follow one another in the selection screen's order, as when the
// file was chosen there; leaving a picture ends the run.
[[noreturn]] void ViewFromCommandLine(const Profile& profile) {
  TakeFileFromCommandLine();
  viewer::ViewEnd end = ViewFile(profile, profile.next_picture_keys);
  std::string shown = end == viewer::ViewEnd::Left ? std::string{} : WholeDosPath(ansi::ViewFileName);
  // The files the selection screen would list there.
  picker::FileMask = profile.file_pattern;
  picker::PickerState.PictureFilter = profile.pictures_only ? ListedPicture : nullptr;
  while (end != viewer::ViewEnd::Left) {
    RestoreKeyboardVector();
    ansi::FreeBuffers();
    ResetViewState();
    viewer::ClearTextPage();
    viewer::SetScrollPosition(0);
    viewer::SetTextMode80x25();
    shown = NeighbourPictureAfter(end, shown, profile);
    if (shown.empty()) break;
    ansi::ViewFileName = shown;
    ansi::AllocateBuffers();
    end = ViewFile(profile, profile.next_picture_keys);
  }
  Shutdown();
  pc().Halt(0);
}

}  // namespace

void NumLockOff() {
  platform::Machine& machine = pc();
  machine.SetBdaByte(platform::bda::kKeyboardFlags,
                     static_cast<uint8_t>(machine.BdaByte(platform::bda::kKeyboardFlags) & ~platform::kNumLockFlag));
}

void RestoreKeyboardVector() {
  pc().SetIntVec(platform::kKeyboardVector, SavedKeyboardVector);
  KeyboardHandlerInstalled = false;
}

void ReportFileNotFound() {
  platform::Machine& machine = pc();
  machine.ClrScr();
  const std::string line = "File " + FirstArgument() + " not found!";
  machine.ConsoleWriteLn(line);
  machine.Halt(1, line);
}

viewer::ViewEnd ViewFile(const Profile& profile, bool picture_keys) {
  viewer::LoadFont8x16();  // hides the cursor too
  if (ansi::ViewFileName.empty()) {
    // The user left the selection screen (or it gave up for want of
    // memory): the buffers of this pass are left to the operating system.
    viewer::SetTextMode80x25();
    pc().Halt(ListOutOfMemory ? kListOutOfMemoryExit : 0);
  }
  viewer::HideCursor();
  viewer::ScrollPos = 0;
  viewer::ScrollLimit = kInitialScrollLimit;
  viewer::ResetKeyTable();
  MeasureViewFile();
  NumLockOff();
  InstallKeyboardHandler();
  viewer::IceColours = profile.ice;
  const PicturePlan plan = profile.PlanFor(ansi::ViewFileName);
  LoadPlannedPicture(plan, profile);
  if (ChosenSpeedDelay != 0) viewer::SpeedDelay = ChosenSpeedDelay;
  const viewer::ViewEnd end = ViewLoadedPicture(plan, profile, picture_keys);
  viewer::StopMusic();  // a tune ends with its picture
  pc().SetWindowTitle({});
  return end;
}

void Shutdown() {
  viewer::IceColours = false;
  viewer::PictureRgbGiven = 0;
  ansi::FreeModernPicture();
  viewer::SetScrollPosition(0);
  RestoreKeyboardVector();
  ansi::FreeBuffers();
  viewer::ClearTextPage();
  viewer::SetTextMode80x25();
  pc().ClrScr();
}

void ResetViewState() {
  ansi::ResetInterpreterState();
  viewer::ScrollPos = 0;
  viewer::ResetOverviewState();
  viewer::PageStep = 0;
  // The modern profile's picture and view, and the picture's colours.
  ansi::FreeModernPicture();
  viewer::ResetModernViewState();
  viewer::ResetPictureViewState();
  ansi::FreeDecodedPicture();
  viewer::IceColours = false;
  viewer::PictureRgbGiven = 0;
}

void ResetProgramState() {
  ansi::ResetInterpreterState();
  ansi::CurrentParam.clear();
  ansi::ParamValue = 0;
  ansi::LastParam = false;
  ansi::MoreToInterpret = false;
  ansi::ViewFileName.clear();
  ansi::FileBuffer = nullptr;  // the blocks belonged to the machine of the last run
  ansi::ViewBuffer = nullptr;
  ansi::FileHandle = ansi::kNoFile;
  SavedKeyboardVector = {};
  KeyboardHandlerInstalled = false;
  ExitProcMachine = 0;
  viewer::ResetViewerState();
  ansi::Modern = {};  // its extended memory went with the machine of the last run
  viewer::ResetModernViewState();
  viewer::ResetMusicState();
  viewer::ResetPictureViewState();
  ansi::FreeDecodedPicture();
  viewer::Baud = 0;
  // The selection screen: its settings, state and list (PickerSpeedDelay
  // among them), the toolkit's save slots, the key codes and the field.
  picker::ResetPickerState();
  picker::ResetKeyCodes();
  picker::ResetEditField();
  ResetSelectionState();
}

const uint8_t* OverviewGlyphPatterns() { return viewer::GlyphPatterns; }

void LoadPictureForExport(LoadedPicture& picture, const ProgramOptions& options) {
  // The buffers live in the heap of the machine that runs this, which may go
  // once it ends: the state is reset however the run ends.
  ResetProgramState();
  struct ResetOnExit {
    ~ResetOnExit() { ResetProgramState(); }
  } reset_on_exit;

  platform::Machine& machine = pc();
  machine.ConsoleInit();
  machine.ClrScr();
  TakeFileFromCommandLine();
  MeasureViewFile();
  viewer::DisplayMode = kDefaultDisplayMode;
  const Profile profile = ChooseProfile(options);
  ReadPictureForExport(profile.PlanFor(ansi::ViewFileName), profile, picture);
}

void ProgramMain() { ProgramMainWith({}); }

void ProgramMainWith(const ProgramOptions& options) {
  // A run starts from the program's start values, whatever ran on this
  // thread before it.
  ResetProgramState();
  const Profile profile = ChooseProfile(options);
  platform::Machine& machine = pc();
  machine.ConsoleInit();
  // The text-window toolkit (it detects the mouse), then the selection
  // screen's own settings.
  platform::toolkit::InitToolkit();
  picker::InitKeyCodes();
  picker::InitSelectionScreen();
  machine.ClrScr();
  NumLockOff();
  viewer::SpeedDelay = kDefaultSpeedDelay;
  viewer::DisplayMode = kDefaultDisplayMode;
  viewer::Baud = profile.baud;
  if (machine.ParamCount() == 0) RunSelectionCycle(profile);
  ViewFromCommandLine(profile);
}

}  // namespace shell
