#pragma once
// Line measures of the paper-chart parameter modes: compass bearings, the
// distance of a point along a line and from it, and a line's points as the
// output engine draws it with its shifts and end offsets. Plain computations
// over chart data; integer results are rounded as stated.

#include <cstdint>

#include "chart/model/chart_types.h"

struct ChTopology;

namespace editor::paper {

// 0 for (0, 0); else (atan2(dy, dx) in degrees + 450) modulo 360, negated
// with flag: the compass bearing where y grows southwards.
double BearingDegrees(double dx, double dy, int flag);
// The smaller angle between two whole-degree directions.
int AngleDifference(int a, int b);

// The slant of a direction (degrees, atan2 of the chart vector) seen from a
// feature of the orientation: (direction + 450 - orientation) modulo 360,
// folded into -45 to 45 as the output engine slants.
double SlantOfDirection(double directionDegrees, double orientationDegrees);

// The digits of a depth figure: those of the integer part of |value|, at
// least one (0, negative and huge values included).
int FigureDigits(double value);

// Point k of the edge at position i of the line's references, counted in
// the line's direction (a reversed reference counts from the edge's end).
_xy_ LineEdgePoint(const ChTopology& topology, const ChElementRef* refs, std::int32_t i, std::int32_t k);
// From point n of the edge at position i, the first point in the step's
// direction (+1 or -1) at another position; at the line's first or last
// point the last point reached.
_xy_ NextDistinctLinePoint(const ChTopology& topology, std::int32_t line, std::int32_t i, std::int32_t n, int step);

// How far along the line the point lies (to the nearest segment's foot),
// rounded; -1 for a bad line or without memory.
std::int32_t AlongLineDistance(std::int32_t line, const ChTopology& topology, _xy_ point);
// The point's distance from the line, signed by its side (+ left of the
// line's direction), rounded; -1 for a bad line or without memory.
std::int32_t SignedLineOffset(std::int32_t line, const ChTopology& topology, _xy_ point);

// Shifts the polyline sideways by distance in place (positive: left of its
// direction); inner points go to the crossing of their moved neighbouring
// segments, coordinates truncated toward zero.
void OffsetPolyline(std::int32_t count, _xy_* points, double distance);

// The line as drawn: shifted sideways by side, its start moved forward by
// along + startOffset and its end by -along - endOffset (negative moves
// extend it). A new array on the process heap the caller frees, with its
// count; null for a bad line or without memory.
_xy_* DrawnLinePoints(double along, double side, double startOffset, double endOffset, std::int32_t* count,
                      std::int32_t line, const ChTopology& topology);

}  // namespace editor::paper
