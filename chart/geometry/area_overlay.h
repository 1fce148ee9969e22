#pragma once
// Union, intersection and difference of areas that share a clean topology
// (edges meet only at nodes), and the bit-coded position of two areas. No
// new crossing points are computed: whole edges are classified against the
// other area (ch_EdgeAreaPosition), the edges that bound the result are kept
// and ch_AssembleRings builds the result areas. Input areas are never
// changed; results are new areas, or one of the inputs when the result
// equals it.
//
// Out arrays receive the indices of the result areas and must have room for
// kChOverlayMaxAreas entries. An operation whose input or result would not
// fit fails with no result areas (the pieces it made are deleted again).

#include <cstdint>

#include "chart/model/topology.h"

inline constexpr std::int32_t kChOverlayMaxAreas = 65000;

// Position bits of ch_AreaAreaPosition.
inline constexpr std::uint32_t kChAreasCross = 0x01;        // a ring of A crosses a ring of B
inline constexpr std::uint32_t kChAreasOverlap = 0x02;      // each has an edge inside the other, or rings cross
inline constexpr std::uint32_t kChAreasSameBoundary = 0x04; // every edge of each lies on the other's boundary
inline constexpr std::uint32_t kChAreasShareEdge = 0x08;
inline constexpr std::uint32_t kChAreaAHasEdgeInB = 0x10;
inline constexpr std::uint32_t kChAreaBHasEdgeInA = 0x20;
inline constexpr std::uint32_t kChAreaAFillsHoleOfB = 0x40; // A's outer ring has the edges of an inner ring of B
inline constexpr std::uint32_t kChAreaBFillsHoleOfA = 0x80;

// The union of count areas (which stay as they are); the surviving result
// areas go to out, last position first. Returns their number (0 on failure).
std::int32_t ch_UnionAreas(ChTopology* topology, std::int32_t count, const std::int32_t* areas, std::int32_t* out);

// 1 with out[0] the union (A, B or a new area); n > 1 when the union falls
// into n separate new areas; 0 when nothing results (two identical areas).
std::int32_t ch_MergeTwoAreas(ChTopology* topology, std::int32_t a, std::int32_t b, std::int32_t* out);

// The pieces of A and B; 1 with out[0] = A or B when the intersection is that area.
std::int32_t ch_IntersectAreas(ChTopology* topology, std::int32_t a, std::int32_t b, std::int32_t* out);

// The pieces of A with each listed area (taken last first); 1 with out[0] = A
// as soon as one intersection is A itself.
std::int32_t ch_IntersectAreaList(ChTopology* topology, std::int32_t a, std::int32_t count, const std::int32_t* areas,
                                  std::int32_t* out);

// The pieces of A - B; 1 with out[0] = A when B takes nothing away. work is
// accepted for callers that pass one; the operation uses scratch memory of
// its own.
std::int32_t ch_SubtractArea(ChTopology* topology, std::int32_t a, std::int32_t b, std::int32_t* out,
                             std::int32_t* work);

// The pieces of A minus every listed area whose extent meets A's (taken last
// first; intermediate pieces are deleted). With a caption the host progress
// steps once per such area. -1 when the pieces would not fit or memory fails.
std::int32_t ch_SubtractAreas(ChTopology* topology, std::int32_t a, std::int32_t count, const std::int32_t* areas,
                              std::int32_t* out, const char* caption);

// The position bits of A and B, limited to mask (0x01, 0x40 and 0x80 are
// reported whenever they are computed).
std::uint32_t ch_AreaAreaPosition(ChTopology* topology, std::int32_t a, std::int32_t b, std::uint32_t mask);

// The position (1 or more) of an inner ring of A with the same edges as B's
// outer ring, else 0.
std::int32_t ch_FindSharedRing(std::int32_t a, ChTopology* topology, std::int32_t b);

// A new area of A's rings without the hole at holePosition, followed by B's
// inner rings; returns ch_CreateArea's code, the area in *out.
int ch_MergeAreaIntoHole(ChTopology* topology, std::int32_t a, std::int32_t b, std::int32_t holePosition,
                         std::int32_t* out);

// Appends ref unless the list already holds the same edge (the same index,
// or an edge of the same shape either way round). 1 when appended.
int ch_AddUniqueEdgeRef(const ChTopology* topology, ChElementRef* list, std::int32_t* count, ChElementRef ref);

// 0 when the two lists of count references hold the same edges (each entry
// paired with a distinct entry of the other), else 1.
int ch_SameEdgeSets(const ChTopology* topology, std::int32_t count, const ChElementRef* list1,
                    const ChElementRef* list2);
