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

RunSignals::RunSignals() {
  const sigset_t set = RunSignalSet();
  blocked_ = pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0;
  signal_fd_ = blocked_ ? signalfd(-1, &set, SFD_CLOEXEC) : -1;
  stop_fd_ = eventfd(0, EFD_CLOEXEC);
  if (signal_fd_ >= 0 && stop_fd_ >= 0) watcher_ = std::thread([this] { Watch(); });
}

RunSignals::~RunSignals() {
  if (watcher_.joinable()) {
    const uint64_t one = 1;
    if (write(stop_fd_, &one, sizeof one) == sizeof one)
      watcher_.join();
    else
      watcher_.detach();  // cannot happen with an eventfd; never block the way out
  }
  if (signal_fd_ >= 0) close(signal_fd_);
  if (stop_fd_ >= 0) close(stop_fd_);
  if (blocked_) {
    const sigset_t set = RunSignalSet();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  }
}

void RunSignals::Watch() {
  for (;;) {
    pollfd fds[2] = {{signal_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;  // EINTR
    if ((fds[1].revents & POLLIN) != 0) return;
    signalfd_siginfo info{};
    if ((fds[0].revents & POLLIN) == 0 || read(signal_fd_, &info, sizeof info) != sizeof info) continue;
    const int number = static_cast<int>(info.ssi_signo);
    int none = 0;
    if (signal_.compare_exchange_strong(none, number)) {
      InterruptOutputs();
      continue;
    }
    // A second signal: the user will not wait for the pictures in progress.
    static constexpr char kLine[] = "vornview: interrupted\n";
    if (write(STDERR_FILENO, kLine, sizeof kLine - 1) < 0) {
      // Nothing more to say where standard error is gone.
    }
    RemoveTemporariesAndExit(InterruptedExitCode(signal_.load()));
  }
}

}  // namespace host
