// The signals that end a batch export or a --render (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT), taken so that the run ends cleanly: the first stops
// every output file from being renamed into place (each write in progress
// fails as "interrupted" and removes its temporary file), the run says what
// it did so far and ends with 128 + the signal; a second one removes every
// temporary file of the run and ends it at once.
#pragma once

#include <signal.h>

#include <iterator>

#include "host/files/output_file.h"

namespace host {

class RunSignals {
 public:
  // Takes the four signals with a handler, in whichever thread they come
  // to. No thread is started for them: a short run (one --render) does not
  // pay for making a thread and for ending it.
  RunSignals();
  // Gives the signals back their earlier handling; a signal that comes
  // after the last look is delivered as usual.
  ~RunSignals();
  RunSignals(const RunSignals&) = delete;
  RunSignals& operator=(const RunSignals&) = delete;

  // The first signal taken, 0 while none came.
  int Signal() const;

 private:
  struct sigaction previous_[std::size(kRunEndingSignals)] = {};
  bool taken_[std::size(kRunEndingSignals)] = {};
};

// The exit status of a run ended by `signal`.
constexpr int InterruptedExitCode(int signal) { return 128 + signal; }

}  // namespace host
