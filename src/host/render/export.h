// --render=OUT.png FILE: the whole interpreted picture as one PNG.
#pragma once

#include <string>

#include "host/options.h"

namespace host {

// Interprets FILE (options.program_args[0]) exactly as the viewer loads it,
// on an emulated PC of its own in virtual time with no display, and writes
// the picture with the 8x16 ROM font to options.render_png: 720 pixels wide
// with 9-dot cells, 640 with options.dots == 8.
//
// Returns the exit code the viewer would end with when loading fails (1 for
// a missing file or "MISSING ANSI COMMAND: ...", a run-time error's number)
// with the program's closing line, as UTF-8 for the terminal
// (ClosingLineText), in `program_message` (and, for a run-time error stop,
// the host's reason in `error`); 0 when the PNG is written; kHostFailureExitCode with `error` set when the PNG
// cannot be written. No output file exists after a failure. Several threads
// may call it at once.
//
// A note the program writes on its standard error while it loads (a modern
// picture cut short) goes to standard error, or into `notes` when given.
//
// With `thumbnail_png`, a thumbnail is written there too: the top of the
// picture as the HiRes overview draws it (each cell a 2x4 block of its
// colours), 160 pixels wide and at most kThumbnailRows cells tall.
int RenderFileToPng(const HostOptions& options, std::string& program_message, std::string& error,
                    std::string* notes = nullptr, const std::string& thumbnail_png = {});

constexpr int kThumbnailRows = 60;

}  // namespace host
