// The headless host: no display and no keyboard of its own. The machine runs
// in virtual time, fed by the key script; snapshots are the only output.
#include <string>

#include "host/host.h"
#include "host/script_driver.h"

namespace host {

namespace {

// Without --keys a headless run lets the program settle for a second of
// virtual time, then ends like a script that is used up.
constexpr const char* kDefaultHeadlessScript = "wait:1000";

class HeadlessHost final : public Host {
 public:
  explicit HeadlessHost(const HostOptions& options) : driver_(WithDefaultScript(options)) {}

  bool Start(std::string& /*error*/) override { return true; }

  // Virtual time never blocks: `may_block` is always 0 here.
  void Pump(platform::Machine& machine, platform::Ticks /*may_block*/) override { driver_.Pump(machine); }

  void ProgramEnded(platform::Machine& machine, int exit_code) override { driver_.ProgramEnded(machine, exit_code); }
  bool OutputFailed() const override { return driver_.SnapshotFailed(); }

  void Restore() override {}

 private:
  static HostOptions WithDefaultScript(HostOptions options) {
    if (!options.has_keys) {
      options.has_keys = true;
      options.keys = kDefaultHeadlessScript;
    }
    return options;
  }

  ScriptDriver driver_;
};

}  // namespace

std::unique_ptr<Host> MakeHeadlessHost(const HostOptions& options) { return std::make_unique<HeadlessHost>(options); }

}  // namespace host
