#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "angle_helpers.h"
#include "fixture.h"
#include "support/geodesy/angles.h"
#include "support/geodesy/ellipsoid.h"
#include "support/geodesy/mercator.h"
#include "support/geodesy/projection_ops.h"
#include "support/geodesy/projection_slots.h"
#include "support/geodesy/projection_stages.h"

using geodesy_test::apart;
using geodesy_test::deg;
using geodesy_test::kDeg;
using geodesy_test::kPi;
using geodesy_test::WrapFlagGuard;

namespace {

// An Rm record whose plane unit is one centimetre on the ground at the main
// latitude (scale 1000, 100 units per map millimetre), centred at (0, 0): fine
// enough for the inverse's tolerance of 0.1 unit, coarse enough for the int32
// plane of 2m.
GeodProjection groundCentimetres(int ellipsoid, double mainLat) {
  const GeodEllipsoidEntry& e = Geod_GetEllipsoidTable()[ellipsoid];
  GeodProjection r;
  EXPECT_EQ(Geod_InitMercator(0.0, 0.0, mainLat, 1000.0, 100.0, nullptr, e.a, e.inverseFlattening, &r), 0);
  return r;
}

GeodProjection wgs84Mercator(double lat, double lon, double mainLat = 0.0, double scale = 1e6, double units = 1.0) {
  GeodProjection r;
  EXPECT_EQ(Geod_InitMercator(lat, lon, mainLat, scale, units, "W84", 0, 0, &r), 0);
  return r;
}

}  // namespace

// Rm and 2m against PROJ's +proj=merc +lat_ts, both ways, 1 mm on the ground;
// up to 84.9° the inverse iteration ends inside its tolerance.
TEST(GeodMercator, MatchesProjMercator) {
  WrapFlagGuard wrap(0);
  const auto rows = geodesy_test::readFixture("mercator.txt");
  ASSERT_GT(rows.size(), 40u);
  for (const auto& row : rows) {
    const GeodProjection rm = groundCentimetres(std::stoi(row[0]), deg(row[1]));
    GeodProjection m2 = rm;
    m2.code = kGeodCode2m;
    const GeodGeoPoint geo{deg(row[2]), deg(row[3])};
    const GeodXY expected{std::stod(row[4]) * 100.0, -std::stod(row[5]) * 100.0};
    const std::string where = row[0] + " " + row[1] + " " + row[2] + " " + row[3];
    GeodXY plane;
    ASSERT_EQ(Geod_GeoToPlane(geo, &plane, rm), 0) << where;
    EXPECT_NEAR(plane.x, expected.x, 0.1) << where;
    EXPECT_NEAR(plane.y, expected.y, 0.1) << where;
    ASSERT_EQ(Geod_Mercator2ToPlane(geo, &plane, m2), 0) << where;
    EXPECT_NEAR(plane.x, expected.x, 0.1) << where;
    EXPECT_NEAR(plane.y, expected.y, 0.1) << where;

    GeodGeoPoint back;
    ASSERT_EQ(Geod_PlaneToGeo(expected, &back, rm), 0) << where;
    EXPECT_LT(apart(back, geo), 0.001) << where;
    ASSERT_EQ(Geod_PlaneToMercator2(expected, &back, m2), 0) << where;
    EXPECT_LT(apart(back, geo), 0.001) << where;
  }
}

