#pragma once
// What the ring algorithms share: extent tests, and an area ring reference
// seen as a list of edge references with its extent.

#include <algorithm>
#include <cstdint>

#include "chart/model/ring_cursor.h"
#include "chart/model/topology.h"

namespace chart::geometry::detail {

// Inclusive extents overlap (touching counts).
inline bool extentsOverlap(const ChExtent& a, const ChExtent& b) {
  return a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax;
}

inline ChExtent segmentExtent(_xy_ a, _xy_ b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

inline bool pointInExtent(const ChExtent& e, _xy_ p) {
  return e.xmin <= p.x && p.x <= e.xmax && e.ymin <= p.y && p.y <= e.ymax;
}

// An area ring reference (bit 2: an edge walked forwards; otherwise a line)
// as the reference list a ring cursor walks. Not copied: the list of an edge
// ring is the view's own single reference.
struct RingView {
  ChElementRef single = 0;
  const ChElementRef* refs = nullptr;  // null: the single reference
  std::int32_t count = 0;
  ChExtent box{};
  bool live = false;

  RingView() = default;
  RingView(const RingView&) = delete;
  RingView& operator=(const RingView&) = delete;

  const ChElementRef* list() const { return refs ? refs : &single; }
  // Positions a cursor on the ring; 1 when it has no segment of non-zero length.
  int cursor(const ChTopology* topology, ChRingCursor* c) const {
    return live ? ch_RingCursorInit(c, topology, count, list()) : (*c = ChRingCursor{}, 1);
  }
};

// Fills view from an area ring reference; view.live is false for a reference
// to no live element.
void viewRing(const ChTopology* topology, ChElementRef ringRef, RingView& view);

// The first point of a ring: its first segment's start, or for a ring of
// zero length its single point. False for a ring without vertices.
bool firstRingPoint(const ChTopology* topology, const RingView& view, _xy_* point);

// The ring references of a live area (none for a bad index).
struct AreaRings {
  const ChElementRef* refs = nullptr;
  std::int32_t count = 0;
};
AreaRings areaRings(const ChTopology* topology, std::int32_t area);

// The extent of an area's outer ring overlaps box (false without a live outer ring).
bool outerRingOverlaps(const ChTopology* topology, const AreaRings& rings, const ChExtent& box);

// The ring segments this thread's point locations (in an area, in a ring)
// have walked since it started: the work of placing points, which a test can
// watch grow with what is located rather than with every ring it is asked of.
std::uint64_t ringSegmentsWalked();

// The areas this thread has located a point in since it started, each once
// a call however soon its extent turned the point away: a test sees a caller
// that asks every area of a chart for every point it places.
std::uint64_t areasLocated();

}  // namespace chart::geometry::detail
