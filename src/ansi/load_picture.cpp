// LoadPicture: prepare the screen for the display mode, clear both pictures,
// read the file, interpret it and show the result.
#include <cstring>

#include "ansi/interpreter.h"
#include "ansi/picture.h"
#include "viewer/display.h"

namespace ansi {

void LoadPicture() {
  viewer::PrepareTextScreen();
  std::memset(ViewBuffer, 0, kBufferSize);
  ReadFileData();
  InterpretAll();
  CloseFileData();
  viewer::ShowPicture();
}

}  // namespace ansi
