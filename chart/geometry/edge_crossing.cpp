#include "chart/geometry/edge_crossing.h"

#include <algorithm>
#include <bit>

#include "chart/geometry/predicates.h"
#include "chart/geometry/ring_view.h"
#include "chart/model/element_extent.h"
#include "chart/model/element_tables.h"

using chart::geometry::detail::extentsOverlap;
using chart::geometry::detail::segmentExtent;

namespace {

// The vertices of an edge and the first and last of its segments of non-zero
// length; first = -1 when it has none. Segment i runs from vertex i to i + 1.
struct Polyline {
  const _xy_* v = nullptr;
  std::int32_t n = 0;
  std::int32_t first = -1;
  std::int32_t last = -1;

  bool segmentUsable(std::int32_t i) const { return !(v[i] == v[i + 1]); }
};

Polyline polylineOf(const ChTopology* topology, std::int32_t edge) {
  Polyline line;
  if (!chart::model::isLiveElement(topology, kChKindEdge, edge)) return line;
  const ChEdgeRecord& record = topology->tables->edges.records[edge];
  if (!record.vertices || record.vertexCount < 2) return line;
  line.v = record.vertices;
  line.n = record.vertexCount;
  // The first usable segment from the front, the last from the back: a
  // crossing search asks this of every edge pair it looks at.
  for (std::int32_t i = 0; i + 1 < line.n && line.first < 0; ++i)
    if (line.segmentUsable(i)) line.first = i;
  for (std::int32_t i = line.n - 2; i >= line.first && line.first >= 0; --i)
    if (line.segmentUsable(i)) {
      line.last = i;
      break;
    }
  return line;
}

// The extent of the line's usable segments.
ChExtent usableExtent(const Polyline& line) {
  ChExtent box{};
  ch_PointsExtent(&box, line.v + line.first, line.last - line.first + 2);
  return box;
}

// One contact position: vertex pos, and the point to insert (null: none).
struct Position {
  std::int32_t pos = -1;
  _xy_ pt = kChNullPoint;
};

// A computed point that lands on vertex pos or pos + 1 becomes that vertex.
void snap(const Polyline& line, Position& at) {
  if (ch_IsNullPoint(at.pt)) return;
  if (at.pt == line.v[at.pos]) {
    at.pt = kChNullPoint;
  } else if (at.pos + 1 < line.n && at.pt == line.v[at.pos + 1]) {
    ++at.pos;
    at.pt = kChNullPoint;
  }
}

// A proper crossing is rounded to a whole point, and the segments split
// there move by up to half a unit. Where two segments meet at a small angle
// that moves their crossings with their neighbours a long way along them: a
// doubled edge crossed by a third was split a unit further on at each
// crossing found again, walking along the edges unit by unit. A segment end
// that lies within the coordinate resolution of the other segment is where
// the two meet: the crossing is taken there, and the split routes the other
// segment through that end instead of through a new point beside it.
constexpr long double kResolution = 1.0L;

// The squared distance from v to the segment (c, d); long double keeps the
// products of whole coordinates exact enough.
long double distanceSquared(_xy_ v, _xy_ c, _xy_ d) {
  const long double dx = static_cast<long double>(d.x) - c.x, dy = static_cast<long double>(d.y) - c.y;
  const long double vx = static_cast<long double>(v.x) - c.x, vy = static_cast<long double>(v.y) - c.y;
  const long double length = dx * dx + dy * dy;
  const long double t = length > 0 ? std::clamp((vx * dx + vy * dy) / length, 0.0L, 1.0L) : 0.0L;
  const long double ex = vx - t * dx, ey = vy - t * dy;
  return ex * ex + ey * ey;
}

// Of the four segment ends (a and b of s1 at i1, c and d of s2 at i2), the
// one within the resolution of the other segment that lies nearest the
// crossing p, as its vertex index; first tells whether it belongs to s1.
// False when no end is that near the other segment.
struct NearEnd {
  std::int32_t vertex = -1;
  _xy_ point{};
  bool first = true;
};
bool nearEnd(const _xy_ (&ends)[4], std::int32_t i1, std::int32_t i2, _xy_ p, NearEnd& found) {
  long double best = -1;
  for (int k = 0; k < 4; ++k) {
    const bool first = k < 2;
    const _xy_ other0 = ends[first ? 2 : 0], other1 = ends[first ? 3 : 1];
    if (distanceSquared(ends[k], other0, other1) > kResolution * kResolution) continue;
    const long double dx = static_cast<long double>(ends[k].x) - p.x, dy = static_cast<long double>(ends[k].y) - p.y;
    const long double fromCrossing = dx * dx + dy * dy;
    if (best >= 0 && fromCrossing >= best) continue;
    best = fromCrossing;
    found = {first ? i1 + k : i2 + k - 2, ends[k], first};
  }
  return best >= 0;
}

// Vertex k is an end of the edge: before its first usable segment or after its last.
bool isEndVertex(const Polyline& line, std::int32_t k) { return k <= line.first || k > line.last; }

// A collinear overlap of s1 = (a, b) at i1 and s2 = (c, d) at i2; false when
// the segments are identical or reversed copies.
bool resolveOverlap(_xy_ a, _xy_ b, _xy_ c, _xy_ d, std::int32_t i1, std::int32_t i2, Position& at1,
                    Position& at2) {
  bool found = false;
  if (ch_PointInsideSegment(c, d, a)) {
    at1 = {i1, kChNullPoint};
    at2 = {i2, a};
    found = true;
  } else if (ch_PointInsideSegment(c, d, b)) {
    at1 = {i1 + 1, kChNullPoint};
    at2 = {i2, b};
    found = true;
  }
  if (ch_PointInsideSegment(a, b, c)) {
    at1 = {i1, c};
    if (at2.pos < 0) at2 = {i2, kChNullPoint};
    found = true;
  } else if (ch_PointInsideSegment(a, b, d)) {
    at1 = {i1, d};
    if (at2.pos < 0) at2 = {i2 + 1, kChNullPoint};
    found = true;
  }
  return found;
}

// A proper crossing at p: the point in both segments, or the segment end
// within the resolution of p as a vertex of its own edge and a point of the
// other. Two ends of the edges at their shared node are no contact.
bool crossingContact(const Polyline& e1, const Polyline& e2, std::int32_t i1, std::int32_t i2, _xy_ p,
                     Position& at1, Position& at2) {
  const _xy_ ends[4] = {e1.v[i1], e1.v[i1 + 1], e2.v[i2], e2.v[i2 + 1]};
  NearEnd end;
  if (!nearEnd(ends, i1, i2, p, end)) {
    at1 = {i1, p};
    at2 = {i2, p};
  } else if (end.first) {
    at1 = {end.vertex, kChNullPoint};
    at2 = {i2, end.point};
  } else {
    at1 = {i1, end.point};
    at2 = {end.vertex, kChNullPoint};
  }
  snap(e1, at1);
  snap(e2, at2);
  const bool vertices = ch_IsNullPoint(at1.pt) && ch_IsNullPoint(at2.pt);
  return !(vertices && isEndVertex(e1, at1.pos) && isEndVertex(e2, at2.pos));
}

// The contact of one segment pair for an edge pair. False when the code is one
// of the shared end-node touches or an overlap of identical segments.
bool pairContact(const Polyline& e1, const Polyline& e2, std::int32_t i1, std::int32_t i2, int code, Position& at1,
                 Position& at2, ChCrossingPlacement placement) {
  const _xy_ a = e1.v[i1], b = e1.v[i1 + 1], c = e2.v[i2], d = e2.v[i2 + 1];
  const bool first1 = i1 == e1.first, last1 = i1 == e1.last;
  const bool first2 = i2 == e2.first, last2 = i2 == e2.last;
  if (std::popcount(static_cast<unsigned>(code)) > 1) {
    if (!resolveOverlap(a, b, c, d, i1, i2, at1, at2)) return false;
    snap(e1, at1);
    snap(e2, at2);
    return true;
  }
  switch (code) {
    case kChContactPInside2: at1 = {i1, kChNullPoint}; at2 = {i2, a}; return true;
    case kChContactPEqualsR:
      if (first1 && first2) return false;
      at1 = {i1, kChNullPoint}; at2 = {i2, kChNullPoint}; return true;
    case kChContactPEqualsT:
      if (first1 && last2) return false;
      at1 = {i1, kChNullPoint}; at2 = {i2 + 1, kChNullPoint}; return true;
    case kChContactQInside2: at1 = {i1 + 1, kChNullPoint}; at2 = {i2, b}; return true;
    case kChContactQEqualsR:
      if (last1 && first2) return false;
      at1 = {i1 + 1, kChNullPoint}; at2 = {i2, kChNullPoint}; return true;
    case kChContactQEqualsT:
      if (last1 && last2) return false;
      at1 = {i1 + 1, kChNullPoint}; at2 = {i2 + 1, kChNullPoint}; return true;
    case kChContactRInside1: at1 = {i1, c}; at2 = {i2, kChNullPoint}; return true;
    case kChContactTInside1: at1 = {i1, d}; at2 = {i2 + 1, kChNullPoint}; return true;
    default:  // proper crossing
      ch_LineIntersection(a, b, c, d);
      if (placement == kChCrossingAtNearEnd) return crossingContact(e1, e2, i1, i2, ch_LastContactPoint, at1, at2);
      at1 = {i1, ch_LastContactPoint};
      at2 = {i2, ch_LastContactPoint};
      snap(e1, at1);
      snap(e2, at2);
      return true;
  }
}

// A collinear overlap of two segments of one edge; false for identical copies.
bool resolveSelfOverlap(_xy_ a, _xy_ b, _xy_ c, _xy_ d, std::int32_t i1, std::int32_t i2, Position& at) {
  if (ch_PointInsideSegment(c, d, a)) at = {i2, a};
  else if (ch_PointInsideSegment(c, d, b)) at = {i1 + 1, kChNullPoint};
  else if (ch_PointInsideSegment(a, b, c)) at = {i2, kChNullPoint};
  else if (ch_PointInsideSegment(a, b, d)) at = {i1, d};
  else return false;
  return true;
}

// A proper self-crossing at p, split at one place: p inside s1, or the
// segment end within the resolution of p. An end of the edge is no place to
// split: the crossing goes to the other segment there, at that end's point
// (and a closed edge's closure is no crossing). 2, or 0 for the closure.
int selfCrossingContact(const Polyline& e, std::int32_t i1, std::int32_t i2, _xy_ p, Position& at) {
  const _xy_ ends[4] = {e.v[i1], e.v[i1 + 1], e.v[i2], e.v[i2 + 1]};
  NearEnd end;
  if (!nearEnd(ends, i1, i2, p, end)) {
    at = {i1, p};
    return 2;
  }
  if (!isEndVertex(e, end.vertex)) {
    at = {end.vertex, kChNullPoint};
    return 2;
  }
  const bool closure = e.v[e.first] == e.v[e.last + 1] && i1 == e.first && i2 == e.last;
  if (closure) return 0;
  at = {end.first ? i2 : i1, end.point};
  snap(e, at);
  return 2;
}

// The self-contact of one segment pair: 2 proper crossing, 1 other contact,
// 0 not reported.
int selfPairContact(const Polyline& e, std::int32_t i1, std::int32_t i2, int code, Position& at,
                    ChCrossingPlacement placement) {
  const _xy_ a = e.v[i1], b = e.v[i1 + 1], c = e.v[i2], d = e.v[i2 + 1];
  const bool first1 = i1 == e.first;
  if (std::popcount(static_cast<unsigned>(code)) > 1) return resolveSelfOverlap(a, b, c, d, i1, i2, at) ? 1 : 0;
  switch (code) {
    case kChContactPInside2: at = {i2, a}; return 1;
    case kChContactPEqualsR: at = {i2, kChNullPoint}; return 1;
    case kChContactPEqualsT:
      if (first1 && i2 == e.last) return 0;  // the closure of a closed edge
      at = {first1 ? i2 + 1 : i1, kChNullPoint};
      return 1;
    case kChContactQInside2:
    case kChContactQEqualsR:
    case kChContactQEqualsT: at = {i1 + 1, kChNullPoint}; return 1;
    case kChContactRInside1: at = {i1, c}; return 1;
    case kChContactTInside1: at = {i1, d}; return 1;
    default:
      ch_LineIntersection(a, b, c, d);
      if (placement == kChCrossingAtNearEnd) return selfCrossingContact(e, i1, i2, ch_LastContactPoint, at);
      at = {(first1 && ch_LastContactPoint == a) ? i2 : i1, ch_LastContactPoint};
      return 2;
  }
}

// The index of the next segment of non-zero length after segment i, or n - 1
// when there is none.
std::int32_t nextUsable(const Polyline& line, std::int32_t i) {
  for (++i; i + 1 < line.n; ++i) {
    if (line.segmentUsable(i)) return i;
  }
  return line.n - 1;
}

}  // namespace

