// Used only while no terminal host is linked: this library comes after the
// hosts on the link line, so a real MakeTerminalHost is found first and this
// member is never pulled in (and it is weak, should both meet).
#include "host/fallback/missing_host.h"

namespace host {

__attribute__((weak)) std::unique_ptr<Host> MakeTerminalHost(const HostOptions& /*options*/) {
  return std::make_unique<MissingHost>("terminal");
}

}  // namespace host
