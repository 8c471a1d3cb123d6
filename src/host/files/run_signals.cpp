// The run's signals are taken by a handler. The first is only noted (atomic
// stores); the second removes the temporary files under the lock that
// guards their list (host/files/output_file.cpp), which every thread takes
// with these signals blocked while they are taken: the handler never
// interrupts the thread that holds it, and waits at most for another
// thread to let go of it.
#include "host/files/run_signals.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <iterator>

#include "host/files/output_file.h"

namespace host {

namespace {

// The first signal of the run (process-wide, as a signal's handling is).
std::atomic<int> g_signal{0};

void Take(int number) {
  const int saved = errno;
  int none = 0;
  if (g_signal.compare_exchange_strong(none, number)) {
    InterruptOutputs();
    errno = saved;
    return;
  }
  // A second signal: the user will not wait for the pictures in progress.
  static constexpr char kLine[] = "vornview: interrupted\n";
  if (write(STDERR_FILENO, kLine, sizeof kLine - 1) < 0) {
    // Nothing more to say where standard error is gone.
  }
  RemoveTemporariesAndExit(InterruptedExitCode(g_signal.load()));
}

}  // namespace

static_assert(std::atomic<int>::is_always_lock_free, "the handler stores the signal");

RunSignals::RunSignals() {
  g_signal.store(0);
  struct sigaction action {};
  action.sa_handler = Take;
  action.sa_mask = RunEndingSignals();  // one at a time in a thread
  action.sa_flags = SA_RESTART;
  // The lock of the temporary files blocks them from here on, before any
  // can come to the handler.
  TakeRunSignalsInHandler(true);
  for (size_t i = 0; i < std::size(kRunEndingSignals); ++i) {
    taken_[i] = sigaction(kRunEndingSignals[i], &action, &previous_[i]) == 0;
  }
}

RunSignals::~RunSignals() {
  for (size_t i = 0; i < std::size(kRunEndingSignals); ++i) {
    if (taken_[i]) sigaction(kRunEndingSignals[i], &previous_[i], nullptr);
  }
  TakeRunSignalsInHandler(false);
}

int RunSignals::Signal() const { return g_signal.load(); }

}  // namespace host
