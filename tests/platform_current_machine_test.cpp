// Which machine the program runs on while several are alive.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "platform/machine.h"

namespace platform {
namespace {

TEST(CurrentMachine, IsTheNewestLiveOneWhateverTheOrderOfRelease) {
  auto a = std::make_unique<Machine>();
  auto b = std::make_unique<Machine>();
  EXPECT_EQ(&Machine::Current(), b.get());
  // A replaced before its successor is dropped (as `m = make_unique<...>()`
  // does): the successor must not hand over to the machine that is gone.
  a.reset();
  EXPECT_EQ(&Machine::Current(), b.get());
  auto c = std::make_unique<Machine>();
  b.reset();
  EXPECT_EQ(&Machine::Current(), c.get());
  c.reset();
  EXPECT_THROW(Machine::Current(), std::logic_error);
}

}  // namespace
}  // namespace platform
