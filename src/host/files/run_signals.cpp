// The run's signals are blocked in every thread and read from a signalfd
// by a thread of their own, which can therefore take the lock of the
// temporary files (host/files/output_file.h) as no signal handler could.
#include "host/files/run_signals.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdint>
#include <thread>

#include "host/files/output_file.h"

namespace host {

namespace {

sigset_t RunSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, s);
  return set;
}

}  // namespace

RunSignals::RunSignals() : state_(std::make_shared<State>()) {
  const sigset_t set = RunSignalSet();
  blocked_ = pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0;
  state_->signal_fd = blocked_ ? signalfd(-1, &set, SFD_CLOEXEC) : -1;
  state_->stop_fd = eventfd(0, EFD_CLOEXEC);
  if (state_->signal_fd >= 0 && state_->stop_fd >= 0) {
    std::thread([state = state_] { Watch(state); }).detach();
    watching_ = true;
  }
}

RunSignals::State::~State() {
  if (signal_fd >= 0) close(signal_fd);
  if (stop_fd >= 0) close(stop_fd);
}

RunSignals::~RunSignals() {
  if (watching_) {
    const uint64_t one = 1;
    if (write(state_->stop_fd, &one, sizeof one) != sizeof one) {
      // Cannot happen with an eventfd; the thread then ends with the process.
    }
  }
  if (blocked_) {
    const sigset_t set = RunSignalSet();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  }
}

void RunSignals::Watch(const std::shared_ptr<State>& state) {
  for (;;) {
    pollfd fds[2] = {{state->signal_fd, POLLIN, 0}, {state->stop_fd, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;  // EINTR
    if ((fds[1].revents & POLLIN) != 0) return;
    signalfd_siginfo info{};
    if ((fds[0].revents & POLLIN) == 0 || read(state->signal_fd, &info, sizeof info) != sizeof info) continue;
    const int number = static_cast<int>(info.ssi_signo);
    int none = 0;
    if (state->signal.compare_exchange_strong(none, number)) {
      InterruptOutputs();
      continue;
    }
    // A second signal: the user will not wait for the pictures in progress.
    static constexpr char kLine[] = "vornview: interrupted\n";
    if (write(STDERR_FILENO, kLine, sizeof kLine - 1) < 0) {
      // Nothing more to say where standard error is gone.
    }
    RemoveTemporariesAndExit(InterruptedExitCode(state->signal.load()));
  }
}

}  // namespace host
