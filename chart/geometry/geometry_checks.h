#pragma once
// The lazy geometry checks that keep the ring flags of edges, lines and areas
// current: whether an element is a closed ring, which way it turns, whether it
// crosses or overlaps itself, and for an area how its holes lie. A checked
// element (flag 2) is not checked again until an edit clears the flag
// (chart/model/ring_status.h). Where a check finds a problem it stores the
// point in the element's problem point.
//
// While the chart is tracked (and not recording updates) every check writes a
// journal entry, operation 3: kind 66 edge, 68 line, 72 area, payload the
// index (i32) and the flags (u16; an area's 8-bit flags widened), then for a
// line the low byte of each edge reference, for an area of each ring reference.

#include <cstdint>

#include "chart/model/ring_status.h"
#include "chart/model/topology.h"

// 0 when already checked (or a bad index), else 1. Sets 0x08 (degenerate),
// 0x100 (closed), 0x200 (positive orientation), 0x400 (self-crossing), 0x800
// (overlapping parts), then the checked flag; the areas using the edge get
// their ring status refreshed.
int ch_CheckEdge(ChTopology* topology, std::int32_t edge);

// The same for a line; on an open line 0x200 marks a broken chain, and the
// problem point is the chain's start node (open) or the start of the first
// edge that does not continue (broken).
int ch_CheckLine(ChTopology* topology, std::int32_t line);

// 5 for a bad index or dead area, else 0. Checks every ring element, then
// marks each ring reference (kChRingValid ... kChRingChecked) and the area's
// problem point (the first crossing, else the first touch).
int ch_CheckArea(ChTopology* topology, std::int32_t area);

// Checks every live connected edge, then every line, then every area, each
// from the highest index down. 0.
// With threads above 1 the open edges' and lines' searches for parts lying
// on each other run ahead on that many threads: the same findings.
int ch_CheckAllEdges(ChTopology* topology, unsigned threads = 1);

// The chain state of a line's edges in reference direction: 0 closed chain,
// 1 open chain (point = its start node), -1 broken chain (point = the start
// of the first edge that does not continue where the previous one ended).
int ch_LineChainState(const ChTopology* topology, std::int32_t line, _xy_* point);

// Whether an area ring reference may serve: a checked ring (0x80) when
// (byte & 0x25) == 1, an unchecked one by bit 0x01.
int ch_IsAreaFlagsValid(const ChElementRef* ringRef);

// Store the problem point of an element. The table is made on first use (one
// null entry per slot of the table's capacity); without memory, or for an
// index outside the table, nothing is stored.
void ch_SetEdgeProblemPoint(ChTopology* topology, std::int32_t edge, std::int32_t x, std::int32_t y);
void ch_SetLineProblemPoint(ChTopology* topology, std::int32_t line, std::int32_t x, std::int32_t y);
void ch_SetAreaProblemPoint(ChTopology* topology, std::int32_t area, std::int32_t x, std::int32_t y);