TEST(GeodMercator, InitialiserSlotsAndLimits) {
  const GeodProjection r = wgs84Mercator(0.3, 0.2);
  EXPECT_EQ(r.code, kGeodCodeRm);
  EXPECT_EQ(r.initCode, kGeodCodeRm);
  EXPECT_NEAR(r.params.f64(geod_slot::kMercatorUnitsPerRadian), 6378.137, 1e-9);
  EXPECT_EQ(r.params.f64(geod_slot::kMercatorAxis), 6378137.0);
  EXPECT_NEAR(r.params.f64(geod_slot::kMercatorEccentricity), 0.0818191908426, 1e-12);
  EXPECT_EQ(r.params.u32(geod_slot::kMercatorWrapMode), 0u);
  EXPECT_EQ(r.params.f64(geod_slot::kMercatorOrdinate85), Geod_MercatorOrdinate(kGeodMercatorLimit, r));
  EXPECT_NEAR(r.originA, 0.2 * 6378.137, 1e-9);
  EXPECT_EQ(r.originB, Geod_MercatorOrdinate(0.3, r));
  EXPECT_EQ(geodDatumText(r), "W84");

  GeodProjection bad;
  EXPECT_EQ(Geod_InitMercator(85.5 * kDeg, 0, 0, 1e6, 1, "W84", 0, 0, &bad), 2);
  EXPECT_EQ(Geod_InitMercator(-85.5 * kDeg, 0, 0, 1e6, 1, "W84", 0, 0, &bad), 2);
  EXPECT_EQ(Geod_InitMercator(kGeodMercatorLimit, 0, 0, 1e6, 1, "W84", 0, 0, &bad), 0);
  EXPECT_EQ(Geod_InitMercator(0.3, 0, 0, 1e6, 1, "NONE", 0, 0, &bad), 1);
  // The forward stage refuses the poles; the plane conversion never hands out
  // a point that is not a number.
  GeodXY out;
  EXPECT_EQ(Geod_MercatorForward({kPi / 2, 0.0}, &out, r), 1);
  EXPECT_EQ(Geod_GeoToPlane({kPi / 2 + 0.1, 0.0}, &out, r), 1);
  EXPECT_EQ(Geod_GeoToPlane({std::nan(""), 0.0}, &out, r), 1);
}

TEST(GeodMercator, ScaleRatioAndUnitsPerRadian) {
  const GeodProjection r = wgs84Mercator(0.0, 0.0, 45 * kDeg);
  double ratio = 0.0;
  ASSERT_EQ(Geod_MercatorScaleRatio({45 * kDeg, 0.0}, &ratio, r), 0);
  EXPECT_NEAR(ratio, 1.0, 1e-15);
  ASSERT_EQ(Geod_MercatorScaleRatio({0.0, 0.0}, &ratio, r), 0);
  EXPECT_NEAR(ratio, Geod_MercatorUnitsPerRadian(1e6, 6378137.0, wgs84Mercator(0, 0)) /
                         r.params.f64(geod_slot::kMercatorUnitsPerRadian),
              1e-12);
  GeodProjection other = r;
  other.code = kGeodCodeSg;
  ASSERT_EQ(Geod_MercatorScaleRatio({0.0, 0.0}, &ratio, other), 0);
  EXPECT_EQ(ratio, 1.0);
}

TEST(GeodMercator, WrapPlacesLongitudesEastOfTheCut) {
  WrapFlagGuard wrap(0);
  GeodProjection r = wgs84Mercator(0.0, 0.0);
  const double k = r.params.f64(geod_slot::kMercatorUnitsPerRadian);
  r.params.setU32(geod_slot::kMercatorWrapMode, kGeodWrapEast);
  r.params.setF64(geod_slot::kMercatorWrapLongitude, -170 * kDeg);
  EXPECT_NEAR(Geod_MercatorAbscissa(175 * kDeg, r), 175 * kDeg * k, 1e-9);
  EXPECT_NEAR(Geod_MercatorAbscissa(-175 * kDeg, r), 185 * kDeg * k, 1e-9);
  EXPECT_NEAR(Geod_MercatorAbscissa(-170 * kDeg, r), -170 * kDeg * k, 1e-9);
  // With the cut east of zero, 2π lies one world east.
  r.params.setF64(geod_slot::kMercatorWrapLongitude, 170 * kDeg);
  EXPECT_NEAR(Geod_MercatorAbscissa(2 * kPi, r), 2 * kPi * k, 1e-9);
  // Modes up to 1000 move western longitudes one world east.
  r.params.setU32(geod_slot::kMercatorWrapMode, 1);
  EXPECT_NEAR(Geod_MercatorAbscissa(-10 * kDeg, r), 350 * kDeg * k, 1e-9);
  EXPECT_NEAR(Geod_MercatorAbscissa(10 * kDeg, r), 10 * kDeg * k, 1e-9);
  // Without wrapping the abscissa is plain and the inverse brings it back.
  r.params.setU32(geod_slot::kMercatorWrapMode, 0);
  EXPECT_NEAR(Geod_MercatorLongitude(Geod_MercatorAbscissa(-3.0, r), r), -3.0, 1e-15);
  GeodProjection empty;
  EXPECT_EQ(Geod_MercatorLongitude(1.0, empty), kGeodNoValue);
}

