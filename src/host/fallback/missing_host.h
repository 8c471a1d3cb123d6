// A stand-in for a host that is not part of this build: it never starts.
#pragma once

#include <string>

#include "host/host.h"

namespace host {

class MissingHost final : public Host {
 public:
  explicit MissingHost(std::string what) : what_(std::move(what)) {}
  bool Start(std::string& error) override {
    error = "the " + what_ + " host is not built yet";
    return false;
  }
  void Pump(platform::Machine& /*machine*/, platform::Ticks /*may_block*/) override {}
  void Restore() override {}

 private:
  std::string what_;
};

}  // namespace host
