// Used only while no window host is linked: this library comes after the
// hosts on the link line, so a real MakeWindowHost is found first and this
// member is never pulled in (and it is weak, should both meet).
#include "host/fallback/missing_host.h"

namespace host {

__attribute__((weak)) std::unique_ptr<Host> MakeWindowHost(const HostOptions& /*options*/) {
  return std::make_unique<MissingHost>("window");
}

}  // namespace host
