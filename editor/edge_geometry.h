#pragma once
// Geometry and messages shared by the edit modes: points kept inside a
// chart, arcs and circles as chart points, the nearest point of a segment,
// and the texts of the chart engine's error codes.

#include <cstdint>
#include <string>
#include <vector>

#include "chart/model/chart_types.h"
#include "workspace/ctx_selection_set.h"  // SnapToAxisOrDiagonal

struct _chart_;
struct ChTopology;

namespace editor {

// The point moved into [x0, x1 - 1] x [y0, y1 - 1].
_xy_ ClampPointToRect(const _xy_& point, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);

// The points of the arc around centre from start to the direction of end
// (the shorter way), or of the whole circle through start without an end:
// start first, then a point every degree and one at the end, each clamped
// into the chart's extent; repeated points and points on a straight run are
// left out. The number of points (1 when they all coincide).
std::int32_t MakeArcPoints(const _xy_& centre, const _xy_& start, const _xy_* end, std::vector<_xy_>& out,
                           const _chart_* chart);

// The point of segment a-b nearest to p, found by halving the segment, each
// coordinate rounded half away from zero.
_xy_ NearestPointOnSegment(const _xy_& p, const _xy_& a, const _xy_& b);

// A point inside the chart passes; one outside is put on the border after
// "Coordinate is out of chart... Set <word> on chart border?" is answered
// Yes, else refused.
bool ConfirmPointInChart(const _chart_* chart, _xy_& point, const char* word);

// How far the point is from the edge: twice the tolerance when it lies
// outside the edge's box grown by the tolerance, else the distance to the
// nearest segment.
std::int32_t EdgeDistance(const ChTopology* topology, std::int32_t edge, std::int32_t tolerance, const _xy_& point);

// Shows the text of a chart engine code (nothing for 0) and returns the code.
int ShowChartError(int code);
// The text ShowChartError shows.
std::string ChartErrorText(int code);

}  // namespace editor
