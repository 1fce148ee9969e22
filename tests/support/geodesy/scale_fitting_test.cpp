#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "fixture.h"
#include "support/geodesy/gauss_kruger.h"
#include "support/geodesy/mercator.h"
#include "support/geodesy/projection_ops.h"
#include "support/geodesy/projection_slots.h"
#include "support/geodesy/scale_fitting.h"

using geodesy_test::kDeg;
using geodesy_test::kPi;

namespace {

GeodProjection mercator(double lat, double lon, double mainLat, double scale, double units = 1.0) {
  GeodProjection r;
  EXPECT_EQ(Geod_InitMercator(lat, lon, mainLat, scale, units, "W84", 0, 0, &r), 0);
  return r;
}

GeodGeoBox boxOfPlane(const GeodXY& a, const GeodXY& b, const GeodProjection& r) {
  GeodGeoPoint ga, gb;
  EXPECT_EQ(Geod_PlaneToGeo(a, &ga, r), 0);
  EXPECT_EQ(Geod_PlaneToGeo(b, &gb, r), 0);
  return {ga.lat, ga.lon, gb.lat, gb.lon};
}

}  // namespace

TEST(GeodScaleFitting, ScaleForExtent) {
  const GeodProjection r = mercator(0.5, 0.2, 0.5, 10000);
  // An area twice the window's width at 1:10000 fits at 1:20000.
  const GeodGeoBox box = boxOfPlane({0, 0}, {2000, 100}, r);
  double scale = 0;
  ASSERT_EQ(Geod_ScaleForExtent(box, r, 1000, 1000, &scale), 0);
  EXPECT_NEAR(scale, 20000, 0.5);
  // The corners may come in any order.
  ASSERT_EQ(Geod_ScaleForExtent({box.lat2, box.lon2, box.lat1, box.lon1}, r, 1000, 1000, &scale), 0);
  EXPECT_NEAR(scale, 20000, 1e-6);
  // The height decides when it is the larger share.
  ASSERT_EQ(Geod_ScaleForExtent(box, r, 4000, 20, &scale), 0);
  EXPECT_NEAR(scale, 50000, 0.5);  // the Mercator inverse's 0.1 unit
  EXPECT_EQ(Geod_ScaleForExtent(box, r, 0, 20, &scale), 1);
  EXPECT_EQ(Geod_ScaleForExtent({1.6, 0, 1.5, 0.1}, r, 100, 20, &scale), 1);
  // Across the cut of a wrapped Mercator plane the west corner lies one
  // world east: it is taken back.
  GeodProjection wrapped = mercator(0.0, 179 * kDeg, 0.0, 10000);
  const double lon = -179 * kDeg;
  ASSERT_EQ(Geod_SetWrapLongitude(1001, &lon, &wrapped), 0);
  ASSERT_EQ(Geod_ScaleForExtent({0.01, 178 * kDeg, 0.0, -178 * kDeg}, wrapped, 1e6, 1e6, &scale), 0);
  EXPECT_GT(scale, 0.0);
}

// 2m: the bisection ends with the box fitting the window at the analytic
// scale, within the scale's step of 1.
TEST(GeodScaleFitting, Mercator2Bisection) {
  GeodProjection m2 = mercator(0.9, 0.3, 0.9, 50000, 10);
  m2.code = kGeodCode2m;
  const GeodGeoBox box{0.92, 0.28, 0.90, 0.33};
  const double width = 1200, height = 800;
  double scale = 0;
  ASSERT_EQ(Geod_FitScaleToWindow(box, width, height, m2, &scale, nullptr), 0);
  // The width decides here: k·Δλ·u = width, with k = 1000·a·cos φ ÷ (s·w).
  const double e2 = 0.00669437999014;
  const double w = std::sqrt(1 - e2 * std::sin(0.9) * std::sin(0.9));
  const double byWidth = 1000 * 6378137.0 * std::cos(0.9) * (box.lon2 - box.lon1) * 10 / (width * w);
  EXPECT_NEAR(scale, byWidth, 2.0);

  EXPECT_EQ(Geod_FitScaleToWindow({0.90, 0.28, 0.92, 0.33}, width, height, m2, &scale, nullptr), 1);
  EXPECT_EQ(Geod_FitScaleToWindow(box, 0, height, m2, &scale, nullptr), 1);
  // A box that no scale within the step count can fit: the search stops at
  // its limit with the last scale.
  ASSERT_EQ(Geod_FitScaleToWindow({0.9, -3.0, 0.9 - 1e-9, 3.0}, width, height, m2, &scale, nullptr), 0);
  EXPECT_GT(scale, 0.0);
}

TEST(GeodScaleFitting, MercatorScaleWithMainLatitude) {
  const GeodProjection r = mercator(55 * kDeg, 10 * kDeg, 40 * kDeg, 100000, 1);
  const GeodGeoBox box{56 * kDeg, 9 * kDeg, 54 * kDeg, 12 * kDeg};
  double scale = 0, mainLat = 0;
  ASSERT_EQ(Geod_FitScaleToWindow(box, 1000, 800, r, &scale, &mainLat), 0);
  EXPECT_GT(mainLat, 50 * kDeg);
  EXPECT_LT(mainLat, 60 * kDeg);
  // That scale fits the box on the record with that main latitude.
  GeodProjection fitted = r;
  ASSERT_EQ(Geod_SetMainLatitude(mainLat, &fitted), 0);
  double again = 0;
  ASSERT_EQ(Geod_ScaleForExtent(box, fitted, 1000, 800, &again), 0);
  EXPECT_NEAR(again / scale, 1.0, 0.01);
  // Without a main-latitude output the plain scale of the extent.
  double plain = 0;
  ASSERT_EQ(Geod_FitScaleToWindow(box, 1000, 800, r, &plain, nullptr), 0);
  ASSERT_EQ(Geod_ScaleForExtent(box, r, 1000, 800, &again), 0);
  EXPECT_EQ(plain, again);
}

