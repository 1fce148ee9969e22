#pragma once
// The scans the spatial searches share: live records from the last slot down,
// the backward walks over connected edges and 3D point sets, and the tests of
// one edge against a point or a rectangle.

#include <cstdint>

#include "chart/geometry/predicates.h"
#include "chart/geometry/ring_view.h"
#include "chart/model/element_tables.h"
#include "chart/model/topology.h"

namespace chart::geometry::detail {

inline std::int32_t edgeIndexOf(const ChTopology* topology, const ChEdgeRecord* record) {
  return static_cast<std::int32_t>(record - topology->tables->edges.records);
}

// visit(index, record) for every live connected edge, last first.
template <class Visit>
void forEachConnectedEdge(const ChTopology* topology, Visit&& visit) {
  for (const ChEdgeRecord* r = ch_LastConnectedEdge(topology); r; r = ch_PrevConnectedEdge(r, topology))
    visit(edgeIndexOf(topology, r), *r);
}

// visit(index, record) for every live node-less 3D point set, last first.
template <class Visit>
void forEachPointSet(const ChTopology* topology, Visit&& visit) {
  for (const ChEdgeRecord* r = ch_FindLast3DEdge(topology); r; r = ch_Prev3DEdge(r, topology)) {
    if (!(r->flags & kChEdgeConnected)) visit(edgeIndexOf(topology, r), *r);
  }
}

// A segment of the edge passes through the point.
inline bool edgeSegmentThrough(const ChEdgeRecord& edge, _xy_ point) {
  for (std::int32_t i = 0; i + 1 < edge.vertexCount; ++i) {
    if (ch_PointOnSegment(edge.vertices[i], point, edge.vertices[i + 1])) return true;
  }
  return false;
}

// A segment crosses or touches one of the rectangle's diagonals.
inline bool segmentAcrossRect(_xy_ a, _xy_ b, const ChExtent& rect) {
  return ch_SegmentsCross(a, b, {rect.xmin, rect.ymin}, {rect.xmax, rect.ymax}) != 0 ||
         ch_SegmentsCross(a, b, {rect.xmax, rect.ymin}, {rect.xmin, rect.ymax}) != 0;
}

// From vertex `from` on, a vertex inside the rectangle or the segment ending
// at it across a diagonal.
inline bool edgeMeetsRect(const ChEdgeRecord& edge, const ChExtent& rect, std::int32_t from) {
  for (std::int32_t i = from; i < edge.vertexCount; ++i) {
    if (pointInExtent(rect, edge.vertices[i])) return true;
    if (i > 0 && segmentAcrossRect(edge.vertices[i - 1], edge.vertices[i], rect)) return true;
  }
  return false;
}

inline ChExtent squareAround(_xy_ p, std::int32_t halfSize) {
  auto clampCoord = [](std::int64_t v) {
    return static_cast<std::int32_t>(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v));
  };
  return {clampCoord(static_cast<std::int64_t>(p.x) - halfSize), clampCoord(static_cast<std::int64_t>(p.y) - halfSize),
          clampCoord(static_cast<std::int64_t>(p.x) + halfSize), clampCoord(static_cast<std::int64_t>(p.y) + halfSize)};
}

// The centre of a rectangle, computed in floating point and truncated.
inline _xy_ rectCentre(const ChExtent& rect) {
  return {static_cast<std::int32_t>((static_cast<double>(rect.xmin) + rect.xmax) * 0.5),
          static_cast<std::int32_t>((static_cast<double>(rect.ymin) + rect.ymax) * 0.5)};
}

}  // namespace chart::geometry::detail
