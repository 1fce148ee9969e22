/*
 * Runs one table of polylines through both thinning entry points and expects the same kept points
 * from each. Both work in place: the kept points move to the front of the array and the count is
 * returned, so the caller must cut the array to that length. The last point is kept in each case.
 */
#include "kwlib/geometry/thin_polyline.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Points = std::vector<IntPoint>;

bool samePoints(const Points& a, const Points& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
  return true;
}

// With limits 10 and 100, (6, 6) is 12 away from the origin and stays, although its straight
// distance is about 8.5. In the extreme case the two differences add up to 2^33 - 2, which needs
// 64-bit sums.
TEST(ThinPolyline, KeepsFarPointsTheStartOfJumpsAndTheEnd) {
  struct Case {
    const char* name;
    Points input;
    Points kept;
  } cases[] = {
      {"empty", {}, {}},
      {"one point", {{4, 4}}, {{4, 4}}},
      {"two close points stay", {{0, 0}, {1, 1}}, {{0, 0}, {1, 1}}},
      {"a far jump keeps the remembered point, the jumping one and the next",
       {{0, 0}, {3, 0}, {6, 0}, {200, 0}, {203, 0}, {300, 0}},
       {{0, 0}, {6, 0}, {200, 0}, {203, 0}, {300, 0}}},
      {"between near and far a point is kept and the remembered one forgotten",
       {{0, 0}, {3, 0}, {50, 0}, {200, 0}},
       {{0, 0}, {50, 0}, {200, 0}}},
      {"a near last point drops the remembered one", {{0, 0}, {50, 0}, {55, 0}, {70, 0}}, {{0, 0}, {50, 0}, {70, 0}}},
      {"a far last point keeps the remembered one", {{0, 0}, {5, 0}, {200, 0}}, {{0, 0}, {5, 0}, {200, 0}}},
      {"distances are Manhattan", {{0, 0}, {6, 6}, {7, 7}, {8, 8}}, {{0, 0}, {6, 6}, {8, 8}}},
      {"exactly near is near, exactly far is not far",
       {{0, 0}, {10, 0}, {100, 0}, {105, 0}},
       {{0, 0}, {100, 0}, {105, 0}}},
      {"extreme coordinates", {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}, {INT32_MAX, INT32_MAX - 1}},
       {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}, {INT32_MAX, INT32_MAX - 1}}},
  };
  // Both entry points: the map tool's near/far form and the workbench's
  // minimum/maximum form, whose values are truncated.
  ThinPolylineParams params;
  ThinPolyline_Init(&params, 10, 100);
  PolylineThinner thinner;
  PolylineThinner_Init(&thinner, 10.9, 100.7);
  for (const Case& c : cases) {
    Points points = c.input;
    const std::int32_t n = ThinPolyline(&params, points.data(), static_cast<std::int32_t>(points.size()));
    points.resize(static_cast<std::size_t>(n));
    EXPECT_TRUE(samePoints(points, c.kept)) << c.name << ": kept " << n;
    // The first call has already rearranged its array, so the second needs a fresh copy of the
    // input.
    Points again = c.input;
    const std::int32_t m = PolylineThinner_Thin(&thinner, again.data(), static_cast<std::int32_t>(again.size()));
    again.resize(static_cast<std::size_t>(m));
    EXPECT_TRUE(samePoints(again, c.kept)) << c.name << " (thinner): kept " << m;
  }
  // Distances outside the 32-bit range are clamped to its ends.
  PolylineThinner_Init(&thinner, -1e300, 1e300);
  EXPECT_EQ(thinner.nearDistance, INT32_MIN);
  EXPECT_EQ(thinner.farDistance, INT32_MAX);
}

}  // namespace
