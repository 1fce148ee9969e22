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
#include <vector>

#include "chart/geometry/ring_contact.h"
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

// What ch_CheckEdge finds on an edge, searched without writing the chart, so
// that many edges can be searched at once (each thread on a view of the
// topology with scratch blocks of its own) and written later, in any order
// the caller keeps, by ch_WriteEdgeFindings exactly as ch_CheckEdge writes.
struct ChEdgeFindings {
  std::uint16_t flags = 0;     // degenerate, closed, orientation, self-crossing
  ChRingMarks marks;           // the self-contact search's flags and problem point
  _xy_ contact{};              // the last contact point of a self-touch search
  bool searched = false;       // false: the edge was dead or checked already
  bool complete = true;        // false: no outline buffer, the orientation unknown
  bool ringSearched = false;   // a closed edge's ring tests ran
  bool touchSearched = false;  // an open edge's self-touch search ran
};
ChEdgeFindings ch_SearchEdge(ChTopology* topology, std::int32_t edge);

// ch_CheckEdge with the findings of ch_SearchEdge, which must be those of the
// edge as it is now (no edit since). Findings of an edge that was dead or
// checked then, or that were not complete, are worked out again here.
int ch_WriteEdgeFindings(ChTopology* topology, std::int32_t edge, const ChEdgeFindings& findings);

// The same split for a line: what ch_CheckLine finds, searched without
// writing the chart (marks: the problem point it leaves), and written later
// as ch_CheckLine writes it. The findings hold while the line, its edges and
// the areas on it stay as they were.
struct ChLineFindings {
  std::uint16_t flags = 0;
  ChRingMarks marks;
  bool searched = false;
  bool complete = true;
};
ChLineFindings ch_SearchLine(ChTopology* topology, std::int32_t line);
int ch_WriteLineFindings(ChTopology* topology, std::int32_t line, const ChLineFindings& findings);

// 5 for a bad index or dead area, else 0. Checks every ring element, then
// marks each ring reference (kChRingValid ... kChRingChecked) and the area's
// problem point (the first crossing, else the first touch).
int ch_CheckArea(ChTopology* topology, std::int32_t area);

// ch_CheckArea for each listed area in the list's order, with the same
// results. With threads above 1 the checks of the areas' ring edges and
// lines are searched ahead on that many threads, then written in that order.
void ch_CheckAreas(ChTopology* topology, const std::vector<std::int32_t>& areas, unsigned threads);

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
