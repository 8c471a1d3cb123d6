// What every host (window, terminal, headless) offers the entry point.
#pragma once

#include <memory>
#include <string>

#include "platform/machine.h"

namespace host {

// A host is the machine's HostLink plus the set-up and tear-down around a
// run. Restore() gives the user's terminal or desktop back; it is called
// before the program's closing message is printed, and must be safe to call
// more than once.
class Host : public platform::HostLink {
 public:
  virtual bool Start(std::string& error) = 0;  // false: the host cannot run here
  virtual void Restore() = 0;
};

}  // namespace host
