#pragma once
// Rebuilding a contour or an area from its edges. Areas: the edges are split where they cross
// themselves and each other, edges of no extent and edges traversed twice
// (slits) are dropped, and the rings are assembled anew. An area whose
// boundary crosses itself becomes several areas; its features are copied
// onto each further one.

#include <cstdint>

#include "chart/model/chart_handle.h"

// 1 when b's end nodes are a's (in either order) and both edges have the
// same vertices (in either direction).
int IsDuplicateEdge(const ChTopology* topology, std::int32_t a, std::int32_t b);

// A contour's edges made into one chain: edges marked degenerate or of a
// single point are dropped and the others turned so that each begins where
// the one before it ends (the first edge too, when only its start meets the
// second). 0 when nothing had to change (the contour untouched); 8 when no
// edge is left; 5 for no live contour; 1 for memory; else ch_EditLine's code.
int ReassembleContour(_chart_* chart, std::int32_t line);

// The number of areas the area was rebuilt into (it keeps the first); 0
// when no ring could be assembled or memory failed, the area unchanged.
int ReassembleArea(_chart_* chart, std::int32_t area);
