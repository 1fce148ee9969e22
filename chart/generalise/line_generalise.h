#pragma once
// Four algorithms that simplify or smooth one polyline of real points:
//   0 Douglas-Peucker by perpendicular distance, kept vertices shifted to fit
//     both neighbouring spans;
//   1 Douglas-Peucker by distance, re-inserting vertices at a sharp angle;
//   2 McMaster's sliding average with a side restriction;
//   3 spline-like smoothing, three points for every inner vertex.
//
// The work buffers are process-wide: one generalisation runs at a time, from
// one thread (Gen_AllocBuffers before a run over many lines, Gen_FreeBuffers
// after it; calls without them make the buffers on demand). A result points
// into the output buffer and stays valid only until the next call; null
// means no memory.

#include <cstdint>

struct GenPoint {
  double x;
  double y;
};

// The algorithm numbers of Gen_Run.
enum GenAlgorithm : int {
  GEN_SIMPLIFY_PERPENDICULAR = 0,
  GEN_SIMPLIFY_ANGLE = 1,
  GEN_SMOOTH_SLIDING_AVERAGE = 2,
  GEN_SMOOTH_SPLINE = 3,
};

// Sides of the sliding average: which way a point may move.
enum GenSide : int { GEN_SIDE_BOTH = 0, GEN_SIDE_RIGHT = 1, GEN_SIDE_LEFT = 2 };

// Runs one algorithm; null for an unknown algorithm or no memory.
const GenPoint* Gen_Run(const GenPoint* points, std::int32_t count, std::int32_t* resultCount, int algorithm,
                        double tolerance, double angle, int window, int side, int repeat, int closed, double tension);

// Kept: the points farther than the tolerance from the spans of the others.
const GenPoint* Gen_SimplifyPerpDist(const GenPoint* points, std::int32_t count, std::int32_t* resultCount,
                                     double tolerance);
// Kept: the points not strictly closer than the tolerance, and dropped points
// whose larger base angle against their kept neighbours reaches angle (radians).
const GenPoint* Gen_SimplifyAngle(const GenPoint* points, std::int32_t count, std::int32_t* resultCount,
                                  double tolerance, double angle);
// Every point moved halfway to the mean of the window around it (open lines
// keep their ends), repeat times; side restricts the moves.
const GenPoint* Gen_SmoothMcMaster(const GenPoint* points, std::int32_t count, std::int32_t* resultCount, int window,
                                   int side, int repeat, int closed);
// 3 (n - 2) points for n: before, at and after every inner point.
const GenPoint* Gen_SmoothSpline(const GenPoint* points, std::int32_t count, std::int32_t* resultCount,
                                 double tension);

// Distance from p to the segment a-b (to a when the segment has no length).
double Gen_PointSegmentDistance(GenPoint p, GenPoint a, GenPoint b);

// Work buffers for lines of up to largestCount points; 1 when had, 0 when not.
int Gen_AllocBuffers(std::int32_t largestCount);
void Gen_FreeBuffers();