TEST(GeodScaleFitting, FindMainLatitude) {
  const GeodProjection r = mercator(55 * kDeg, 10 * kDeg, 40 * kDeg, 100000, 1);
  double lat = 0;
  // Small scales always take 45°.
  EXPECT_EQ(Geod_FindMainLatitude({55 * kDeg, 10 * kDeg}, {0, 0}, 1000, 800, 3e7, r, &lat), 0);
  EXPECT_EQ(lat, 0.7853981633974483);
  GeodProjection sg;
  ASSERT_EQ(Geod_InitGaussKruger(0.9, 0.6, nullptr, nullptr, nullptr, 1e5, 1, "W84", 0, 0, &sg), 0);
  EXPECT_EQ(Geod_FindMainLatitude({0.9, 0.6}, {0, 0}, 1000, 800, 1e5, sg, &lat), 2);

  // The point at the window's top: the main latitude lies half a window below.
  const GeodGeoPoint p{55 * kDeg, 10 * kDeg};
  ASSERT_EQ(Geod_FindMainLatitude(p, {0, 0}, 1000, 800, 100000, r, &lat), 0);
  GeodProjection m = mercator(55 * kDeg, 10 * kDeg, lat, 100000, 1);
  GeodXY a, b;
  ASSERT_EQ(Geod_GeoToPlane(p, &a, m), 0);
  ASSERT_EQ(Geod_GeoToPlane({lat, 10 * kDeg}, &b, m), 0);
  EXPECT_NEAR(b.y - a.y, 400, 0.5);

  // A window reaching past 85°: the search stops there.
  EXPECT_EQ(Geod_FindMainLatitude({84 * kDeg, 0}, {0, 2e7}, 1000, 2e7, 100000, r, &lat), 1);
  EXPECT_EQ(lat, kGeodMercatorLimit);
}

TEST(GeodScaleFitting, FitMercatorToWindow) {
  const GeodProjection r = mercator(50 * kDeg, 10 * kDeg, 30 * kDeg, 100000, 1);
  const GeodGeoPoint p{55 * kDeg, 12 * kDeg};
  const GeodXY at{300, 200};
  GeodGeoPoint centre;
  double mainLat = 0;
  const int result = Geod_FitMercatorToWindow(p, at, 1000, 800, 100000, r, &centre, &mainLat);
  ASSERT_TRUE(result == 0 || result == 10) << result;
  // On the record so made the point lands on its place and the main latitude
  // lies at the window's middle height.
  GeodProjection m = mercator(centre.lat, centre.lon, mainLat, 100000, 1);
  GeodXY plane;
  ASSERT_EQ(Geod_GeoToPlane(p, &plane, m), 0);
  EXPECT_NEAR(plane.x, at.x, 1.0);
  EXPECT_NEAR(plane.y, at.y, 1.0);
  GeodGeoPoint middle;
  ASSERT_EQ(Geod_PlaneToGeo({0, 400}, &middle, m), 0);
  EXPECT_NEAR(middle.lat, mainLat, 0.01);

  // 2m: in one step; the main latitude is that of the window's middle.
  GeodProjection m2 = r;
  m2.code = kGeodCode2m;
  ASSERT_EQ(Geod_FitMercatorToWindow(p, at, 1000, 800, 100000, m2, &centre, &mainLat), 0);
  // The main latitude is changed about the window's middle, which keeps its
  // place; the point moves with the change of scale it brings.
  GeodProjection placed = m2;
  ASSERT_EQ(Geod_SetScale(100000, &placed), 0);
  ASSERT_EQ(Geod_Mercator2SetMainLatitude(mainLat, &placed), 0);
  Geod_Mercator2PlaceCentre({0, 0}, centre, &placed);
  GeodGeoPoint mid;
  ASSERT_EQ(Geod_PlaneToMercator2({500, 400}, &mid, placed), 0);
  EXPECT_NEAR(mid.lat, mainLat, 1e-6);
  ASSERT_EQ(Geod_Mercator2ToPlane(p, &plane, placed), 0);
  EXPECT_NEAR(plane.x, at.x, 100.0);
  EXPECT_NEAR(plane.y, at.y, 100.0);
  // The main latitude of 2m stops at 82°.
  ASSERT_EQ(Geod_FitMercatorToWindow({89 * kDeg, 0}, {0, 0}, 10, 8, 1e7, m2, &centre, &mainLat), 0);
  EXPECT_EQ(mainLat, 1.4311699866353502);

  GeodProjection sg;
  ASSERT_EQ(Geod_InitGaussKruger(0.9, 0.6, nullptr, nullptr, nullptr, 1e5, 1, "W84", 0, 0, &sg), 0);
  EXPECT_EQ(Geod_FitMercatorToWindow(p, at, 1000, 800, 1e5, sg, &centre, &mainLat), 2);
}
