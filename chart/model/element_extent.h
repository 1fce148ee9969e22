#pragma once
// Extents (inclusive bounding boxes) of point lists, edges, lines and lists of
// edge references, and the box update that keeps edge and line records
// current.

#include <cstdint>

#include "chart/model/topology.h"

// The extent of count points (count at least 1; 0 gives the zero extent).
void ch_PointsExtent(ChExtent* extent, const _xy_* points, std::int32_t count);
// Grows a to cover b.
void ch_ExtentUnion(ChExtent* a, const ChExtent* b);
// The union of the boxes of the referenced edges (reference >> 8); extent is
// left alone for a count of 0. References to no live edge are passed over.
void ch_RefsExtent(const ChTopology* topology, std::int32_t count, const ChElementRef* refs, ChExtent* extent);
// Recomputes an edge's box and degenerate flag (no vertices, or all at one
// position and not 3D); 1 when the box changed, 0 when not (or bad index).
int ch_UpdateEdgeExtent(ChTopology* topology, std::int32_t edge);
// Stores the union of a line's edge boxes; 1 when it changed, 0 when unchanged,
// the line has no edges, or the index is bad.
int ch_UpdateLineExtent(ChTopology* topology, std::int32_t line);
// 1 when the extents of the two reference lists overlap (touching counts);
// 0 otherwise or when either list is empty.
int ch_RefsExtentsOverlap(const ChTopology* topology, std::int32_t count1, const ChElementRef* refs1,
                          std::int32_t count2, const ChElementRef* refs2);
