// The Readings and Viewings of profile.h: loading a picture for a viewing
// pass (LoadPicture: prepare the screen for the display mode, clear both
// pictures, read the file, interpret it and show the result; and its modern
// counterpart), viewing it, and reading it for export.
#include "shell/load_picture.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "ansi/interpreter.h"
#include "ansi/modern.h"
#include "ansi/modern_picture.h"
#include "ansi/picture.h"
#include "ansi/sauce.h"
#include "platform/machine.h"
#include "viewer/display.h"
#include "viewer/keys.h"
#include "viewer/modern_view.h"

namespace shell {

void LoadPicture() {
  viewer::PrepareTextScreen();
  std::memset(ansi::ViewBuffer, 0, ansi::kBufferSize);
  ansi::ReadFileData();
  ansi::InterpretAll();
  ansi::CloseFileData();
  viewer::ShowPicture();
}

namespace {

// The modern reading, with --ice for every picture.
void ReadModernPicture(const Profile& profile) {
  ansi::ReadModernPicture();
  if (profile.ice) ansi::Modern.ice = true;
}

}  // namespace

void LoadPlannedPicture(const PicturePlan& plan, const Profile& profile) {
  switch (plan.reading) {
    case Reading::ClassicAnsi:
      ansi::IceRendition = profile.ice;
      LoadPicture();
      ansi::IceRendition = false;
      break;
    case Reading::ModernAnsi:
      viewer::PrepareModernScreen();
      ReadModernPicture(profile);
      platform::pc().SetWindowTitle(ansi::Modern.sauce ? ansi::SauceWindowTitle(*ansi::Modern.sauce)
                                                       : std::string());
      viewer::ShowModernPicture();
      break;
  }
}

void ViewLoadedPicture(const PicturePlan& plan) {
  switch (plan.viewing) {
    case Viewing::Classic:
      viewer::ViewKeyLoop();
      break;
    case Viewing::Modern:
      viewer::ModernViewKeyLoop();
      break;
  }
}

int PictureRows(const uint8_t* view_buffer, int cursor_row) {
  constexpr int kMaxPictureRows = 256;
  int last_written = -1;
  for (int r = kMaxPictureRows - 1; r >= 0 && last_written < 0; --r) {
    const uint8_t* row = view_buffer + r * ansi::kRowBytes;
    if (std::any_of(row, row + ansi::kRowBytes, [](uint8_t b) { return b != 0; })) last_written = r;
  }
  return std::clamp(std::max(cursor_row, last_written + 1), 1, kMaxPictureRows);
}

void ReadPictureForExport(const PicturePlan& plan, const Profile& profile, LoadedPicture& picture) {
  picture.ice = profile.ice;
  switch (plan.reading) {
    case Reading::ClassicAnsi:
      ansi::IceRendition = profile.ice;
      LoadPicture();
      ansi::IceRendition = false;
      picture.cells.assign(ansi::ViewBuffer, ansi::ViewBuffer + ansi::kBufferSize);
      picture.rows = PictureRows(ansi::ViewBuffer, ansi::CursorRow);
      break;
    case Reading::ModernAnsi:
      viewer::PrepareModernScreen();
      ReadModernPicture(profile);
      picture.rows = static_cast<int>(std::max<uint32_t>(ansi::Modern.rows, 1));
      picture.cells.resize(static_cast<size_t>(picture.rows) * ansi::kModernRowBytes);
      ansi::ReadModernRows(0, static_cast<uint32_t>(picture.rows), picture.cells.data());
      picture.ice = ansi::Modern.ice;
      if (ansi::Modern.sauce && ansi::Modern.sauce->CharacterArt()) {
        const ansi::LetterSpacing spacing = ansi::Modern.sauce->Spacing();
        picture.letter_dots = spacing == ansi::LetterSpacing::EightDots  ? 8
                              : spacing == ansi::LetterSpacing::NineDots ? 9
                                                                         : 0;
      }
      break;
  }
}

}  // namespace shell
