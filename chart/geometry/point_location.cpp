#include <algorithm>
#include <bit>
#include <climits>
#include <unordered_map>
#include <vector>

#include "chart/geometry/area_location_index.h"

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
  std::int32_t across() const { return p.x; }
  std::int32_t height() const { return p.y; }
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
  double across() const { return x; }
  double height() const { return y; }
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
struct WindingCount {
  int crossings[4] = {0, 0, 0, 0};  // half-axis q lies between quadrants q and q + 1
  bool onRing = false;

  // False once the segment shows the point on the ring.
  template <class Probe>
  bool step(const Probe& probe, _xy_ s, _xy_ e) {
    const int from = probe.quadrant(s), to = probe.quadrant(e);
    // Most segments stay in one quadrant and cross nothing. Only quadrant 2
    // holds the point and parts of its axes: a segment with both ends in
    // another cannot touch the point.
    if (from == to && from != 2) return true;
    if (probe.equals(s) || probe.onAxisSegment(s, e)) {
      onRing = true;
      return false;
    }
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
  }
  int location() const {
    if (onRing) return -1;
    for (const int count : crossings) {
      if (count != 0) return 1;
    }
    return 0;
  }
  // Only the segments at the point's height counted: the half-axes west (1)
  // and east (3) have their whole count.
  int locationAtHeight() const {
    if (onRing) return -1;
    return crossings[1] != 0 || crossings[3] != 0 ? 1 : 0;
  }
};

}  // namespace

// Named for the index's field types; only this file uses them.
namespace chart::geometry::ring_trees {

// A ring segment with the range of its key: its heights, or for a flat
// segment its x.
struct Segment {
  _xy_ s, e;
  std::int32_t low, high;
};

// Segments sorted by their key's low end (within runs), each position
// holding the highest high end of the subtree it heads (a position heads the
// part of its run it halves).
class SegmentTree {
 public:
  void add(const Segment& segment) { m_byLow.push_back(segment); }
  template <class Order>
  void build(Order&& before) {
    std::sort(m_byLow.begin(), m_byLow.end(), before);
    m_highest.resize(m_byLow.size());
  }
  void head(std::int32_t lo, std::int32_t hi) { headIn(lo, hi); }
  std::int32_t size() const { return static_cast<std::int32_t>(m_byLow.size()); }
  const Segment& operator[](std::int32_t k) const { return m_byLow[static_cast<std::size_t>(k)]; }
  const std::vector<Segment>& segments() const { return m_byLow; }

  // Calls visit(segment) for the segments of the run [lo, hi) whose key range
  // holds key, until it returns false; false then.
  template <class Key, class Visit>
  bool visitIn(std::int32_t lo, std::int32_t hi, Key key, Visit& visit) const {
    if (lo >= hi) return true;
    const std::int32_t mid = lo + (hi - lo) / 2;
    ++t_ringSegmentsWalked;
    if (m_highest[static_cast<std::size_t>(mid)] < key) return true;
    if (!visitIn(lo, mid, key, visit)) return false;
    const Segment& segment = (*this)[mid];
    if (segment.low > key) return true;
    if (segment.high >= key && !visit(segment)) return false;
    return visitIn(mid + 1, hi, key, visit);
  }

 private:
  std::int32_t headIn(std::int32_t lo, std::int32_t hi) {
    if (lo >= hi) return INT32_MIN;
    const std::int32_t mid = lo + (hi - lo) / 2;
    const std::int32_t highest = std::max({(*this)[mid].high, headIn(lo, mid), headIn(mid + 1, hi)});
    m_highest[static_cast<std::size_t>(mid)] = highest;
    return highest;
  }

  std::vector<Segment> m_byLow;
  std::vector<std::int32_t> m_highest;
};

// One ring's segments by height: the slanted ones in one tree of their
// height ranges; the flat ones, which at their height only tell whether the
// point lies on them and at a cut line may be the whole side of a ring, by
// height and in a tree of their x ranges for each height. Made from a view
// of the ring, which it checks against the view it is asked with.
class RingTree {
 public:
  RingTree(const ChTopology* topology, const RingView& view) : m_made(madeFrom(topology, view)) {
    _xy_ first{}, last{};
    bool any = false;
    m_closed = true;
    forEachRingSegment(topology, view, [&](_xy_ s, _xy_ e) {
      if (s.y == e.y) m_flat.add({s, e, std::min(s.x, e.x), std::max(s.x, e.x)});
      else m_slanted.add({s, e, std::min(s.y, e.y), std::max(s.y, e.y)});
      if (!any) first = s;
      else m_closed = m_closed && s == last;
      any = true;
      last = e;
      return true;
    });
    m_closed = m_closed && (!any || last == first);
    m_slanted.build([](const Segment& a, const Segment& b) { return a.low < b.low; });
    m_slanted.head(0, m_slanted.size());
    m_flat.build([](const Segment& a, const Segment& b) { return a.s.y != b.s.y ? a.s.y < b.s.y : a.low < b.low; });
    for (std::int32_t lo = 0; lo < m_flat.size();) {
      std::int32_t hi = lo + 1;
      while (hi < m_flat.size() && m_flat[hi].s.y == m_flat[lo].s.y) ++hi;
      m_flat.head(lo, hi);
      lo = hi;
    }
  }

