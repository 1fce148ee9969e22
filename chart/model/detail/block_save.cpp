#include "chart/model/detail/block_save.h"

#include <cstring>

#include "support/tool/tool_heap.h"

namespace chart::model::detail {

namespace {

constexpr int kOverrun = 1;

struct Measure {
  std::size_t total = 0;
};

int measure(void* context, const std::uint8_t*, std::size_t length) {
  auto* m = static_cast<Measure*>(context);
  if (length > SIZE_MAX - m->total) return kOverrun;
  m->total += length;
  return 0;
}

struct Fill {
  std::uint8_t* block;
  std::size_t capacity;
  std::size_t used = 0;
};

int fill(void* context, const std::uint8_t* bytes, std::size_t length) {
  auto* f = static_cast<Fill*>(context);
  // The second pass must produce what the first measured.
  if (length > f->capacity - f->used) return kOverrun;
  if (length > 0) std::memcpy(f->block + f->used, bytes, length);
  f->used += length;
  return 0;
}

}  // namespace

std::uint8_t* saveBlock(ChTopology* topology, BlockWrite write, std::size_t* length) {
  if (length) *length = 0;
  Measure measured;
  if (write(topology, measure, &measured) != 0) return nullptr;
  auto* block = static_cast<std::uint8_t*>(Tool_HeapAlloc(Tool_ProcessHeap(), measured.total));
  if (!block) return nullptr;
  Fill filled{block, measured.total};
  if (write(topology, fill, &filled) != 0 || filled.used != measured.total) {
    Tool_HeapFree(Tool_ProcessHeap(), block);
    return nullptr;
  }
  if (length) *length = measured.total;
  return block;
}

}  // namespace chart::model::detail
