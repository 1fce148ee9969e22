/*
 * Keeps integer bounding boxes, tests points against rings and converts degrees to wrapping 32-bit
 * angles. For longitudes, LonRect_AddPoint gathers a plain box together with the x values nearest
 * zero on either side, and LonRect_Finish then decides once whether the box crosses 180 degrees.
 * Both point-in-polygon tests share one winding count that sums quadrant changes from vertex to
 * vertex. Nothing is kept between calls except in the rectangles the caller passes.
 */
#include "kwlib/geometry/geometry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

// Minimum and maximum are tested independently, because the first point added to an empty
// rectangle has to set both.
void Rect_AddPoint(std::int32_t x, std::int32_t y, IntRect* rect) {
  if (x < rect->minX) rect->minX = x;
  if (x > rect->maxX) rect->maxX = x;
  if (y < rect->minY) rect->minY = y;
  if (y > rect->maxY) rect->maxY = y;
}

IntRect* Rect_IncludePoint(IntRect* rect, const IntPoint* point) {
  Rect_AddPoint(point->x, point->y, rect);
  return rect;
}

// The other rectangle must not be empty: its default corners would stretch this one over the whole
// 32-bit range.
IntRect* Rect_IncludeRect(IntRect* rect, const IntRect* other) {
  Rect_AddPoint(other->minX, other->minY, rect);
  Rect_AddPoint(other->maxX, other->maxY, rect);
  return rect;
}

bool Rect_ContainsPoint(const IntRect* rect, const IntPoint* point) {
  return rect->minX <= point->x && point->x <= rect->maxX && rect->minY <= point->y && point->y <= rect->maxY;
}

void LonRect_AddPoint(std::int32_t x, std::int32_t y, LonRect* rect) {
  Rect_AddPoint(x, y, &rect->rect);
  if (x < 0 && x > rect->largestNegativeX) rect->largestNegativeX = x;
  if (x >= 0 && x < rect->smallestNonNegativeX) rect->smallestNonNegativeX = x;
}

namespace {

bool inLongitudeRange(std::int32_t v, std::int32_t low, std::int32_t high) {
  return low <= high ? (low <= v && v <= high) : (v >= low || v <= high);
}

}  // namespace

void LonRect_Union(const IntRect* a, IntRect* b) {
  if (b->minX >= b->maxX || b->minY >= b->maxY) {
    *b = *a;
    return;
  }
  b->minY = std::min(a->minY, b->minY);
  b->maxY = std::max(a->maxY, b->maxY);
  // The flags tell which ends of each range lie in the other. With a = 5..15 and b = 10..20 only
  // a's upper end lies in b, so b takes a's lower end and becomes 5..20.
  const bool f = inLongitudeRange(a->minX, b->minX, b->maxX), h = inLongitudeRange(a->maxX, b->minX, b->maxX);
  const bool l = inLongitudeRange(b->minX, a->minX, a->maxX), o = inLongitudeRange(b->maxX, a->minX, a->maxX);
  if (f && h) {
    if (l && o) {
      b->minX = INT32_MIN;
      b->maxX = INT32_MAX;
    }
  } else if (l && o) {
    if (!f && !h) {
      b->minX = a->minX;
      b->maxX = a->maxX;
    }
  } else if (!f && !h) {
    if (!l && !o) {
      b->minX = std::min(b->minX, a->minX);
      b->maxX = std::max(b->maxX, a->maxX);
    }
  } else if (h) {
    b->minX = a->minX;
  } else {
    b->maxX = a->maxX;
  }
}

void LonRect_Finish(LonRect* rect) {
  const bool bothSides = rect->largestNegativeX != INT32_MIN && rect->smallestNonNegativeX != INT32_MAX;
  const std::int64_t width = std::int64_t(rect->rect.maxX) - rect->rect.minX;
  // Points at 170 and -170 degrees span 340 in the plain box, more than half the circle, so it
  // becomes 170 to -170. Rect_ContainsPoint finds no point in such a box, since its test does not
  // wrap.
  if (bothSides && width > 0x7FFFFFFF) {
    rect->rect.minX = rect->smallestNonNegativeX;
    rect->rect.maxX = rect->largestNegativeX;
  }
  rect->largestNegativeX = INT32_MIN;
  rect->smallestNonNegativeX = INT32_MAX;
}

// Codes rise clockwise with y up: 0 lower left, 1 upper left, 2 upper right, 3 lower right. The
// half-axes +x and +y count as 2, -x and -y as 0, so opposite directions always differ by 2. The
// winding count relies on this to find a point lying on an edge.
int Quadrant(std::int64_t dx, std::int64_t dy) {
  if (dx > 0) return dy < 0 ? 3 : 2;
  if (dx < 0) return dy > 0 ? 1 : 0;
  return dy > 0 ? 2 : dy < 0 ? 0 : -1;
}

