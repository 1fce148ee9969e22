#pragma once
// Map entry and exit points: where the roads of a map's most detailed level
// end on (or near) the outline of an area or a line object, an entry/exit
// point object (class 1668) is placed on the road's end node.

#include <cstdint>

#include "chart/model/chart_handle.h"

// The number of points made; -1 no memory for the outline, -2 the object
// (feature row + 1) has no line or area geometry, -3 no road has a level.
// Distances in metres: end nodes inside the outline within insideDistance
// of it, and outside within outsideDistance (0: none outside), qualify, as
// does every end node on the outline.
std::int32_t SetMapEntryExit(_chart_* chart, std::int32_t objectNumber, double insideDistance,
                             double outsideDistance);

// The squared distance from P to the segment AB.
double SegmentDistance2(double ax, double ay, double bx, double by, double px, double py);
// 1 when the point's squared distance to some segment of the polyline is
// below limit2; 0 for fewer than two points.
int NearPolyline(_xy_ point, const _xy_* points, std::int32_t count, double limit2);
// 1 when exactly one (edge at the node, road of the level on that edge) pair
// exists, with the edge and the road's row.
int SingleRoadAtNode(std::int32_t node, _chart_* chart, std::int32_t level, std::int32_t& edge, std::int32_t& road);
// 1 when a point was made on the node: it must begin or end the road's line
// and carry no entry/exit point yet.
int AddEntryExitPoint(std::int32_t road, _chart_* chart, std::int32_t node);
