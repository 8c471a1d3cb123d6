// PNG export of a whole picture.
//
// The program loads the file through its export entry, the way of a
// command-line view up to the picture on the screen, on a machine with no
// host. The PNG is then drawn from the ViewBuffer (all rows, not only the
// 200 of the text page) with the 8x16 ROM font, a scan line at a time, into
// a 16-colour PNG.
#include "host/render/export.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "host/files/program_file.h"
#include "host/host.h"
#include "host/program_run.h"
#include "host/render/png.h"
#include "host/render/render.h"
#include "platform/cp437.h"
#include "platform/machine.h"
#include "platform/rom_fonts.h"
#include "shell/program.h"

namespace host {

namespace {

constexpr int kGlyphHeight = 16;

}  // namespace

int RenderFileToPng(const HostOptions& options, std::string& program_message, std::string& error, std::string* notes,
                    const std::string& thumbnail_png) {
  const ProgramFile file = ProgramFileOf(options.program_args);
  shell::LoadedPicture loaded;
  const shell::ProgramOptions program_options = ProgramOptionsFor(options);
  // The program's state is the thread's, as the machine is: batch export
  // runs a program a thread, all at once.
  const ProgramRun run = RunProgramOnMachine(MachineOptionsFor(options, file, /*virtual_time=*/true), nullptr, file,
                                             [&] { shell::LoadPictureForExport(loaded, program_options); });
  // A note the program wrote on its standard error (a picture cut short).
  if (notes != nullptr) {
    *notes += run.notes;
  } else {
    std::fputs(run.notes.c_str(), stderr);
  }
  if (run.exit_code != 0) {
    program_message = run.closing_line;
    error = run.error_reason;
    return run.exit_code;
  }
  const int rows = loaded.rows;
  // Without --dots, the letter spacing the picture's SAUCE record asks for.
  const int dots = !options.dots_given && loaded.letter_dots != 0 ? loaded.letter_dots : options.dots;

  // A decoded picture brings its width, colours and font; ANSI text is
  // drawn in the 8x16 ROM font and the default palette.
  const bool own_font = !loaded.font.empty();
  const int height = own_font ? loaded.font_height : kGlyphHeight;
  TextPicture picture{loaded.cells.data(), rows, own_font ? loaded.font.data() : platform::kRomFont8x16, height, height,
                      dots == 8 ? 8 : 9};
  picture.ice = loaded.ice;
  picture.columns = loaded.columns;
  if (own_font && loaded.fonts_512) picture.font_high = loaded.font.data() + 256 * static_cast<size_t>(height);
  if (!WriteIndexedPng(
          options.render_png, loaded.columns * picture.dots, rows * height, ArgbPalette(loaded.palette),
          [&](int y, uint8_t* out) { DrawTextPictureRow(picture, y, out); }, error, options.png_level,
          options.png_threads)) {
    return kHostFailureExitCode;
  }
  if (!thumbnail_png.empty()) {
    // The overview's 2x4 block of a cell: pattern bit 2 * line + column set
    // paints its foreground, clear its background (the whole high nibble).
    const uint8_t* patterns = shell::OverviewGlyphPatterns();
    constexpr int kBlockWidth = 2;
    constexpr int kBlockHeight = 4;
    const int thumb_rows = std::min(rows, kThumbnailRows);
    if (!WriteIndexedPng(
            thumbnail_png, kTextColumns * kBlockWidth, thumb_rows * kBlockHeight, kVgaPalette,
            [&](int y, uint8_t* out) {
              // A cell's two pixels are one byte of the packed row.
              const uint8_t* cells = loaded.cells.data() + static_cast<size_t>(y / kBlockHeight) * kTextColumns * 2;
              const int line = y % kBlockHeight;
              for (int c = 0; c < kTextColumns; ++c) {
                const uint8_t ch = cells[c * 2];
                const uint8_t attr = cells[c * 2 + 1];
                const unsigned bits = patterns[ch] >> (line * kBlockWidth);
                const auto pixel = [&](unsigned dot) { return (bits >> dot) & 1 ? attr & 0x0F : attr >> 4; };
                out[c] = attr == 0 ? 0 : static_cast<uint8_t>(pixel(0) << 4 | pixel(1));
              }
            },
            error, options.png_level, options.png_threads)) {
      std::remove(options.render_png.c_str());  // no output after a failure
      return kHostFailureExitCode;
    }
  }
  return 0;
}

}  // namespace host
