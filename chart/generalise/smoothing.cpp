/*
 * Smooths polylines by a sliding average or by a spline-like scheme, and routes a numbered
 * algorithm to its function. Both smoothers write into the shared output buffer, so their input
 * must not be an earlier result, which lives there too. The sliding average keeps the number of
 * points, while the spline makes new ones and leaves out the line's two ends.
 */
#include <algorithm>
#include <cmath>

#include "chart/generalise/detail/gen_buffers.h"
#include "chart/generalise/line_generalise.h"

namespace gd = chart::generalise::detail;

namespace {

// (next - previous) x (moved - p) > 0: the moved point lies left of the
// direction from the previous to the next point.
bool movesLeft(GenPoint previous, GenPoint next, GenPoint p, GenPoint moved) {
  return (next.x - previous.x) * (moved.y - p.y) - (next.y - previous.y) * (moved.x - p.x) > 0.0;
}

// One pass of the sliding average from in to out (count points).
void slidingAveragePass(const GenPoint* in, GenPoint* out, std::int32_t count, std::int32_t halfWindow, int side,
                        bool closed) {
  const std::int32_t last = count - 1;
  // The remainder of a negative number is negative in C++, hence the second step: for five points,
  // -1 becomes 4.
  auto wrap = [&](std::int64_t i) { return static_cast<std::int32_t>(((i % count) + count) % count); };
  for (std::int32_t i = 0; i < count; ++i) {
    // On an open line the window shrinks near the ends to stay symmetric: with a half width of 3,
    // point 1 averages only points 0 to 2.
    const std::int32_t w = closed ? halfWindow : std::min({i, last - i, halfWindow});
    if (!closed && (i == 0 || i == last)) {
      out[i] = in[i];
      continue;
    }
    double sumX = 0.0, sumY = 0.0;
    for (std::int64_t k = static_cast<std::int64_t>(i) - w; k <= i + w; ++k) {
      const GenPoint& q = in[wrap(k)];
      sumX += q.x;
      sumY += q.y;
    }
    const double n = 2.0 * w + 1.0;
    // A point at 0 between neighbours at 6 has the mean 4 and moves to 2.
    const GenPoint moved{(in[i].x + sumX / n) / 2.0, (in[i].y + sumY / n) / 2.0};
    // A closed line's neighbours wrap round, as its window does.
    const GenPoint previous = in[wrap(static_cast<std::int64_t>(i) - 1)], next = in[wrap(static_cast<std::int64_t>(i) + 1)];
    const bool left = movesLeft(previous, next, in[i], moved);
    // A move along the direction of the neighbours, or no move at all, counts as not left.
    const bool refused = (side == GEN_SIDE_RIGHT && left) || (side == GEN_SIDE_LEFT && !left);
    out[i] = refused ? in[i] : moved;
  }
}

}  // namespace

const GenPoint* Gen_SmoothMcMaster(const GenPoint* points, std::int32_t count, std::int32_t* resultCount, int window,
                                   int side, int repeat, int closed) {
  if (resultCount) *resultCount = 0;
  if (!points || count <= 0) return gd::outputBuffer(0);
  // The output buffer holds two lines: the result and the pass before it.
  GenPoint* buffer = gd::outputBuffer(2 * count);
  if (!buffer) return nullptr;
  // Two halves that swap roles let each pass read purely the previous pass, never points it has
  // just moved.
  GenPoint* result = buffer;
  GenPoint* previous = buffer + count;
  std::copy(points, points + count, result);
  // A window as large as the line or larger returns the points unchanged.
  if (window < count) {
    // An even window acts like the odd one below it: 4 gives a half width of 1, as 3 does.
    const std::int32_t halfWindow = window > 1 ? (window - 1) / 2 : 0;
    // At least one pass: a repeat count below 1 smooths once.
    for (int pass = 0; pass < std::max(repeat, 1); ++pass) {
      std::swap(result, previous);
      slidingAveragePass(previous, result, count, halfWindow, side, closed != 0);
    }
    // After an odd number of passes the result sits in the second half and has to move to the
    // front.
    if (result != buffer) std::copy(result, result + count, buffer);
  }
  if (resultCount) *resultCount = count;
  return buffer;
}

const GenPoint* Gen_SmoothSpline(const GenPoint* points, std::int32_t count, std::int32_t* resultCount,
                                 double tension) {
  if (resultCount) *resultCount = 0;
  const std::int32_t n = count > 2 ? 3 * (count - 2) : 0;
  GenPoint* out = gd::outputBuffer(n);
  if (!out || !points) return out;
  for (std::int32_t i = 1; i + 1 < count; ++i) {
    const GenPoint p0 = points[i - 1], p1 = points[i], p2 = points[i + 1];
    const double toPrevious = std::hypot(p1.x - p0.x, p1.y - p0.y), toNext = std::hypot(p2.x - p1.x, p2.y - p1.y);
    // The ratio rescales the next segment to half the length of the previous one; a segment
    // without length drops the term instead of dividing by zero.
    const double r = toNext == 0.0 ? 0.0 : toPrevious / (2.0 * toNext);
    const double rAfter = toPrevious == 0.0 ? 0.0 : toNext / (2.0 * toPrevious);
    GenPoint* three = out + 3 * (i - 1);
    // For (0, 0), (10, 0), (10, 10) and a tension of 0.5, the new points are (7.5, -1.25) and
    // (11.25, 2.5), so the curve bulges outside the corner.
    three[0] = {((p0.x + p1.x) / 2.0 + p1.x - (p2.x - p1.x) * tension * r) / 2.0,
                ((p0.y + p1.y) / 2.0 + p1.y - (p2.y - p1.y) * tension * r) / 2.0};
    three[1] = p1;
    three[2] = {((p2.x + p1.x) / 2.0 + p1.x - (p0.x - p1.x) * tension * rAfter) / 2.0,
                ((p2.y + p1.y) / 2.0 + p1.y - (p0.y - p1.y) * tension * rAfter) / 2.0};
  }
  if (resultCount) *resultCount = n;
  return out;
}

const GenPoint* Gen_Run(const GenPoint* points, std::int32_t count, std::int32_t* resultCount, int algorithm,
                        double tolerance, double angle, int window, int side, int repeat, int closed, double tension) {
  // Each algorithm reads just its own settings; the other arguments are ignored.
  switch (algorithm) {
    case GEN_SIMPLIFY_PERPENDICULAR: return Gen_SimplifyPerpDist(points, count, resultCount, tolerance);
    case GEN_SIMPLIFY_ANGLE: return Gen_SimplifyAngle(points, count, resultCount, tolerance, angle);
    case GEN_SMOOTH_SLIDING_AVERAGE:
      return Gen_SmoothMcMaster(points, count, resultCount, window, side, repeat, closed);
    case GEN_SMOOTH_SPLINE: return Gen_SmoothSpline(points, count, resultCount, tension);
    default:
      if (resultCount) *resultCount = 0;
      return nullptr;
  }
}
