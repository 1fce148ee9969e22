// Whole-degree angles, and positions and chords along device polylines.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "presentation/draw/draw_codes.h"
#include "presentation/draw/line_geometry.h"

namespace {

// Checks the geometry used to set text along device lines: whole-degree angles, table sines, and a
// segment list that turns a distance into a point or a chord. Angles are measured with y growing
// downwards, so (0, 5) is 90. Chord angles run the other way, as 360 minus the direction, and a
// chord over a bend takes the mean of both directions. The middle-point functions give the point
// at half the length, or the middle and angle of a chord starting there.
TEST(DrawAngle, WholeDegreesInEveryQuadrant) {
  // Fractions of a degree are dropped: (2, 1) is 26.57 degrees and gives 26. At 20 to 1 the
  // direction already counts as vertical, so (1, 20), really 87.1, gives 90. The zero vector also
  // gives 90.
  const struct {
    std::int32_t dx, dy;
    int degrees;
  } cases[] = {
      {1, 19, 86}, {1, 20, 90}, {0, -5, 270}, {0, 5, 90},   {-5, 0, 180}, {5, 0, 0},   {-1, -1, 225},
      {1, 1, 45},  {1, -1, 315}, {-1, 1, 135}, {2, 1, 26},  {-2, -1, 206}, {0, 0, 90},
  };
  for (const auto& c : cases) EXPECT_EQ(Draw_Angle(c.dx, c.dy), c.degrees) << c.dx << "," << c.dy;
}

TEST(DrawAngle, SinesAndCosinesFromTheTable) {
  const struct {
    int degrees;
    double sine, cosine;
  } cases[] = {{0, 0, 1}, {30, 0.5, std::sqrt(3.0) / 2}, {90, 1, 0}, {180, 0, -1},
               {210, -0.5, -std::sqrt(3.0) / 2}, {270, -1, 0}, {-90, -1, 0}, {450, 1, 0}};
  for (const auto& c : cases) {
    EXPECT_NEAR(Draw_Sin(c.degrees), c.sine, 1e-12) << c.degrees;
    EXPECT_NEAR(Draw_Cos(c.degrees), c.cosine, 1e-12) << c.degrees;
  }
}

TEST(SegmentList, LengthsPointsAndChords) {
  const DrawPoint bent[] = {{0, 0}, {30, 0}, {30, 40}, {33, 44}};
  const DrawSegmentList segments(bent, 4);
  EXPECT_EQ(segments.totalLength(), 30 + 40 + 5);
  const struct {
    std::int64_t distance;
    DrawPoint point;
  } points[] = {{0, {0, 0}}, {10, {10, 0}}, {30, {30, 0}}, {31, {30, 1}}, {72, {31, 41}}, {80, {36, 48}}};
  // Coordinates are cut to whole pixels: distance 72 is 2 along the last segment, (31.2, 41.6),
  // giving (31, 41). A distance past the end runs on in the last direction, so 80 gives (36, 48).
  for (const auto& c : points) EXPECT_EQ(segments.pointAt(c.distance), c.point) << c.distance;

  // On one segment: 360 minus its angle; across a bend: the mean.
  const auto straight = segments.chordAt(10, 6);
  EXPECT_EQ(straight.middle, (DrawPoint{13, 0}));
  EXPECT_EQ(straight.angle, 360);
  const auto down = segments.chordAt(40, 6);
  EXPECT_EQ(down.angle, 270);
  // The chord runs from (27, 0) to (30, 3), so its exact middle is (28.5, 1.5).
  const auto bend = segments.chordAt(27, 6);
  EXPECT_EQ(bend.middle, (DrawPoint{29, 2}));  // rounded up
  EXPECT_EQ(bend.angle, (720 - 0 - 90) / 2);

  // Across a bend where the direction passes 0: the mean the short way.
  const DrawPoint arch[] = {{0, 20}, {60, 10}, {120, 20}};
  const DrawSegmentList archSegments(arch, 3);
  // The two legs have chord angles 9 and 351. Their plain mean, 180, would turn the text upside
  // down; the short way round gives 0.
  EXPECT_EQ(archSegments.chordAt(55, 10).angle, 0);
  EXPECT_EQ(archSegments.chordAt(10, 10).angle, 9);
  EXPECT_EQ(archSegments.chordAt(70, 10).angle, 351);
}

TEST(SegmentList, RepeatedPointsCarryNoDistance) {
  const DrawPoint repeated[] = {{5, 5}, {5, 5}, {15, 5}};
  // The first segment has no length and so no direction to step along; distance 4 must be measured
  // on the second one.
  const DrawSegmentList segments(repeated, 3);
  EXPECT_EQ(segments.totalLength(), 10);
  EXPECT_EQ(segments.pointAt(0), (DrawPoint{5, 5}));
  EXPECT_EQ(segments.pointAt(4), (DrawPoint{9, 5}));
}

TEST(LineMiddlePoint, HalfTheLengthAlongTheLine) {
  const DrawPoint l[] = {{0, 0}, {10, 0}, {10, 10}};
  DrawPoint middle;
  ASSERT_EQ(Draw_LineMiddlePoint(l, 3, &middle), DRAW_OK);
  EXPECT_EQ(middle, (DrawPoint{10, 0}));
  int angle = 0;
  ASSERT_EQ(Draw_LineMiddlePointAngle(l, 3, &middle, &angle), DRAW_OK);
  EXPECT_EQ(middle, (DrawPoint{10, 4}));  // the chord from (10, 0) to (10, 8) turns the corner
  // The chord starts exactly on the corner, which still counts as the end of the first segment, so
  // the angle is the mean of 360 and 270.
  EXPECT_EQ(angle, (720 - 0 - 90) / 2);

  const DrawPoint still[] = {{3, 3}, {3, 3}};
  // A line without length or with a single point has no middle; a null pointer is reported as a
  // different error.
  EXPECT_EQ(Draw_LineMiddlePoint(still, 2, &middle), DRAW_ERR_PAINT_SETUP);
  EXPECT_EQ(Draw_LineMiddlePoint(still, 1, &middle), DRAW_ERR_PAINT_SETUP);
  EXPECT_EQ(Draw_LineMiddlePoint(nullptr, 2, &middle), DRAW_ERR_BAD_ARGUMENT);

  // Long lines are no different from short ones.
  for (const int count : {512, 513, 5000}) {
    std::vector<DrawPoint> zigzag;
    // Points 2 apart make a length of 2 * (count - 1), so the middle lies at count - 1.
    for (int i = 0; i < count; ++i) zigzag.push_back({i * 2, 0});
    ASSERT_EQ(Draw_LineMiddlePoint(zigzag.data(), count, &middle), DRAW_OK) << count;
    EXPECT_EQ(middle, (DrawPoint{count - 1, 0})) << count;
  }
}

}  // namespace