// A chart centred just west of 180° with the cut set east of it: points
// across the date line stay beside the centre instead of a world away.
TEST(GeodMercator, WrappedPlaneAcrossTheDateLine) {
  WrapFlagGuard wrap(0);
  GeodProjection r = wgs84Mercator(0.2, -175 * kDeg, 0.0, 1e6, 10.0);
  const double perDegree = r.params.f64(geod_slot::kMercatorUnitsPerRadian) * 10.0 * kDeg;
  const double cut = 170 * kDeg;
  EXPECT_EQ(Geod_SetWrapLongitude(kGeodWrapEast, &cut, &r), 0);
  EXPECT_EQ(r.params.u32(geod_slot::kMercatorWrapMode), kGeodWrapEast);
  // One plane unit west of the longitude asked for.
  EXPECT_NEAR(r.params.f64(geod_slot::kMercatorWrapLongitude),
              cut - 1.0 / (10.0 * r.params.f64(geod_slot::kMercatorUnitsPerRadian)), 1e-15);
  struct Case {
    double lonDeg, expectedDegreesEast;
  } cases[] = {{-178, -3}, {172, -13}, {-170, 5}, {-175, 0}};
  for (const Case& c : cases) {
    GeodXY plane;
    ASSERT_EQ(Geod_GeoToPlane({0.2, c.lonDeg * kDeg}, &plane, r), 0);
    EXPECT_NEAR(plane.x / perDegree, c.expectedDegreesEast, 1e-6) << c.lonDeg;
    GeodGeoPoint back;
    ASSERT_EQ(Geod_PlaneToGeo(plane, &back, r), 0);
    EXPECT_NEAR(Geod_AngleDifference(back.lon, c.lonDeg * kDeg), 0.0, 1e-9) << c.lonDeg;
  }
  // Without a longitude the cut is cleared and the mode taken as given; the
  // previous mode is the result.
  EXPECT_EQ(Geod_SetWrapLongitude(0, nullptr, &r), static_cast<int>(kGeodWrapEast));
  EXPECT_EQ(r.params.u32(geod_slot::kMercatorWrapMode), 0u);
  EXPECT_EQ(r.params.f64(geod_slot::kMercatorWrapLongitude), 0.0);
  const double west = -kPi;
  EXPECT_EQ(Geod_SetWrapLongitude(kGeodWrapEastFixed, &west, &r), 0);
  EXPECT_EQ(r.params.u32(geod_slot::kMercatorWrapMode), kGeodWrapEastFixed);
  EXPECT_EQ(r.params.f64(geod_slot::kMercatorWrapLongitude), -kPi);  // kept at −π, not below
  // While wrapping is disabled nothing changes.
  WrapFlagGuard off(1);
  EXPECT_EQ(Geod_SetWrapLongitude(kGeodWrapEast, &cut, &r), 0);
  EXPECT_EQ(r.params.u32(geod_slot::kMercatorWrapMode), kGeodWrapEastFixed);
}

TEST(GeodMercator, CentreClampsTo85DegreesAndWrapsTheOrigin) {
  WrapFlagGuard wrap(0);
  GeodProjection r = wgs84Mercator(0.1, 0.1);
  EXPECT_EQ(Geod_SetCentre({85.5 * kDeg, 0.4}, &r), 1);
  EXPECT_EQ(r.centreLat, 1.4835298641951802);
  EXPECT_EQ(r.centreLon, 0.4);
  EXPECT_EQ(Geod_SetCentre({-1.5, 0.4}, &r), 1);
  EXPECT_EQ(r.centreLat, -1.4835298641951802);
  EXPECT_EQ(Geod_SetCentre({0.5, 0.4}, &r), 0);
  GeodXY plane;
  ASSERT_EQ(Geod_GeoToPlane({0.5, 0.4}, &plane, r), 0);
  EXPECT_NEAR(plane.x, 0.0, 1e-9);
  EXPECT_NEAR(plane.y, 0.0, 1e-9);
  // An abscissa past half a world is brought back by one world width.
  const double k = r.params.f64(geod_slot::kMercatorUnitsPerRadian);
  r.params.setU32(geod_slot::kMercatorWrapMode, 1);  // western longitudes one world east
  ASSERT_EQ(Geod_SetCentre({0.5, -0.5}, &r), 0);
  EXPECT_NEAR(r.originA, -0.5 * k, 1e-9);
  WrapFlagGuard off(1);
  ASSERT_EQ(Geod_SetCentre({0.5, -0.5}, &r), 0);
  EXPECT_NEAR(r.originA, (2 * kPi - 0.5) * k, 1e-9);
}