  bool closes() const { return m_closed; }
  // The ring's storage is as it was when the tree was made.
  bool madeFromThis(const ChTopology* topology, const RingView& view) const {
    const Made now = madeFrom(topology, view);
    return now.refs == m_made.refs && now.count == m_made.count && now.edge == m_made.edge &&
           now.vertices == m_made.vertices && now.vertexCount == m_made.vertexCount &&
           now.box.xmin == m_made.box.xmin && now.box.ymin == m_made.box.ymin && now.box.xmax == m_made.box.xmax &&
           now.box.ymax == m_made.box.ymax;
  }

  // Calls visit(segment) for the segments whose heights hold the point's,
  // the flat ones only where they hold its x too, until it returns false.
  template <class Coordinate, class Visit>
  void visitAt(Coordinate x, Coordinate y, Visit&& visit) const {
    const auto& flat = m_flat.segments();
    const auto lo = std::partition_point(flat.begin(), flat.end(), [&](const Segment& f) { return f.s.y < y; });
    const auto hi = std::partition_point(lo, flat.end(), [&](const Segment& f) { return f.s.y <= y; });
    if (!m_flat.visitIn(static_cast<std::int32_t>(lo - flat.begin()), static_cast<std::int32_t>(hi - flat.begin()), x,
                        visit))
      return;
    m_slanted.visitIn(0, m_slanted.size(), y, visit);
  }

 private:
  // What a ring view shows of the ring's storage: its edge list, or its one
  // edge's vertices.
  struct Made {
    const ChElementRef* refs = nullptr;
    std::int32_t count = 0;
    std::int32_t edge = 0;
    const _xy_* vertices = nullptr;
    std::int32_t vertexCount = 0;
    ChExtent box{};
  };
  static Made madeFrom(const ChTopology* topology, const RingView& view) {
    Made made{view.refs, view.count, 0, nullptr, 0, view.box};
    if (view.refs) return made;
    made.edge = chRefIndex(view.single);
    const ChEdgeRecord& edge = topology->tables->edges.records[made.edge];
    made.vertices = edge.vertices;
    made.vertexCount = edge.vertexCount;
    return made;
  }

  Made m_made;
  bool m_closed = false;
  SegmentTree m_slanted, m_flat;
};

}  // namespace chart::geometry::ring_trees

using chart::geometry::ring_trees::RingTree;
using chart::geometry::ring_trees::Segment;

struct chart::geometry::AreaLocationIndex::Rings {
  const ChTopology* topology = nullptr;
  std::vector<std::int32_t> areas;  // sorted
  std::unordered_map<ChElementRef, RingTree> trees;

  bool covers(const ChTopology* t, std::int32_t area) const {
    return t == topology && std::binary_search(areas.begin(), areas.end(), area);
  }
  // The ring's tree, made again when the ring's storage changed; null for a
  // ring that does not close.
  const RingTree* treeFor(ChElementRef ringRef, const RingView& view) {
    auto found = trees.find(ringRef);
    if (found != trees.end() && !found->second.madeFromThis(topology, view)) {
      trees.erase(found);
      found = trees.end();
    }
    if (found == trees.end()) found = trees.emplace(ringRef, RingTree(topology, view)).first;
    return found->second.closes() ? &found->second : nullptr;
  }
};

namespace {

thread_local chart::geometry::AreaLocationIndex::Rings* t_indexedRings = nullptr;

template <class Probe>
int windingLocation(const ChTopology* topology, const RingView& view, const Probe& probe) {
  if (!view.live || probe.outside(view.box)) return 0;
  WindingCount count;
  forEachRingSegment(topology, view, [&](_xy_ s, _xy_ e) { return count.step(probe, s, e); });
  return count.location();
}

// The same through the ring's tree when the area is indexed.
template <class Probe>
int windingLocation(const ChTopology* topology, std::int32_t area, ChElementRef ringRef, const RingView& view,
                    const Probe& probe) {
  if (!view.live || probe.outside(view.box)) return 0;
  const RingTree* tree =
      t_indexedRings && t_indexedRings->covers(topology, area) ? t_indexedRings->treeFor(ringRef, view) : nullptr;
  if (!tree) return windingLocation(topology, view, probe);
  WindingCount count;
  tree->visitAt(probe.across(), probe.height(), [&](const Segment& segment) { return count.step(probe, segment.s, segment.e); });
  return count.locationAtHeight();
}

template <class Probe>
int areaLocation(const ChTopology* topology, std::int32_t area, const Probe& probe) {
  ++t_areasLocated;
  const auto rings = chart::geometry::detail::areaRings(topology, area);
  if (rings.count <= 0) return 0;
  RingView view;
  viewRing(topology, rings.refs[0], view);
  const int outer = windingLocation(topology, area, rings.refs[0], view, probe);
  if (outer == 0 || outer == -1) return outer;
  for (std::int32_t i = 1; i < rings.count; ++i) {
    viewRing(topology, rings.refs[i], view);
    const int inner = windingLocation(topology, area, rings.refs[i], view, probe);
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

chart::geometry::AreaLocationIndex::AreaLocationIndex(const ChTopology* topology, std::span<const std::int32_t> areas)
    : m_rings(std::make_unique<Rings>()), m_outer(t_indexedRings) {
  m_rings->topology = topology;
  m_rings->areas.assign(areas.begin(), areas.end());
  std::sort(m_rings->areas.begin(), m_rings->areas.end());
  t_indexedRings = m_rings.get();
}

chart::geometry::AreaLocationIndex::~AreaLocationIndex() { t_indexedRings = m_outer; }

void chart::geometry::AreaLocationIndex::forget() { m_rings->trees.clear(); }
