// LoadPicture: prepare the screen for the display mode, clear both pictures,
// read the file, interpret it and show the result.
#include <cstring>

#include "ansi/interpreter.h"
#include "ansi/picture.h"
#include "viewer/display.h"

namespace ansi {

void LoadPicture() {
  switch (viewer::DisplayMode) {
    case 1:
      viewer::LoadFont8x16();  // hides the cursor too
      break;
    case 2:
      viewer::SetTextMode80x50();
      viewer::HideCursor();
      break;
    default:
      break;  // HiRes: interpret on the 80x25 text screen; the overview comes in ShowPicture
  }
  viewer::ClearTextPage();
  std::memset(ViewBuffer, 0, kBufferSize);
  ReadFileData();
  InterpretAll();
  CloseFileData();
  viewer::ShowPicture();
}

}  // namespace ansi
