/*
 * Pins down the results of the integer geometry routines: point-in-polygon tests, bounding
 * rectangles, angle conversion, directions and ring orientation. Each test feeds small
 * hand-checkable shapes and then, where overflow matters, coordinates at the 32-bit limits. Angles
 * use the full 32-bit circle, so 180 degrees wraps to INT32_MIN, and unit vectors and azimuths
 * carry 16 fractional bits.
 */
#include "kwlib/geometry/geometry.h"

#include <gtest/gtest.h>

#include <cfloat>

#include "kwlib/geometry/direction.h"

namespace {

// The sign of a nonzero winding tells the ring's direction: -8 inside a counter-clockwise ring, 8
// inside a clockwise one. A point on an edge gives 2, on a vertex 1, and outside 0. Repeating the
// first vertex at the end must not change the answer.
TEST(Geometry, PointInPolygonCountsWindings) {
  const IntPoint square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const IntPoint reversed[] = {{0, 10}, {10, 10}, {10, 0}, {0, 0}};
  const IntPoint closed[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
  struct Case {
    IntPoint point;
    int result;
  } cases[] = {{{5, 5}, -8}, {{15, 5}, 0}, {{10, 5}, 2}, {{0, 0}, 1}, {{5, 0}, 2}, {{-1, -1}, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(PointInPolygon(&c.point, square, 4, 0, INT32_MAX), c.result) << c.point.x << "," << c.point.y;
    EXPECT_EQ(PointInPolygon(&c.point, closed, 5, 0, INT32_MAX), c.result) << c.point.x << "," << c.point.y;
  }
  const IntPoint inside{5, 5};
  EXPECT_EQ(PointInPolygon(&inside, reversed, 4, 0, INT32_MAX), 8);
  // Far coordinates: the 64-bit differences keep the test exact.
  const IntPoint wide[] = {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MIN}, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MAX}};
  EXPECT_EQ(PointInPolygon(&inside, wide, 4, 0, INT32_MAX), -8);
  // Beside the diagonal of the whole plane the side test needs more than 64 bits.
  const IntPoint half[] = {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MIN}, {INT32_MAX, INT32_MAX}};
  // The closing edge of this triangle lies on y = x, and these points are one unit to either side
  // of it.
  const IntPoint above{0, 1}, below{1, 0};
  EXPECT_EQ(PointInPolygon(&above, half, 3, 0, INT32_MAX), 0);
  EXPECT_EQ(PointInPolygon(&below, half, 3, 0, INT32_MAX), -8);
}

