// The two 64000-byte blocks of a viewing pass, taken from the program's heap
// without a test of the free space first: a heap that cannot hold them ends
// the program with run-time error 203.
#include "ansi/picture.h"
#include "platform/machine.h"

namespace ansi {

thread_local constinit uint8_t* FileBuffer = nullptr;
thread_local constinit uint8_t* ViewBuffer = nullptr;

void AllocateBuffers() {
  FileBuffer = platform::pc().GetMem(kBufferSize);
  ViewBuffer = platform::pc().GetMem(kBufferSize);
}

void FreeBuffers() {
  platform::pc().FreeMem(ViewBuffer);
  ViewBuffer = nullptr;
  platform::pc().FreeMem(FileBuffer);
  FileBuffer = nullptr;
}

}  // namespace ansi
