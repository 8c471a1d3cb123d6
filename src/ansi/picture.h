// The two picture buffers of a viewing pass, reading a file into them, and
// the interpreter state that the display reads afterwards. (Loading, which
// also shows the picture, is the viewing pass's: shell/load_picture.h.)
#pragma once

#include <cstdint>
#include <string>

namespace ansi {

constexpr uint16_t kBufferSize = 64000;
constexpr uint16_t kRowBytes = 160;  // 80 cells of (character, attribute)

// FileBuffer: the first (up to) 64000 bytes of the file; after interpretation
// its first 32000 bytes are the save area of the text page.
// ViewBuffer: 400 rows of 80 cells, cell (r, c) at r * 160 + c * 2.
// Both exist only from AllocateBuffers to FreeBuffers.
extern thread_local constinit uint8_t* FileBuffer;
extern thread_local constinit uint8_t* ViewBuffer;

// The interpreter's 8-bit cursor; the final CursorRow is the picture's height.
extern thread_local constinit uint8_t CursorRow;
extern thread_local constinit uint8_t CursorCol;
extern thread_local constinit uint16_t InputPos;
extern thread_local constinit uint16_t InputLength;

// Name of the file of the current viewing pass (empty: the user quit).
extern thread_local std::string ViewFileName;

void AllocateBuffers();
void FreeBuffers();
bool FileExists(const std::string& name);
int32_t GetFileLength(const std::string& name);

// The open file of a pass: ReadFileData opens ViewFileName and reads up to
// 64000 bytes into the FileBuffer; CloseFileData closes it after the
// interpretation. Failures end the program with the DOS error number.
constexpr int kNoFile = -1;
extern thread_local constinit int FileHandle;
void ReadFileData();
void CloseFileData();

// Sets the interpreter's per-picture state back to its start values.
void ResetInterpreterState();

}  // namespace ansi