namespace {

// Winding count of the ring around (px, py) / scale, exactly: the vertices are
// scaled instead of the point divided, and the side test is taken in 128 bits.
int windingOfScaledPoint(std::int64_t px, std::int64_t py, std::int64_t scale, std::int64_t shift,
                         const IntPoint* vertices, std::uint32_t vertexCount) {
  if (vertexCount == 0) return 0;
  auto vx = [&](std::uint32_t i) { return (std::int64_t(vertices[i].x) - shift) * scale; };
  auto vy = [&](std::uint32_t i) { return std::int64_t(vertices[i].y) * scale; };
  const bool closed = vertexCount > 1 && vertices[vertexCount - 1].x == vertices[0].x &&
                      vertices[vertexCount - 1].y == vertices[0].y;
  // Whether or not the ring repeats its first vertex at the end, the walk takes the closing edge
  // exactly once.
  const std::uint32_t steps = closed ? vertexCount - 1 : vertexCount;
  int previousQuadrant = Quadrant(vx(0) - px, vy(0) - py);
  if (previousQuadrant < 0) return 1;
  int sum = 0;
  std::uint32_t previous = 0;
  for (std::uint32_t step = 1; step <= steps; ++step) {
    const std::uint32_t current = step % vertexCount;
    const int quadrant = Quadrant(vx(current) - px, vy(current) - py);
    if (quadrant < 0) return 1;
    int n = quadrant - previousQuadrant;
    // A step from code 3 to 0 is one quadrant forward, not three back.
    if (n < -2) n += 4;
    else if (n > 2) n -= 4;
    // A jump to the opposite quadrant may pass the point on either side, and the cross product
    // tells which. Around (0, 0) the edge (-1, -1) to (2, 1) gives -1: it passes below,
    // counterclockwise, so n is -2.
    if (n == 2 || n == -2) {
      const __int128 cross = __int128(vy(current) - vy(previous)) * (px - vx(previous)) -
                             __int128(vx(current) - vx(previous)) * (py - vy(previous));
      if (cross == 0) return 2;
      n = cross < 0 ? -2 : 2;
    }
    sum += n;
    previous = current;
    previousQuadrant = quadrant;
  }
  // A full turn sums to 4 quadrants, so the result is a multiple of 8 and cannot be mistaken for
  // the codes 1 and 2.
  return sum * 2;
}

}  // namespace

int RingOrientation(std::uint32_t pointCount, const IntPoint* points) {
  if (pointCount < 3 || !points) return 0;
  std::uint32_t lowest = 0;
  for (std::uint32_t i = 1; i < pointCount; ++i)
    if (points[i].y < points[lowest].y) lowest = i;
  const IntPoint low = points[lowest];
  const auto same = [&](const IntPoint& p) { return p.x == low.x && p.y == low.y; };
  // Both searches skip copies of the lowest point, such as a repeated closing vertex, which would
  // give an edge of zero length and no turn.
  std::uint32_t previous = lowest, next = lowest;
  for (std::uint32_t step = 1; step < pointCount && same(points[previous]); ++step)
    previous = (lowest + pointCount - step) % pointCount;
  for (std::uint32_t step = 1; step < pointCount && same(points[next]); ++step) next = (lowest + step) % pointCount;
  if (same(points[previous]) || same(points[next])) return 0;
  // Both neighbours lie on or above the lowest point, so the sign of the cross
  // product tells the turn; on one line (several lowest points) x decides.
  const std::int64_t ax = std::int64_t{points[previous].x} - low.x, ay = std::int64_t{points[previous].y} - low.y;
  const std::int64_t bx = std::int64_t{points[next].x} - low.x, by = std::int64_t{points[next].y} - low.y;
  const __int128 cross = static_cast<__int128>(ax) * by - static_cast<__int128>(ay) * bx;
  // With the lowest point at (0, 0), previous (2, 1) and next (-1, 2) the cross product is 5, so
  // the ring is clockwise.
  if (cross != 0) return cross > 0 ? 1 : 0;
  return points[previous].x > points[next].x ? 1 : 0;
}

int PointInPolygon(const IntPoint* point, const IntPoint* vertices, std::uint32_t vertexCount, std::int32_t xOffset,
                   std::int32_t offsetLimit) {
  // Shifting every x alike changes no winding; it only keeps a zero-width ring's
  // differences small.
  const std::int64_t shift = xOffset >= offsetLimit ? xOffset : 0;
  // The point is shifted here and the vertices inside the call; both must use the same shift.
  return windingOfScaledPoint(point->x - shift, point->y, 1, shift, vertices, vertexCount);
}

int PointInPolygonScaled(std::int64_t x, std::int64_t y, std::int32_t scale, const IntPoint* vertices,
                         std::uint32_t vertexCount) {
  // x and y arrive already multiplied by scale: the point (2.5, 1) at scale 2 is passed as (5, 2).
  return windingOfScaledPoint(x, y, scale, 0, vertices, vertexCount);
}

bool Angle_InArc(std::int32_t a, std::int32_t b, std::int32_t c) {
  return a <= b ? (a <= c && c <= b) : (c >= a || c <= b);
}

std::int32_t degreesToAngle(double degrees) {
  const double units = std::trunc(degrees * kAngleUnitsPerDegree);
  // The negated comparison also catches NaN, and the limit lies just below 2^63, so the 64-bit
  // conversion is defined.
  if (!(std::fabs(units) < 9.2e18)) return INT32_MIN;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(units)));
}

void Geo_DegreesToAngles(double latitude, double longitude, std::int32_t* x, std::int32_t* y) {
  if (latitude == DBL_MAX || longitude == DBL_MAX) {
    *x = *y = INT32_MAX;
    return;
  }
  // Only the longitude is brought back, 190 becoming -170; it goes to x and the latitude to y, the
  // reverse of the parameter order.
  if (longitude > 180) longitude -= 360;
  else if (longitude < -180) longitude += 360;
  *x = degreesToAngle(longitude);
  *y = degreesToAngle(latitude);
}
