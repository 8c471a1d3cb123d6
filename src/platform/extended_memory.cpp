// The extended-memory service: blocks above the first MiB, reached only by
// moving bytes between them and conventional memory, as an XMS driver
// moves them. Sizes are counted in KiB, as the driver counts them, so
// every block takes whole KiB of the free memory.
//
// A block is zero until it is written, and its host memory holds only what
// was written: its bytes up to the last nonzero byte moved into it, grown as
// later moves reach further (a picture's rows as its cursor goes down). The
// rest reads as zero. A freed block's memory is kept for the next block, and
// a machine that is reset keeps it too, so a batch worker's pictures reuse
// the pages the first one touched.
#include <algorithm>
#include <cstring>

#include "platform/machine.h"

namespace platform {

namespace {

constexpr size_t kXmsUnit = 1024;

size_t Units(uint32_t bytes) { return (static_cast<size_t>(bytes) + kXmsUnit - 1) / kXmsUnit * kXmsUnit; }

// The block of `handle`, or nullptr when there is no such block or the
// `bytes` at `offset` leave it: the one check of both directions of a move
// (an offset past the end would wrap the length that is left).
template <typename Blocks>
auto* BlockOf(Blocks& blocks, uint16_t handle, uint32_t offset, uint32_t bytes) {
  const auto it = blocks.find(handle);
  const bool inside = it != blocks.end() && offset <= it->second.size && bytes <= it->second.size - offset;
  return inside ? &it->second : nullptr;
}

}  // namespace

Machine::XmsHandle Machine::XmsAllocate(uint32_t bytes) {
  const size_t size = Units(bytes);
  if (size > XmsFreeBytes() || next_xms_handle_ == 0) return 0;
  const XmsHandle handle = next_xms_handle_++;
  XmsBlock& block = xms_blocks_[handle];
  block.size = size;
  if (!xms_spare_.empty()) {
    block.data = std::move(xms_spare_.back());
    xms_spare_.pop_back();
  }
  xms_used_ += size;
  return handle;
}

bool Machine::XmsMoveToConventional(XmsHandle handle, uint32_t offset, uint8_t* to, uint32_t bytes) const {
  const auto* block = BlockOf(xms_blocks_, handle, offset, bytes);
  if (block == nullptr) return false;
  const std::vector<uint8_t>& data = block->data;
  const size_t stored = offset < data.size() ? std::min<size_t>(bytes, data.size() - offset) : 0;
  if (stored != 0) std::memcpy(to, data.data() + offset, stored);
  if (stored < bytes) std::memset(to + stored, 0, bytes - stored);
  return true;
}

bool Machine::XmsMoveFromConventional(XmsHandle handle, uint32_t offset, const uint8_t* from, uint32_t bytes) {
  auto* block = BlockOf(xms_blocks_, handle, offset, bytes);
  if (block == nullptr) return false;
  std::vector<uint8_t>& data = block->data;
  size_t end = static_cast<size_t>(offset) + bytes;
  if (end > data.size()) {
    // Zeros past what the block holds need no memory: only up to the last
    // nonzero byte is kept.
    while (end > std::max<size_t>(data.size(), offset) && from[end - offset - 1] == 0) --end;
    if (end > data.size()) {
      if (end > data.capacity()) data.reserve(std::min(block->size, std::max(end, 2 * data.capacity())));
      data.resize(end);
    }
  }
  const size_t stored = std::min<size_t>(bytes, end - offset);
  if (stored != 0) std::memcpy(data.data() + offset, from, stored);
  return true;
}

void Machine::XmsFree(XmsHandle handle) {
  const auto it = xms_blocks_.find(handle);
  if (it == xms_blocks_.end()) return;
  xms_used_ -= it->second.size;
  KeepXmsMemory(std::move(it->second.data));
  xms_blocks_.erase(it);
}

size_t Machine::XmsFreeBytes() const {
  return xms_used_ >= options_.extended_bytes ? 0 : options_.extended_bytes - xms_used_;
}

// The memory of a block that is gone, emptied, for a block to come; a few
// are kept, the largest.
void Machine::KeepXmsMemory(std::vector<uint8_t> data) {
  constexpr size_t kKept = 4;
  if (data.capacity() == 0) return;
  data.clear();
  xms_spare_.push_back(std::move(data));
  std::sort(xms_spare_.begin(), xms_spare_.end(),
            [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) { return a.capacity() < b.capacity(); });
  if (xms_spare_.size() > kKept) xms_spare_.erase(xms_spare_.begin());
}

}  // namespace platform
