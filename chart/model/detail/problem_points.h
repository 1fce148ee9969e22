#pragma once
// The problem-point table of edges or lines as the user-list builds leave it.

#include <cstddef>
#include <cstdint>

#include "chart/model/topology.h"
#include "support/tool/tool_heap.h"

namespace chart::model::detail {

// Made (zeroed) when missing, then every entry from 1 up unset. False when
// out of memory.
inline bool resetProblemPoints(ToolHeap* heap, _xy_*& points, std::int32_t capacity) {
  if (!points) points = static_cast<_xy_*>(Tool_HeapCalloc(heap, static_cast<std::size_t>(capacity), sizeof(_xy_)));
  if (!points) return false;
  for (std::int32_t i = 1; i < capacity; ++i) points[i] = kChNullPoint;
  return true;
}

}  // namespace chart::model::detail
