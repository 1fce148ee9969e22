#include "chart/model/edit_support.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_extent.h"

namespace {

// Flags that survive a transformation: live and marked everywhere, connected
// and 3D on edges. Ring and check results no longer hold for the new shape.
constexpr std::uint16_t kEdgeKeptFlags = kChElemLive | kChElemMarked | kChEdgeConnected | kChEdge3D;
constexpr std::uint16_t kKeptFlags = kChElemLive | kChElemMarked;

// Maps one point in place; false when the function rejected it (the point is then null).
bool mapPoint(_xy_& point, ChPointTransform transform, void* context) {
  _xy_ out = point;
  if (transform(&point, &out, context) != 0) {
    point = kChNullPoint;
    return false;
  }
  point = out;
  return true;
}

}  // namespace

std::int32_t ch_TransformCoordinates(ChTopology* topology, ChPointTransform transform, void* context) {
  if (!chart::model::detail::hasTables(topology) || !transform) return 0;
  ChElementTables* t = topology->tables;
  std::int32_t rejected = 0;
  for (std::int32_t i = t->nodes.count - 1; i >= 1; --i) {
    ChNodeRecord& node = t->nodes.records[i];
    if (!(node.flags & kChNodeLive)) continue;
    _xy_ position{node.x, node.y};
    if (!mapPoint(position, transform, context)) ++rejected;
    node.x = position.x;
    node.y = position.y;
  }
  for (std::int32_t i = t->edges.count - 1; i >= 1; --i) {
    ChEdgeRecord& edge = t->edges.records[i];
    if (!(edge.flags & kChElemLive)) continue;
    for (std::int32_t v = 0; v < edge.vertexCount; ++v) {
      if (!mapPoint(edge.vertices[v], transform, context)) ++rejected;
    }
    ch_UpdateEdgeExtent(topology, i);
    edge.flags &= kEdgeKeptFlags;
  }
  for (std::int32_t i = t->lines.count - 1; i >= 1; --i) {
    ChLineRecord& line = t->lines.records[i];
    if (!(line.flags & kChElemLive)) continue;
    ch_UpdateLineExtent(topology, i);
    line.flags &= kKeptFlags;
  }
  for (std::int32_t i = t->areas.count - 1; i >= 1; --i) {
    ChAreaRecord& area = t->areas.records[i];
    if (area.flags & kChElemLive) area.flags &= static_cast<std::uint8_t>(kKeptFlags);
  }
  ch_FitBorder(topology);
  return rejected;
}
