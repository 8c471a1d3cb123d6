// The files the host writes for the user (--render's PNG, snapshots):
// written whole or not at all, and never over something that is no file.
//
//   - A regular file (new or existing) is written under a temporary name
//     beside it and renamed into place once complete, so a full disk or a
//     crash never leaves a cut file under the name asked for. A new file gets
//     the mode a new file gets (0666 less the umask); an existing one keeps
//     its permission bits (and, for the super-user, its owner).
//   - An existing file is replaced only when the user may write it.
//   - A symbolic link is followed (also one that leads to a name that does
//     not exist yet): the file it leads to is written the same way, and the
//     link stays a link.
//   - A file with other hard links is written through in place once the new
//     contents are complete beside it and the room for them is reserved in
//     it, so that every name keeps seeing it and a full disk leaves it whole.
//   - A device, FIFO, socket or directory at the path is refused and left
//     exactly as it was.
#pragma once

#include <signal.h>

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace host {

enum class OutputStatus {
  Written,
  Refused,  // the path names something that is no regular file: a bad command line
  Failed,   // the file could not be written (no such directory, permission, full disk)
};

// Whether `path` may be written, checked before any work is done: Refused
// for a device, FIFO, socket or directory (`error`: "cannot write PATH: a
// FIFO, not a file"), Written otherwise. A path that cannot be written for another
// reason is found out when it is written.
OutputStatus CheckOutputPath(const std::string& path, std::string& error);

// Writes the file `path`: `produce` writes the whole contents to the open
// stream and returns false, with a reason in its argument, if it cannot. On
// anything but Written, `error` is one line naming `path` and nothing is
// left behind.
using ProduceFn = std::function<bool(std::FILE* stream, std::string& reason)>;
OutputStatus WriteOutputFile(const std::string& path, const ProduceFn& produce, std::string& error);
OutputStatus WriteOutputFile(const std::string& path, std::string_view contents, std::string& error);

// A run ended by a signal: InterruptOutputs() makes every write from then on
// fail ("interrupted") before its file is renamed into place, and
// RemoveTemporariesAndExit removes every temporary file that exists (none is
// made or renamed meanwhile) and ends the process with `code` at once.
void InterruptOutputs();
bool OutputsInterrupted();
[[noreturn]] void RemoveTemporariesAndExit(int code);

// The signals that end a run early (host/files/run_signals.h), and whether
// a handler takes them now: the lock of the temporary files is then taken
// with them blocked in the thread that takes it, so that the handler, which
// takes it to remove the files, never interrupts the thread that holds it.
inline constexpr int kRunEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
sigset_t RunEndingSignals();
void TakeRunSignalsInHandler(bool taken);

}  // namespace host
