#include <bit>

#include "chart/geometry/predicates.h"
#include "chart/geometry/ring_view.h"
#include "chart/geometry/rings.h"
#include "chart/model/detail/element_rows.h"

using chart::geometry::detail::RingView;
using chart::geometry::detail::viewRing;

namespace {

thread_local std::uint64_t t_ringSegmentsWalked = 0;
thread_local std::uint64_t t_areasLocated = 0;

// The point being located, with exact integer or real coordinates. Quadrants
// around it, counter-clockwise: 0 east-north, 1 west-north, 2 west-south,
// 3 east-south; a point on a dividing line belongs to the west or south side.
struct ExactProbe {
  _xy_ p;

  bool equals(_xy_ v) const { return v == p; }
  int quadrant(_xy_ v) const {
    const bool east = v.x > p.x, north = v.y > p.y;
    return east ? (north ? 0 : 3) : (north ? 1 : 2);
  }
  bool onAxisSegment(_xy_ s, _xy_ e) const {
    if (s.y == p.y && e.y == p.y) return std::min(s.x, e.x) <= p.x && p.x <= std::max(s.x, e.x);
    if (s.x == p.x && e.x == p.x) return std::min(s.y, e.y) <= p.y && p.y <= std::max(s.y, e.y);
    return false;
  }
  int side(_xy_ s, _xy_ e) const { return ch_Orientation(s, e, p); }
  bool outside(const ChExtent& box) const { return !chart::geometry::detail::pointInExtent(box, p); }
};

struct RealProbe {
  double x, y;

  bool equals(_xy_ v) const { return v.x == x && v.y == y; }
  int quadrant(_xy_ v) const {
    const bool east = v.x > x, north = v.y > y;
    return east ? (north ? 0 : 3) : (north ? 1 : 2);
  }
  bool onAxisSegment(_xy_ s, _xy_ e) const {
    if (s.y == y && e.y == y) return std::min(s.x, e.x) <= x && x <= std::max(s.x, e.x);
    if (s.x == x && e.x == x) return std::min(s.y, e.y) <= y && y <= std::max(s.y, e.y);
    return false;
  }
  int side(_xy_ s, _xy_ e) const { return ch_OrientationD(s.x, s.y, e.x, e.y, x, y); }
  bool outside(const ChExtent& box) const { return x < box.xmin || x > box.xmax || y < box.ymin || y > box.ymax; }
};

// Calls visit(s, e) for the ring's segments of non-zero length in walking
// order, the segments a ring cursor meets, until visit returns false. Read
// straight from the edges: a point location walks a whole ring, often a long
// one, for every point it places.
template <class Visit>
void forEachRingSegment(const ChTopology* topology, const RingView& view, Visit&& visit) {
  if (!view.live || !topology || !topology->tables) return;
  const ChEdgeGroup& edges = topology->tables->edges;
  const ChElementRef* refs = view.list();
  for (std::int32_t k = 0; k < view.count; ++k) {
    const std::int32_t index = chRefIndex(refs[k]);
    if (index <= 0 || index >= edges.count) continue;
    const ChEdgeRecord& edge = edges.records[index];
    if (!(edge.flags & kChElemLive) || !edge.vertices || edge.vertexCount < 2) continue;
    t_ringSegmentsWalked += static_cast<std::uint64_t>(edge.vertexCount - 1);
    const _xy_* v = edge.vertices;
    if (refs[k] & kChRefReversed) {
      for (std::int32_t i = edge.vertexCount - 1; i > 0; --i) {
        if (!(v[i] == v[i - 1]) && !visit(v[i], v[i - 1])) return;
      }
    } else {
      for (std::int32_t i = 0; i + 1 < edge.vertexCount; ++i) {
        if (!(v[i] == v[i + 1]) && !visit(v[i], v[i + 1])) return;
      }
    }
  }
}

// Nonzero winding by quadrant changes: every move of the ring between
// quadrants crosses one or two of the four half-axes from the point, and each
// crossing is counted on that half-axis by its direction. For a closed ring
// every counter ends at plus or minus the winding number. A point on the ring
// is reported as soon as a segment shows it.
template <class Probe>
int windingLocation(const ChTopology* topology, const RingView& view, const Probe& probe) {
  if (!view.live || probe.outside(view.box)) return 0;
  int crossings[4] = {0, 0, 0, 0};  // half-axis q lies between quadrants q and q + 1
  bool onRing = false;
  forEachRingSegment(topology, view, [&](_xy_ s, _xy_ e) {
    if (probe.equals(s) || probe.onAxisSegment(s, e)) {
      onRing = true;
      return false;
    }
    const int from = probe.quadrant(s), to = probe.quadrant(e);
    switch ((to - from + 4) % 4) {
      case 1: ++crossings[from]; break;
      case 3: --crossings[to]; break;
      case 2: {
        const int side = probe.side(s, e);
        if (side == 0) {
          onRing = true;
          return false;
        }
        if (side > 0) {  // passes the point counter-clockwise
          ++crossings[from];
          ++crossings[(from + 1) % 4];
        } else {
          --crossings[(from + 3) % 4];
          --crossings[(from + 2) % 4];
        }
        break;
      }
      default: break;
    }
    return true;
  });
  if (onRing) return -1;
  for (const int count : crossings) {
    if (count != 0) return 1;
  }
  return 0;
}

template <class Probe>
int areaLocation(const ChTopology* topology, std::int32_t area, const Probe& probe) {
  ++t_areasLocated;
  const auto rings = chart::geometry::detail::areaRings(topology, area);
  if (rings.count <= 0) return 0;
  RingView view;
  viewRing(topology, rings.refs[0], view);
  const int outer = windingLocation(topology, view, probe);
  if (outer == 0 || outer == -1) return outer;
  for (std::int32_t i = 1; i < rings.count; ++i) {
    viewRing(topology, rings.refs[i], view);
    const int inner = windingLocation(topology, view, probe);
    if (inner == 1) return 0;
    if (inner == -1) return kChOnInnerRing;
  }
  return 1;
}

}  // namespace

