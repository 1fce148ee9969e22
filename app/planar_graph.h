#pragma once
// Preparing a chart's edges for a planar graph: ends and vertices that come
// within a tolerance of other parts of the graph are made to touch them
// exactly, and nodes that nearly coincide are made to coincide, so that a
// later full split joins what the drawing shows as joined. No widgets.

#include <cstdint>

#include "chart/model/chart_handle.h"

class ApplicationProc;

namespace app {

// The squared distance from p to the segment a-b (to a when the segment has
// no length), in extended precision.
long double SquaredSegmentDistance(_xy_ p, _xy_ a, _xy_ b);

// Splits the edge where its own first or last vertex, or an inner vertex,
// comes within the squared tolerance of one of its other segments: the new
// edge the split made, or 0 when the edge has no such approach.
std::int32_t SplitEdgeAtApproach(_chart_* chart, std::int32_t edge, long double squaredTolerance);

// Another live 2D edge (not the excluded one) that has a vertex inside the
// square of half-size r around the point, or a segment crossing one of its
// diagonals; 0 when there is none.
std::int32_t FindEdgeNearPoint(std::int32_t r, _xy_ point, const ChTopology* topology, std::int32_t excluded);

struct PlanarPreparation {
  std::int32_t processed = 0;  // splits and moves
  std::int32_t phases = 0;
};

// The whole preparation with the tolerance in chart units (the search
// squares' half-size is the tolerance rounded half up), reporting through
// the indicator when given.
PlanarPreparation PrepareChartForPlanarGraph(_chart_* chart, double tolerance, ApplicationProc* progress);

}  // namespace app
