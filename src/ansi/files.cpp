// The file side of a viewing pass: does a name exist, how long is it, and
// the one read of up to 64000 bytes into the FileBuffer.
//
// DOS keeps a file name in an 80-byte ASCIIZ field, so at most the first 79
// characters of a name reach the file services.
#include <string>
#include <string_view>

#include "ansi/picture.h"
#include "platform/dos.h"
#include "platform/machine.h"

namespace ansi {

thread_local std::string ViewFileName;
thread_local constinit int FileHandle = kNoFile;

namespace {

constexpr size_t kDosNameLength = 79;
constexpr uint8_t kAnyEntry = 0x3F;  // read-only, hidden, system, volume, directory, archive
constexpr int kFileNotOpen = 103;    // run-time error: file not open

std::string_view DosName(const std::string& name) { return std::string_view(name).substr(0, kDosNameLength); }

}  // namespace

bool FileExists(const std::string& name) {
  platform::SearchRec rec;
  return platform::pc().Dos().FindFirst(DosName(name), kAnyEntry, rec) == platform::dos_error::kNone;
}

int32_t GetFileLength(const std::string& name) {
  if (!FileExists(name)) return -1;
  platform::DosFileSystem& dos = platform::pc().Dos();
  int handle = kNoFile;
  const int open_error = dos.Open(DosName(name), handle);
  int32_t size = -1;
  if (open_error == platform::dos_error::kNone) {
    int32_t here = 0;
    int32_t end = 0;
    int32_t back = 0;
    if (dos.Seek(handle, 0, 1, here) == 0 && dos.Seek(handle, 0, 2, end) == 0 && dos.Seek(handle, here, 0, back) == 0) {
      size = end;
    }
  }
  // Closing a file that never opened is the run-time's "file not open": a
  // directory, a wildcard pattern or a file DOS refuses all end here.
  if (open_error != platform::dos_error::kNone) platform::pc().RunError(kFileNotOpen);
  const int close_error = dos.Close(handle);
  if (close_error != platform::dos_error::kNone) platform::pc().RunError(close_error);
  return size;
}

void ReadFileData() {
  platform::DosFileSystem& dos = platform::pc().Dos();
  int handle = kNoFile;
  const int open_error = dos.Open(DosName(ViewFileName), handle);
  if (open_error != platform::dos_error::kNone) platform::pc().RunError(open_error);
  FileHandle = handle;
  // One read of the whole buffer; a shorter file simply reads fewer bytes.
  uint32_t done = 0;
  const int read_error = dos.Read(FileHandle, FileBuffer, kBufferSize, done);
  if (read_error != platform::dos_error::kNone) platform::pc().RunError(read_error);
}

void CloseFileData() {
  const int handle = FileHandle;
  FileHandle = kNoFile;
  const int close_error = platform::pc().Dos().Close(handle);
  if (close_error != platform::dos_error::kNone) platform::pc().RunError(close_error);
}

}  // namespace ansi
