#pragma once
// The reference lists of lines and areas and the user lists they feed.

#include <cstdint>

#include "chart/model/topology.h"

namespace chart::model::detail {

// CH_OK when every reference names a live edge (line references), or a live
// edge (bit 2) or live line (area ring references); else CH_BAD_INDEX.
int checkLineRefs(const ChTopology* topology, std::int32_t n, const ChElementRef* refs);
int checkAreaRefs(const ChTopology* topology, std::int32_t n, const ChElementRef* refs);

// Replace the references of a live line (area) by n new ones that passed the
// check above, and, with the lists, move the line (area) from the user lists
// of its old elements to those of its new ones, logging every touched element
// (removals first, then additions, in reference order). CH_NO_MEMORY, with
// nothing changed, when memory fails.
int replaceLineRefs(ChTopology* topology, std::int32_t line, std::int32_t n, const ChElementRef* refs);
int replaceAreaRefs(ChTopology* topology, std::int32_t area, std::int32_t n, const ChElementRef* refs);

// A new exact-size reference array holding the stored form of refs; null
// (and *failed) when memory fails, null for an empty list.
ChElementRef* storedCopy(ChTopology* topology, std::int32_t n, const ChElementRef* refs,
                         ChElementRef (*stored)(ChElementRef), bool* failed);

// The line (live, with cross references) is on no area and each of its edges
// lists it as its only user: an edit of its references then changes no user
// list but those of the edges it moves.
bool lineHoldsItsEdgesAlone(const ChTopology* topology, std::int32_t line);

// The stored form of a reference: line references keep the index and bits
// 0x10-0x80; area references to an edge keep 2, 0x10 and 0x40, to a line only
// the index.
inline ChElementRef storedLineRef(ChElementRef ref) { return ref & ~0x0Fu; }
inline ChElementRef storedAreaRef(ChElementRef ref) {
  if (ref & kChKindEdge) return ref & (0xFFFFFF00u | kChKindEdge | kChRefReversed | 0x40u);
  return ref & 0xFFFFFF00u;
}

}  // namespace chart::model::detail
