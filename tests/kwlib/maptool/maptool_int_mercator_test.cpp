// The map tool's integer Mercator projection and its frames, checked against
// the table, its own inverse and an independent double-precision ellipsoidal
// Mercator.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "kwlib/geometry/fx_trig.h"
#include "kwlib/maptool/view/int_mercator.h"
#include "kwlib/maptool/view/map_view.h"

namespace {

namespace mt = kwlib::maptool;

constexpr std::int32_t kUnitsPerDegree = 11930464;  // 2^31 / 180, truncated

TEST(IntMercator, TableNodesAndSaturation) {
  EXPECT_EQ(mt::IntMercator_LatToY(0), 0);
  for (std::int32_t k = 1; k < kwlib::kMercatorTableLast; ++k)
    ASSERT_EQ(mt::IntMercator_LatToY(k << 18), kwlib::mercatorTableValue(k)) << k;
  // At and beyond 85.078125 degrees the ordinate saturates.
  EXPECT_EQ(mt::IntMercator_LatToY(0x3C800000), 0x7FFFFFFF);
  EXPECT_EQ(mt::IntMercator_LatToY(-0x3C800001), -0x7FFFFFFF);
  EXPECT_EQ(mt::IntMercator_YToLat(0x7FF366F8), (1 << 30) - 1);
  EXPECT_EQ(mt::IntMercator_YToLat(0x7FF366F7), 0x3C800000);
  EXPECT_EQ(mt::IntMercator_YToLat(0x3F925), 1 << 18);  // the top of the first bracket
}

TEST(IntMercator, InverseOfTheForwardWhereItIncreases) {
  for (std::int64_t phi = -0x3C7FFFFF; phi < 0x3C800000; phi += 99991) {
    const auto latitude = static_cast<std::int32_t>(phi);
    const std::int32_t y = mt::IntMercator_LatToY(latitude);
    if (mt::IntMercator_LatToY(latitude - 1) == y || mt::IntMercator_LatToY(latitude + 1) == y) continue;
    ASSERT_EQ(mt::IntMercator_YToLat(y), latitude);
  }
  // The real inverse's bisection moves past an equal value, so it lands one
  // or two units above the latitude of an exact ordinate.
  for (std::int32_t degrees : {-80, -30, 0, 1, 45, 84}) {
    const std::int32_t latitude = degrees * kUnitsPerDegree;
    const std::int32_t found = mt::IntMercator_YRealToLat(mt::IntMercator_LatToYReal(latitude));
    EXPECT_GE(found, latitude) << degrees;
    EXPECT_LE(found, latitude + 2) << degrees;
  }
}

// Device units of a point by the textbook ellipsoidal Mercator in doubles.
double referenceY(double latitudeDegrees, double centreDegrees, double scale, double height) {
  const double e = 0.0818191908426215;
  const auto m = [&](double degrees) {
    const double s = std::sin(degrees * std::numbers::pi / 180);
    return std::atanh(s) - e * std::atanh(e * s);
  };
  const double phi0 = centreDegrees * std::numbers::pi / 180;
  const double nu = 1 / std::sqrt(1 - e * e * std::sin(phi0) * std::sin(phi0));
  return (m(latitudeDegrees) - m(centreDegrees)) * 6378137.0 * nu * std::cos(phi0) / scale * height;
}

TEST(IntMercator, FramesAgainstAnIndependentMercator) {
  const struct {
    double centreDegrees;
    double scale;
    std::int32_t width, height;
  } frames[] = {{0, 1000000, 5000, 5000}, {55.75, 50000, 5000, 5000}, {-33.9, 200000, 4000, 3000}, {70, 0, 5000, 5000}};
  for (const auto& c : frames) {
    mt::IntMercatorFrame frame;
    const std::int32_t centre = static_cast<std::int32_t>(c.centreDegrees * kUnitsPerDegree);
    mt::IntMercator_Init(&frame, 37 * kUnitsPerDegree, centre, c.width, c.height, c.scale);
    const double scale = c.scale <= 0 ? 1 : c.scale;
    EXPECT_EQ(frame.scale, scale);
    if (c.scale <= 0) continue;  // at scale 1 an angle unit is many device units
    // The clip rectangle spans W x H device units around the origin.
    EXPECT_NEAR(frame.clip[2] - frame.clip[0], c.width, 2) << c.centreDegrees;
    EXPECT_NEAR(frame.clip[3] - frame.clip[1], c.height, 2) << c.centreDegrees;
    EXPECT_NEAR(frame.clip[0], -c.width / 2, 1);
    if (c.width == c.height) {
      EXPECT_DOUBLE_EQ(frame.factorX, frame.factorY);
    }
    // A point a few hundred device units away, as the textbook formula puts it.
    const double offsetDegrees = 300.0 / c.height * scale / 111000.0;
    const mt::IntPoint32 geo{37 * kUnitsPerDegree, static_cast<std::int32_t>((c.centreDegrees + offsetDegrees) * kUnitsPerDegree)};
    mt::PlanePoint plane;
    mt::IntMercator_GeoToPlane(&frame, &geo, &plane, 1, false);
    EXPECT_NEAR(plane.y, referenceY(geo.y / double(kUnitsPerDegree), centre / double(kUnitsPerDegree), scale, c.height), 3)
        << c.centreDegrees;
    // Back to the same angles within a unit or two of rounding.
    mt::IntPoint32 device{static_cast<std::int32_t>(plane.x), static_cast<std::int32_t>(plane.y)}, back;
    mt::MapView_PlaneToGeo(&frame, &device, &back, 1);
    EXPECT_NEAR(back.y, geo.y, std::abs(frame.inverseFactorY) + 2) << c.centreDegrees;
  }
}

TEST(IntMercator, LongitudesWrapAcrossTheDateLine) {
  mt::IntMercatorFrame frame;
  const std::int32_t east = 179 * kUnitsPerDegree + kUnitsPerDegree / 2;
  mt::IntMercator_Init(&frame, east, 0, 5000, 5000, 10000000);
  const mt::IntPoint32 west{-179 * kUnitsPerDegree - kUnitsPerDegree / 2, 0};
  mt::PlanePoint wrapped, unwrapped;
  mt::IntMercator_GeoToPlane(&frame, &west, &wrapped, 1, true);
  mt::IntMercator_GeoToPlane(&frame, &west, &unwrapped, 1, false);
  EXPECT_GT(wrapped.x, 0);
  EXPECT_LT(wrapped.x, std::abs(unwrapped.x) / 300);  // one degree against nearly the whole world
  // Back from the plane, the longitude is brought into the signed range.
  mt::IntPoint32 device{static_cast<std::int32_t>(wrapped.x), 0}, back;
  mt::MapView_PlaneToGeo(&frame, &device, &back, 1);
  EXPECT_NEAR(back.x, west.x, std::abs(frame.inverseFactorX) + 2);
}

}  // namespace

