// The scripted side of a run, shared by every host: feeds --keys into the
// machine, writes the numbered snapshots of `snap` and the final one of
// --snapshot, and stops the run with exit status 124 when the script is used
// up while the program still runs.
//
// A host calls Pump() from its HostLink::Pump and ProgramEnded() from its
// own; a real-time host asks BlockLimit() how long it may wait for events.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "host/key_script.h"
#include "host/options.h"
#include "platform/machine.h"

namespace host {

// The exit status of a run stopped because its key script was used up; the
// program never uses it.
constexpr int kScriptUsedUpExitCode = 124;

class ScriptDriver {
 public:
  // `warn` receives one line for each snapshot that cannot be written
  // (default: stderr). A host that owns the terminal keeps them until Restore.
  // A numbered snapshot, or the final one at the script's end, that cannot
  // be written ends the run with kHostFailureExitCode.
  ScriptDriver(const HostOptions& options, std::function<void(const std::string&)> warn = {});

  // True when --keys was given: the run ends with the script.
  bool Scripted() const { return feeder_.has_value(); }

  // Queues due events and writes due snapshots. When the script is used up
  // and the program still runs: writes the final snapshot and throws
  // platform::ProgramExit{124}.
  void Pump(platform::Machine& machine);

  // The program has ended with `exit_code`: the final snapshot, unless the
  // script's end already wrote it.
  void ProgramEnded(platform::Machine& machine, int exit_code);

  // A snapshot could not be written: the run's status is kHostFailureExitCode.
  bool SnapshotFailed() const { return failed_; }

  // How long a real-time host may block in Pump: `may_block`, cut short
  // where the script next has something to do.
  platform::Ticks BlockLimit(const platform::Machine& machine, platform::Ticks may_block) const;

 private:
  bool Snapshot(const platform::Machine& machine, const std::string& prefix, std::optional<int> exit_code);

  std::optional<KeyFeeder> feeder_;
  std::string prefix_;
  bool final_written_ = false;
  bool failed_ = false;
  std::optional<platform::Ticks> used_up_at_;
  std::function<void(const std::string&)> warn_;
};

}  // namespace host