TEST(GeodMercator, SetScaleKeepsTheCentreAndRescales) {
  GeodProjection r = wgs84Mercator(0.8, 0.3, 0.8, 50000, 10);
  GeodXY before;
  ASSERT_EQ(Geod_GeoToPlane({0.81, 0.31}, &before, r), 0);
  ASSERT_EQ(Geod_SetScale(100000, &r), 0);
  EXPECT_EQ(Geod_GetScale(r), 100000);
  EXPECT_EQ(r.initScale, 50000);
  GeodXY after;
  ASSERT_EQ(Geod_GeoToPlane({0.81, 0.31}, &after, r), 0);
  EXPECT_NEAR(after.x, before.x / 2, 1e-6);
  EXPECT_NEAR(after.y, before.y / 2, 1e-6);
  EXPECT_EQ(r.params.f64(geod_slot::kMercatorOrdinate85), Geod_MercatorOrdinate(kGeodMercatorLimit, r));
  // A centre beyond 85° cannot be rescaled, but the scale is stored.
  GeodProjection polar = r;
  polar.centreLat = 1.49;
  const GeodProjection kept = polar;
  EXPECT_EQ(Geod_SetScale(200000, &polar), 1);
  EXPECT_EQ(polar.scale, 200000);
  EXPECT_EQ(polar.params, kept.params);
}

TEST(GeodMercator, RotationTurnsAboutThePivotAndRoundTrips) {
  GeodProjection r = wgs84Mercator(0.9, 0.4, 0.9, 25000, 4);
  const GeodGeoPoint pivot{0.905, 0.41};
  GeodXY pivotPlane;
  ASSERT_EQ(Geod_GeoToPlane(pivot, &pivotPlane, r), 0);
  ASSERT_EQ(Geod_SetRotation(0.3, pivot, &r), 0);
  EXPECT_EQ(r.rotation, 0.3);
  EXPECT_EQ(r.params.f64(geod_slot::kMercatorPivotX), pivotPlane.x);
  EXPECT_EQ(r.params.f64(geod_slot::kMercatorPivotY), std::floor(pivotPlane.y + 0.49999));
  for (const GeodXY& start : {GeodXY{0, 0}, GeodXY{1234.5, -987.25}, GeodXY{-40000, 25000}}) {
    GeodGeoPoint geo;
    GeodXY back;
    ASSERT_EQ(Geod_PlaneToGeo(start, &geo, r), 0);
    ASSERT_EQ(Geod_GeoToPlane(geo, &back, r), 0);
    // Within the inverse's tolerance of 0.1 plane unit.
    EXPECT_NEAR(back.x, start.x, 0.1);
    EXPECT_NEAR(back.y, start.y, 0.1);
  }
  // A quarter turn: a point east of the pivot goes to the north (Y up is
  // negative).
  GeodProjection quarter = wgs84Mercator(0.9, 0.4, 0.9, 25000, 4);
  ASSERT_EQ(Geod_SetRotation(kPi / 2, {0.9, 0.4}, &quarter), 0);
  GeodXY p;
  GeodProjection plain = wgs84Mercator(0.9, 0.4, 0.9, 25000, 4);
  GeodXY unrotated;
  ASSERT_EQ(Geod_GeoToPlane({0.9, 0.401}, &unrotated, plain), 0);
  ASSERT_EQ(Geod_GeoToPlane({0.9, 0.401}, &p, quarter), 0);
  EXPECT_NEAR(p.x, 0.0, 1.0);
  EXPECT_NEAR(p.y, -unrotated.x, 1.0);
  // Rescaling keeps the pivot on its geographic position.
  GeodXY pivotAfter;
  ASSERT_EQ(Geod_SetScale(50000, &r), 0);
  ASSERT_EQ(Geod_GeoToPlane(pivot, &pivotAfter, r), 0);
  EXPECT_NEAR(pivotAfter.x, r.params.f64(geod_slot::kMercatorPivotX), 1.0);
  EXPECT_NEAR(pivotAfter.y, r.params.f64(geod_slot::kMercatorPivotY), 1.0);
}

