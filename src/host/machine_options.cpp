#include "host/host.h"

namespace host {

platform::MachineOptions MachineOptionsFor(const HostOptions& options, const ProgramFile& file, bool virtual_time) {
  platform::MachineOptions machine;
  machine.virtual_time = virtual_time;
  machine.mouse = options.mouse;
  machine.arguments = file.arguments;
  machine.start_directory = file.start_directory;
  return machine;
}

}  // namespace host
