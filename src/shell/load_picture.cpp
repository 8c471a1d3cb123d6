// LoadPicture: prepare the screen for the display mode, clear both pictures,
// read the file, interpret it and show the result; and its modern profile's
// counterpart.
#include "shell/load_picture.h"

#include <cstring>
#include <string>

#include "ansi/interpreter.h"
#include "ansi/modern_picture.h"
#include "ansi/picture.h"
#include "ansi/sauce.h"
#include "platform/machine.h"
#include "viewer/display.h"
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

void LoadModernPicture() {
  viewer::PrepareModernScreen();
  ansi::ReadModernPicture();
  platform::pc().SetWindowTitle(ansi::Modern.sauce ? ansi::SauceWindowTitle(*ansi::Modern.sauce) : std::string());
  viewer::ShowModernPicture();
}

}  // namespace shell
