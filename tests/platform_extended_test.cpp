// What the emulated PC offers beyond the classic program's needs: extended
// memory behind its move service, and the VGA's blink/intensity switch as
// every display of the machine shows it.
#include <gtest/gtest.h>

#include <vector>

#include "host/render/render.h"
#include "host/terminal/screen.h"
#include "host/terminal/view.h"
#include "platform/machine.h"

namespace {

TEST(ExtendedMemory, BlocksAreBoundedMovedByHandleAndFreed) {
  platform::MachineOptions options;
  options.extended_bytes = 64 * 1024;
  platform::Machine m(options);
  const auto a = m.XmsAllocate(40000);  // 40 KiB counted: whole KiB
  ASSERT_NE(a, 0);
  EXPECT_EQ(m.XmsFreeBytes(), 64u * 1024 - 40u * 1024);
  EXPECT_EQ(m.XmsAllocate(30 * 1024), 0) << "more than is free";
  const auto b = m.XmsAllocate(24 * 1024);
  ASSERT_NE(b, 0);
  EXPECT_NE(a, b);

  std::vector<uint8_t> out(16, 0xEE), in = {1, 2, 3, 4};
  ASSERT_TRUE(m.XmsMoveToConventional(a, 0, out.data(), 16));
  EXPECT_EQ(out, std::vector<uint8_t>(16, 0)) << "a block comes zeroed";
  ASSERT_TRUE(m.XmsMoveFromConventional(a, 40956, in.data(), 4));
  ASSERT_TRUE(m.XmsMoveToConventional(a, 40956, out.data(), 4));
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 4), in);
  // Moves that leave the block, or name no block, move nothing.
  EXPECT_FALSE(m.XmsMoveFromConventional(a, 40957, in.data(), 4));
  EXPECT_FALSE(m.XmsMoveToConventional(a, 0xFFFFFFFF, out.data(), 2));
  EXPECT_FALSE(m.XmsMoveToConventional(0, 0, out.data(), 1));
  m.XmsFree(a);
  EXPECT_FALSE(m.XmsMoveToConventional(a, 0, out.data(), 1));
  EXPECT_EQ(m.XmsFreeBytes(), 40u * 1024);
  m.XmsFree(a);  // twice: nothing happens
  EXPECT_EQ(m.XmsFreeBytes(), 40u * 1024);
}

// A block holds host memory only for what was written to it; the rest, and
// a new block made from the memory of a freed one, reads as zero however
// the moves fall (past what is held, across its end, zeros written over
// what was there).
TEST(ExtendedMemory, UnwrittenBytesAndReusedMemoryReadAsZero) {
  platform::MachineOptions options;
  options.extended_bytes = 1024 * 1024;
  platform::Machine m(options);
  constexpr uint32_t kBlock = 512 * 1024;
  const auto a = m.XmsAllocate(kBlock);
  ASSERT_NE(a, 0);
  std::vector<uint8_t> row(160, 0x5A);
  ASSERT_TRUE(m.XmsMoveFromConventional(a, 1000, row.data(), 160));
  // A window of rows whose last ones are blank, then zeros over bytes that held some.
  std::vector<uint8_t> window(4000, 0);
  std::fill(window.begin(), window.begin() + 100, uint8_t{0x11});
  ASSERT_TRUE(m.XmsMoveFromConventional(a, 8000, window.data(), 4000));
  std::vector<uint8_t> zeros(60, 0);
  ASSERT_TRUE(m.XmsMoveFromConventional(a, 1100, zeros.data(), 60));

  std::vector<uint8_t> all(kBlock, 0xEE);
  ASSERT_TRUE(m.XmsMoveToConventional(a, 0, all.data(), kBlock));
  std::vector<uint8_t> expected(kBlock, 0);
  std::fill(expected.begin() + 1000, expected.begin() + 1100, uint8_t{0x5A});
  std::fill(expected.begin() + 8000, expected.begin() + 8100, uint8_t{0x11});
  EXPECT_EQ(all, expected);
  std::vector<uint8_t> tail(16, 0xEE);
  ASSERT_TRUE(m.XmsMoveToConventional(a, kBlock - 16, tail.data(), 16));
  EXPECT_EQ(tail, std::vector<uint8_t>(16, 0));

  m.XmsFree(a);
  const auto b = m.XmsAllocate(kBlock);
  ASSERT_NE(b, 0);
  std::fill(all.begin(), all.end(), uint8_t{0xEE});
  ASSERT_TRUE(m.XmsMoveToConventional(b, 0, all.data(), kBlock));
  EXPECT_EQ(all, std::vector<uint8_t>(kBlock, 0)) << "the memory of the freed block comes back zeroed";
  ASSERT_TRUE(m.XmsMoveFromConventional(b, 4, row.data(), 2));
  ASSERT_TRUE(m.XmsMoveToConventional(b, 0, all.data(), 16));
  EXPECT_EQ(std::vector<uint8_t>(all.begin(), all.begin() + 8), (std::vector<uint8_t>{0, 0, 0, 0, 0x5A, 0x5A, 0, 0}));
}

