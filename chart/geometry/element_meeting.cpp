/*
 * Decides whether two chart elements meet, and separately whether a line reaches into an area. The
 * general test resolves both references to a kind and index, branches on the first kind and then
 * on the second, and swaps the pair where one routine can serve both orders. Ring contact is
 * tested first: once there is none, a single point can stand for the whole element, and its place
 * in the outer ring and the holes settles the answer. The line test is stricter and accepts only
 * results of exactly 1.
 */
#include "chart/geometry/ring_contact.h"
#include "chart/geometry/ring_view.h"
#include "chart/geometry/rings.h"
#include "chart/model/element_tables.h"

using chart::geometry::detail::extentsOverlap;
using chart::geometry::detail::RingView;
using chart::geometry::detail::viewRing;

namespace {

// An element reference seen by its table kind.
struct MeetingElement {
  std::uint32_t kind = 0;  // 1, 2, 4, 8, or 0 for none
  std::int32_t index = 0;
};

// A dead element and a reference without a table kind both come back as kind 0, so later code may
// index the tables without checking again.
MeetingElement meetingElement(const ChTopology* topology, ChElementRef ref) {
  const std::uint32_t kind = chart::model::tableKind(ref);
  const std::int32_t index = chRefIndex(ref);
  if (kind == 0 || !chart::model::isLiveElement(topology, kind, index)) return {};
  return {kind, index};
}

_xy_ nodePoint(const ChTopology* topology, std::int32_t node) {
  const ChNodeRecord& record = topology->tables->nodes.records[node];
  return {record.x, record.y};
}

// A node-less 3D edge is a set of points (soundings), not a polyline.
bool isPointSet(const ChTopology* topology, const MeetingElement& e) {
  if (e.kind != kChKindEdge) return false;
  const std::uint16_t flags = topology->tables->edges.records[e.index].flags;
  return (flags & kChEdge3D) && !(flags & kChEdgeConnected);
}

// An edge or line as a ring reference for the ring walks.
ChElementRef asRingRef(const MeetingElement& e) {
  // Only edges carry a kind bit in a ring reference; a line is the bare index with bits 0.
  return e.kind == kChKindEdge ? chMakeRef(e.index, kChKindEdge) : chMakeRef(e.index, 0);
}

bool anyPointInArea(const ChTopology* topology, std::int32_t edge, std::int32_t area) {
  const ChEdgeRecord& record = topology->tables->edges.records[edge];
  for (std::int32_t i = 0; i < record.vertexCount; ++i) {
    // Any nonzero result counts, so a sounding on the boundary is enough; an edge without vertices
    // gives false.
    if (ch_PointInArea(topology, area, record.vertices[i]) != 0) return true;
  }
  return false;
}

bool pointOnPolyline(const ChTopology* topology, ChElementRef ringRef, bool pointSet, _xy_ point) {
  if (pointSet) {
    // A point set is always an edge, so the reference's index can be used in the edge table
    // directly.
    const ChEdgeRecord& record = topology->tables->edges.records[chRefIndex(ringRef)];
    for (std::int32_t i = 0; i < record.vertexCount; ++i) {
      if (record.vertices[i] == point) return true;
    }
    return false;
  }
  return ch_PointOnRing(topology, ringRef, point) != 0;
}

bool meetsAnyInnerRing(const ChTopology* topology, ChElementRef ringRef, const ChElementRef* rings, std::int32_t count) {
  // Entry 0 is the outer ring, so the holes start at 1 and a count of 1 gives false.
  for (std::int32_t i = 1; i < count; ++i) {
    if (ch_RingsMeet(topology, ringRef, rings[i])) return true;
  }
  return false;
}

// An edge or line against an area: it meets the outer ring, or its first point
// lies in the area (not in a hole it stays clear of) or on a boundary.
bool polylineMeetsArea(const ChTopology* topology, ChElementRef ringRef, std::int32_t area) {
  const auto rings = chart::geometry::detail::areaRings(topology, area);
  if (rings.count <= 0) return false;
  if (ch_RingsMeet(topology, ringRef, rings.refs[0])) return true;
  RingView view;
  viewRing(topology, ringRef, view);
  _xy_ first{};
  if (!chart::geometry::detail::firstRingPoint(topology, view, &first)) return false;
  const int outer = ch_PointInRing(topology, rings.refs[0], first);
  // The outer ring is not met, so the first point speaks for the whole polyline: 0 is outside and
  // gives false, -1 is on the boundary and gives true.
  if (outer != 1) return outer == -1;
  // This must come before the hole loop. A polyline that starts in a hole and runs out into the
  // area would otherwise be rejected for its first point alone.
  if (meetsAnyInnerRing(topology, ringRef, rings.refs, rings.count)) return true;
  for (std::int32_t i = 1; i < rings.count; ++i) {
    const int inner = ch_PointInRing(topology, rings.refs[i], first);
    if (inner == 1) return false;
    if (inner == -1) return true;
  }
  return true;
}

bool edgeOrLineMeetsArea(const ChTopology* topology, const MeetingElement& e, std::int32_t area) {
  if (isPointSet(topology, e)) return anyPointInArea(topology, e.index, area);
  return polylineMeetsArea(topology, asRingRef(e), area);
}

// The first point of area b's outer ring lies inside area a's outer ring:
// the areas meet unless the point lies in one of a's holes that b's outer
// ring stays clear of. -1 when the point lies outside a.
int areaReachesInto(const ChTopology* topology, std::int32_t a, std::int32_t b) {
  // The caller must have made sure that both areas have rings, since entry 0 is read unchecked,
  // and that the outer rings do not meet.
  const auto ringsA = chart::geometry::detail::areaRings(topology, a);
  const auto ringsB = chart::geometry::detail::areaRings(topology, b);
  RingView outerB;
  viewRing(topology, ringsB.refs[0], outerB);
  _xy_ first{};
  if (!chart::geometry::detail::firstRingPoint(topology, outerB, &first)) return 0;
  const int outer = ch_PointInRing(topology, ringsA.refs[0], first);
  if (outer == 0) return -1;
  if (outer == -1) return 1;
  bool inHole = false;
  for (std::int32_t i = 1; i < ringsA.count; ++i) {
    const int inner = ch_PointInRing(topology, ringsA.refs[i], first);
    if (inner == -1) return 1;
    // The loop goes on after a hole is found, because a later ring may still have the point on its
    // boundary, which returns 1.
    inHole = inHole || inner == 1;
  }
  if (!inHole) return 1;
  return meetsAnyInnerRing(topology, ringsB.refs[0], ringsA.refs, ringsA.count) ? 1 : 0;
}

bool areasMeet(const ChTopology* topology, std::int32_t a, std::int32_t b) {
  const auto ringsA = chart::geometry::detail::areaRings(topology, a);
  const auto ringsB = chart::geometry::detail::areaRings(topology, b);
  if (ringsA.count <= 0 || ringsB.count <= 0) return false;
  if (ch_RingsMeet(topology, ringsA.refs[0], ringsB.refs[0])) return true;
  // With a spanning 0 to 10 and b spanning 2 to 4 on both axes, b's first point lies inside a and
  // the result is 1. If a has a hole from 1 to 9, the result is 0, which is final. Only -1 leaves
  // open that b surrounds a, so only then are the roles swapped.
  const int bInA = areaReachesInto(topology, a, b);
  if (bInA >= 0) return bInA == 1;
  return areaReachesInto(topology, b, a) == 1;
}

bool nodeMeets(const ChTopology* topology, std::int32_t node, const MeetingElement& other) {
  const _xy_ point = nodePoint(topology, node);
  switch (other.kind) {
    case kChKindNode: return point == nodePoint(topology, other.index);
    case kChKindEdge:
    // The point set flag is false for a line, which is therefore tested as a ring walk.
    case kChKindLine: return pointOnPolyline(topology, asRingRef(other), isPointSet(topology, other), point);
    default: return ch_PointInArea(topology, other.index, point) != 0;
  }
}

bool polylineMeets(const ChTopology* topology, const MeetingElement& e, const MeetingElement& other) {
  switch (other.kind) {
    case kChKindNode: return nodeMeets(topology, other.index, e);
    case kChKindEdge:
    case kChKindLine: return ch_RingsMeet(topology, asRingRef(e), asRingRef(other)) != 0;
    default: return edgeOrLineMeetsArea(topology, e, other.index);
  }
}

bool areaMeets(const ChTopology* topology, std::int32_t area, const MeetingElement& other) {
  switch (other.kind) {
    // Meeting is symmetric, so the area is wrapped as an element and the node test answers.
    case kChKindNode: return nodeMeets(topology, other.index, {kChKindArea, area});
    case kChKindEdge: return edgeOrLineMeetsArea(topology, other, area);
    case kChKindLine: {
      const ChLineRecord& line = topology->tables->lines.records[other.index];
      for (std::int32_t i = 0; i < line.refCount; ++i) {
        // Each live edge is tested by itself, so an edge that is a point set is judged by its
        // points and not as a polyline.
        const MeetingElement edge{kChKindEdge, chRefIndex(line.refs[i])};
        if (chart::model::isLiveElement(topology, kChKindEdge, edge.index) && edgeOrLineMeetsArea(topology, edge, area))
          return true;
      }
      return false;
    }
    default: return areasMeet(topology, area, other.index);
  }
}

}  // namespace

