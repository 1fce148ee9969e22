/*
 * Orders edge references into chains by matching end nodes, and tests whether a chain closes into
 * a ring. Every step reads an edge's two nodes through chainEndsOf, which swaps them for a
 * reversed reference. The chaining grows one run at the front of the caller's array, turning
 * references to fit, and stops at the first loop or when nothing more fits. Closed rings are then
 * rotated to a start that does not depend on the input order.
 */
#include <algorithm>

#include "chart/geometry/edge_chains.h"
#include "chart/geometry/ring_assembly.h"
#include "chart/model/element_tables.h"

namespace gd = chart::geometry::detail;

namespace chart::geometry::detail {

ChainEnds chainEndsOf(const ChTopology* topology, ChElementRef ref) {
  const std::int32_t edge = chRefIndex(ref);
  // Two different values, so a single reference to a dead edge does not count as closed.
  if (!chart::model::isLiveElement(topology, kChKindEdge, edge)) return {-1, -2};
  const ChEdgeRecord& record = topology->tables->edges.records[edge];
  if (ref & kChRefReversed) return {record.endNode, record.beginNode};
  return {record.beginNode, record.endNode};
}

}  // namespace chart::geometry::detail

namespace {

// Moves the reference at `from` to `to` (to <= from), the ones between
// shifting up one place.
void moveRef(ChElementRef* refs, std::int32_t from, std::int32_t to, bool reversed) {
  ChElementRef moved = refs[from];
  // The direction bit is set outright, not toggled, because the caller compared the edge's raw
  // nodes.
  moved = reversed ? (moved | kChRefReversed) : (moved & ~kChRefReversed);
  std::copy_backward(refs + to, refs + from, refs + from + 1);
  refs[to] = moved;
}

// The raw begin and end node of the edge of a reference, regardless of its direction bit.
gd::ChainEnds edgeNodesOf(const ChTopology* topology, ChElementRef ref) {
  return gd::chainEndsOf(topology, ref & ~kChRefReversed);
}

}  // namespace

void ch_RotateMinFirst(std::int32_t count, ChElementRef* refs) {
  if (!refs || count <= 1) return;
  std::int32_t first = 0;
  for (std::int32_t i = 1; i < count; ++i) {
    // Strictly less, so the earliest of equal indices wins; 5, 2, 9 becomes 2, 9, 5, with the
    // cyclic order kept.
    if (chRefIndex(refs[i]) < chRefIndex(refs[first])) first = i;
  }
  std::rotate(refs, refs + first, refs + count);
}

int ch_ChainNotClosed(const ChTopology* topology, std::int32_t count, const ChElementRef* refs) {
  if (!refs || count <= 0) return 1;
  // Starting from the last reference's end lets the loop test the wrap-around joint too.
  std::int32_t previousEnd = gd::chainEndsOf(topology, refs[count - 1]).end;
  for (std::int32_t i = 0; i < count; ++i) {
    const gd::ChainEnds ends = gd::chainEndsOf(topology, refs[i]);
    if (ends.start != previousEnd) return 1;
    previousEnd = ends.end;
  }
  return 0;
}

int ch_RingIsOpen(const ChTopology* topology, ChElementRef ringRef) {
  const std::int32_t index = chRefIndex(ringRef);
  if (ringRef & kChKindEdge) {
    const ChElementRef edge = chMakeRef(index, kChKindEdge);
    return ch_ChainNotClosed(topology, 1, &edge);
  }
  if (!chart::model::isLiveElement(topology, kChKindLine, index)) return 1;
  const ChLineRecord& line = topology->tables->lines.records[index];
  return ch_ChainNotClosed(topology, line.refCount, line.refs);
}

// Returns the length of the chain or loop now at the front; the other references stay behind it,
// since refs is only permuted and turned.
std::int32_t ch_ChainEdgeRefs(const ChTopology* topology, std::int32_t count, ChElementRef* refs) {
  if (!refs || count <= 0) return 0;
  const gd::ChainEnds firstEnds = gd::chainEndsOf(topology, refs[0]);
  std::int32_t c = firstEnds.start, d = firstEnds.end;
  if (c == d) return 1;
  if (count == 1) return 1;
  std::int32_t k = 1;
  for (;;) {
    bool appended = false, found = false;
    // Restarts at k each time, as a reference passed over earlier may fit the new ends.
    for (std::int32_t p = k; p < count && !found; ++p) {
      const gd::ChainEnds nodes = edgeNodesOf(topology, refs[p]);
      found = true;
      if (d == nodes.start || d == nodes.end) {
        // Appended at the end of the chain, turned to continue it.
        const bool reversed = d != nodes.start;
        moveRef(refs, p, k, reversed);
        d = reversed ? nodes.start : nodes.end;
        appended = true;
      } else if (c == nodes.end || c == nodes.start) {
        // Put before the chain's start.
        const bool reversed = c != nodes.end;
        moveRef(refs, p, 0, reversed);
        c = reversed ? nodes.end : nodes.start;
      } else {
        found = false;
      }
    }
    if (!found) break;
    ++k;
    if (c == d) {
      ch_RotateMinFirst(k, refs);
      return k;
    }
    if (appended) {
      // A loop behind a tail: the chain's end came back to one of its inner nodes.
      for (std::int32_t j = 1; j < k; ++j) {
        if (gd::chainEndsOf(topology, refs[j]).start != d) continue;
        // With edges 1-2, 2-3, 3-4, 4-2, d is 2 and j is 1: the loop of three moves to the front
        // and 1-2 goes behind it.
        std::rotate(refs, refs + j, refs + k);
        ch_RotateMinFirst(k - j, refs);
        return k - j;
      }
    } else {
      // Here the new start c recurs at refs[j], so the first j references already form the loop
      // and need no move.
      for (std::int32_t j = k - 1; j >= 1; --j) {
        if (gd::chainEndsOf(topology, refs[j]).start != c) continue;
        ch_RotateMinFirst(j, refs);
        return j;
      }
    }
  }
  if (ch_ChainNotClosed(topology, k, refs) == 0) ch_RotateMinFirst(k, refs);
  return k;
}
