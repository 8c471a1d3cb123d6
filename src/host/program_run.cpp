// One run of the program on a machine of its own (program_run.h).
#include "host/program_run.h"

#include "host/files/run_error_reason.h"
#include "platform/cp437.h"

namespace host {

shell::ProgramOptions ProgramOptionsFor(const HostOptions& options) {
  return {options.modern,
          options.ice,
          options.columns,
          static_cast<uint32_t>(options.baud),
          !options.render_frames.empty(),
          options.classic_notes};
}

namespace {

constinit thread_local ReusedMachine* t_reused = nullptr;

ProgramRun RunOn(platform::Machine& machine, platform::HostLink* link, const ProgramFile& file,
                 const std::function<void()>& program, const std::function<void(platform::Machine&, int)>& ended) {
  machine.AttachHost(link);
  // Detached however the run ends, also when something escapes it.
  struct Detach {
    platform::Machine& machine;
    ~Detach() { machine.AttachHost(nullptr); }
  } detach{machine};

  ProgramRun run;
  std::string message;
  run.exit_code = platform::RunProgram(machine, program, &message);
  if (ended) ended(machine, run.exit_code);
  machine.AttachHost(nullptr);
  run.notes = NotesText(machine.StandardErrorText(), file);
  if (!message.empty()) run.closing_line = ClosingLineText(message, file);
  run.error_reason = RunErrorReason(machine, file.typed);
  return run;
}

}  // namespace

ReusedMachine::ReusedMachine() : previous_(t_reused) { t_reused = this; }

ReusedMachine::~ReusedMachine() { t_reused = previous_; }

platform::Machine& ReusedMachine::Take(const platform::MachineOptions& options) {
  if (machine_) {
    machine_->Reset(options);
  } else {
    machine_ = std::make_unique<platform::Machine>(options);
  }
  return *machine_;
}

ReusedMachine* ReusedMachine::OfThisThread() { return t_reused; }

ProgramRun RunProgramOnMachine(const platform::MachineOptions& machine_options, platform::HostLink* link,
                               const ProgramFile& file, const std::function<void()>& program,
                               const std::function<void(platform::Machine&, int)>& ended) {
  if (ReusedMachine* reused = ReusedMachine::OfThisThread()) {
    return RunOn(reused->Take(machine_options), link, file, program, ended);
  }
  platform::Machine machine(machine_options);
  return RunOn(machine, link, file, program, ended);
}

}  // namespace host
