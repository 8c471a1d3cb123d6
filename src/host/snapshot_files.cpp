// Snapshot files: PREFIX.png and PREFIX.json, written for scripted runs.
// Apart from the JSON itself (snapshot.cpp) so that a host without files of
// its own, the web page, takes the JSON without libpng.
#include "host/files/output_file.h"
#include "host/render/png.h"
#include "host/snapshot.h"

namespace host {

bool WriteSnapshot(const platform::Machine& machine, const std::string& prefix, std::optional<int> exit_code,
                   std::string& error) {
  // The picture first: the JSON is what a waiting script looks for, so it
  // appears only when the picture is there.
  if (!WriteSnapshotPng(machine, prefix + ".png", error)) return false;
  return WriteOutputFile(prefix + ".json", SnapshotJson(machine, exit_code), error) == OutputStatus::Written;
}

}  // namespace host