TEST(GeodMercator, MainLatitudeRebuildKeepsTheRecordsSettings) {
  WrapFlagGuard wrap(0);
  GeodProjection r = wgs84Mercator(0.9, 0.4, 0.9, 25000, 4);
  const double cut = 0.2;
  Geod_SetWrapLongitude(kGeodWrapEastFixed, &cut, &r);
  Geod_SetOffset({1e-6, 2e-6}, &r);
  r.window = {1, 2, 3, 4};
  r.geoBounds = {0.1, 0.2, 0.3, 0.4};
  const GeodGeoPoint pivot{0.905, 0.41};
  ASSERT_EQ(Geod_SetRotation(0.2, pivot, &r), 0);
  GeodXY pivotBefore;
  ASSERT_EQ(Geod_GeoToPlane(pivot, &pivotBefore, r), 0);

  ASSERT_EQ(Geod_SetMainLatitude(0.5, &r), 0);
  EXPECT_EQ(r.params.f64(geod_slot::kMercatorMainLatitude), 0.5);
  EXPECT_EQ(r.initParam, 0.9);  // creation fields stay
  EXPECT_EQ(r.initScale, 25000);
  EXPECT_EQ(r.params.u32(geod_slot::kMercatorWrapMode), kGeodWrapEastFixed);
  EXPECT_EQ(r.shiftLat, 1e-6);
  EXPECT_EQ(r.window[3], 4);
  EXPECT_EQ(r.geoBounds[2], 0.3);
  EXPECT_EQ(r.rotation, 0.2);
  // The pivot is placed again at its geographic position (pivots are taken
  // without the geographic shift).
  GeodXY pivotAfter;
  ASSERT_EQ(Geod_MercatorPlaneFromGeo(pivot, &pivotAfter, r), 0);
  EXPECT_NEAR(pivotAfter.x, r.params.f64(geod_slot::kMercatorPivotX), 1e-6);
  EXPECT_NEAR(pivotAfter.y, r.params.f64(geod_slot::kMercatorPivotY), 0.5);
  EXPECT_GT(std::fabs(pivotAfter.x - pivotBefore.x), 100.0);  // k changed

  // Small scales get 45° whatever is asked.
  GeodProjection world = wgs84Mercator(0.2, 0.0, 0.0, 3e7, 1);
  ASSERT_EQ(Geod_SetMainLatitude(0.1, &world), 0);
  EXPECT_EQ(world.params.f64(geod_slot::kMercatorMainLatitude), kPi / 4);
  GeodProjection notMercator;
  notMercator.code = kGeodCodeSg;
  EXPECT_EQ(Geod_SetMainLatitude(0.1, &notMercator), 1);
}

// A main latitude at or past the pole would leave k at zero or below: every
// later division and the inverse's tolerance would break.
TEST(GeodMercator, MainLatitudeOutOfRangeIsRefused) {
  GeodProjection r;
  EXPECT_EQ(Geod_InitMercator(0.2, 0.0, kPi / 2, 1e6, 1, "W84", 0, 0, &r), 2);
  EXPECT_EQ(Geod_InitMercator(0.2, 0.0, -2.0, 1e6, 1, "W84", 0, 0, &r), 2);
  EXPECT_EQ(Geod_InitMercator(0.2, 0.0, std::nan(""), 1e6, 1, "W84", 0, 0, &r), 2);
  EXPECT_EQ(Geod_InitMercator(0.2, 0.0, 1.5, 1e6, 1, "W84", 0, 0, &r), 0);  // 86°: narrow but fine
  r = wgs84Mercator(0.2, 0.0, 0.5);
  const GeodProjection kept = r;
  EXPECT_EQ(Geod_SetMainLatitude(1.6, &r), 2);
  EXPECT_EQ(r.params, kept.params);
  GeodProjection m2 = kept;
  m2.code = kGeodCode2m;
  EXPECT_EQ(Geod_SetMainLatitude(-1.6, &m2), 2);
  EXPECT_EQ(m2.params, kept.params);
}

