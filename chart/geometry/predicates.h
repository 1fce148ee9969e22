#pragma once
// Exact predicates on integer points and segments: distances, orientation,
// point-on-segment tests, the contact code of two segments, the crossing point
// of two segments and the side of a point at a corner. No tolerance anywhere:
// points are equal only when both coordinates are, and collinearity is an
// exact test on 128-bit products.

#include <cstdint>

#include "chart/model/chart_types.h"
#include "chart/model/plane_math.h"

// Contact code bits of ch_SegmentsCross for segment 1 P-Q and segment 2 R-T.
inline constexpr int kChContactPInside2 = 0x001;  // P strictly inside segment 2
inline constexpr int kChContactPEqualsR = 0x002;
inline constexpr int kChContactPEqualsT = 0x004;
inline constexpr int kChContactQInside2 = 0x008;  // Q strictly inside segment 2
inline constexpr int kChContactQEqualsR = 0x010;
inline constexpr int kChContactQEqualsT = 0x020;
inline constexpr int kChContactRInside1 = 0x040;  // R strictly inside segment 1
inline constexpr int kChContactTInside1 = 0x080;  // T strictly inside segment 1
inline constexpr int kChContactCrossing = 0x100;  // the interiors cross in one point

// The point of the last contact found by ch_LineIntersection and the ring
// contact classification, read right after the call that reported it. One per
// thread: charts are tidied and cut on several threads at once.
extern constinit thread_local _xy_ ch_LastContactPoint;

// Distance between two points, truncated towards zero (saturated at INT32_MAX).
std::int32_t ch_PointDistance(_xy_ a, _xy_ b);
// Distance from p to the closed segment a-b, rounded (a = b: the distance to a).
std::int32_t ch_PointSegmentDistance(_xy_ a, _xy_ b, _xy_ p);

// +1 when a, b, c turn counter-clockwise (x to the right, y up), -1 clockwise,
// 0 collinear. Exact.
int ch_Orientation(_xy_ a, _xy_ b, _xy_ c);
// The same for real coordinates.
int ch_OrientationD(double ax, double ay, double bx, double by, double cx, double cy);

// ch_PointInSegmentBox and ch_PointOnSegment: chart/model/plane_math.h.
// 1 when c lies on the segment a-b and equals neither end.
int ch_PointInsideSegment(_xy_ a, _xy_ b, _xy_ c);

// The contact code of segment 1 P-Q and segment 2 R-T: one bit when the
// segments are not collinear, the union of the bits that apply when they are,
// 0 for no contact.
int ch_SegmentsCross(_xy_ p, _xy_ q, _xy_ r, _xy_ t);

// Writes the crossing point of the lines P-Q and R-T, each coordinate rounded
// half away from zero, to ch_LastContactPoint (the null point for parallel lines).
void ch_LineIntersection(_xy_ p, _xy_ q, _xy_ r, _xy_ t);

// +1 when d lies left of the path a-b-c, -1 right of it, 0 on it.
int ch_PointSideOfCorner(_xy_ a, _xy_ b, _xy_ c, _xy_ d);
