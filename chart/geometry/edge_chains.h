#pragma once
// Nodes at the ends of edge references, and the cutting of a reference list
// into chains, shared by ring assembly and reassembly.

#include <cstdint>

#include "chart/model/topology.h"

namespace chart::geometry::detail {

// The start and end node of an edge reference in its direction (bit 0x10
// swaps them). A reference to no live edge gets two ends that meet nothing.
struct ChainEnds {
  std::int32_t start;
  std::int32_t end;
};
ChainEnds chainEndsOf(const ChTopology* topology, ChElementRef ref);

// Cuts the list into chains with ch_ChainEdgeRefs, each call on the rest of
// the list; visit(first, length) for each chain in order.
template <class Visit>
void forEachChain(const ChTopology* topology, std::int32_t count, ChElementRef* refs, Visit&& visit);

}  // namespace chart::geometry::detail

#include "chart/geometry/ring_assembly.h"

template <class Visit>
void chart::geometry::detail::forEachChain(const ChTopology* topology, std::int32_t count, ChElementRef* refs,
                                           Visit&& visit) {
  std::int32_t first = 0;
  while (first < count) {
    std::int32_t length = ch_ChainEdgeRefs(topology, count - first, refs + first);
    if (length < 1) length = 1;
    visit(first, length);
    first += length;
  }
}