TEST(GeodMercator, ShiftAndMoveCentre) {
  WrapFlagGuard wrap(0);
  GeodProjection r = wgs84Mercator(0.7, 0.3, 0.7, 50000, 10);
  GeodXY target;
  ASSERT_EQ(Geod_GeoToPlane({0.701, 0.302}, &target, r), 0);
  int dx = static_cast<int>(std::lround(target.x)), dy = static_cast<int>(std::lround(target.y));
  GeodGeoPoint atOffset;
  ASSERT_EQ(Geod_PlaneToGeo({static_cast<double>(dx), static_cast<double>(dy)}, &atOffset, r), 0);
  ASSERT_EQ(Geod_ShiftCentre(dx, dy, &r), 0);
  EXPECT_NEAR(r.centreLat, atOffset.lat, 1e-12);
  EXPECT_NEAR(r.centreLon, atOffset.lon, 1e-12);

  // The point lands on the target, within half a plane unit.
  ASSERT_EQ(Geod_MoveCentreTo({0.69, 0.29}, {100.0, -50.0}, &r), 0);
  GeodXY landed;
  ASSERT_EQ(Geod_GeoToPlane({0.69, 0.29}, &landed, r), 0);
  EXPECT_NEAR(landed.x, 100.0, 0.5);
  EXPECT_NEAR(landed.y, -50.0, 0.5);

  // Scrolling north or south stops short of 85°.
  for (int direction : {-1, 1}) {
    GeodProjection s = wgs84Mercator(1.4, 0.3, 0.0, 1e6, 1);
    s.centreLat *= direction;
    ASSERT_EQ(Geod_SetCentre({1.4 * direction, 0.3}, &s), 0);
    ASSERT_EQ(Geod_ShiftCentre(0, -direction * 100000, &s), 0);
    EXPECT_LT(std::fabs(s.centreLat), kGeodMercatorLimit) << direction;
    EXPECT_GT(std::fabs(s.centreLat), 1.483) << direction;
    EXPECT_EQ(Geod_SetScale(2e6, &s), 0) << direction;  // still usable
  }

  // Moving across the date line takes the short way round.
  GeodProjection east = wgs84Mercator(0.0, 179 * kDeg, 0.0, 1e6, 1);
  ASSERT_EQ(Geod_MoveCentreTo({0.0, -179 * kDeg}, {0.0, 0.0}, &east), 0);
  EXPECT_NEAR(Geod_AngleDifference(east.centreLon, -179 * kDeg), 0.0, 1e-3);
}

TEST(GeodMercator2, PlaceCentreAndMove) {
  GeodProjection r = wgs84Mercator(0.5, 0.2, 0.5, 50000, 10);
  r.code = kGeodCode2m;
  EXPECT_EQ(Geod_Mercator2PlaceCentre({0.0, 0.0}, {0.5, 0.2}, &r), 0);  // already there
  EXPECT_EQ(Geod_Mercator2PlaceCentre({20.0, -30.0}, {0.5, 0.2}, &r), 1);
  GeodXY plane;
  ASSERT_EQ(Geod_Mercator2ToPlane({0.5, 0.2}, &plane, r), 0);
  EXPECT_NEAR(plane.x, 20.0, 1e-6);
  EXPECT_NEAR(plane.y, -30.0, 1e-6);
  GeodGeoPoint centre;
  ASSERT_EQ(Geod_PlaneToMercator2({0.0, 0.0}, &centre, r), 0);
  EXPECT_NEAR(r.centreLat, centre.lat, 1e-12);

  ASSERT_EQ(Geod_MoveCentreTo({0.51, 0.21}, {5.0, 6.0}, &r), 0);
  ASSERT_EQ(Geod_Mercator2ToPlane({0.51, 0.21}, &plane, r), 0);
  EXPECT_NEAR(plane.x, 5.0, 0.1);  // the centre went through the inverse
  EXPECT_NEAR(plane.y, 6.0, 0.1);

  EXPECT_EQ(Geod_Mercator2SetScaleCentre(50000.5, {r.centreLat, r.centreLon}, &r), 0);
  EXPECT_EQ(Geod_Mercator2SetScaleCentre(100000, {r.centreLat, r.centreLon}, &r), 1);
  EXPECT_EQ(r.scale, 100000);
  ASSERT_EQ(Geod_Mercator2SetMainLatitude(0.6, &r), 0);
  EXPECT_EQ(r.initParam, 0.6);
  EXPECT_NEAR(r.params.f64(geod_slot::kMercatorUnitsPerRadian), Geod_MercatorUnitsPerRadian(100000, 6378137, r),
              1e-12);
  EXPECT_EQ(Geod_SetMainLatitude(0.7, &r), 0);
  EXPECT_EQ(r.params.f64(geod_slot::kMercatorMainLatitude), 0.7);

  // The plane is int32-sized; 2m is not reached through Geod_GeoToPlane.
  r.unitsPerMm = 1e5;
  EXPECT_EQ(Geod_Mercator2ToPlane({0.5, 3.0}, &plane, r), 1);
  EXPECT_EQ(Geod_GeoToPlane({0.5, 0.2}, &plane, r), 1);
}

