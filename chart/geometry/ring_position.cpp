#include <cstdlib>

#include "chart/geometry/predicates.h"
#include "chart/geometry/ring_view.h"
#include "chart/geometry/rings.h"
#include "chart/model/element_extent.h"
#include "chart/model/element_tables.h"

using chart::geometry::detail::extentsOverlap;
using chart::geometry::detail::RingView;
using chart::geometry::detail::viewRing;

namespace {

int ringResultOf(std::int32_t ringPosition, int outerResult, int innerResult) {
  return ringPosition == 0 ? outerResult : innerResult;
}

bool edgeIsRingOfArea(const ChTopology* topology, const ChElementRef* rings, std::int32_t count, std::int32_t edge) {
  const ChElementTables* t = topology->tables;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t index = chRefIndex(rings[i]);
    if (rings[i] & kChKindEdge) {
      if (index == edge) return true;
      continue;
    }
    if (!chart::model::isLiveElement(topology, kChKindLine, index)) continue;
    const ChLineRecord& line = t->lines.records[index];
    for (std::int32_t r = 0; r < line.refCount; ++r) {
      if (chRefIndex(line.refs[r]) == edge) return true;
    }
  }
  return false;
}

// An edge ring that is the edge itself or an exact copy of it (forwards or backwards).
bool edgeRingCopiesEdge(const ChTopology* topology, std::int32_t ringEdge, std::int32_t edge) {
  if (ringEdge == edge) return true;
  if (!chart::model::isLiveElement(topology, kChKindEdge, ringEdge)) return false;
  const ChEdgeRecord& a = topology->tables->edges.records[ringEdge];
  const ChEdgeRecord& b = topology->tables->edges.records[edge];
  return a.vertexCount == b.vertexCount && a.box == b.box &&
         ch_ComparePointLists(a.vertexCount, a.vertices, b.vertexCount, b.vertices) != 0;
}

// The ring's positive orientation: its checked flag 0x200, or its turning number.
bool ringTurnsPositive(const ChTopology* topology, ChElementRef ringRef) {
  const std::int32_t index = chRefIndex(ringRef);
  const ChElementTables* t = topology->tables;
  const std::uint16_t flags = (ringRef & kChKindEdge) ? t->edges.records[index].flags : t->lines.records[index].flags;
  if (flags & kChElemChecked) return flags & kChElemOrientation;
  return ch_RingOrientation(topology, index, (ringRef & kChKindEdge) ? kChKindEdge : kChKindLine) > 0;
}

// The side of the edge at a ring passing through its begin b (or its next
// vertex v): which side of the ring's corner there the edge's other point
// lies, in the chart's orientation convention. False when the ring passes
// through neither point.
bool sideAtRingCorner(const ChTopology* topology, const RingView& view, _xy_ b, _xy_ v, int* side) {
  ChRingCursor cursor;
  if (view.cursor(topology, &cursor) != 0) return false;
  do {
    const bool atBegin = *cursor.start == b;
    if (!atBegin && !(*cursor.start == v)) continue;
    ChRingCursor previous = cursor;
    ch_RingCursorPrev(&previous);
    const _xy_ probe = atBegin ? v : b;
    *side = ch_PointSideOfCorner(*previous.start, *cursor.start, *cursor.end, probe);
    if (topology->flags & kChTopoRingConvention) *side = -*side;
    return true;
  } while (ch_RingCursorNext(&cursor) == 0);
  return false;
}

// All vertices of the edge lie on the area's rings and no axis-parallel test
// point helps: the rings through its begin tell on which side the edge leaves.
int positionByRingCorners(const ChTopology* topology, const ChElementRef* rings, std::int32_t count,
                          std::int32_t edge, _xy_ b, _xy_ v) {
  for (std::int32_t i = 0; i < count; ++i) {
    if ((rings[i] & kChKindEdge) && edgeRingCopiesEdge(topology, chRefIndex(rings[i]), edge))
      return ringResultOf(i, kChOnOuterRing, kChOnInnerRing);
    RingView view;
    viewRing(topology, rings[i], view);
    int side = 0;
    if (!view.live || !sideAtRingCorner(topology, view, b, v, &side)) continue;
    if (side == 0) return ringResultOf(i, kChOnOuterRing, kChOnInnerRing);
    const bool positive = ringTurnsPositive(topology, rings[i]);
    const bool insideOuter = (positive && side > 0) || (!positive && side <= 0);
    return (i == 0) == insideOuter ? 1 : 0;
  }
  return kChPositionUndetermined;
}

}  // namespace

