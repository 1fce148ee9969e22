#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "support/geodesy/curve_densify.h"

namespace {

int identity(const GeodXY& p, GeodXY* out, void*) {
  *out = p;
  return 0;
}

// Stretches x quadratically: equal source steps give growing image steps.
int squared(const GeodXY& p, GeodXY* out, void*) {
  *out = {p.x * p.x / 100.0, p.y};
  return 0;
}

// Fails past a given x.
int failsBeyond(const GeodXY& p, GeodXY* out, void* data) {
  if (p.x > *static_cast<double*>(data)) return 1;
  *out = p;
  return 0;
}

// A cut at x = 50 throws the image a long way.
int cut(const GeodXY& p, GeodXY* out, void*) {
  *out = {p.x < 50.0 ? p.x : p.x + 1e6, p.y};
  return 0;
}

GeodXY* growVector(GeodXY* array, int oldCount, int newCount) {
  auto* grown = static_cast<GeodXY*>(std::realloc(array, sizeof(GeodXY) * static_cast<std::size_t>(newCount)));
  (void)oldCount;
  return grown;
}

GeodXY* refuse(GeodXY*, int, int) { return nullptr; }

double l1(const GeodXY& a, const GeodXY& b) { return std::fabs(a.x - b.x) + std::fabs(a.y - b.y); }

struct Output {
  GeodXY* points = nullptr;
  int count = 0;
  ~Output() { std::free(points); }
};

}  // namespace

TEST(GeodDensify, EvenStepsOnAStraightImage) {
  Output out;
  ASSERT_EQ(Geod_DensifySegment({0, 0}, {100, 0}, nullptr, nullptr, identity, nullptr, 10, &out.points, &out.count, 0,
                                growVector),
            1);
  ASSERT_EQ(out.count, 9);  // 10 to 90; the end is the caller's
  for (int i = 0; i < out.count; ++i) EXPECT_NEAR(out.points[i].x, 10.0 * (i + 1), 1e-9);

  // Into a fixed array after what it already holds.
  GeodXY fixed[20] = {};
  GeodXY* array = fixed;
  int count = 3;
  ASSERT_EQ(Geod_DensifySegment({0, 0}, {0, 50}, nullptr, nullptr, identity, nullptr, 10, &array, &count, 20, nullptr),
            1);
  EXPECT_EQ(count, 7);
  EXPECT_EQ(fixed[3].y, 10);
  EXPECT_EQ(fixed[6].y, 40);
}

TEST(GeodDensify, ImageStepsStayNearTheStep) {
  Output out;
  const GeodXY a{0, 0}, b{1000, 0};
  ASSERT_EQ(Geod_DensifySegment(a, b, nullptr, nullptr, squared, nullptr, 50, &out.points, &out.count, 0, growVector),
            1);
  ASSERT_GT(out.count, 100);
  GeodXY previous{0, 0};
  for (int i = 0; i < out.count; ++i) {
    const double o = l1(previous, out.points[i]);
    EXPECT_GE(o, 25.0 - 1e-9) << i;
    EXPECT_LE(o, 100.0 + 1e-9) << i;
    previous = out.points[i];
  }
  EXPECT_LE(l1(previous, {10000, 0}), 110.0);
  EXPECT_LT(previous.x, 10000.0);
}

TEST(GeodDensify, FailuresAndLimits) {
  Output out;
  // A step below 1 does nothing.
  EXPECT_EQ(Geod_DensifySegment({0, 0}, {100, 0}, nullptr, nullptr, identity, nullptr, 0.5, &out.points, &out.count,
                                0, growVector),
            1);
  EXPECT_EQ(out.count, 0);
  double limit = 45;
  const GeodXY end{100, 0};
  EXPECT_EQ(Geod_DensifySegment({0, 0}, {100, 0}, nullptr, &end, failsBeyond, &limit, 10, &out.points, &out.count, 0,
                                growVector),
            0);
  EXPECT_EQ(out.count, 4);
  EXPECT_EQ(Geod_DensifySegment({0, 0}, {100, 0}, nullptr, nullptr, failsBeyond, &limit, 10, &out.points,
                                &out.count, 0, growVector),
            0);
  GeodXY fixed[3];
  GeodXY* array = fixed;
  int count = 0;
  EXPECT_EQ(Geod_DensifySegment({0, 0}, {100, 0}, nullptr, nullptr, identity, nullptr, 10, &array, &count, 3, nullptr),
            0);
  EXPECT_EQ(count, 3);
  GeodXY* none = nullptr;
  count = 0;
  EXPECT_EQ(Geod_DensifySegment({0, 0}, {100, 0}, nullptr, nullptr, identity, nullptr, 10, &none, &count, 0, refuse),
            0);
  // Given images are used as they are: the end's image says it is near.
  const GeodXY near{5, 0};
  count = 0;
  EXPECT_EQ(Geod_DensifySegment({0, 0}, {100, 0}, nullptr, &near, identity, nullptr, 10, &array, &count, 3, nullptr), 1);
  EXPECT_EQ(count, 0);

  // A cut in the image ends the walk instead of halving and growing the
  // step for ever; so does a piece whose steps are too small to grow.
  Output jumped;
  EXPECT_EQ(Geod_DensifySegment({0, 0}, {100, 0}, nullptr, &end, cut, nullptr, 10, &jumped.points, &jumped.count, 0,
                                growVector),
            1);
  ASSERT_GE(jumped.count, 4);
  EXPECT_LT(jumped.points[jumped.count - 1].x, 50.0);
  Output tiny;
  EXPECT_EQ(Geod_DensifySegment({0, 0}, {100, 0}, nullptr, nullptr, cut, nullptr, 10, &tiny.points, &tiny.count, 0,
                                growVector),
            1);
}

// After every 1000 points the step doubles, so a long segment gets far fewer
// points than its length in steps.
TEST(GeodDensify, StepDoublesEveryThousandPoints) {
  Output out;
  ASSERT_EQ(Geod_DensifySegment({0, 0}, {100000, 0}, nullptr, nullptr, identity, nullptr, 1, &out.points, &out.count,
                                0, growVector),
            1);
  ASSERT_GT(out.count, 3000);
  EXPECT_LT(out.count, 15000);
  EXPECT_NEAR(out.points[1].x - out.points[0].x, 1.0, 1e-9);
  EXPECT_GT(out.points[out.count - 1].x - out.points[out.count - 2].x, 16.0);
}
