#pragma once
// Clean-ups that make a chart's topology unique before it is written: lines
// (contours) of the same edges, areas of the same rings, and features that
// share one attribute block. Used by the chart tidying, the cell and
// scale-level writers, the router preparation and the workbench's tidy
// command.

#include <cstdint>

#include "chart/model/chart_handle.h"

#include "support/tool/tool_heap.h"

// A line's edge list, for comparison: the line, its reference count and its
// references in order; null references for a line that has none.
struct LineEdgeList {
  std::int32_t line = 0;
  std::int32_t count = 0;
  const ChElementRef* refs = nullptr;
};
// Absent lists first; then by count; then reference by reference by element
// index, then by the bits 0x70.
int CompareLineEdgeLists(const LineEdgeList* a, const LineEdgeList* b);

// An area's ring list: its first ring, then the others ascending.
struct AreaRingList {
  std::int32_t area = 0;
  std::int32_t count = 0;
  const ChElementRef* refs = nullptr;
};
// By ring count, then by the references as stored little-endian bytes.
int CompareAreaRingLists(const AreaRingList* a, const AreaRingList* b);

// Merges lines with equal edge lists (the lowest line of equal ones
// survives): areas use the survivor; mode 0 moves
// the features of a duplicate line too, any other mode leaves them (and so
// their line); unused duplicates are deleted. Features on a single 2D edge
// then get a line of that edge; every element is checked afterwards (on
// threads where more than one is given). 0; 1 out of memory; 3 a chart with
// an edition number (left unchanged).
int MergeDuplicateLines(_chart_* chart, int mode, unsigned threads = 1);
// Merges areas with equal ring lists (the lowest area of equal ones
// survives); their features move to the survivor
// and the duplicates go with what only they used. 0; 1 out of memory.
int MergeDuplicateAreas(_chart_* chart);
// Gives every live feature an attribute block of its own (the block table
// grows to the feature count when smaller). The heap serves the counters;
// a failed allocation leaves the rest as it is.
void RebuildAreaFeatureRefs(ChFeatureTable* table, ToolHeap* heap);

// TidyChart option bits of the cell saver's tidy types: 0 → 48, 1 → 49,
// 2 → 31, 3 → 79; any other value is returned as it is.
std::uint32_t CellTidyFlags(std::uint32_t type);
