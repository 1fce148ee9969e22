#pragma once
// The status flags every element edit refreshes: whether an edge is a closed
// ring and which way it turns, and the invalidation of lines and areas whose
// parts changed. The full geometry checks build on these.

#include <cstdint>

#include "chart/model/topology.h"

// Check findings in the low byte of an area's ring reference (bits 0x02 and
// 0x40 belong to the reference itself).
inline constexpr std::uint32_t kChRingValid = 0x01;     // the ring element passes the closed-ring test
inline constexpr std::uint32_t kChRingCrosses = 0x04;   // crosses the outer ring or an earlier inner ring
inline constexpr std::uint32_t kChRingTouches = 0x08;   // touches the outer ring or an earlier inner ring
inline constexpr std::uint32_t kChRingStale = 0x10;     // cleared by every check
inline constexpr std::uint32_t kChRingMisplaced = 0x20; // a hole outside the outer ring, or in, around or on an earlier hole
inline constexpr std::uint32_t kChRingChecked = 0x80;

// The signed turning number of a ring in the chart's convention: +1 for a
// simple ring of positive orientation (counter-clockwise, or clockwise with
// topology flag 4), -1 for the other way, other values for a ring that winds
// more than once. kind with flag 2 names an edge, otherwise a line whose edges
// are walked in reference order (0x10 reversed). The walk skips zero-length
// segments and wraps round; a ring of fewer than three segments, or a bad
// index, gives 0.
int ch_RingOrientation(const ChTopology* topology, std::int32_t index, std::uint32_t kind);

// 1 when an element's flags may serve as a ring: unchecked (bit 2 clear), or
// checked and (flags & 0x508) == 0x100; else 0.
int ch_IsClosedRingFlags(std::uint16_t flags);

// Ring status of an edge after an edit: resets its problem point, then sets
// 0x100 (and 0x200 by orientation) for a non-degenerate edge whose begin and
// end node are the same and whose first and last vertices coincide and whose
// turning number is not 0; otherwise clears 0x100. Clears the checked flag and
// logs the edge. A bad index is ignored.
void ch_UpdateEdgeClosure(ChTopology* topology, std::int32_t edge);

// Line status after an edit: resets the problem point, clears the checked
// flag, logs the line.
void ch_InvalidateLine(ChTopology* topology, std::int32_t line);

// Area status after an edit: clears the checked flag; every ring reference
// gets bit 0x01 from the closed-ring test of its element's flags (cleared for
// a reference to no live element) and loses 0x80; logs the area.
void ch_RefreshAreaRings(ChTopology* topology, std::int32_t area);