// Every move checks the handle, the offset and the length against the
// block, in both directions, before it touches a byte.
TEST(ExtendedMemory, MovesOutsideTheBlockOrWithoutOneMoveNothing) {
  platform::MachineOptions options;
  options.extended_bytes = 64 * 1024;
  platform::Machine m(options);
  const auto a = m.XmsAllocate(1024);
  ASSERT_NE(a, 0);
  const struct {
    const char* what;
    platform::Machine::XmsHandle handle;
    uint32_t offset, bytes;
    bool moved;
  } cases[] = {
      {"the whole block", a, 0, 1024, true},
      {"nothing at its end", a, 1024, 0, true},
      {"one byte past its end", a, 1023, 2, false},
      {"an offset past its end", a, 1025, 0, false},
      {"an offset far past its end", a, 0xFFFFFFFF, 1, false},
      {"a length past its end", a, 0, 0xFFFFFFFF, false},
      {"handle 0", 0, 0, 1, false},
      {"a handle never given", static_cast<platform::Machine::XmsHandle>(a + 1), 0, 1, false},
  };
  std::vector<uint8_t> conventional(1024, 0xAB);
  for (const auto& c : cases) {
    EXPECT_EQ(m.XmsMoveFromConventional(c.handle, c.offset, conventional.data(), c.bytes), c.moved) << c.what;
    EXPECT_EQ(m.XmsMoveToConventional(c.handle, c.offset, conventional.data(), c.bytes), c.moved) << c.what;
  }
  m.XmsFree(0);  // no block: nothing happens
  EXPECT_EQ(m.XmsFreeBytes(), 63u * 1024);
}

// Handles are never given twice, and 0 never: once the 65 535 handles are
// used up, an allocation fails and takes no memory.
TEST(ExtendedMemory, HandleZeroIsNeverABlock) {
  platform::MachineOptions options;
  options.extended_bytes = 64 * 1024;
  platform::Machine m(options);
  for (int i = 1; i < 65536; ++i) {
    const auto handle = m.XmsAllocate(1);
    ASSERT_EQ(handle, i);
    m.XmsFree(handle);
  }
  EXPECT_EQ(m.XmsAllocate(1), 0);
  EXPECT_EQ(m.XmsFreeBytes(), 64u * 1024);
  uint8_t byte = 0;
  EXPECT_FALSE(m.XmsMoveToConventional(0, 0, &byte, 1));
}

TEST(BlinkIntensity, BitSevenIsABrightBackgroundInEveryDisplayUntilTheNextModeSet) {
  platform::Machine m;
  uint8_t* text = m.TextMemory();
  text[0] = 0xDC;  // lower half block: foreground below, background above
  text[1] = 0x9E;  // yellow on blue, bit 7 set
  const host::Ticks off_phase = m.FramePeriod() * host::kCharBlinkFrames;
  auto top = [&](host::Ticks t) { return host::RenderFrame(m, t).At(0, 0); };
  auto bottom = [&](host::Ticks t) { return host::RenderFrame(m, t).At(0, 15); };
  EXPECT_TRUE(m.BlinkEnabled());
  EXPECT_EQ(top(0), host::kVgaPalette[1]);
  EXPECT_EQ(bottom(off_phase), host::kVgaPalette[1]) << "blinking: the foreground hidden";

  m.SetBlinkIntensity(0);
  EXPECT_FALSE(m.BlinkEnabled());
  for (host::Ticks t : {host::Ticks{0}, off_phase}) {
    EXPECT_EQ(top(t), host::kVgaPalette[9]);
    EXPECT_EQ(bottom(t), host::kVgaPalette[14]);
  }
  host::terminal::CellGrid grid;
  grid.Resize(80, 25);
  host::terminal::CursorSpot cursor;
  host::terminal::ComposeText(m, grid, cursor);
  EXPECT_EQ(grid.at(0, 0).bg, host::terminal::kVgaPalette[9]);
  EXPECT_FALSE(grid.at(0, 0).blink);

  // A frame host that skips unchanged frames sees the switch as a change.
  host::DisplayState state;
  EXPECT_TRUE(state.Update(m, 0));
  m.SetBlinkIntensity(1);
  EXPECT_TRUE(state.Update(m, 0));
  m.SetBlinkIntensity(0);
  m.SetVideoMode(0x03);
  EXPECT_TRUE(m.BlinkEnabled()) << "a mode set loads the blinking default";
}

}  // namespace
