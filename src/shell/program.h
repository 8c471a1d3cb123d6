// The program's entry: start-up, the command-line view or the selection
// cycle, and shutdown.
#pragma once

namespace shell {

// Runs the program on the current machine (platform::pc()). Ends through
// Machine::Halt, or by returning (exit code 0).
void ProgramMain();

}  // namespace shell
