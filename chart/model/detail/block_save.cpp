#include "chart/model/detail/block_save.h"

#include <cstring>

#include "support/tool/tool_heap.h"

namespace chart::model::detail {

namespace {

constexpr int kNoRoom = 1;
constexpr std::size_t kFirstCapacity = 64 * 1024;

// The block grows by doubling as the pieces come (realloc moves large blocks
// without copying their pages), so the pieces are encoded once.
struct Fill {
  std::uint8_t* block = nullptr;
  std::size_t capacity = 0;
  std::size_t used = 0;
};

int fill(void* context, const std::uint8_t* bytes, std::size_t length) {
  auto* f = static_cast<Fill*>(context);
  if (length > f->capacity - f->used) {
    if (length > SIZE_MAX / 2 - f->used) return kNoRoom;
    std::size_t capacity = f->capacity;
    while (capacity - f->used < length) capacity *= 2;
    auto* grown = static_cast<std::uint8_t*>(Tool_HeapRealloc(Tool_ProcessHeap(), f->block, capacity));
    if (!grown) return kNoRoom;
    f->block = grown;
    f->capacity = capacity;
  }
  if (length > 0) std::memcpy(f->block + f->used, bytes, length);
  f->used += length;
  return 0;
}

}  // namespace

std::uint8_t* saveBlock(ChTopology* topology, BlockWrite write, std::size_t* length) {
  if (length) *length = 0;
  Fill filled;
  filled.block = static_cast<std::uint8_t*>(Tool_HeapAlloc(Tool_ProcessHeap(), kFirstCapacity));
  if (!filled.block) return nullptr;
  filled.capacity = kFirstCapacity;
  if (write(topology, fill, &filled) != 0) {
    Tool_HeapFree(Tool_ProcessHeap(), filled.block);
    return nullptr;
  }
  // The block keeps only what was written (shrinking stays in place).
  if (auto* fitted = static_cast<std::uint8_t*>(Tool_HeapRealloc(Tool_ProcessHeap(), filled.block, filled.used)))
    filled.block = fitted;
  if (length) *length = filled.used;
  return filled.block;
}

}  // namespace chart::model::detail