// Returns 1 when the elements meet in either role, not only when the first lies within the second;
// a dead or kindless reference gives 0.
int ch_ElementInArea(const ChTopology* topology, ChElementRef element1, ChElementRef element2) {
  const MeetingElement e1 = meetingElement(topology, element1);
  const MeetingElement e2 = meetingElement(topology, element2);
  if (e1.kind == 0 || e2.kind == 0) return 0;
  switch (e1.kind) {
    case kChKindNode: return nodeMeets(topology, e1.index, e2) ? 1 : 0;
    case kChKindEdge:
    case kChKindLine: return polylineMeets(topology, e1, e2) ? 1 : 0;
    default: return areaMeets(topology, e1.index, e2) ? 1 : 0;
  }
}

// Goes from cheap to costly: the boxes, then crossings with each ring, then points of the line,
// then its edges. The first result of 1 ends the search.
int ch_LineInArea(const ChTopology* topology, std::int32_t area, std::int32_t line) {
  const auto rings = chart::geometry::detail::areaRings(topology, area);
  if (rings.count <= 0 || !chart::model::isLiveElement(topology, kChKindLine, line)) return 0;
  const ChLineRecord& record = topology->tables->lines.records[line];
  if (!chart::geometry::detail::outerRingOverlaps(topology, rings, record.box)) return 0;
  for (std::int32_t i = 0; i < rings.count; ++i) {
    RingView ring;
    viewRing(topology, rings.refs[i], ring);
    // The overlap with the outer ring says nothing about each hole, so every ring's own box is
    // compared before the crossing search.
    if (!ring.live || !extentsOverlap(ring.box, record.box)) continue;
    if (ch_RingsCross(topology, ring.count, ring.list(), record.refCount, record.refs, &record.box) == 1) return 1;
  }
  ChRingCursor cursor;
  if (ch_RingCursorInit(&cursor, topology, record.refCount, record.refs) == 0) {
    do {
      // Unlike the meeting test, a nonzero result other than 1 is not enough here.
      if (ch_PointInArea(topology, area, *cursor.start) == 1) return 1;
    } while (ch_RingCursorNext(&cursor) == 0);
  }
  // Reached when neither a crossing nor a walked start point gave 1; each edge's position against
  // the area then decides.
  for (std::int32_t i = 0; i < record.refCount; ++i) {
    if (ch_EdgeAreaPosition(topology, area, chRefIndex(record.refs[i])) == 1) return 1;
  }
  return 0;
}
