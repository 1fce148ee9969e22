#include "chart/generalise/detail/gen_buffers.h"

#include "support/tool/tool_heap.h"

namespace chart::generalise::detail {
namespace {

// The span table starts with the classic 10001 entries and grows when a line
// keeps more points, instead of running past its end.
constexpr std::int32_t kInitialSpans = 10001;

struct GenBuffers {
  ToolHeap* heap = nullptr;
  WorkPoint* work = nullptr;
  std::int32_t workCapacity = 0;
  Span* spans = nullptr;
  std::int32_t spanCapacity = 0;
  GenPoint* output = nullptr;
  std::int32_t outputCapacity = 0;
};

GenBuffers g_buffers;

bool ensureHeap() {
  if (!g_buffers.heap) g_buffers.heap = Tool_HeapCreate(0, 0);
  return g_buffers.heap != nullptr;
}

// Grows block to capacity entries of size bytes; false (block kept) when memory fails.
template <class T>
bool growBlock(T*& block, std::int32_t& capacity, std::int64_t wanted) {
  if (wanted <= capacity) return true;
  if (wanted > INT32_MAX || !ensureHeap()) return false;
  void* grown = Tool_HeapRealloc(g_buffers.heap, block, static_cast<std::size_t>(wanted) * sizeof(T));
  if (!grown) return false;
  block = static_cast<T*>(grown);
  capacity = static_cast<std::int32_t>(wanted);
  return true;
}

}  // namespace

WorkPoint* workPoints(std::int32_t count) {
  return growBlock(g_buffers.work, g_buffers.workCapacity, count) ? g_buffers.work : nullptr;
}

Span* spanTable(std::int32_t n) {
  const std::int64_t wanted = n < kInitialSpans ? kInitialSpans : 2 * static_cast<std::int64_t>(n);
  if (n < g_buffers.spanCapacity) return g_buffers.spans;
  return growBlock(g_buffers.spans, g_buffers.spanCapacity, wanted) ? g_buffers.spans : nullptr;
}

GenPoint* outputBuffer(std::int32_t count) {
  if (count <= g_buffers.outputCapacity && g_buffers.output) return g_buffers.output;
  // Grown to the next multiple of 1024 points above the request.
  const std::int64_t bytes = static_cast<std::int64_t>(count) * static_cast<std::int64_t>(sizeof(GenPoint));
  const std::int64_t wanted = (bytes / 16384 + 1) * 1024;
  if (!growBlock(g_buffers.output, g_buffers.outputCapacity, wanted)) {
    g_buffers.outputCapacity = 0;
    if (g_buffers.output) Tool_HeapFree(g_buffers.heap, g_buffers.output);
    g_buffers.output = nullptr;
    return nullptr;
  }
  return g_buffers.output;
}

}  // namespace chart::generalise::detail

int Gen_AllocBuffers(std::int32_t largestCount) {
  using namespace chart::generalise::detail;
  return workPoints(largestCount) && spanTable(0) && outputBuffer(largestCount) ? 1 : 0;
}

void Gen_FreeBuffers() {
  using chart::generalise::detail::g_buffers;
  if (g_buffers.heap) Tool_HeapDestroy(g_buffers.heap);
  g_buffers = {};
}
