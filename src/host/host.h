// What every host (window, terminal, headless) offers the entry point.
#pragma once

#include <memory>
#include <string>

#include "host/files/program_file.h"
#include "host/options.h"
#include "platform/machine.h"

namespace host {

// A host is the machine's HostLink plus the set-up and tear-down around a
// run. Restore() gives the user's terminal or desktop back; it is called
// before the program's closing message is printed, and must be safe to call
// more than once.
//
// In real time Pump must honour `may_block`: when it is above 0 (an idle
// point of a busy loop, a millisecond wait) the host waits for its events
// (poll, SDL_WaitEventTimeout) for up to that long instead of returning at
// once, so a program waiting for a key does not spin a core. A scripted run
// waits no longer than ScriptDriver::BlockLimit allows.
//
// The entry point's order: Start, build the Machine and AttachHost, run the
// program, ProgramEnded with its exit code, Restore, print the closing
// message, exit.
class Host : public platform::HostLink {
 public:
  virtual bool Start(std::string& error) = 0;  // false: the host cannot run here
  // The program has ended (by itself, by a run-time error, or because Pump
  // stopped it) with `exit_code`; the machine shows its last state. A host
  // writes its final snapshot here.
  virtual void ProgramEnded(platform::Machine& /*machine*/, int /*exit_code*/) {}
  // An output of the run (a snapshot) could not be written; the reason was
  // given. The run then ends with kHostFailureExitCode.
  virtual bool OutputFailed() const { return false; }
  virtual void Restore() = 0;
};

// The machine that a run of the program gets from the command line (FILE as
// ProgramFileOf gives it to the program), in virtual time (headless) or real
// time. Every entry point builds it here, so that an option reaches the
// machine the same way from each.
platform::MachineOptions MachineOptionsFor(const HostOptions& options, const ProgramFile& file, bool virtual_time);

// The hosts. Each returns a host that has not started yet; Start says whether
// it can run here (no display, no terminal, ...).
std::unique_ptr<Host> MakeWindowHost(const HostOptions& options);    // host/window: SDL2, real time
std::unique_ptr<Host> MakeTerminalHost(const HostOptions& options);  // host/terminal: a tty, real time
std::unique_ptr<Host> MakeHeadlessHost(const HostOptions& options);  // host/headless: virtual time
std::unique_ptr<Host> MakeFramesHost(const HostOptions& options);    // host/headless: --render-frames

}  // namespace host
