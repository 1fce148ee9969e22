/*
 * Runs the operations that work on a finished projection record: conversions between geographic
 * and plane points, the setters, and the comparisons of two records. The builders at the top make
 * Sg, MU, Rm and Mc records through the library's initialisers, while withCode fills a bare record
 * for codes such as Sl and Sd. The tests then change a record and check the return code together
 * with the fields, because some calls report 1 and still store a value while others leave the
 * record as it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "angle_helpers.h"
#include "fixture.h"
#include "support/geodesy/angles.h"
#include "support/geodesy/gauss_kruger.h"
#include "support/geodesy/mercator.h"
#include "support/geodesy/projection_ops.h"
#include "support/geodesy/projection_slots.h"
#include "support/geodesy/projection_stages.h"

using geodesy_test::kDeg;
using geodesy_test::kPi;
using geodesy_test::WrapFlagGuard;

namespace {

GeodProjection gaussKruger(const char* datum = "PUK", double scale = 50000, double units = 10) {
  GeodProjection r;
  EXPECT_EQ(Geod_InitGaussKruger(55.75 * kDeg, 37.6 * kDeg, nullptr, nullptr, nullptr, scale, units, datum, 0, 0, &r),
            0);
  return r;
}

GeodProjection utm(const char* datum = "PUK", double meridianDeg = 39) {
  const double cm = meridianDeg * kDeg, fe = 500000;
  GeodProjection r;
  EXPECT_EQ(Geod_InitUTM(55.75 * kDeg, 37.6 * kDeg, &cm, nullptr, &fe, 50000, 10, datum, 0, 0, &r), 0);
  return r;
}

GeodProjection mercator(double mainLat = 0.9, const char* datum = "W84") {
  GeodProjection r;
  EXPECT_EQ(Geod_InitMercator(0.9, 0.5, mainLat, 50000, 10, datum, 0, 0, &r), 0);
  return r;
}

// The box of 50° to 55° by 5° to 15° encloses the point at 52°, 10° that ScaleAndUnitLimits
// converts, so a failure there comes from the limit and not from the position.
GeodProjection raster() {
  GeodProjection r;
  EXPECT_EQ(Geod_InitRasterMercator({50 * kDeg, 5 * kDeg}, {55 * kDeg, 15 * kDeg}, 2000, 1500, 250000, 1, &r), 0);
  return r;
}

// The code is written straight in, without an initialiser, so the parameter slots keep their
// default values and a test must fill those it relies on.
GeodProjection withCode(std::uint32_t code, const char* datum = "W84") {
  GeodProjection r;
  r.code = r.initCode = code;
  geodSetDatum(&r, datum);
  r.scale = 50000;
  r.unitsPerMm = 10;
  return r;
}

}  // namespace

// 1 km on the ground at 1:50000 and 10 units per millimetre is 200 units; Y
// grows southwards.
TEST(GeodProjectionOps, MetricPlaneUnitsAndDirections) {
  for (const GeodProjection& r : {gaussKruger(), utm()}) {
    GeodXY centre, north, east;
    ASSERT_EQ(Geod_GeoToPlane({55.75 * kDeg, 37.6 * kDeg}, &centre, r), 0);
    EXPECT_NEAR(centre.x, 0.0, 1e-6);
    EXPECT_NEAR(centre.y, 0.0, 1e-6);
    ASSERT_EQ(Geod_GeoToPlane({55.76 * kDeg, 37.6 * kDeg}, &north, r), 0);
    ASSERT_EQ(Geod_GeoToPlane({55.75 * kDeg, 37.62 * kDeg}, &east, r), 0);
    // 0.01° of latitude is about 1113 m, or 223 units, and 0.02° of longitude here about 1250 m,
    // or 250 units. Both pass the bound of 200, while swapped axes or a wrong sign fail.
    EXPECT_LT(north.y, -200.0);
    EXPECT_GT(east.x, 200.0);
    // MU draws lengths on its central meridian at 0.9996 of their size. Dividing by 200 units per
    // kilometre and by this factor brings both codes to the same ground length.
    const double scaleFactor = r.code == kGeodCodeMU ? 0.9996 : 1.0;
    // 0.01° of latitude here is about 1113.4 m of meridian.
    EXPECT_NEAR(-north.y / 200.0 / scaleFactor, 1.1134, 0.002) << r.code;
    GeodGeoPoint back;
    ASSERT_EQ(Geod_PlaneToGeo(north, &back, r), 0);
    EXPECT_NEAR(back.lat, 55.76 * kDeg, 1e-9);  // the series' own accuracy
    EXPECT_NEAR(back.lon, 37.6 * kDeg, 1e-9);
  }
}

TEST(GeodProjectionOps, ScaleAndUnitLimits) {
  struct Case {
    const char* name;
    GeodProjection record;
  } cases[] = {{"Sg", gaussKruger()}, {"MU", utm()}, {"Mc", raster()}};
  for (Case& c : cases) {
    GeodXY plane;
    GeodGeoPoint geo;
    GeodProjection r = c.record;
    r.scale = 0.5;
    EXPECT_EQ(Geod_GeoToPlane({52 * kDeg, 10 * kDeg}, &plane, r), 1) << c.name;
    // The record is restored first so that the units alone are out of range. The limits are
    // inclusive: 0.0001 units pass here, and a scale of 1.0 passes below where 0.999 fails.
    r = c.record;
    r.unitsPerMm = 0.00005;
    EXPECT_EQ(Geod_PlaneToGeo({10, 10}, &geo, r), 1) << c.name;
    r.unitsPerMm = 0.0001;
    EXPECT_EQ(Geod_PlaneToGeo({10, 10}, &geo, r), 0) << c.name;
  }
  // The stages themselves.
  GeodProjection r = gaussKruger();
  GeodXY out;
  r.scale = 0.999;
  EXPECT_EQ(Geod_MetricToPlane({1, 1}, &out, r), 1);
  r.scale = 1.0;
  EXPECT_EQ(Geod_MetricToPlane({1, 1}, &out, r), 0);
}

TEST(GeodProjectionOps, UnknownCodesAndNullOutputsFail) {
  GeodProjection unknown = withCode(geodProjectionCode('X', 'x'));
  GeodXY plane;
  GeodGeoPoint geo;
  EXPECT_EQ(Geod_GeoToPlane({0.5, 0.5}, &plane, unknown), 1);
  EXPECT_EQ(Geod_PlaneToGeo({0, 0}, &geo, unknown), 1);
  EXPECT_EQ(Geod_SetCentre({0.5, 0.5}, &unknown), 1);
  EXPECT_EQ(Geod_ShiftCentre(1, 1, &unknown), 1);
  EXPECT_EQ(Geod_MoveCentreTo({0.5, 0.5}, {0, 0}, &unknown), 1);
  EXPECT_EQ(Geod_SetScale(1000, &unknown), 1);
  EXPECT_EQ(unknown.scale, 1000);  // stored even so
  const GeodProjection sg = gaussKruger();
  EXPECT_EQ(Geod_GeoToPlane({0.5, 0.5}, nullptr, sg), 1);
  EXPECT_EQ(Geod_PlaneToGeo({0, 0}, nullptr, sg), 1);
  EXPECT_EQ(Geod_SetScale(1, nullptr), 1);
  // 2m and 2d serve transforms only.
  GeodProjection m2 = mercator();
  m2.code = kGeodCode2m;
  EXPECT_EQ(Geod_GeoToPlane({0.9, 0.5}, &plane, m2), 1);
}

TEST(GeodProjectionOps, RotationOnlyWhereTheCodeHasAPivot) {
  GeodProjection sg = gaussKruger();
  EXPECT_EQ(Geod_SetRotation(0.2, {0.97, 0.65}, &sg), 1);
  EXPECT_EQ(sg.rotation, 0.0);
  // A stored rotated Sg record converts to the plane point but reports 1.
  sg.rotation = 0.2;
  // The plane point starts at −1, −1, so a y beyond −200 proves that it was written although the
  // call returned 1.
  GeodXY plane{-1, -1};
  EXPECT_EQ(Geod_GeoToPlane({55.76 * kDeg, 37.6 * kDeg}, &plane, sg), 1);
  EXPECT_LT(plane.y, -200.0);
  GeodGeoPoint geo;
  EXPECT_EQ(Geod_PlaneToGeo({0, 0}, &geo, sg), 1);

  GeodProjection rm = mercator();
  // Values beyond 10 on either side and NaN are refused, and the rotation stays 0.0. NaN needs its
  // own case because it fails every ordered comparison, so a plain "too large" check would let it
  // through.
  EXPECT_EQ(Geod_SetRotation(10.5, {0.9, 0.5}, &rm), 1);
  EXPECT_EQ(Geod_SetRotation(-10.5, {0.9, 0.5}, &rm), 1);
  EXPECT_EQ(Geod_SetRotation(std::nan(""), {0.9, 0.5}, &rm), 1);
  EXPECT_EQ(rm.rotation, 0.0);
  EXPECT_EQ(Geod_SetRotation(10.0, {0.9, 0.5}, &rm), 0);
  EXPECT_EQ(rm.rotation, 10.0);
  EXPECT_EQ(Geod_AnyRotation(rm, sg), 1);
  EXPECT_EQ(Geod_AnyRotation(gaussKruger(), mercator()), 0);

  // Sl takes its pivot from the middle of its window.
  GeodProjection sl = withCode(kGeodCodeSl);
  // The pivot is the mean of the window's edges: x is (−100 + 300) / 2 = 100, and y comes from −51
  // + 150 = 99. The point given in the call does not turn up in the slots.
  sl.window = {-100, -51, 300, 150};
  ASSERT_EQ(Geod_SetRotation(0.3, {0.0, 0.0}, &sl), 0);
  EXPECT_EQ(sl.params.f64(geod_slot::kAzimuthalPivotX), 100.0);
  EXPECT_EQ(sl.params.f64(geod_slot::kAzimuthalPivotY), 49.0);  // integer halving of 99
}

TEST(GeodProjectionOps, SetScaleByCode) {
  GeodProjection sg = gaussKruger();
  const GeodProjection before = sg;
  ASSERT_EQ(Geod_SetScale(100000, &sg), 0);
  EXPECT_EQ(sg.originA, before.originA);  // ground lengths do not change
  GeodXY a, b;
  ASSERT_EQ(Geod_GeoToPlane({55.8 * kDeg, 37.7 * kDeg}, &a, before), 0);
  ASSERT_EQ(Geod_GeoToPlane({55.8 * kDeg, 37.7 * kDeg}, &b, sg), 0);
  EXPECT_NEAR(b.x, a.x / 2, 1e-6);
  EXPECT_NEAR(b.y, a.y / 2, 1e-6);

  // Sl re-centres its false origin on the window and reports 1.
  GeodProjection sl = withCode(kGeodCodeSl);
  sl.window = {0, 0, 400, 300};
  EXPECT_EQ(Geod_SetScale(20000, &sl), 1);
  EXPECT_EQ(sl.scale, 20000);
  // With the 10 units per millimetre set by withCode this is 20000 · −200 / 10 = −400000, and the
  // next line gives 20000 · 150 / 10 = 300000: half the window in ground millimetres, x negative.
  EXPECT_EQ(sl.originA, 20000.0 * -400 * 0.5 / 10);
  EXPECT_EQ(sl.originB, 20000.0 * 300 * 0.5 / 10);

  GeodProjection sd = withCode(kGeodCodeSd);
  EXPECT_EQ(Geod_SetScale(20000, &sd), 1);
  EXPECT_EQ(sd.scale, 20000);

  GeodProjection units = sg;
  EXPECT_EQ(Geod_SetUnits(0.5, &units), 0);
  EXPECT_EQ(units.unitsPerMm, 0.5);
}

TEST(GeodProjectionOps, CentreShiftAndMoveOnMetricCodes) {
  for (GeodProjection r : {gaussKruger(), utm()}) {
    ASSERT_EQ(Geod_SetCentre({56 * kDeg, 38 * kDeg}, &r), 0);
    GeodGeoPoint centre;
    Geod_GetCentre(&centre, r);
    EXPECT_EQ(centre.lat, 56 * kDeg);
    GeodXY plane;
    ASSERT_EQ(Geod_GeoToPlane({56 * kDeg, 38 * kDeg}, &plane, r), 0);
    EXPECT_NEAR(plane.x, 0.0, 1e-6);
    EXPECT_NEAR(plane.y, 0.0, 1e-6);

    // What lay at (dx, dy) becomes the centre.
    GeodGeoPoint at;
    // The point has to be read before the shift, since afterwards the same plane coordinates
    // belong to another place. It lies 1.25 km east and 0.6 km north of the centre.
    ASSERT_EQ(Geod_PlaneToGeo({250, -120}, &at, r), 0);
    ASSERT_EQ(Geod_ShiftCentre(250, -120, &r), 0);
    EXPECT_NEAR(r.centreLat, at.lat, 1e-12);
    EXPECT_NEAR(r.centreLon, at.lon, 1e-12);
    ASSERT_EQ(Geod_GeoToPlane(at, &plane, r), 0);
    // 0.001 unit is 5 mm here: the series' inverse is good to a millimetre.
    EXPECT_NEAR(plane.x, 0.0, 0.001);
    EXPECT_NEAR(plane.y, 0.0, 0.001);

    // The point lands on the target within half a unit; already there is 0.
    ASSERT_EQ(Geod_MoveCentreTo({56.1 * kDeg, 38.2 * kDeg}, {30, 40}, &r), 0);
    ASSERT_EQ(Geod_GeoToPlane({56.1 * kDeg, 38.2 * kDeg}, &plane, r), 0);
    EXPECT_NEAR(plane.x, 30.0, 0.5);
    EXPECT_NEAR(plane.y, 40.0, 0.5);
    const GeodProjection settled = r;
    // The target is where the point already lies, so exact equality of originA shows that no tiny
    // correction was added.
    EXPECT_EQ(Geod_MoveCentreTo({56.1 * kDeg, 38.2 * kDeg}, {plane.x, plane.y}, &r), 0);
    EXPECT_EQ(r.originA, settled.originA);
  }
  // A failing conversion leaves the record as it was.
  GeodProjection sg = gaussKruger();
  const GeodProjection kept = sg;
  // The copy is taken before the units are spoiled. 0.00001 lies below the limit of 0.0001, so the
  // conversion the shift depends on fails.
  sg.unitsPerMm = 0.00001;
  EXPECT_EQ(Geod_ShiftCentre(5, 5, &sg), 1);
  EXPECT_EQ(sg.originA, kept.originA);
  EXPECT_EQ(sg.centreLat, kept.centreLat);
  // The grids cannot be moved.
  GeodProjection sd = withCode(kGeodCodeSd);
  EXPECT_EQ(Geod_SetCentre({0.1, 0.1}, &sd), 1);
  EXPECT_EQ(Geod_MoveCentreTo({0.1, 0.1}, {0, 0}, &sd), 1);
}

TEST(GeodProjectionOps, GridWrapLongitude) {
  WrapFlagGuard wrap(0);
  GeodProjection sd = withCode(kGeodCodeSd);
  const double lon = 2.0, tooFar = 40.0;
  EXPECT_EQ(Geod_SetWrapLongitude(0, &lon, &sd), 0);
  EXPECT_EQ(sd.params.f64(geod_slot::kGridWrapLongitude), 2.0);
  // Unlike a refused rotation, a refused longitude does not keep the old value: the 2.0 stored
  // before gives way to 0.0.
  EXPECT_EQ(Geod_SetWrapLongitude(0, &tooFar, &sd), 1001);
  EXPECT_EQ(sd.params.f64(geod_slot::kGridWrapLongitude), 0.0);
  EXPECT_EQ(Geod_SetWrapLongitude(0, nullptr, &sd), 0);
  GeodProjection sg = gaussKruger();
  EXPECT_EQ(Geod_SetWrapLongitude(kGeodWrapEast, &lon, &sg), 0);
  WrapFlagGuard off(1);
  EXPECT_EQ(Geod_SetWrapLongitude(0, &lon, &sd), 0);
  EXPECT_EQ(sd.params.f64(geod_slot::kGridWrapLongitude), 0.0);
}

TEST(GeodProjectionOps, GeographicShift) {
  GeodProjection r = gaussKruger();
  EXPECT_EQ(Geod_HasOffset(r), 0);
  Geod_SetOffset({0.0, 1e-5}, &r);
  EXPECT_EQ(Geod_HasOffset(r), 1);
  GeodGeoPoint p{0.5, 0.5};
  Geod_RemoveOffset(&p, r);
  EXPECT_EQ(p.lat, 0.5);
  EXPECT_EQ(p.lon, 0.5 - 1e-5);
  Geod_AddOffset(&p, r);
  EXPECT_EQ(p.lon, 0.5);
  // The shifted record places the shifted point where the plain one placed
  // the plain point.
  const GeodProjection plain = gaussKruger();
  GeodXY a, b;
  // 1e-5 radians of longitude is about 36 m at this latitude, or 7 units, so the comparison fails
  // unless the offset is taken off before projecting. The way back has to add it again.
  ASSERT_EQ(Geod_GeoToPlane({55.8 * kDeg, 37.7 * kDeg + 1e-5}, &a, r), 0);
  ASSERT_EQ(Geod_GeoToPlane({55.8 * kDeg, 37.7 * kDeg}, &b, plain), 0);
  EXPECT_NEAR(a.x, b.x, 1e-6);
  GeodGeoPoint back;
  ASSERT_EQ(Geod_PlaneToGeo(a, &back, r), 0);
  EXPECT_NEAR(back.lon, 37.7 * kDeg + 1e-5, 1e-12);
}

TEST(GeodProjectionOps, CompareProjections) {
  GeodProjection sg = gaussKruger();
  GeodProjection sgScaled = gaussKruger("PUK", 100000);
  GeodProjection sgW84 = gaussKruger("W84");
  GeodProjection mu = utm();
  GeodProjection mu15 = utm("PUK", 15);
  GeodProjection rm = mercator();
  GeodProjection rmOther = mercator(0.5);
  GeodProjection rmRotated = mercator();
  ASSERT_EQ(Geod_SetRotation(0.1, {0.9, 0.5}, &rmRotated), 0);
  GeodProjection mc = raster();
  GeodProjection mc0 = raster();
  // In mode 0 a raster record compares with Rm as the same kind; in mode 1, as raster() makes it,
  // the comparison goes through geographic coordinates.
  mc0.params.setU32(geod_slot::kRasterMode, 0);
  GeodProjection mcScaled = raster();
  mcScaled.scale = 100000;
  GeodProjection sd = withCode(kGeodCodeSd), sdScaled = withCode(kGeodCodeSd);
  sdScaled.scale = 1;
  GeodProjection movedSg = sg;
  movedSg.centreLat += 1e-7;  // well under a metre

  // The cases hold references, so they see the records as changed above. The expected flags are
  // compared exactly, and a surplus bit fails too. Where the datums differ, the table expects
  // neither the same-kind nor the via-geographic bit, but rotation is still reported beside the
  // datum bit.
  struct Case {
    const char* name;
    const GeodProjection& a;
    const GeodProjection& b;
    int expected;
  } cases[] = {
      {"itself", sg, sg, 0},
      {"centre within a metre", sg, movedSg, 0},
      {"Sg scale only", sg, sgScaled, kGeodCompareSameKind},
      {"Sg datums", sg, sgW84, kGeodCompareDatums},
      {"Sg and MU", sg, mu, kGeodCompareViaGeographic},
      {"MU meridians", mu, mu15, kGeodCompareViaGeographic | kGeodCompareSameKind},
      {"MU and Rm, datums", mu, rm, kGeodCompareDatums},
      {"Rm main latitude", rm, rmOther, kGeodCompareMainLatitude | kGeodCompareSameKind},
      {"Rm rotated", rm, rmRotated, kGeodCompareRotation | kGeodCompareSameKind},
      {"rotated Rm, other datum and code", rmRotated, sg, kGeodCompareRotation | kGeodCompareDatums},
      {"Mc mode 0 and Rm", mc0, rm, kGeodCompareSameKind},
      {"Mc mode 1 and Rm", mc, rm, kGeodCompareViaGeographic},
      {"Mc and Mc", mc, mcScaled, kGeodCompareViaGeographic},
      {"Sd grids", sd, sdScaled, kGeodCompareViaGeographic | kGeodCompareSameKind},
  };
  for (const Case& c : cases) EXPECT_EQ(Geod_CompareProjections(c.a, c.b), c.expected) << c.name;

  EXPECT_EQ(Geod_SameParameters(sg, sgW84), 1);
  EXPECT_EQ(Geod_SameParameters(mu, mu15), 0);
  EXPECT_EQ(Geod_SameParameters(mu, utm("W84")), 1);
  EXPECT_EQ(Geod_SameParameters(sg, mu), 0);
  // Even a record against itself gives 0 for Rm, so this result cannot be read as general
  // equality. For MU the datum is ignored but the central meridian counts.
  EXPECT_EQ(Geod_SameParameters(rm, rm), 0);
  GeodProjection bl = withCode(kGeodCodeBl), bl2 = withCode(kGeodCodeBl);
  bl.params.setF64(48, 0.7);
  bl2.params.setF64(48, 0.7);
  EXPECT_EQ(Geod_SameParameters(bl, bl2), 1);
  bl2.params.setF64(56, -0.0);  // bit for bit: −0 is not 0
  EXPECT_EQ(Geod_SameParameters(bl, bl2), 0);

  EXPECT_EQ(Geod_CompatibleCodes(sd, rm), 1);
  EXPECT_EQ(Geod_CompatibleCodes(withCode(kGeodCode2d), sd), 1);
  EXPECT_EQ(Geod_CompatibleCodes(sg, mu), 0);
  EXPECT_EQ(Geod_CompatibleCodes(mu, mu15), 1);
}
