// The terminal host: the emulated PC in the user's terminal, in real time.
#pragma once

#include <memory>

#include "host/host.h"
#include "host/options.h"

namespace host {

// Start() fails with a message, before anything is drawn, when standard
// output is no terminal or the terminal is smaller than 80x25. Restore()
// (also run on Ctrl+C, SIGTERM, SIGHUP and crash signals) gives the terminal
// back as it was.
std::unique_ptr<Host> MakeTerminalHost(const HostOptions& options);

// Whether standard output is a terminal the host could use.
bool StdoutIsTerminal();

}  // namespace host
