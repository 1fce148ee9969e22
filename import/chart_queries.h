#pragma once
// Element lists of the chart engine (process-heap blocks, count first) as
// vectors, for converters that walk a chart's topology.

#include <cstdint>
#include <vector>

#include "chart/model/chart_handle.h"

// The edges at a node, ascending without repeats.
std::vector<std::int32_t> ConvNodeEdges(const ChTopology* topology, std::int32_t node);
// The rows of the features that use the element (kind 1 node, 2 edge, 4 line,
// 8 area), directly or through the lines and areas holding it.
std::vector<std::int32_t> ConvElementFeatures(_chart_* chart, std::uint32_t kind, std::int32_t index);
// The signed edges of a line object (+i along edge i, -i against it); empty
// without line geometry.
std::vector<std::int32_t> ConvLineObjectEdges(_chart_* chart, std::int32_t row);
