// The picture buffers and the interpreter's cursor, defined here until the
// loader and the interpreter bring their own definitions (then this file goes).
#include "ansi/picture.h"

namespace ansi {

uint8_t* FileBuffer = nullptr;
uint8_t* ViewBuffer = nullptr;
uint8_t CursorRow = 0;

}  // namespace ansi
