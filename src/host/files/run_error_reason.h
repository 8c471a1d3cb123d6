// The host's line after a run-time error stop. The program's own line says
// only "Runtime error 103"; this one names the file and says why, in the
// host's words: "vornview: examples: a directory, not a file".
#pragma once

#include <string>

#include "platform/machine.h"

namespace host {

// "NAME: reason" when the program ended with a run-time error stop, empty
// otherwise. NAME is `typed_name` (FILE as the user typed it, empty without
// one) when the failure was about that file, else the host path of the file
// it was about.
std::string RunErrorReason(platform::Machine& machine, const std::string& typed_name);

}  // namespace host