std::uint64_t chart::geometry::detail::ringSegmentsWalked() { return t_ringSegmentsWalked; }
std::uint64_t chart::geometry::detail::areasLocated() { return t_areasLocated; }

int ch_PointOnRing(const ChTopology* topology, ChElementRef ringRef, _xy_ point) {
  RingView view;
  viewRing(topology, ringRef, view);
  ChRingCursor cursor;
  if (view.cursor(topology, &cursor) != 0) {
    _xy_ single{};
    return chart::geometry::detail::firstRingPoint(topology, view, &single) && single == point ? -1 : 0;
  }
  do {
    if (*cursor.end == point) return -1;
    if (ch_PointOnSegment(*cursor.start, point, *cursor.end)) return 1;
  } while (ch_RingCursorNext(&cursor) == 0);
  return 0;
}

int ch_PointInRing(const ChTopology* topology, ChElementRef ringRef, _xy_ point) {
  RingView view;
  viewRing(topology, ringRef, view);
  return windingLocation(topology, view, ExactProbe{point});
}

int ch_PointInRingD(const ChTopology* topology, ChElementRef ringRef, double x, double y) {
  RingView view;
  viewRing(topology, ringRef, view);
  return windingLocation(topology, view, RealProbe{x, y});
}

int ch_PointInArea(const ChTopology* topology, std::int32_t area, _xy_ point) {
  return areaLocation(topology, area, ExactProbe{point});
}

int ch_PointInAreaD(const ChTopology* topology, std::int32_t area, double x, double y) {
  return areaLocation(topology, area, RealProbe{x, y});
}

// Even-odd rule: the ring's segments are met by the horizontal ray from far
// west to the point. A vertex on the ray counts when the ring passes through
// the ray there (the segment's other end lies strictly above), so a ring that
// only touches the ray at a vertex counts twice or not at all.
int ch_PointInRingParity(const ChTopology* topology, std::int32_t count, const ChElementRef* refs, _xy_ point) {
  ChRingCursor cursor;
  if (ch_RingCursorInit(&cursor, topology, count, refs) != 0) return 0;
  const _xy_ far{-2147483647, point.y};
  int crossings = 0;
  do {
    const _xy_ r = *cursor.start, t = *cursor.end;
    const int code = ch_SegmentsCross(far, point, r, t);
    if (code == 0) continue;
    if (std::popcount(static_cast<unsigned>(code)) > 1) {
      if (ch_PointOnSegment(r, point, t)) return -1;
      continue;
    }
    switch (code) {
      case kChContactQInside2:
      case kChContactQEqualsR:
      case kChContactQEqualsT: return -1;
      case kChContactCrossing: ++crossings; break;
      case kChContactRInside1: crossings += t.y > point.y ? 1 : 0; break;
      case kChContactTInside1: crossings += r.y > point.y ? 1 : 0; break;
      default: break;
    }
  } while (ch_RingCursorNext(&cursor) == 0);
  return crossings % 2;
}
