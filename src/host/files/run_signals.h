// The signals that end a batch export or a --render (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT), taken so that the run ends cleanly: the first stops
// every output file from being renamed into place (each write in progress
// fails as "interrupted" and removes its temporary file), the run says what
// it did so far and ends with 128 + the signal; a second one removes every
// temporary file of the run and ends it at once.
#pragma once

#include <atomic>
#include <memory>

namespace host {

class RunSignals {
 public:
  // Blocks the four signals in the calling thread, so that the threads it
  // starts afterwards inherit the mask, and starts the thread that takes
  // them.
  RunSignals();
  // Stops taking them; a signal that came after the last look is delivered
  // as usual. The thread is told to end and left to end by itself: the
  // run's end does not wait for it to be scheduled.
  ~RunSignals();
  RunSignals(const RunSignals&) = delete;
  RunSignals& operator=(const RunSignals&) = delete;

  // The first signal taken, 0 while none came.
  int Signal() const { return state_ ? state_->signal.load() : 0; }

 private:
  // What the thread reads, shared with it: the last of the two to let go
  // closes the descriptors.
  struct State {
    std::atomic<int> signal{0};
    int signal_fd = -1;
    int stop_fd = -1;
    ~State();
  };
  static void Watch(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_;
  bool blocked_ = false;
  bool watching_ = false;
};

// The exit status of a run ended by `signal`.
constexpr int InterruptedExitCode(int signal) { return 128 + signal; }

}  // namespace host
