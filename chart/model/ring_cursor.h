#pragma once
// A cursor over the segments of a ring: a closed edge, the edges of a line,
// or any list of edge references. It hides edge boundaries and directions
// (a reference with bit 0x10 is walked from its last vertex back) and skips
// segments of zero length. Cursors are plain values: the ring algorithms copy
// them to look behind and ahead. A cursor points into the element tables and
// must not outlive a change of the ring it walks.

#include <cstdint>

#include "chart/model/topology.h"

struct ChRingCursor {
  const ChElementTables* tables;
  ChElementRef inlineRef;    // the reference of a single-edge ring
  const ChElementRef* refs;  // null: the single inline reference
  std::int32_t refCount;
  const ChEdgeRecord* edge;  // current edge record (null for a dead edge)
  std::int32_t refPos;       // position of its reference
  std::int32_t segment;      // current segment within the edge, in walking order
  std::int32_t step;         // +1 forwards, -1 for a reversed reference
  std::int32_t segmentCount; // vertex count - 1 (0 or less: no segment)
  const _xy_* start;         // current segment's start and end, in walking direction
  const _xy_* end;
  std::int32_t sideBefore;   // written by the ring contact classification
  std::int32_t sideAfter;
};

// Positions the cursor on the first segment of non-zero length of the ring of
// count references; 1 when the ring has none (the cursor then stays on its
// first segment, which may not exist), else 0.
int ch_RingCursorInit(ChRingCursor* cursor, const ChTopology* topology, std::int32_t count,
                      const ChElementRef* refs);

// kind with flag 2: the single edge index, walked forwards; otherwise the
// references of the line index. 1 when the ring has no segment of non-zero length.
int ch_RingCursorInitRing(ChRingCursor* cursor, std::int32_t index, const ChTopology* topology, std::uint32_t kind);

// The next (previous) segment of non-zero length; returns how often the walk
// passed the end (start) of the ring: 0, or 1 when it wrapped round. A walk
// that starts after ch_RingCursorInit therefore visits every segment once and
// ends at the first non-zero return.
int ch_RingCursorNext(ChRingCursor* cursor);
int ch_RingCursorPrev(ChRingCursor* cursor);

// A cursor over one edge that stops at its end instead of wrapping. Init
// gives 1 when the edge has no segment of non-zero length; Next gives 1 at
// the end of the edge (the cursor stays on the last segment).
int ch_EdgeCursorInit(const ChTopology* topology, std::int32_t edge, ChRingCursor* cursor);
int ch_EdgeCursorNext(ChRingCursor* cursor);

namespace chart::model {

// Places the cursor on the last segment of its current edge, so that the next
// step leaves the edge (the ring searches skip edges far from the other ring).
void skipToEdgeEnd(ChRingCursor* cursor);

// The number of segments of non-zero length of a ring.
std::int32_t ringSegmentCount(ChRingCursor cursor);

}  // namespace chart::model
