#pragma once
// Making a router chart's road graph clean: every road keeps its own edges
// (an edge shared by two roads goes to one of them), No Passage lines stand
// only on road edges, no line names an edge twice, and roads can be split
// into one-edge objects.

#include <cstdint>
#include <string>

#include "chart/model/chart_handle.h"

struct ConversionJob;

// What the owner choice knows of a road that uses a shared edge.
struct SharedEdgeRoad {
  std::int32_t row = 0;
  bool major = false;         // a road type that is present and none of 6, 7, 14, 15, 17
  bool named = false;         // attribute 102
  std::string name;           // its text as stored (a wide text's units as bytes)
  std::int32_t edgeCount = 0;  // references of its line
  bool edgeInside = false;    // the shared edge is neither the first nor the last of its line
};

// Which road gives the edge up: row + 1 when it loses the edge (its line is
// cut), -(row + 1) when it is deleted.
std::int32_t ChooseSharedEdgeOwner(const SharedEdgeRoad& a, const SharedEdgeRoad& b);
// The owner-choice view of a road row on an edge.
SharedEdgeRoad SharedEdgeRoadOf(_chart_* chart, std::int32_t row, std::int32_t edge);

// Removes the first reference to the edge from the line: 0; 8 when it is the
// line's only reference; 9 when the line does not use the edge; 1 memory.
int RemoveEdgeFromLine(_chart_* chart, std::int32_t line, std::int32_t edge);

// The edge leaves every line that uses it; a row whose line was that edge
// alone goes with its line. False when an edit fails.
bool LeaveLinesOfEdge(_chart_* chart, std::int32_t edge);

// Deletes roads that are no lines, resolves edges shared by roads and
// deletes No Passage lines on edges without a road; with report the counts
// are printed as warnings. 1 when an edge was shared or a No Passage line
// orphaned.
int CheckRouterGraph(ConversionJob& job, _chart_* router, bool report);

// Drops every later reference to an edge that a road's line names earlier.
void RemoveDuplicateEdgeRefs(_chart_* router);

// Every road with a road type and a line of several edges becomes one
// object per edge (copies with all attributes).
void SplitRoadsToEdges(_chart_* router);