// The point is (x / scale, y / scale), compared without rounding. At 13/6 the sloping edge y = x /
// 3 is at 13/18, so 2/6 is inside and 5/6 outside, while (12/6, 4/6) lies exactly on it.
TEST(Geometry, PointInPolygonScaledTestsFractionalPointsExactly) {
  const IntPoint sliver[] = {{0, 0}, {3, 0}, {3, 1}, {0, 0}};
  struct Case {
    std::int64_t x, y;
    std::int32_t scale;
    int result;
  } cases[] = {{13, 2, 6, -8},  {13, 5, 6, 0},  {12, 4, 6, 2},  {18, 6, 6, 1},
               {2, 1, 1, 0},    {2, 0, 1, 2},   {-1, 0, 3, 0},  {INT64_C(3) << 40, 1, 1 << 16, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(PointInPolygonScaled(c.x, c.y, c.scale, sliver, 4), c.result) << c.x << "," << c.y << "/" << c.scale;
}

TEST(Geometry, RectanglesAndTheDateLine) {
  IntRect rect;
  Rect_AddPoint(5, -3, &rect);
  const IntPoint point{-2, 7};
  Rect_IncludePoint(&rect, &point);
  EXPECT_EQ(rect.minX, -2);
  EXPECT_EQ(rect.maxY, 7);
  // The point just included is a corner, so the borders count as inside.
  EXPECT_TRUE(Rect_ContainsPoint(&rect, &point));
  const IntPoint outside{6, 0};
  EXPECT_FALSE(Rect_ContainsPoint(&rect, &outside));

  LonRect lon;
  LonRect_AddPoint(degreesToAngle(170), 0, &lon);
  LonRect_AddPoint(degreesToAngle(-170), 0, &lon);
  LonRect_Finish(&lon);
  // A minimum greater than the maximum means the box crosses the date line: it runs 20 degrees
  // east from 170 to -170 rather than 340 the other way. Points at 10 and -10 keep the ordinary
  // order.
  EXPECT_EQ(lon.rect.minX, degreesToAngle(170));
  EXPECT_EQ(lon.rect.maxX, degreesToAngle(-170));
  EXPECT_EQ(lon.largestNegativeX, INT32_MIN);

  LonRect narrow;
  LonRect_AddPoint(degreesToAngle(10), 0, &narrow);
  LonRect_AddPoint(degreesToAngle(-10), 0, &narrow);
  LonRect_Finish(&narrow);
  EXPECT_EQ(narrow.rect.minX, degreesToAngle(-10));
}

TEST(Geometry, ArcsAndDegrees) {
  EXPECT_TRUE(Angle_InArc(100, 50, 120));
  EXPECT_FALSE(Angle_InArc(100, 50, 70));
  EXPECT_TRUE(Angle_InArc(50, 100, 70));
  std::int32_t x = 0, y = 0;
  // Latitude comes first in the arguments, but longitude is written to x; 190 degrees east comes
  // out as -170.
  Geo_DegreesToAngles(55.75, 190.0, &x, &y);
  EXPECT_EQ(x, static_cast<std::int32_t>(-170 * kAngleUnitsPerDegree));
  EXPECT_EQ(y, static_cast<std::int32_t>(55.75 * kAngleUnitsPerDegree));
  // One value out of range sets both outputs to INT32_MAX, even though the longitude of 0 is
  // valid.
  Geo_DegreesToAngles(DBL_MAX, 0, &x, &y);
  EXPECT_EQ(x, INT32_MAX);
  EXPECT_EQ(y, INT32_MAX);
  EXPECT_EQ(degreesToAngle(90), 1073741824);
  EXPECT_EQ(degreesToAngle(180), INT32_MIN);  // wraps as the 32-bit circle does
}

// Azimuths run clockwise from north. The octant is not simply the azimuth divided by 45: exactly
// 45 stays in octant 0 and 90 in octant 1, while 180 opens octant 4 and 270 octant 6.
TEST(Direction, OctantsAndAzimuths) {
  struct Case {
    std::int32_t dx, dy, octant;
    double degrees;
  } cases[] = {{0, 100, 0, 0},     {100, 100, 0, 45},   {100, 0, 1, 90},    {100, -50, 2, 116.565},
               {0, -100, 4, 180},  {-100, -100, 4, 225}, {-100, 0, 6, 270}, {-50, 100, 7, 333.435}};
  for (const Case& c : cases) {
    DirectionRecord record;
    Direction_Compute(c.dx, &record, c.dy);
    EXPECT_EQ(record.octant, c.octant) << c.dx << "," << c.dy;
    EXPECT_NEAR(record.azimuth / 65536.0, c.degrees, 0.1) << c.dx << "," << c.dy;
  }
  DirectionRecord east;
  Direction_Compute(100, &east, 0);
  EXPECT_EQ(east.step, 2048);
  EXPECT_EQ(east.ux, 65536);
  EXPECT_EQ(east.uy, 0);
  EXPECT_EQ(east.ux2, 65536);
  DirectionRecord none;
  Direction_Compute(0, &none, 0);
  // A zero vector has no azimuth, which is marked by -1, yet it still gets a unit vector pointing
  // north.
  EXPECT_EQ(none.azimuth, -1);
  EXPECT_EQ(none.uy, 65536);
}

TEST(Direction, SegmentBoxSurroundsTheSegment) {
  DirectionRecord east;
  Direction_Compute(100, &east, 0);
  const IntPoint start{0, 0}, end{100, 0};
  IntPoint corners[4];
  // The width of 10 puts 5 units on each side and also 5 beyond each end. Corners go left and
  // right of the start, then right and left of the end.
  Segment_Box(&east, 65536, &start, &end, 10, corners);
  EXPECT_EQ(corners[0].x, -5);
  EXPECT_EQ(corners[0].y, 5);
  EXPECT_EQ(corners[1].x, -5);
  EXPECT_EQ(corners[1].y, -5);
  EXPECT_EQ(corners[2].x, 105);
  EXPECT_EQ(corners[2].y, -5);
  EXPECT_EQ(corners[3].x, 105);
  EXPECT_EQ(corners[3].y, 5);
}

}  // namespace

namespace {

TEST(RingOrientationTest, DirectionAtTheLowestPoint) {
  using P = IntPoint;
  // Expected is 1 for clockwise and 0 otherwise. In the rows with several points at the lowest y,
  // both neighbours of (5, 0) lie on the same level, so the turn at that point alone would decide
  // nothing.
  const struct {
    const char* name;
    std::vector<P> ring;
    int expected;
  } cases[] = {
      {"counter-clockwise square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 0},
      {"clockwise square", {{0, 0}, {0, 10}, {10, 10}, {10, 0}}, 1},
      {"clockwise triangle, lowest point in the middle", {{5, 10}, {10, 8}, {4, -3}, {0, 7}}, 1},
      {"counter-clockwise, repeated lowest point", {{5, 10}, {0, 7}, {4, -3}, {4, -3}, {4, -3}, {10, 8}}, 0},
      {"clockwise, repeated lowest point wrapping", {{4, -3}, {0, 7}, {5, 10}, {10, 8}, {4, -3}}, 1},
      {"several points at the lowest y, counter-clockwise", {{10, 0}, {10, 10}, {0, 10}, {0, 0}, {5, 0}}, 0},
      {"several points at the lowest y, clockwise", {{5, 0}, {0, 0}, {0, 10}, {10, 10}, {10, 0}}, 1},
      {"closed ring, last point repeats the first", {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}, 1},
      {"two points", {{0, 0}, {10, 10}}, 0},
      {"one repeated point", {{3, 3}, {3, 3}, {3, 3}}, 0},
      {"coordinates near the limits", {{-2147483647, -2147483647}, {-2147483647, 2147483647}, {2147483647, 0}}, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RingOrientation(static_cast<std::uint32_t>(c.ring.size()), c.ring.data()), c.expected) << c.name;
  // Null points give 0 as well, so 0 does not by itself prove a counter-clockwise ring.
  EXPECT_EQ(RingOrientation(3, nullptr), 0);
}

}  // namespace