int ch_FindEdgeCrossing(const ChTopology* topology, std::int32_t edge1, std::int32_t edge2, std::int32_t* pos1,
                        std::int32_t* pos2, _xy_* pt1, _xy_* pt2, ChCrossingPlacement placement) {
  Position at1, at2;
  int found = 0;
  const Polyline e1 = polylineOf(topology, edge1);
  const Polyline e2 = polylineOf(topology, edge2);
  if (e1.first >= 0 && e2.first >= 0) {
    // A segment of the first edge away from the whole second one meets none of its segments.
    const ChExtent box2 = usableExtent(e2);
    for (std::int32_t i1 = e1.first; i1 <= e1.last && !found; ++i1) {
      if (!e1.segmentUsable(i1)) continue;
      const ChExtent box1 = segmentExtent(e1.v[i1], e1.v[i1 + 1]);
      if (!extentsOverlap(box1, box2)) continue;
      for (std::int32_t i2 = e2.first; i2 <= e2.last; ++i2) {
        if (!e2.segmentUsable(i2) || !extentsOverlap(box1, segmentExtent(e2.v[i2], e2.v[i2 + 1]))) continue;
        const int code = ch_SegmentsCross(e1.v[i1], e1.v[i1 + 1], e2.v[i2], e2.v[i2 + 1]);
        if (code == 0) continue;
        Position try1, try2;
        if (!pairContact(e1, e2, i1, i2, code, try1, try2, placement)) continue;
        at1 = try1;
        at2 = try2;
        found = 1;
        break;
      }
    }
  }
  if (pos1) *pos1 = at1.pos;
  if (pos2) *pos2 = at2.pos;
  if (pt1) *pt1 = at1.pt;
  if (pt2) *pt2 = at2.pt;
  return found;
}

