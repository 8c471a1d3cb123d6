#include "host/script_driver.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "host/snapshot.h"
#include "host/terminal_text.h"

namespace host {

namespace {
constexpr platform::Ticks kHandlerGrace = 100 * platform::kMillisecond;
}  // namespace

ScriptDriver::ScriptDriver(const HostOptions& options, std::function<void(const std::string&)> warn)
    : prefix_(options.snapshot), warn_(std::move(warn)) {
  if (!warn_) {
    warn_ = [](const std::string& line) { std::fprintf(stderr, "vornview: %s\n", SafeForTerminal(line).c_str()); };
  }
  if (options.has_keys) {
    std::string error;
    auto script = ParseKeyScript(options.keys, error);
    // The command line was checked before the run; a script that fails here
    // still must not start.
    if (!script) throw std::invalid_argument("--keys: " + error);
    feeder_.emplace(std::move(*script));
  }
}

bool ScriptDriver::Snapshot(const platform::Machine& machine, const std::string& prefix, std::optional<int> exit_code) {
  std::string error;
  if (WriteSnapshot(machine, prefix, exit_code, error)) return true;
  warn_(error);
  failed_ = true;
  return false;
}

void ScriptDriver::Pump(platform::Machine& machine) {
  if (!feeder_) return;
  while (const int n = feeder_->Pump(machine)) {
    // A snapshot that cannot be written ends the run: what it was to show
    // is lost, and the files after it would be missing too.
    if (!prefix_.empty() && !Snapshot(machine, prefix_ + "-" + std::to_string(n), std::nullopt)) {
      final_written_ = true;
      throw platform::ProgramExit{kHostFailureExitCode, {}};
    }
  }
  if (!feeder_->UsedUp(machine)) return;
  // Not from inside a keyboard interrupt: the handler that is running
  // finishes first, and the next idle point ends the run (unless the handler
  // never acknowledges the interrupt).
  const platform::Ticks now = machine.Now();
  if (!used_up_at_) used_up_at_ = now;
  if (machine.Irq1InService() && now < *used_up_at_ + kHandlerGrace) return;
  {
    const bool written = prefix_.empty() || final_written_ || Snapshot(machine, prefix_, std::nullopt);
    final_written_ = true;
    throw platform::ProgramExit{written ? kScriptUsedUpExitCode : kHostFailureExitCode, {}};
  }
}

void ScriptDriver::ProgramEnded(platform::Machine& machine, int exit_code) {
  if (final_written_ || prefix_.empty()) return;
  final_written_ = true;
  Snapshot(machine, prefix_, exit_code);
}

platform::Ticks ScriptDriver::BlockLimit(const platform::Machine& machine, platform::Ticks may_block) const {
  if (!feeder_ || may_block <= 0) return std::max<platform::Ticks>(may_block, 0);
  const platform::Ticks now = machine.Now();
  platform::Ticks limit = may_block;
  const auto until = [&](platform::Ticks due) { limit = std::clamp<platform::Ticks>(due - now, 0, limit); };
  if (const auto due = feeder_->NextDue()) {
    until(*due);
  } else if (const auto end = feeder_->EndDue(machine)) {
    until(*end);
  }
  if (used_up_at_) until(*used_up_at_ + kHandlerGrace);
  return limit;
}

}  // namespace host
