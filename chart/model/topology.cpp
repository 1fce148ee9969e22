#include "chart/model/topology.h"
#include "chart/model/saved_chart.h"

#include <algorithm>
#include <cstring>

#include "chart/model/chart_handle.h"
#include "chart/model/element_tables.h"

namespace {

constexpr std::size_t kElementHeapInitialBytes = 10240;

void setAxis(std::int32_t size, std::int32_t& field, std::int32_t& lo, std::int32_t& hi) {
  if (size != 0) {
    lo = 0;
    hi = size;
    field = size;
  } else {
    lo = INT32_MIN;
    hi = INT32_MAX;
    field = 0;
  }
}

std::int32_t plusOne(std::int32_t n) { return n < INT32_MAX ? n + 1 : INT32_MAX; }

}  // namespace

int ch_IsNullPoint(_xy_ point) { return point.x == kChNullCoord || point.y == kChNullCoord ? 1 : 0; }

int ch_InitEmptyTopology(ChTopology* topology, std::int32_t width, std::int32_t height, std::int32_t nodes,
                         std::int32_t edges, std::int32_t lines, std::int32_t areas, std::uint32_t presence) {
  if (!topology) return CH_NO_MEMORY;
  std::memset(topology, 0, sizeof(*topology));
  topology->scratchHeap = Tool_HeapCreate(0, 0);
  topology->elementHeap = Tool_HeapCreate(kElementHeapInitialBytes, 0);
  if (topology->scratchHeap && topology->elementHeap) {
    topology->tables = ch_CreateElementTables(topology, presence, plusOne(nodes), plusOne(edges), plusOne(lines),
                                              plusOne(areas));
  }
  if (!topology->tables) {
    ch_FreeTopology(topology);
    return CH_NO_MEMORY;
  }
  setAxis(width, topology->width, topology->xmin, topology->xmax);
  setAxis(height, topology->height, topology->ymin, topology->ymax);
  return CH_OK;
}

void ch_FreeTopology(ChTopology* topology) {
  if (!topology) return;
  // A tracked chart's baseline goes with it (one use of it is closed).
  if (topology->tracking && topology->tracking->duplicate) ch_CloseChart(topology->tracking->duplicate);
  if (topology->tracking) ch_FreeSavedDuplicate(topology->tracking->savedDuplicate);
  if (topology->elementHeap) Tool_HeapDestroy(topology->elementHeap);
  if (topology->scratchHeap) Tool_HeapDestroy(topology->scratchHeap);
  std::memset(topology, 0, sizeof(*topology));
}

void ch_FitBorder(ChTopology* topology) {
  if (!topology) return;
  // The bounds start a little inside the full range; elements beyond a start
  // value still lie inside the bound it leaves.
  std::int64_t xmin = 0x7FFFFFF5, ymin = 0x7FFFFFF5;
  std::int64_t xmax = INT32_MIN + 10, ymax = INT32_MIN + 10;
  bool any = false;
  if (const ChElementTables* t = topology->tables) {
    for (std::int32_t i = 1; i < t->nodes.count; ++i) {
      const ChNodeRecord& node = t->nodes.records[i];
      if (!(node.flags & kChNodeLive)) continue;
      any = true;
      xmin = std::min<std::int64_t>(xmin, node.x);
      ymin = std::min<std::int64_t>(ymin, node.y);
      xmax = std::max<std::int64_t>(xmax, node.x);
      ymax = std::max<std::int64_t>(ymax, node.y);
    }
    for (std::int32_t i = 1; i < t->edges.count; ++i) {
      const ChEdgeRecord& edge = t->edges.records[i];
      if (!(edge.flags & kChElemLive)) continue;
      any = true;
      xmin = std::min<std::int64_t>(xmin, edge.box.xmin);
      ymin = std::min<std::int64_t>(ymin, edge.box.ymin);
      xmax = std::max<std::int64_t>(xmax, edge.box.xmax);
      ymax = std::max<std::int64_t>(ymax, edge.box.ymax);
    }
  }
  if (!any) {
    topology->xmin = topology->ymin = INT32_MIN;
    topology->xmax = topology->ymax = INT32_MAX;
    topology->width = topology->height = 0;
    return;
  }
  // The maximum is exclusive; a coordinate at the top of the range cannot get
  // a bound above it, so the bound stays at the top instead of wrapping round
  // to the bottom (which would put every point outside).
  topology->xmin = static_cast<std::int32_t>(xmin);
  topology->ymin = static_cast<std::int32_t>(ymin);
  topology->xmax = static_cast<std::int32_t>(std::min<std::int64_t>(xmax + 1, INT32_MAX));
  topology->ymax = static_cast<std::int32_t>(std::min<std::int64_t>(ymax + 1, INT32_MAX));
  // The size fields are 32-bit: a span beyond 2^31 wraps (real chart extents
  // stay far below it).
  topology->width = static_cast<std::int32_t>(static_cast<std::uint32_t>(topology->xmax) -
                                              static_cast<std::uint32_t>(topology->xmin));
  topology->height = static_cast<std::int32_t>(static_cast<std::uint32_t>(topology->ymax) -
                                               static_cast<std::uint32_t>(topology->ymin));
}

int ch_PointOutsideExtent(const ChTopology* topology, _xy_ point) {
  if (!topology) return 1;
  const bool inside = topology->xmin <= point.x && point.x < topology->xmax && topology->ymin <= point.y &&
                      point.y < topology->ymax;
  return inside ? 0 : 1;
}
