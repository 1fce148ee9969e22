#pragma once
// Pure arithmetic on points and point arrays (no element records): the
// point-on-segment test, turning numbers of closed point rings and comparison
// of point lists. They sit in the model so the element status updates and
// edits can use them; the geometry library builds on them.

#include <cstdint>

#include "chart/model/chart_types.h"

// The crossing of due east at vertex a between the incoming direction (from
// the previous point c) and the outgoing one (to the next point b): +1 when
// the direction passes from north to south turning clockwise through east,
// -1 when it passes from south to north counter-clockwise through east, else 0.
int ch_CornerTurn(_xy_ a, _xy_ b, _xy_ c);

// Turning number of the closed ring of count points (first point not
// repeated, no two equal consecutive points): +1 for a simple counter-clockwise
// ring, -1 for a simple clockwise one, anything else for a ring that winds
// more than once or crosses itself.
int ch_PointsTurning(const _xy_* points, std::int32_t count);

// 1 when both lists hold the same points, -1 when the second holds them in
// reverse order, 0 when they differ (or their counts do).
int ch_ComparePointLists(std::int32_t count1, const _xy_* points1, std::int32_t count2, const _xy_* points2);

// 1 when c lies in the inclusive extent of a and b.
int ch_PointInSegmentBox(_xy_ a, _xy_ b, _xy_ c);
// 1 when p lies on the closed segment a-b (exact).
int ch_PointOnSegment(_xy_ a, _xy_ p, _xy_ b);

// Reverses count points in place (0 or 1 points stay as they are).
void ReversePoints(std::int32_t count, _xy_* points);
