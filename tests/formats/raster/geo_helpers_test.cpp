// The geographic helpers of the raster georeferencers.

#include "formats/raster/geo_helpers.h"

#include <gtest/gtest.h>

#include <numbers>
#include <vector>

namespace {

// Pins down fixed answers of the scale, bounding-box and nearest-point helpers. Angles go in and
// come out in radians, and a box is an array of north, west, south, east. The cases lean on the
// edges: values beyond the scale table, boxes across 180°, and empty lists.
constexpr double kHelperDegree = std::numbers::pi / 180.0;

TEST(RasterGeoHelpers, RoundScaleTakesTheNextStandardScale) {
  // 251 and 500 both give 750, so no step lies between them; exact steps stay put, and values off
  // either end are clamped to 100 or 500000000.
  const std::pair<double, double> cases[] = {{251, 750},         {100, 100},       {1, 100},   {500, 750},
                                             {750.5, 1000},      {2250000, 2250000}, {500000000, 500000000},
                                             {500000001, 500000000}, {1e12, 500000000}};
  for (const auto& [value, scale] : cases) EXPECT_EQ(Pic_RoundScale(value), scale) << value;
}

TEST(RasterGeoHelpers, BoundingBoxesAcrossTheAntimeridian) {
  struct Case {
    const char* what;
    std::vector<double> longitudes;  // degrees, latitudes 10° and 20°
    double west;
    double east;
  };
  const Case cases[] = {
      {"across 180°", {170, -170}, 170, -170},
      {"plain", {-10, 20}, -10, 20},
      {"wider than half the world, narrower plain", {-100, 0, 90}, -100, 90},
      {"wider than half the world, narrower across", {-100, 90}, 90, -100},
      {"across, west the smallest eastern longitude", {-179, 1, 100}, 1, -179},
  };
  for (const Case& c : cases) {
    std::vector<GeodGeoPoint> points;
    for (std::size_t i = 0; i < c.longitudes.size(); ++i) points.push_back({(i % 2 ? 20 : 10) * kHelperDegree, c.longitudes[i] * kHelperDegree});
    const auto box = Pic_GeoBoundingBox(points.data(), points.size());
    EXPECT_NEAR(box[0], 20 * kHelperDegree, 1e-12) << c.what;
    EXPECT_NEAR(box[2], 10 * kHelperDegree, 1e-12) << c.what;
    EXPECT_NEAR(box[1], c.west * kHelperDegree, 1e-12) << c.what;
    EXPECT_NEAR(box[3], c.east * kHelperDegree, 1e-12) << c.what;
  }
  // No points leave an inverted box, north below south and west beyond east, which is compared
  // exactly.
  EXPECT_EQ(Pic_GeoBoundingBox(nullptr, 0), (std::array<double, 4>{-9, 9, 9, -9}));
  // The width is taken across the antimeridian: from 170° east to -170° is 20°, not -340°.
  const GeodGeoPoint extent = Pic_GeoExtent({20 * kHelperDegree, 170 * kHelperDegree, 10 * kHelperDegree, -170 * kHelperDegree});
  EXPECT_NEAR(extent.lat, 10 * kHelperDegree, 1e-12);
  EXPECT_NEAR(extent.lon, 20 * kHelperDegree, 1e-12);
}

TEST(RasterGeoHelpers, NearestPointsByRhumbLine) {
  const GeodGeoPoint list[] = {{0.0, 0.0}, {0.5, 0.5}, {0.5, 0.5}, {-0.2, 0.1}};
  GeodGeoPoint out{9, 9};
  EXPECT_EQ(Pic_NearestPoint({0.49, 0.51}, list, 4, &out), 1) << "the first of equal points wins";
  EXPECT_EQ(out.lat, 0.5);
  GeodGeoPoint untouched{9, 9};
  EXPECT_EQ(Pic_NearestPoint({0, 0}, list, 0, &untouched), -1);
  EXPECT_EQ(untouched.lat, 9);
  const GeodGeoPoint corners[2] = {{-0.19, 0.1}, {0.01, 0.0}};
  int first = 7;
  int second = 7;
  Pic_NearestToCorners(list, 4, corners, &first, &second);
  EXPECT_EQ(first, 3);
  EXPECT_EQ(second, 0);
  // An empty list writes -1, and a null pointer is accepted for the result the caller does not
  // want.
  Pic_NearestToCorners(list, 0, corners, &first, nullptr);
  EXPECT_EQ(first, -1);
}

}  // namespace
