/*
 * Exercises the grids whose plane coordinates are just latitude and longitude differences from a
 * centre, scaled per degree by a multiplier and a divisor. Records are built by the initialiser or
 * a test helper, then sent through the general conversions or the entry points of one grid kind.
 * The cases cover scaling, refused factors, the int32 limit of the plane, the wrap cut and the
 * geographic shift, mostly in both directions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "angle_helpers.h"
#include "fixture.h"
#include "record_builders.h"
#include "support/geodesy/angles.h"
#include "support/geodesy/geographic_grid.h"
#include "support/geodesy/projection_ops.h"
#include "support/geodesy/projection_slots.h"
#include "support/geodesy/projection_stages.h"

using geodesy_test::kDeg;
using geodesy_test::WrapFlagGuard;

TEST(GeodGeographicGrid, InitialiserAndDegreeScaling) {
  GeodProjection sd;
  ASSERT_EQ(Geod_InitNoProjection(50 * kDeg, 10 * kDeg, 100, 1, 60, 2, 25000, 7, "W84", &sd), 0);
  EXPECT_EQ(sd.code, kGeodCodeSd);
  EXPECT_EQ(sd.scale, 25000);
  EXPECT_EQ(sd.unitsPerMm, 1.0);  // the latitude divisor, not the units given
  // This kind of record reuses general fields for its factors: initScale holds the latitude
  // multiplier, originA the longitude multiplier and originB the longitude divisor.
  EXPECT_EQ(sd.initScale, 100);
  EXPECT_EQ(sd.originA, 60);
  EXPECT_EQ(sd.originB, 2);
  EXPECT_EQ(geodDatumText(sd), "W84");
  GeodXY plane;
  ASSERT_EQ(Geod_GeoToPlane({51 * kDeg, 12 * kDeg}, &plane, sd), 0);
  EXPECT_NEAR(plane.y, 100.0, 1e-9);  // one degree north, Y up
  EXPECT_NEAR(plane.x, 60.0, 1e-9);   // two degrees east × 60 ÷ 2
  GeodGeoPoint back;
  ASSERT_EQ(Geod_PlaneToGeo(plane, &back, sd), 0);
  EXPECT_NEAR(back.lat, 51 * kDeg, 1e-15);
  EXPECT_NEAR(back.lon, 12 * kDeg, 1e-15);

  GeodProjection tiny;
  // A latitude multiplier this close to zero is reported as an error, as is the zero longitude
  // divisor below.
  EXPECT_EQ(Geod_InitNoProjection(0.5, 0.1, 1e-21, 1, 1, 1, 1, 1, nullptr, &tiny), 1);
  EXPECT_EQ(tiny.code, kGeodCodeSd);  // filled anyway
  EXPECT_EQ(Geod_InitNoProjection(0.5, 0.1, 1, 1, 1, 0, 1, 1, nullptr, &tiny), 1);
  // A zero multiplier cannot be inverted.
  tiny.originA = 0;
  EXPECT_EQ(Geod_PlaneToGeographic({1, 1}, &back, tiny), 1);
  EXPECT_EQ(Geod_GeographicToPlane({0.5, 0.2}, &plane, tiny), 1);
  // Beyond the int32 plane.
  GeodProjection fine = geodesy_test::gridRecord(kGeodCodeSd, 0, 0, 1e8, 1, 1e8, 1);
  // 30 degrees at 1e8 units each is 3e9, past the int32 maximum of about 2.147e9; the 10 degrees
  // below give 1e9 and fit.
  EXPECT_EQ(Geod_GeographicToPlane({30 * kDeg, 0}, &plane, fine), 1);
  EXPECT_EQ(Geod_GeographicToPlane({10 * kDeg, 0}, &plane, fine), 0);
}

TEST(GeodGeographicGrid, SquareGridAndPlainDegrees) {
  GeodProjection ca = geodesy_test::gridRecord(kGeodCodeCa, 0.5, 0.2, 3600, 1, 3600, 1);
  GeodXY plane;
  GeodGeoPoint geo;
  ASSERT_EQ(Geod_GeoToPlane({0.5 + kDeg, 0.2}, &plane, ca), 0);
  EXPECT_NEAR(plane.y, 3600, 1e-9);
  // The longitude factor drops to 3600 / 2 = 1800 against 3600 for latitude, so the grid is no
  // longer square and both directions refuse it.
  ca.originB = 2;
  EXPECT_EQ(Geod_GeoToPlane({0.5, 0.2}, &plane, ca), 1);
  EXPECT_EQ(Geod_PlaneToGeo({0, 0}, &geo, ca), 1);
  ca.originB = 1;
  ca.originA = 60;  // the two multipliers differ
  EXPECT_EQ(Geod_CaToPlane({0.5, 0.2}, &plane, ca), 1);

  // 2d: no wrap, no shift, and not reached through Geod_GeoToPlane.
  GeodProjection d2 = geodesy_test::gridRecord(kGeodCode2d, 0.0, 3.0, 1, 1, 1, 1);
  Geod_SetOffset({0.1, 0.1}, &d2);
  ASSERT_EQ(Geod_DegreesToPlane({0.0, -3.0}, &plane, d2), 0);
  // From 3.0 to -3.0 radians the plain difference of -6.0 is kept, about -343.8 degrees; wrapping
  // would give +0.283. The 0.1 shift set above must not show either.
  EXPECT_NEAR(plane.x, -6.0 / kDeg, 1e-9);
  ASSERT_EQ(Geod_PlaneToDegrees(plane, &geo, d2), 0);
  EXPECT_NEAR(geo.lon, -3.0, 1e-12);
  EXPECT_EQ(Geod_GeoToPlane({0.0, 0.0}, &plane, d2), 1);
}

TEST(GeodGeographicGrid, WrapLongitudeAndShift) {
  WrapFlagGuard wrap(1);
  GeodProjection sd = geodesy_test::gridRecord(kGeodCodeSd, 0.0, 170 * kDeg, 1, 1, 1, 1);
  // The cut is written straight into the record's slot, 10 degrees west of the centre.
  sd.params.setF64(geod_slot::kGridWrapLongitude, 160 * kDeg);
  GeodXY plane;
  // West of 180° the plane goes on east of the cut.
  ASSERT_EQ(Geod_GeoToPlane({0.0, -170 * kDeg}, &plane, sd), 0);
  // -170° lies west of the cut, so it counts as 190°, and 190 - 170 = 20.
  EXPECT_NEAR(plane.x, 20.0, 1e-9);
  ASSERT_EQ(Geod_GeoToPlane({0.0, 160 * kDeg}, &plane, sd), 0);
  // A longitude exactly on the cut is not moved a turn east: 160 - 170 = -10, not 350.
  EXPECT_NEAR(plane.x, -10.0, 1e-9);

  // The shift comes off before and back after, both ways.
  GeodProjection shifted = geodesy_test::gridRecord(kGeodCodeSd, 0.2, 0.3, 10, 1, 10, 1);
  Geod_SetOffset({0.01, -0.02}, &shifted);
  // Taking off the shift gives 0.21 - 0.01 = 0.2 and 0.28 + 0.02 = 0.3, the centre itself, hence
  // plane (0, 0).
  ASSERT_EQ(Geod_GeoToPlane({0.21, 0.28}, &plane, shifted), 0);
  EXPECT_NEAR(plane.x, 0.0, 1e-9);
  EXPECT_NEAR(plane.y, 0.0, 1e-9);
  GeodGeoPoint back;
  ASSERT_EQ(Geod_PlaneToGeo({0.0, 0.0}, &back, shifted), 0);
  // The inverse adds the shift to the centre again: 0.2 + 0.01 and 0.3 - 0.02.
  EXPECT_NEAR(back.lat, 0.21, 1e-15);
  EXPECT_NEAR(back.lon, 0.28, 1e-15);
}
