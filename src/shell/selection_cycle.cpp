// The cycle of selection and viewing passes, run when no file is named on
// the command line. Until the file selection screen exists it says so and
// ends with exit code 2.
#include <string>

#include "platform/machine.h"
#include "shell/program.h"

namespace shell {

void RunSelectionCycle() {
  const std::string line = "vornview: no file named; the file selection screen is not built yet";
  platform::pc().ConsoleWriteLn(line);
  platform::pc().Halt(2, line);
}

}  // namespace shell
