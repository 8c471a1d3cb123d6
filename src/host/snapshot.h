// Snapshots of the machine for scripted runs: PREFIX.json with the display
// and keyboard state a test asserts on, and PREFIX.png, the screen as shown.
#pragma once

#include <optional>
#include <string>

#include "platform/machine.h"

namespace host {

// The snapshot JSON of the machine as it is now. `exit_code` is the
// program's exit code once it has ended (null while it runs). Fields:
//   video_mode       BIOS mode number (0040:0049)
//   rows             text rows of the mode (0040:0084 + 1)
//   char_height      scan lines per character (0040:0085)
//   crtc_start       CRTC start address, 0Ch/0Dh, in characters
//   preset_row_scan  CRTC 08h
//   bda_regen_start  0040:004E
//   cursor_visible   CRTC 0Ah/0Bh: the cursor shows (platform::TextScanOut)
//   cursor           [row, column] of page 0 (0040:0050)
//   keyboard_vector  "bios" while vector 09h is the BIOS's handler, else "program"
//   numlock          0040:0017 bit 5
//   text             the rows shown from the start address, as UTF-8 (00h a blank)
//   cells            the same rows in hex, four digits a cell: character, attribute
//   beeps            [hz, ms] of every tone the speaker played
//   speaker          the speaker's course since its first tone: [hz, ms] of
//                    each tone, [0, ms] of each silence between two
//   time_ms          the machine's clock
//   exit_code        null while the program runs
// `text` and `cells` are empty in the graphics mode.
std::string SnapshotJson(const platform::Machine& machine, std::optional<int> exit_code);

// Writes PREFIX.png (the screen as shown, at the display's own resolution)
// and PREFIX.json. On failure returns false with one line in `error`.
bool WriteSnapshot(const platform::Machine& machine, const std::string& prefix, std::optional<int> exit_code,
                   std::string& error);

}  // namespace host