int ch_EdgeAreaPosition(const ChTopology* topology, std::int32_t area, std::int32_t edge) {
  const auto rings = chart::geometry::detail::areaRings(topology, area);
  if (rings.count <= 0 || !chart::model::isLiveElement(topology, kChKindEdge, edge)) return 0;
  const ChEdgeRecord& record = topology->tables->edges.records[edge];
  if (!chart::geometry::detail::outerRingOverlaps(topology, rings, record.box) || record.vertexCount < 1) return 0;
  for (std::int32_t i = 0; i < record.vertexCount; ++i) {
    const int location = ch_PointInArea(topology, area, record.vertices[i]);
    if (location >= 0) return location;
  }
  if (edgeIsRingOfArea(topology, rings.refs, rings.count, edge)) return kChOnOuterRing;
  const _xy_ b = record.vertices[0];
  std::int32_t next = 1;
  while (next < record.vertexCount && record.vertices[next] == b) ++next;
  if (next == record.vertexCount) return ch_PointInArea(topology, area, b);
  const _xy_ v = record.vertices[next];
  // A point one unit from the begin towards an axis-parallel neighbour lies
  // on the edge and, being no vertex, tells inside from outside.
  const std::int64_t dx = static_cast<std::int64_t>(v.x) - b.x, dy = static_cast<std::int64_t>(v.y) - b.y;
  if (dx == 0 && std::llabs(dy) > 1) return ch_PointInArea(topology, area, {b.x, b.y + (dy > 0 ? 1 : -1)});
  if (dy == 0 && std::llabs(dx) >= 2) return ch_PointInArea(topology, area, {b.x + (dx > 0 ? 1 : -1), b.y});
  return positionByRingCorners(topology, rings.refs, rings.count, edge, b, v);
}

namespace {

// Locates the vertices of one ring (segment starts, or the single point of a
// ring of zero length) until one is not on the other's boundary: that result,
// or -1 when all are.
template <class Locate>
int locateRingVertices(const ChTopology* topology, std::int32_t count, const ChElementRef* refs, Locate&& locate) {
  ChRingCursor cursor;
  if (ch_RingCursorInit(&cursor, topology, count, refs) != 0) {
    RingView view;
    view.refs = refs;
    view.count = count;
    view.live = true;
    _xy_ single{};
    if (!chart::geometry::detail::firstRingPoint(topology, view, &single)) return -1;
    return locate(single);
  }
  do {
    const int location = locate(*cursor.start);
    if (location != -1) return location;
  } while (ch_RingCursorNext(&cursor) == 0);
  return -1;
}

// r: ring b's vertices located in a; l: a's in b.
template <class LocateInA, class LocateInB>
int ringPositionFrom(const ChTopology* topology, std::int32_t countA, const ChElementRef* refsA, std::int32_t countB,
                     const ChElementRef* refsB, LocateInA&& inA, LocateInB&& inB) {
  const int r = locateRingVertices(topology, countB, refsB, inA);
  if (r == 1) return 1;
  const int l = locateRingVertices(topology, countA, refsA, inB);
  if (l == 1) return -1;
  if (r == 0) return l == -1 ? -1 : 0;
  return l == -1 ? 2 : 1;
}

}  // namespace

int ch_RingRingPosition(const ChTopology* topology, ChElementRef ringA, ChElementRef ringB) {
  RingView a, b;
  viewRing(topology, ringA, a);
  viewRing(topology, ringB, b);
  if (!a.live || !b.live || !extentsOverlap(a.box, b.box)) return 0;
  return ringPositionFrom(
      topology, a.count, a.list(), b.count, b.list(),
      [&](_xy_ p) { return ch_PointInRing(topology, ringA, p); },
      [&](_xy_ p) { return ch_PointInRing(topology, ringB, p); });
}

int ch_RingRingPositionParity(const ChTopology* topology, std::int32_t countA, const ChElementRef* refsA,
                              std::int32_t countB, const ChElementRef* refsB) {
  if (!topology || !topology->tables || countA <= 0 || countB <= 0 || !refsA || !refsB) return 0;
  ChExtent boxA{}, boxB{};
  ch_RefsExtent(topology, countA, refsA, &boxA);
  ch_RefsExtent(topology, countB, refsB, &boxB);
  if (!extentsOverlap(boxA, boxB)) return 0;
  return ringPositionFrom(
      topology, countA, refsA, countB, refsB,
      [&](_xy_ p) { return ch_PointInRingParity(topology, countA, refsA, p); },
      [&](_xy_ p) { return ch_PointInRingParity(topology, countB, refsB, p); });
}
