#pragma once
// Chains of roads through their end nodes, and the preparation of a router
// chart's road graph that merges roads continuing one another with equal
// attributes and orders the roads along their chains.

#include <cstdint>
#include <vector>

#include "chart/model/chart_handle.h"

struct ConversionJob;

// Start and end node of a line: the begin node of its first edge (its end
// node when the reference is reversed) and the end node of its last edge
// (its begin node when reversed). 0 for a line without references.
struct LineEnds {
  std::int32_t start = 0, end = 0;
};
LineEnds LineEndNodes(std::int32_t line, const ChTopology& topology);

// Marks of the chain search: a row with a non-zero mark is passed over.
using RoadMarks = std::vector<std::uint8_t>;

// The first object at the node that continues a chain (see FollowRoadChain):
// row + 1 when its line starts at the node, -(row + 1) when it ends there;
// 0 when none.
std::int32_t FindNextRoad(_chart_* chart, const RoadMarks& marks, std::int32_t reference, std::int64_t roadType,
                          std::int32_t node, bool forward);
// Follows the chain from the node: each match is marked, appended to the
// output and continued from its other end, with the match as reference
// object (or by road type while following by type, unless the type is 0).
// reference -1: by road type. The chain's length.
std::int32_t FollowRoadChain(_chart_* chart, RoadMarks* marks, std::int32_t reference, std::int64_t roadType,
                             std::int32_t node, std::vector<std::int32_t>* output, bool forward);

// Splits roads into edges, converts their texts to wide texts, merges chains
// of equal roads, orders roads along their chains (turning round those that
// point against their chain) and tidies the chart.
void PrepareRoadGraph(ConversionJob& job, _chart_* router);
