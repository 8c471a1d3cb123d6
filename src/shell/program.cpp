#include "shell/program.h"

#include "platform/machine.h"

namespace shell {

void ProgramMain() { platform::pc().ConsoleInit(); }

}  // namespace shell
