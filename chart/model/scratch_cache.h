#pragma once
// Scratch blocks of a topology: a 16-slot cache of element-heap blocks in
// 1024-byte granules, so the geometry algorithms can take and return work
// buffers without heap traffic.

#include <cstddef>

#include "chart/model/topology.h"

// A block of at least size bytes (contents undefined), or null. The best
// fitting free cached block is lent; otherwise a slot gets a new block rounded
// up to the next granule. When every slot is lent, a plain block is returned.
void* ch_TempAlloc(ChTopology* topology, std::size_t size);

// Returns a cached block to its slot (kept for reuse); any other block is freed
// on the element heap. A null block is ignored.
void ch_TempFree(ChTopology* topology, void* block);

// A worker thread's read-only view of a topology: the same tables, but
// scratch blocks of its own on a heap of its own, since the scratch cache and
// the element heap serve one thread at a time. Searches that only read the
// chart (ch_SearchEdge, ch_SearchLine) run on such views side by side.
class ChTopologyReadView {
 public:
  explicit ChTopologyReadView(const ChTopology& topology);
  ~ChTopologyReadView();
  ChTopologyReadView(const ChTopologyReadView&) = delete;
  ChTopologyReadView& operator=(const ChTopologyReadView&) = delete;
  // The view, or null when its heap could not be made.
  ChTopology* get() { return m_view.elementHeap ? &m_view : nullptr; }

 private:
  ChTopology m_view;
};
