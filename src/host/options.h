// The command line of vornview, parsed.
#pragma once

#include <string>
#include <vector>

namespace host {

struct HostOptions {
  enum class Video { Auto, Window, Terminal, Headless };
  Video video = Video::Auto;
  std::string render_png;     // --render=OUT.png
  int dots = 9;               // --dots=9|8
  bool has_keys = false;      // --keys given
  std::string keys;           // --keys=SCRIPT
  std::string snapshot;       // --snapshot=PREFIX
  bool mouse = true;          // --no-mouse clears it
  int scale = 0;              // --scale=N (0: fit the desktop)
  bool fullscreen = false;    // --fullscreen
  std::vector<std::string> program_args;  // FILE [IGNORED...]
};

}  // namespace host
