// PNG export of a whole picture.
//
// The file goes the way of a command-line view up to the end of its
// interpretation: start-up of the console, the existence test, the two
// buffers, the file length, and the load (clear, read, interpret, close).
// Nothing is shown: the picture is taken from the ViewBuffer and drawn with
// the 8x16 ROM font, a scan line at a time, into a 16-colour PNG.
#include "host/render/export.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ansi/interpreter.h"
#include "ansi/picture.h"
#include "host/render/png.h"
#include "host/render/render.h"
#include "platform/machine.h"
#include "platform/rom_fonts.h"

namespace host {

namespace {

constexpr int kMaxPictureRows = 256;
constexpr int kGlyphHeight = 16;

// "File NAME not found!" on a cleared console, exit code 1: the viewer's
// answer to a command-line name that does not exist.
[[noreturn]] void FileNotFound(platform::Machine& machine, const std::string& name) {
  machine.ClrScr();
  const std::string line = "File " + name + " not found!";
  machine.ConsoleWriteLn(line);
  machine.Halt(1, line);
}

// The viewer's loading, without the display.
void InterpretFile(platform::Machine& machine) {
  machine.ConsoleInit();
  machine.ClrScr();
  const std::string name = machine.ParamStr(1);
  if (!ansi::FileExists(name)) FileNotFound(machine, name);
  ansi::ViewFileName = name;
  ansi::AllocateBuffers();
  const int32_t length = ansi::GetFileLength(ansi::ViewFileName);
  ansi::InputLength = static_cast<uint16_t>(length >= 0 && length <= ansi::kBufferSize ? length : ansi::kBufferSize);
  std::memset(ansi::ViewBuffer, 0, ansi::kBufferSize);
  ansi::ReadFileData();
  ansi::InterpretAll();
  ansi::CloseFileData();
}

}  // namespace

int PictureRows(const uint8_t* view_buffer, int cursor_row) {
  int last_written = -1;
  for (int r = kMaxPictureRows - 1; r >= 0 && last_written < 0; --r) {
    const uint8_t* row = view_buffer + r * ansi::kRowBytes;
    if (std::any_of(row, row + ansi::kRowBytes, [](uint8_t b) { return b != 0; })) last_written = r;
  }
  return std::clamp(std::max(cursor_row, last_written + 1), 1, kMaxPictureRows);
}

int RenderFileToPng(const HostOptions& options, std::string& program_message, std::string& error) {
  platform::MachineOptions machine_options;
  machine_options.virtual_time = true;
  machine_options.mouse = options.mouse;
  machine_options.arguments = options.program_args;
  platform::Machine machine(machine_options);

  ansi::ResetInterpreterState();
  std::vector<uint8_t> cells;
  int rows = 0;
  const int code = platform::RunProgram(
      machine,
      [&] {
        InterpretFile(machine);
        cells.assign(ansi::ViewBuffer, ansi::ViewBuffer + ansi::kBufferSize);
        rows = PictureRows(cells.data(), ansi::CursorRow);
      },
      &program_message);
  // The buffers live in this machine's heap, which goes with it.
  if (ansi::ViewBuffer != nullptr || ansi::FileBuffer != nullptr) ansi::FreeBuffers();
  ansi::FileHandle = ansi::kNoFile;
  ansi::ResetInterpreterState();
  if (code != 0) return code;

  const TextPicture picture{cells.data(), rows, platform::kRomFont8x16, kGlyphHeight, kGlyphHeight,
                            options.dots == 8 ? 8 : 9};
  if (!WriteIndexedPng(options.render_png, kTextColumns * picture.dots, rows * kGlyphHeight, kVgaPalette,
                       [&](int y, uint8_t* out) { DrawTextPictureLine(picture, y, out); }, error)) {
    return 1;
  }
  return 0;
}

}  // namespace host
