#pragma once
// Geometry helpers the editor, the output engine, the chart engine's search
// and the export's update logs share: the crossing of two lines, the step back
// to the previous contour in use, and the position text of an edge.

#include <string>

#include "chart/model/chart_handle.h"
#include "chart/model/element_view.h"

// The crossing of the line through (x1, y1), (x2, y2) with the line through
// (x3, y3), (x4, y4): 1 with the point written, 0 when the lines count as
// parallel (outputs untouched). Lines are parallel when their directions'
// cross product is at most 1e-12 times the product of their lengths, so the
// answer does not depend on how long the segments are.
int IntersectLines(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                   double* x, double* y);

// The nearest contour in use before slot position (slot 0 is never tested or
// returned; position may be the table's count); 0 when there is none.
std::int32_t PrevLiveContour(const chart::model::LineTable& lines, std::int32_t position);

// " -- <latitude> : <longitude>" of the edge's first vertex (choice 1), last
// vertex (-1) or middle (any other choice: vertex n / 2 of more than two, the
// half-way point of two), in the coordinate format and decimals of the
// library options, as ANSI text.
std::string UpdEdgePosText(int choice, const _chart_* chart, chart::model::EdgeRow edge);
// The same for the chart's edge of that index; empty for a chart without
// tables or an index outside the edge table.
std::string UpdEdgePosText(int choice, const _chart_* chart, std::int32_t edge);
