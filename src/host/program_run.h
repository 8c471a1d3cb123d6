// One run of the program on a machine of its own: what every entry point
// (the viewer's main, the web page, PNG export) does between setting up and
// reporting. The machine is made from the command line, the host attached,
// the program run to its end, and what it said gathered for the user:
//
//   MachineOptions --Machine--> AttachHost --RunProgram(program)--> ended(machine, code)
//     --> AttachHost(nullptr) --> ProgramRun { exit code, notes, closing line, reason }
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "host/files/program_file.h"
#include "host/options.h"
#include "platform/machine.h"
#include "shell/profile.h"

namespace host {

// What the program's run left for the user, as UTF-8 for a terminal (every
// byte of the program's text as its CP437 glyph, FILE as the user typed it).
struct ProgramRun {
  int exit_code = 0;
  // What the program wrote on its standard error (a picture cut short), a
  // line end after each line; empty for none.
  std::string notes;
  // The program's closing line ("File ... not found!", a run-time error
  // line), without a line end; empty for none.
  std::string closing_line;
  // After a run-time error stop, the host's "NAME: reason"; else empty.
  std::string error_reason;
};

// The program's options from the command line's.
shell::ProgramOptions ProgramOptionsFor(const HostOptions& options);

// While one lives, the runs of its thread (RunProgramOnMachine) share one
// machine, reset for each run instead of made anew (platform::Machine::Reset):
// a batch worker keeps the memory its first picture touched.
class ReusedMachine {
 public:
  ReusedMachine();
  ~ReusedMachine();
  ReusedMachine(const ReusedMachine&) = delete;
  ReusedMachine& operator=(const ReusedMachine&) = delete;

  // The thread's machine made with `options`: the kept one reset, or a
  // new one the first time.
  platform::Machine& Take(const platform::MachineOptions& options);
  static ReusedMachine* OfThisThread();

 private:
  std::unique_ptr<platform::Machine> machine_;
  ReusedMachine* previous_ = nullptr;
};

// Makes the machine (or takes the thread's ReusedMachine), attaches `link` (none: null), runs `program` on it,
// and calls `ended` (when given) with the machine and the exit code while
// both are still there (a host's final snapshot, the screen left shown),
// then detaches the host. `file` is FILE as the machine was given it.
ProgramRun RunProgramOnMachine(const platform::MachineOptions& machine_options, platform::HostLink* link,
                               const ProgramFile& file, const std::function<void()>& program,
                               const std::function<void(platform::Machine&, int)>& ended = {});

}  // namespace host
