// The command line of vornview, parsed.
//
//   vornview [OPTIONS] [FILE [IGNORED...]]
//
// Options begin with "-" and may come anywhere, as with any GNU-style tool;
// "--" ends them. The other arguments, in their order, are FILE and the
// program's further arguments (ParamStr 1, 2, ...). Before the command line
// the options file (OptionsFilePath) is read, line by line, so the command
// line wins; --no-config skips it.
#pragma once

#include <string>
#include <vector>

#include "host/render/png_level.h"

namespace host {

struct HostOptions {
  enum class Video { Auto, Window, Terminal, Headless };
  Video video = Video::Auto;
  std::string render_png;                   // --render=OUT.png
  std::string out_dir;                      // --out-dir=DIR or --render=DIR/: batch export
  int jobs = 0;                             // -j N, --jobs=N (0: one a core)
  bool recursive = false;                   // --recursive
  std::string gallery_dir;                  // --gallery=DIR: a static web gallery of the pictures
  std::string thumbnail_dir;                // batch export: a thumbnail of each picture too, under this folder
  int dots = 9;                             // --dots=9|8
  PngLevel png_level = PngLevel::Balanced;  // --png-level=fast|balanced|small
  int png_threads = 0;                      // threads one PNG is compressed on (0: as many as help)
  bool classic_notes = true;                // the line on what a classic reading missed (not in a batch)
  bool dots_given = false;                  // --dots was given (else SAUCE may choose)
  bool modern = false;                      // --modern: today's reading of a picture
  bool ice = false;                         // --ice: bright backgrounds instead of blink
  bool info = false;                        // --info: print FILE's SAUCE record, show nothing
  int baud = 0;                             // --baud=N: modem-speed playback (0: at once)
  std::string render_frames;                // --render-frames=DIR: the frames of a picture played
  bool has_keys = false;                    // --keys given
  std::string keys;                         // --keys=SCRIPT
  std::string snapshot;                     // --snapshot=PREFIX
  bool mouse = true;                        // --no-mouse clears it
  int scale = 0;                            // --scale=N (0: fit the desktop)
  int columns = 0;                          // --columns=N (0: the picture's own width)
  bool fullscreen = false;                  // --fullscreen
  std::vector<std::string> program_args;    // FILE [IGNORED...]
};

constexpr int kMaxScale = 16;
constexpr int kMaxJobs = 256;
// The exit status of a command line that cannot be run: an unknown option,
// a missing or bad value, a malformed key script, an output path that names
// something that is no file.
constexpr int kUsageExitCode = 2;
// The exit status of a run whose host could not do its part (no display, no
// terminal, an output file that cannot be written): the program never uses it.
constexpr int kHostFailureExitCode = 125;

enum class CommandLineAction { Run, Help, Version, Error };

// Parses the arguments after the program name, after the options of
// `options_file` (none when it is empty or names no file). On Error, `error`
// is one line naming what is wrong (without the "vornview: " prefix; for a
// line of the file, "FILE:LINE: ..."). The key script is checked here too,
// so a malformed one stops the run before anything starts.
CommandLineAction ParseCommandLine(const std::vector<std::string>& args, HostOptions& options, std::string& error,
                                   const std::string& options_file = "");

// Where the options file is: $XDG_CONFIG_HOME/vornview/options, else
// ~/.config/vornview/options; empty when neither variable says.
std::string OptionsFilePath();

// The text of --help and of --version.
std::string UsageText();
std::string VersionText();

}  // namespace host