namespace {

using kwlib::maptool::IntPoint32;
using kwlib::maptool::MapView;

TEST(MapToolMapView, OriginCentreAndRoundTrips) {
  MapView view;
  kwlib::maptool::MapView_Init(&view);
  kwlib::maptool::MapView_SetFrame(&view, {0, 0}, {800, 600}, 37.6, 55.7, 55.75, 50000, 5000);
  EXPECT_FALSE(view.wrap);
  IntPoint32 centre;
  kwlib::maptool::MapView_DeviceToGeoPoint(&view, view.origin, &centre);
  EXPECT_NEAR(centre.x, view.frameB.centreLongitude, 1);
  EXPECT_NEAR(centre.y, view.frameB.centreLatitude, 2);
  for (IntPoint32 device : {IntPoint32{0, 0}, IntPoint32{799, 599}, IntPoint32{400, 300}, IntPoint32{-1000, 2500}}) {
    IntPoint32 geo, back;
    kwlib::maptool::MapView_DeviceToGeoPoint(&view, device, &geo);
    kwlib::maptool::MapView_GeoToDevice(geo, &view, &back);
    EXPECT_NEAR(back.x, device.x, 1) << device.x;
    EXPECT_NEAR(back.y, device.y, 1) << device.y;
  }
  const std::int32_t rect[4] = {0, 0, 800, 600};
  IntPoint32 corners[2];
  kwlib::maptool::MapView_DeviceRectToGeo(corners, &view, rect);
  EXPECT_LT(corners[0].y, corners[1].y);  // the first point holds the lower latitude
}

TEST(MapToolMapView, FramesAcrossTheDateLineWrap) {
  MapView view;
  kwlib::maptool::MapView_Init(&view);
  kwlib::maptool::MapView_SetFrame(&view, {-2000, -2000}, {2000, 2000}, 179.9, 0, 0, 1000000, 5000);
  EXPECT_TRUE(view.wrap);
  IntPoint32 geo[2];
  const IntPoint32 device[2] = {{-2000, 0}, {2000, 0}};
  kwlib::maptool::MapView_DeviceToGeo(device, &view, geo, 2);
  EXPECT_GT(geo[0].x, 0);  // east of 179 degrees
  EXPECT_LT(geo[1].x, 0);  // wrapped to the west of -179 degrees
  IntPoint32 back;
  kwlib::maptool::MapView_GeoToDevice(geo[1], &view, &back);
  EXPECT_NEAR(back.x, 2000, 1);

  MapView follower;
  kwlib::maptool::MapView_Init(&follower);
  view.dependents.push_back(&follower);
  kwlib::maptool::MapView_Update(&view);
  EXPECT_EQ(follower.origin.x, view.origin.x);
  EXPECT_TRUE(follower.wrap);
  EXPECT_TRUE(follower.dependents.empty());
  kwlib::maptool::MapView_Free(&view);
}

}  // namespace
