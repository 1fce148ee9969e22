#pragma once
// Building areas from edges: chaining unordered edge references that share
// nodes into rings, nesting the rings (outer rings, holes, islands in holes)
// and creating one area per outer ring; re-chaining the edges of lines and
// areas after edits. The process-wide ring-building switch
// (ch_GetRingBuildMode) decides whether a ring of one edge is referenced as
// that edge (set) or becomes a line (clear).

#include <cstdint>

#include "chart/model/topology.h"

// Reorders the edge references so that a chain (each reference starting at
// the node where the one before ends, direction bits set as needed) stands at
// the front, and returns its length. A chain closing on itself is rotated to
// start at its smallest edge index; a loop met behind a tail comes first,
// with the tail behind it. The other references keep their order.
std::int32_t ch_ChainEdgeRefs(const ChTopology* topology, std::int32_t count, ChElementRef* refs);

// 0 when the references form a closed chain in the given order, else 1.
int ch_ChainNotClosed(const ChTopology* topology, std::int32_t count, const ChElementRef* refs);

// ch_ChainNotClosed of an area ring (an edge ring is one forward reference).
int ch_RingIsOpen(const ChTopology* topology, ChElementRef ringRef);

// Rotates the list so that the (first) smallest edge index comes first.
void ch_RotateMinFirst(std::int32_t count, ChElementRef* refs);

// An area from an ordered chain: every run that returns to its start point
// becomes a closed line (the first positive, the others negative); a rest
// becomes one more line. Returns the new area, 0 on failure.
std::int32_t ch_AreaFromEdgeChain(ChTopology* topology, std::int32_t count, const ChElementRef* refs);

// Chains the references (reordering them) into closed rings, drops rings
// that cross an earlier ring, nests the rest and creates an area for every
// ring of even depth with its holes. Returns the number of areas, their
// indices in areas[0...]; 0 with an error code in the slot after the last
// area written (8 when no ring closes, or the code of a failed creation).
std::int32_t ch_AssembleRings(ChTopology* topology, std::int32_t* areas, std::int32_t count, ChElementRef* refs);

// Re-chains the edges of a line; 0 when unchanged or rewritten, else the
// code of ch_EditLine, or 1 for memory.
int ch_ReassembleLine(ChTopology* topology, std::int32_t line);

// Re-chains the edges of an area into its rings: rings whose edges still
// close are kept, new rings are made for new chains, rings that no longer
// close are dropped (their lines deleted when nobody else uses them), and a
// closed ring around the others becomes the outer ring. 0 or an error code.
int ch_ReassembleArea(ChTopology* topology, std::int32_t area);

// Every line, then every area, from the highest index down. 0.
int ch_ReassembleAll(ChTopology* topology);
