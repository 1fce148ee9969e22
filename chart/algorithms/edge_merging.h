#pragma once
// Joining edges and line features that continue each other: two edges that
// meet at a node of degree two become one edge; edges with the same vertices
// (either way round) collapse into one; line features of equal class,
// attributes and links that continue each other become one feature over one
// line.
//
// Buffers for feature rows (ch_CopyElementFeatures) hold at least the chart's
// live feature count; a null buffer makes the function take its own.

#include <cstdint>

#include "chart/model/chart_handle.h"
#include "chart/model/feature_types.h"

// Extends the kept edge over the removed one at the node they share and takes
// the removed edge out of every line that holds both. The removed edge and
// the node stay. 0; 1 no memory; 3 the edges do not both end at the node, or
// a line holding the removed edge lost it; 6 a 3D edge; else the code of the
// element operation that failed.
int ch_MergeTwoEdges(_chart_* chart, std::int32_t node, std::int32_t kept, std::int32_t removed);

// Merges the node's two edges into the first and deletes the second edge and
// the node. 4 unless the node has exactly two different edges that no
// feature uses directly, with as many containers (no area among them), the
// same 0x60 bits in every line holding both, and one line holding both.
int ch_MergeEdgesAtNode(_chart_* chart, std::int32_t node);

// Collapses edges of equal vertices, joins continuing line features (with
// directionFixed a feature is never turned round) and, with tidy, deletes
// unused lines and merges edges at nodes of degree two. 0; 1 no memory; 3
// null chart; else the code of the element operation that failed. With
// threads above 1, the features that cannot join are found ahead on that
// many threads: the same chart.
int ch_MergeEqualEdges(_chart_* chart, int directionFixed, int tidy, unsigned threads = 1);

// A feature's edge list: its line's references, or its own reference to a 2D
// edge (count 1); null and count 0 otherwise.
const ChElementRef* ch_FeatureEdgeList(const ChFeature* feature, const ChTopology* topology, std::int32_t* count);

// The one other feature that continues the feature's line at the node
// without coming back along the arriving edge: (row << 8) | 1 when it starts
// there, (row << 8) | 2 when it ends there; 0 when none, or when more than one
// could (or one with other links).
std::uint32_t ch_FindContinuingFeature(_chart_* chart, const ChFeature* feature, std::int32_t node,
                                       std::int32_t arrivingEdge, std::uint32_t* buffer);

// 0 when both lists have the same count and every pair of entries agrees in
// index and kind bits (the low four bits), else 1.
int ch_SameElementList(const ChElementRef* list, std::int32_t count, std::int32_t otherCount,
                       const ChElementRef* otherList);

// The vertices of an edge as a run to compare: byte length (8 per vertex),
// the edge index (negative for the reversed run) and the vertices.
struct ChPointRun {
  std::uint32_t byteLength;
  std::int32_t edge;
  const _xy_* vertices;
};
// Order of runs: byte length, then the vertex bytes (little-endian) as
// unsigned bytes; the index is not compared.
int ch_ComparePointRuns(const ChPointRun* first, const ChPointRun* second);

// 1 when a feature using the edge, directly or through its lines and areas,
// is one whose lines must keep their course (dictionary version 1650 with
// attribute 1651 = 4, or version 64003 and class 1666); else 0.
int ch_EdgeHasProtectedFeature(_chart_* chart, std::int32_t edge, std::uint32_t* buffer);
