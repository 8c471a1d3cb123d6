#include <gtest/gtest.h>

#include "platform/machine.h"

namespace platform {
namespace {

TEST(Machine, StartsInColourTextModeWithNumLockOn) {
  Machine m;
  EXPECT_EQ(m.VideoMode(), 0x03);
  EXPECT_EQ(m.TextRows(), 25);
  EXPECT_EQ(m.CharHeight(), 16);
  EXPECT_EQ(m.ReadCharAttr(), 0x0720);
  EXPECT_TRUE(m.BdaByte(bda::kKeyboardFlags) & kNumLockFlag);
  EXPECT_EQ(m.HandlerName(m.GetIntVec(kKeyboardVector)), "bios");
}

}  // namespace
}  // namespace platform
