#pragma once
// Test helper: a topology on an element heap of fixed size, and a ballast
// block that leaves only a given number of its bytes free, for the operations
// that must change nothing when memory runs out part way.

#include <cstddef>
#include <cstdint>

#include "chart/model/element_tables.h"
#include "chart/model/topology.h"
#include "platform/win/heap.h"

namespace chart::test {

class LimitedHeapTopology {
 public:
  LimitedHeapTopology(std::size_t heapBytes, std::uint32_t presence) : m_heapBytes(heapBytes) {
    topology.elementHeap = Tool_HeapCreate(0, heapBytes);
    topology.scratchHeap = Tool_HeapCreate(0, 0);
    topology.tables = ch_CreateElementTables(&topology, presence, 1, 1, 1, 1);
    topology.xmin = topology.ymin = INT32_MIN;
    topology.xmax = topology.ymax = INT32_MAX;
  }
  ~LimitedHeapTopology() { ch_FreeTopology(&topology); }
  LimitedHeapTopology(const LimitedHeapTopology&) = delete;
  LimitedHeapTopology& operator=(const LimitedHeapTopology&) = delete;

  // A block that leaves `freeBytes` of the heap free (null when more are in
  // use already); give it back with Tool_HeapFree on the element heap.
  void* ballast(std::size_t freeBytes) {
    const std::size_t used = platform::win::heapBytesInUse(topology.elementHeap);
    if (used + freeBytes >= m_heapBytes) return nullptr;
    return Tool_HeapAlloc(topology.elementHeap, m_heapBytes - used - freeBytes);
  }

  ChTopology topology{};

 private:
  std::size_t m_heapBytes;
};

}  // namespace chart::test
