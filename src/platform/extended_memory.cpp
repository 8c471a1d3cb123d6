// The extended-memory service: blocks above the first MiB, reached only by
// moving bytes between them and conventional memory, as an XMS driver
// moves them. Sizes are counted in KiB, as the driver counts them, so
// every block takes whole KiB of the free memory.
#include <cstring>

#include "platform/machine.h"

namespace platform {

namespace {

constexpr size_t kXmsUnit = 1024;

size_t Units(uint32_t bytes) { return (static_cast<size_t>(bytes) + kXmsUnit - 1) / kXmsUnit * kXmsUnit; }

// The `bytes` at `offset` in the block of `handle`, or nullptr when there is
// no such block or the span leaves it: the one check of both directions of
// a move (an offset past the end would wrap the length that is left).
template <typename Blocks>
auto* SpanOf(Blocks& blocks, uint16_t handle, uint32_t offset, uint32_t bytes) {
  const auto it = blocks.find(handle);
  const bool inside = it != blocks.end() && offset <= it->second.size() && bytes <= it->second.size() - offset;
  return inside ? it->second.data() + offset : nullptr;
}

}  // namespace

Machine::XmsHandle Machine::XmsAllocate(uint32_t bytes) {
  const size_t size = Units(bytes);
  if (size > XmsFreeBytes() || next_xms_handle_ == 0) return 0;
  const XmsHandle handle = next_xms_handle_++;
  xms_blocks_[handle].assign(size, 0);
  xms_used_ += size;
  return handle;
}

bool Machine::XmsMoveToConventional(XmsHandle handle, uint32_t offset, uint8_t* to, uint32_t bytes) const {
  const uint8_t* span = SpanOf(xms_blocks_, handle, offset, bytes);
  if (span == nullptr) return false;
  if (bytes != 0) std::memcpy(to, span, bytes);
  return true;
}

bool Machine::XmsMoveFromConventional(XmsHandle handle, uint32_t offset, const uint8_t* from, uint32_t bytes) {
  uint8_t* span = SpanOf(xms_blocks_, handle, offset, bytes);
  if (span == nullptr) return false;
  if (bytes != 0) std::memcpy(span, from, bytes);
  return true;
}

void Machine::XmsFree(XmsHandle handle) {
  const auto it = xms_blocks_.find(handle);
  if (it == xms_blocks_.end()) return;
  xms_used_ -= it->second.size();
  xms_blocks_.erase(it);
}

size_t Machine::XmsFreeBytes() const {
  return xms_used_ >= options_.extended_bytes ? 0 : options_.extended_bytes - xms_used_;
}

}  // namespace platform