TEST(GeodRasterMercator, MatchesProjSphericalMercator) {
  const auto rows = geodesy_test::readFixture("raster_mercator.txt");
  ASSERT_GT(rows.size(), 6u);
  GeodProjection r;
  ASSERT_EQ(Geod_InitRasterMercator({-80 * kDeg, -179.99 * kDeg}, {85 * kDeg, 179.99 * kDeg}, 4096, 4096, 1e6, 1,
                                    &r),
            0);
  for (const auto& row : rows) {
    const GeodGeoPoint geo{deg(row[0]), deg(row[1])};
    const GeodXY expected{std::stod(row[2]), std::stod(row[3])};
    GeodXY m;
    ASSERT_EQ(Geod_RasterMercatorForward(geo, &m, r), 0);
    EXPECT_NEAR(m.x, expected.x, 0.001) << row[0] << " " << row[1];
    EXPECT_NEAR(m.y, expected.y, 0.001) << row[0] << " " << row[1];
    GeodGeoPoint back;
    ASSERT_EQ(Geod_RasterMercatorInverse(expected, &back, r), 0);
    EXPECT_LT(apart(back, geo), 0.001) << row[0] << " " << row[1];
  }
}

TEST(GeodRasterMercator, PlaneUnitsArePixels) {
  GeodProjection r;
  const GeodGeoPoint sw{50 * kDeg, 5 * kDeg}, ne{55 * kDeg, 15 * kDeg};
  ASSERT_EQ(Geod_InitRasterMercator(sw, ne, 2000, 1500, 250000, 1, &r), 0);
  EXPECT_EQ(r.code, kGeodCodeMc);
  EXPECT_EQ(geodDatumText(r), "W84");
  EXPECT_EQ(r.centreLat, ne.lat);
  EXPECT_EQ(r.centreLon, sw.lon);
  EXPECT_EQ(r.params.u32(geod_slot::kRasterMode), 1u);
  EXPECT_EQ(r.params.f64(geod_slot::kRasterRadius), 6378388.0);
  struct Case {
    GeodGeoPoint geo;
    double x, y;
  } cases[] = {{{55 * kDeg, 5 * kDeg}, 0, 0}, {{50 * kDeg, 15 * kDeg}, 2000, 1500}, {{50 * kDeg, 5 * kDeg}, 0, 1500}};
  for (const Case& c : cases) {
    GeodXY plane;
    ASSERT_EQ(Geod_GeoToPlane(c.geo, &plane, r), 0);
    EXPECT_NEAR(plane.x, c.x, 1e-6);
    EXPECT_NEAR(plane.y, c.y, 1e-6);
    GeodGeoPoint back;
    ASSERT_EQ(Geod_PlaneToGeo(plane, &back, r), 0);
    EXPECT_NEAR(back.lat, c.geo.lat, 1e-12);
    EXPECT_NEAR(back.lon, c.geo.lon, 1e-12);
    // The chart engine's pixel table: rows counted from the south edge.
    GeodXY pixel, plane2;
    ASSERT_EQ(Geod_RasterGeoToPixel(c.geo, &pixel, r), 0);
    EXPECT_NEAR(pixel.x, c.x, 1e-6);
    EXPECT_NEAR(pixel.y, 1500 - c.y, 1e-6);
    ASSERT_EQ(Geod_RasterPixelToPlane(pixel, &plane2, r), 0);
    EXPECT_NEAR(plane2.y, c.y, 1e-6);
    ASSERT_EQ(Geod_RasterPlaneToPixel(plane2, &pixel, r), 0);
    ASSERT_EQ(Geod_RasterPixelToGeo(pixel, &back, r), 0);
    EXPECT_NEAR(back.lon, c.geo.lon, 1e-12);
  }
  // A point just across 180° from a raster at the date line lands beside it.
  GeodProjection dateLine;
  ASSERT_EQ(Geod_InitRasterMercator({0, 170 * kDeg}, {10 * kDeg, 179.5 * kDeg}, 950, 1000, 250000, 1, &dateLine), 0);
  GeodXY pixel;
  ASSERT_EQ(Geod_RasterGeoToPixel({5 * kDeg, -179.5 * kDeg}, &pixel, dateLine), 0);
  EXPECT_NEAR(pixel.x, 1050, 0.01);
  ASSERT_EQ(Geod_RasterGeoToPixel({5 * kDeg, 169 * kDeg}, &pixel, dateLine), 0);
  EXPECT_NEAR(pixel.x, -100, 0.01);
}