int ch_FindEdgeSelfCrossing(const ChTopology* topology, std::int32_t edge, std::int32_t* pos, _xy_* pt,
                            ChCrossingPlacement placement) {
  Position at;
  int result = 0;
  const Polyline e = polylineOf(topology, edge);
  for (std::int32_t i1 = e.first; e.first >= 0 && i1 <= e.last && result == 0; ++i1) {
    if (!e.segmentUsable(i1)) continue;
    const ChExtent box1 = segmentExtent(e.v[i1], e.v[i1 + 1]);
    // The next usable segment shares a vertex with s1 and is not compared.
    const std::int32_t start = nextUsable(e, nextUsable(e, i1));
    for (std::int32_t i2 = start; i2 <= e.last; ++i2) {
      if (!e.segmentUsable(i2) || !extentsOverlap(box1, segmentExtent(e.v[i2], e.v[i2 + 1]))) continue;
      const int code = ch_SegmentsCross(e.v[i1], e.v[i1 + 1], e.v[i2], e.v[i2 + 1]);
      if (code == 0) continue;
      Position tried;
      result = selfPairContact(e, i1, i2, code, tried, placement);
      if (result != 0) {
        at = tried;
        break;
      }
    }
  }
  if (pos) *pos = at.pos;
  if (pt) *pt = at.pt;
  return result;
}

std::int32_t ch_LinePointCount(const ChTopology* topology, std::int32_t line) {
  if (!chart::model::isLiveElement(topology, kChKindLine, line)) return 0;
  const ChElementTables* t = topology->tables;
  const ChLineRecord& record = t->lines.records[line];
  std::int64_t total = 1;
  for (std::int32_t i = 0; i < record.refCount; ++i) {
    const std::int32_t edge = chRefIndex(record.refs[i]);
    if (chart::model::isLiveElement(topology, kChKindEdge, edge)) total += t->edges.records[edge].vertexCount;
  }
  return total > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(total);
}
