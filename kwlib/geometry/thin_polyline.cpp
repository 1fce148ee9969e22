/*
 * Walks the points once, comparing interior ones with the last point kept, and packs the survivors
 * toward the front of the same array. The first and last points survive whatever the distances.
 * The PolylineThinner functions convert floating-point distances and then run the same loop.
 */
#include "kwlib/geometry/thin_polyline.h"

#include <cmath>
#include <cstdlib>

namespace {

// Coordinates are widened before subtracting, so far-apart points cannot overflow 32 bits.
std::int64_t manhattanDistance(const IntPoint& a, const IntPoint& b) {
  return std::llabs(std::int64_t(a.x) - b.x) + std::llabs(std::int64_t(a.y) - b.y);
}

std::int32_t truncatedDistance(double value) {
  // NaN becomes 0; casting it, or a value out of range, would be undefined.
  if (!(value == value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<std::int32_t>(std::trunc(value));
}

}  // namespace

void ThinPolyline_Init(ThinPolylineParams* params, std::int32_t nearDistance, std::int32_t farDistance) {
  params->nearDistance = nearDistance;
  params->farDistance = farDistance;
}

std::int32_t ThinPolyline(const ThinPolylineParams* params, IntPoint* points, std::int32_t n) {
  if (n < 2) return n;
  std::int32_t kept = 1;
  IntPoint remembered{};
  bool hasRemembered = false;
  bool keepNext = false;  // the point after a far jump is kept unconditionally
  // With near 5, far 20 and x = 0, 3, 30, 31, 33, 34: 3 is remembered, 30 is a jump and brings 3
  // back, 31 is kept as its follower, 33 is dropped and 34 ends the line.
  for (std::int32_t i = 1; i < n - 1; ++i) {
    const IntPoint point = points[i];
    if (keepNext) {
      points[kept++] = point;
      hasRemembered = keepNext = false;
      continue;
    }
    const std::int64_t distance = manhattanDistance(point, points[kept - 1]);
    if (distance > params->farDistance) {
      // The remembered point had been dropped, so a slot is free and both writes stay at or before
      // index i.
      if (hasRemembered) points[kept++] = remembered;
      points[kept++] = point;
      hasRemembered = false;
      keepNext = true;
    } else if (distance > params->nearDistance) {
      points[kept++] = point;
      hasRemembered = false;
    } else {
      remembered = point;
      hasRemembered = true;
    }
  }
  const IntPoint last = points[n - 1];
  if (hasRemembered && manhattanDistance(last, points[kept - 1]) > params->farDistance) points[kept++] = remembered;
  points[kept++] = last;
  return kept;
}

void PolylineThinner_Init(PolylineThinner* thinner, double minimum, double maximum) {
  ThinPolyline_Init(thinner, truncatedDistance(minimum), truncatedDistance(maximum));
}

std::int32_t PolylineThinner_Thin(const PolylineThinner* thinner, IntPoint* points, std::int32_t n) {
  return ThinPolyline(thinner, points, n);
}