TEST(GeodRasterMercator, InitialiserFailures) {
  GeodProjection r;
  const GeodGeoPoint sw{50 * kDeg, 5 * kDeg}, ne{55 * kDeg, 15 * kDeg};
  EXPECT_EQ(Geod_InitRasterMercator(ne, {60 * kDeg, 1 * kDeg}, 100, 100, 1e5, 1, &r), 1);  // east corner west
  EXPECT_EQ(Geod_InitRasterMercator(sw, ne, 0, 100, 1e5, 1, &r), 4);
  EXPECT_EQ(Geod_InitRasterMercator(sw, ne, 100, 1e-13, 1e5, 1, &r), 4);
  EXPECT_EQ(Geod_InitRasterMercator({kPi / 2, 0}, ne, 100, 100, 1e5, 1, &r), 2);
  EXPECT_EQ(Geod_InitRasterMercator({0, 2 * kPi}, ne, 100, 100, 1e5, 1, &r), 3);
  EXPECT_EQ(Geod_InitRasterMercator(sw, {kPi / 2, 0.5}, 100, 100, 1e5, 1, &r), 1);  // north corner at the pole
}

TEST(GeodRasterMercator, CentreScaleWrapAndShift) {
  WrapFlagGuard wrap(0);
  GeodProjection r;
  const GeodGeoPoint sw{50 * kDeg, 5 * kDeg}, ne{55 * kDeg, 15 * kDeg};
  ASSERT_EQ(Geod_InitRasterMercator(sw, ne, 2000, 1500, 250000, 1, &r), 0);
  const GeodProjection created = r;

  // Moving the centre moves the whole raster with it.
  GeodProjection moved = r;
  ASSERT_EQ(Geod_SetCentre({56 * kDeg, 6 * kDeg}, &moved), 0);
  GeodGeoPoint corner;
  ASSERT_EQ(Geod_RasterPixelToGeo({0, 0}, &corner, moved), 0);
  GeodXY a, b;
  ASSERT_EQ(Geod_RasterMercatorForward(corner, &a, moved), 0);
  ASSERT_EQ(Geod_RasterMercatorForward(sw, &b, created), 0);
  GeodXY shift1, shift2;
  ASSERT_EQ(Geod_RasterMercatorForward({56 * kDeg, 6 * kDeg}, &shift1, created), 0);
  ASSERT_EQ(Geod_RasterMercatorForward({55 * kDeg, 5 * kDeg}, &shift2, created), 0);
  EXPECT_NEAR(a.x - b.x, shift1.x - shift2.x, 1e-6);
  EXPECT_NEAR(a.y - b.y, shift1.y - shift2.y, 1e-6);

  // Shifting by pixels: what lay at (dx, dy) is the new north-west corner.
  GeodProjection shifted = r;
  GeodGeoPoint at;
  ASSERT_EQ(Geod_PlaneToGeo({100, 50}, &at, r), 0);
  ASSERT_EQ(Geod_ShiftCentre(100, 50, &shifted), 0);
  EXPECT_NEAR(shifted.centreLat, at.lat, 1e-12);
  EXPECT_NEAR(shifted.centreLon, at.lon, 1e-12);
  GeodXY p;
  ASSERT_EQ(Geod_GeoToPlane(at, &p, shifted), 0);
  EXPECT_NEAR(p.x, 0.0, 1e-6);
  EXPECT_NEAR(p.y, 0.0, 1e-6);

  // Scale multiplies the metres per pixel.
  GeodProjection scaled = r;
  ASSERT_EQ(Geod_SetScale(500000, &scaled), 0);
  EXPECT_NEAR(scaled.params.f64(geod_slot::kRasterMetresPerPixelX),
              2 * r.params.f64(geod_slot::kRasterMetresPerPixelX), 1e-9);

  // The mode turns the wrap off once a longitude is given.
  const double lon = 0.1;
  EXPECT_EQ(Geod_SetWrapLongitude(0, nullptr, &r), 0);
  EXPECT_EQ(r.params.u32(geod_slot::kRasterMode), 1u);
  EXPECT_EQ(Geod_SetWrapLongitude(0, &lon, &r), 0);
  EXPECT_EQ(r.params.u32(geod_slot::kRasterMode), kGeodRasterModeWrapOff);
  EXPECT_EQ(Geod_SetWrapLongitude(0, &lon, &r), static_cast<int>(kGeodRasterModeWrapOff));
}
