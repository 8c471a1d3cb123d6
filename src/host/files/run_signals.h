// The signals that end a batch export or a --render (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT), taken so that the run ends cleanly: the first stops
// every output file from being renamed into place (each write in progress
// fails as "interrupted" and removes its temporary file), the run says what
// it did so far and ends with 128 + the signal; a second one removes every
// temporary file of the run and ends it at once.
#pragma once

#include <atomic>
#include <thread>

namespace host {

class RunSignals {
 public:
  // Blocks the four signals in the calling thread, so that the threads it
  // starts afterwards inherit the mask, and starts the thread that takes
  // them.
  RunSignals();
  // Stops taking them; a signal that came after the last look is delivered
  // as usual.
  ~RunSignals();
  RunSignals(const RunSignals&) = delete;
  RunSignals& operator=(const RunSignals&) = delete;

  // The first signal taken, 0 while none came.
  int Signal() const { return signal_.load(); }

 private:
  void Watch();

  std::atomic<int> signal_{0};
  int signal_fd_ = -1;
  int stop_fd_ = -1;
  bool blocked_ = false;
  std::thread watcher_;
};

// The exit status of a run ended by `signal`.
constexpr int InterruptedExitCode(int signal) { return 128 + signal; }

}  // namespace host
