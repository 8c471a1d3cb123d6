// Batch export: --out-dir=DIR (or --render=DIR/) FILE... writes one PNG per
// picture, in one process on all cores.
#pragma once

#include <string>
#include <vector>

#include "host/options.h"

namespace host {

// One picture to convert and the PNG it becomes.
struct BatchJob {
  std::string input;
  std::string output;
  std::string thumbnail;   // with options.thumbnail_dir: the thumbnail's PNG (the overview's look)
  bool converted = false;  // set by RunBatchExport
};

// The pictures named by `options.program_args` and their PNGs under
// `options.out_dir`: a file as DIR/NAME.png (its extension replaced); a
// folder's pictures (what is named *.ans or *.ice, in any case) as
// DIR/RELATIVE/NAME.png, with the folders inside it too when
// options.recursive (host/files/folder_walk.h). An archive given is
// entered as a folder of its own, DIR/NAME/ (NAME less the archive's
// extension), and so is one found in a folder with options.recursive.
// Folders are listed in name order. A folder that cannot be read or
// entered, an archive that cannot be read, and a picture too deep to be
// opened, add a line to `problems`.
std::vector<BatchJob> FindBatchJobs(const HostOptions& options, std::vector<std::string>& problems);

// Converts every picture found, `options.jobs` at a time (0: one a core),
// each as `--render` converts one. On standard error: a line for each file
// refused or failed, a progress bar while it runs when standard error is a
// terminal and more than a few pictures are asked for, and one summary line.
// Returns 0 when every picture was converted, else 1. With `done`, the
// pictures that were tried, each marked whether it was converted.
int RunBatchExport(const HostOptions& options, std::vector<BatchJob>* done = nullptr);

}  // namespace host
