#pragma once
// Rebuilding one area from its edges: the edges are split where they cross
// themselves and each other, edges of no extent and edges traversed twice
// (slits) are dropped, and the rings are assembled anew. An area whose
// boundary crosses itself becomes several areas; its features are copied
// onto each further one.

#include <cstdint>

#include "chart/model/chart_handle.h"

namespace chart::model {
class NodesByPosition;
}

// 1 when b's end nodes are a's (in either order) and both edges have the
// same vertices (in either direction).
int IsDuplicateEdge(const ChTopology* topology, std::int32_t a, std::int32_t b);

// The number of areas the area was rebuilt into (it keeps the first); 0
// when no ring could be assembled or memory failed, the area unchanged. A
// run of rebuilds may pass an index of the nodes by position that it keeps
// over the run, which its splits then share instead of each finding the
// node at a split point among every node of the chart.
int ReassembleArea(_chart_* chart, std::int32_t area, chart::model::NodesByPosition* nodes = nullptr);

// Rebuilds one line from its own edge references: references to degenerate
// edges and edges of no extent are dropped, and each edge is turned so that
// it starts where the previous one ended (at the second edge the first edge
// may be turned instead). 0 when the line is unchanged or rewritten, 1 when
// memory fails, 8 when no reference is left or the line is not live, else
// the code of ch_EditLine.
int ReassembleContour(_chart_* chart, std::int32_t line);
