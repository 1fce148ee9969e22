#pragma once
// Lists of edge references as the ring algorithms share them: reversal,
// counting, the rings of an area expanded into oriented edge references, and
// comparisons; and the integer order the sorted index lists use.

#include <cstdint>

#include "chart/model/topology.h"

// Bit of an expanded reference: the edge belongs to an inner ring.
inline constexpr std::uint32_t kChRefInnerRing = 0x80;

// Three-way order of two signed 32-bit values for qsort and bsearch: the
// difference a - b, saturated where it would not fit, so every pair of
// values compares consistently.
int CompareInt32(const void* a, const void* b);

// Reverses the list and toggles the direction bit 0x10 of every entry. 0.
int ch_ReverseEdgeRefs(std::int32_t count, ChElementRef* refs);

// Edge references of an element: an area's over all rings, a line's, 1 for an
// edge, 0 otherwise.
std::int32_t ch_CountEdgeRefs(const ChTopology* topology, std::uint32_t kind, std::int32_t index);

// The edge references of one ring of an area (ring -1: all rings), oriented:
// the outer ring in the chart's positive orientation, inner rings in the
// negative one, every reference of an inner ring with 0x80. Without a buffer
// the list is made zero-filled on the process heap (the caller frees it with
// Tool_HeapFree(Tool_ProcessHeap(), list)). Null when there is nothing to
// return or no memory. count (when given) gets the number of references.
ChElementRef* ch_GetEdgeRefs(const ChTopology* topology, std::int32_t area, std::int32_t ring, ChElementRef* buffer,
                             std::int32_t* count);

// The oriented references of ring position `ring` of an area into refs (room
// for ch_CountEdgeRefs), bit 0x80 untouched; returns their number.
std::int32_t ch_GetRingEdgeRefs(const ChTopology* topology, ChElementRef* refs, std::int32_t area, std::int32_t ring);

// 1 the lists hold the same edges in the same directions (two empty lists
// too), -1 the second is the first walked backwards (every direction bit
// opposite), 0 otherwise. Only indices and bit 0x10 count.
int ch_CompareIntLists(std::int32_t count1, const ChElementRef* list1, std::int32_t count2, const ChElementRef* list2);

// 0 when two lists of count references hold the same element indices (same
// sum and sum of squares), 1 otherwise.
int ch_SameRefSet(std::int32_t count, const ChElementRef* list1, const ChElementRef* list2);

// Sorts ascending (CompareInt32) and removes duplicates; returns the new count.
std::int32_t ch_SortUnique(std::int32_t count, std::int32_t* values);
