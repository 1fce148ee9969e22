/*
 * Checks the Krüger series for the transverse Mercator projection, and the Gauss-Krüger and UTM
 * records built on it, against a published example and PROJ fixtures. The first tests call the
 * series functions directly; later ones initialise a record, whose slots then hold the
 * coefficients, and run it through the forward and inverse stages. Stage results are in metres
 * with x to the north and y to the east, the reverse of the fixtures' easting and northing order.
 * The remaining tests fix zone numbering, default values, error codes, hemispheres and geographic
 * shifts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "angle_helpers.h"
#include "fixture.h"
#include "support/geodesy/angles.h"
#include "support/geodesy/ellipsoid.h"
#include "support/geodesy/gauss_kruger.h"
#include "support/geodesy/projection_ops.h"
#include "support/geodesy/projection_slots.h"
#include "support/geodesy/projection_stages.h"

using geodesy_test::apart;
using geodesy_test::deg;
using geodesy_test::kDeg;
using geodesy_test::WrapFlagGuard;

namespace {

// One millimetre in metres, the unit of the stage results and of the fixtures' coordinates.
constexpr double kMm = 0.001;

// The usual UTM zone number (zone 1 at 180° W) as a zone counted from 0° E.
int zoneFromEpsg(int epsgZone) { return epsgZone > 30 ? epsgZone - 30 : epsgZone + 30; }

}  // namespace

TEST(GeodGaussKruger, SeriesOfWgs84) {
  GeodKrugerCoefficients s;
  Geod_GaussKrugerSeries(kGeodEllipsoidWgs84, &s, 0, 0);
  EXPECT_NEAR(s.rectifyingRadius, 6367449.146, 0.0005);
  EXPECT_NEAR(s.forward[0], 0.00083773, 0.000000005);
  // An index past the table takes the given values.
  GeodKrugerCoefficients given;
  // For an ellipsoid in the table the last two arguments are passed as 0 and the table supplies
  // the shape. Here the semi-major axis and inverse flattening of WGS 84 are given, so the
  // coefficients must agree with those above.
  Geod_GaussKrugerSeries(25, &given, 6378137.0, 298.25722356311);
  EXPECT_DOUBLE_EQ(given.rectifyingRadius, s.rectifyingRadius);
  EXPECT_DOUBLE_EQ(given.inverse[2], s.inverse[2]);
}

// EPSG Guidance Note 7-2, transverse Mercator: OSGB 1936 / British National
// Grid (Airy 1830; origin 49° N 2° W; k0 0.9996012717; false easting 400 km,
// false northing −100 km). The series give the scale-1 projection from the
// equator; the grid's scale and origin are applied around them.
TEST(GeodGaussKruger, EpsgGuidanceNoteWorkedExample) {
  constexpr double k0 = 0.9996012717;
  constexpr double lon0 = -2.0 * kDeg;
  GeodKrugerCoefficients s;
  Geod_GaussKrugerSeries(11, &s, 0, 0);  // Airy 1830
  GeodXY origin, point;
  Geod_GeoToGaussKruger({49.0 * kDeg, lon0}, &origin, lon0, 0.0, s);
  Geod_GeoToGaussKruger({50.5 * kDeg, 0.5 * kDeg}, &point, lon0, 0.0, s);
  const double easting = 400000.0 + k0 * point.y;
  // x is counted from the equator, so the northing of the grid's origin at 49° N comes off before
  // the scale is applied; the false northing is added after it.
  const double northing = -100000.0 + k0 * (point.x - origin.x);
  EXPECT_NEAR(easting, 577274.98, 0.01);
  EXPECT_NEAR(northing, 69740.49, 0.01);

  GeodGeoPoint back;
  // The same steps backwards: remove the false offsets, divide by k0, then put the origin's
  // distance from the equator back. The tolerance of 0.02 leaves room for published coordinates
  // rounded to a centimetre.
  Geod_GaussKrugerToGeo({(69740.49 + 100000.0) / k0 + origin.x, (577274.98 - 400000.0) / k0}, &back, lon0, 0.0, s);
  EXPECT_LT(apart(back, {50.5 * kDeg, 0.5 * kDeg}), 0.02);
}

// Krüger's series against PROJ's transverse Mercator, up to 9° from the
// central meridian, both ways.
TEST(GeodGaussKruger, MatchesProjTransverseMercator) {
  const auto rows = geodesy_test::readFixture("tmerc_krassowsky.txt");
  // readFixture returns no rows when the file cannot be opened, and the loop would then pass
  // without checking anything.
  ASSERT_GT(rows.size(), 300u);
  GeodKrugerCoefficients s;
  Geod_GaussKrugerSeries(kGeodEllipsoidKrassowsky, &s, 0, 0);
  for (const auto& row : rows) {
    const double cm = deg(row[0]);
    const GeodGeoPoint geo{deg(row[1]), deg(row[2])};
    const double easting = std::stod(row[3]), northing = std::stod(row[4]);
    GeodXY out;
    Geod_GeoToGaussKruger(geo, &out, cm, 500000.0, s);
    EXPECT_NEAR(out.x, northing, kMm) << row[0] << " " << row[1] << " " << row[2];
    EXPECT_NEAR(out.y, easting, kMm) << row[0] << " " << row[1] << " " << row[2];
    GeodGeoPoint back;
    // The inverse starts from the reference coordinates, not from out, so that matching errors in
    // the two directions cannot cancel.
    Geod_GaussKrugerToGeo({northing, easting}, &back, cm, 500000.0, s);
    EXPECT_LT(apart(back, geo), kMm) << row[0] << " " << row[1] << " " << row[2];
  }
}

TEST(GeodGaussKruger, MatchesProjUtmThroughTheRecord) {
  const auto rows = geodesy_test::readFixture("utm_wgs84.txt");
  ASSERT_GT(rows.size(), 10u);
  const double falseEasting = 500000.0;
  for (const auto& row : rows) {
    // The fixture numbers its zones from 180° W while the library counts from 0° E: zone 37
    // becomes 7, and zone 1 becomes 31.
    const int zone = zoneFromEpsg(std::stoi(row[0]));
    const int north = row[1] == "N" ? 1 : 0;
    const GeodGeoPoint geo{deg(row[2]), deg(row[3])};
    // The row's own meridian is passed in, so the projection does not depend on the zone the
    // initialiser would pick from the longitude.
    const double meridian = Geod_UtmCentralMeridian(zone);
    GeodProjection r;
    ASSERT_EQ(Geod_InitUTMHemisphere(geo.lat, geo.lon, &meridian, nullptr, &falseEasting, 10000, 1, "W84", 0, 0,
                                     north, &r),
              0);
    GeodXY out;
    ASSERT_EQ(Geod_UtmForward(geo, &out, r), 0);
    EXPECT_NEAR(out.y, std::stod(row[4]), kMm) << row[0] << " " << row[2] << " " << row[3];
    EXPECT_NEAR(out.x, std::stod(row[5]), kMm) << row[0] << " " << row[2] << " " << row[3];
    GeodGeoPoint back;
    ASSERT_EQ(Geod_UtmInverse({std::stod(row[5]), std::stod(row[4])}, &back, r), 0);
    EXPECT_LT(apart(back, geo), kMm) << row[0] << " " << row[2] << " " << row[3];
    // The centre's own intermediate point is the origin.
    EXPECT_NEAR(r.originA, out.x * 1000.0, 1e-3);
    // The record was initialised with geo as its centre, so the forward result for geo is its
    // origin. The record keeps that origin in millimetres, hence the factor of 1000.
    EXPECT_NEAR(r.originB, out.y * 1000.0, 1e-3);
  }
}

TEST(GeodGaussKruger, ZonesAreCountedFromZeroEast) {
  WrapFlagGuard wrap(0);
  // Zones are six degrees wide and start at Greenwich: 37.6° E lies between 36° and 42° and is
  // zone 7, while -0.1° counts as 359.9° and falls in zone 60. The third column is the usual
  // number for the same zone.
  struct Case {
    double lonDeg;
    int zone;
    int epsgZone;
  } cases[] = {{0.2, 1, 31}, {3.0, 1, 31}, {37.6, 7, 37}, {179.9, 30, 60}, {-178.3, 31, 1}, {-0.1, 60, 30},
               {-77.04, 48, 18}};
  for (const Case& c : cases) {
    const int zone = Geod_ZoneOfLongitude(c.lonDeg * kDeg);
    EXPECT_EQ(zone, c.zone) << c.lonDeg;
    EXPECT_EQ(zoneFromEpsg(c.epsgZone), zone) << c.lonDeg;
    // The zone's central meridian lies within 3° of the longitude.
    EXPECT_LE(std::fabs(Geod_AngleDifference(Geod_UtmCentralMeridian(zone), c.lonDeg * kDeg)), 3.0 * kDeg + 1e-12);
  }
  EXPECT_NEAR(Geod_UtmCentralMeridian(1), 3.0 * kDeg, 1e-15);
  EXPECT_NEAR(Geod_UtmCentralMeridian(31), -177.0 * kDeg, 1e-15);
  // Zone -29 is zone 31 less a full turn of 60: -29 × 6 - 3 gives -177 directly, and 31 × 6 - 3 =
  // 183 wraps to the same meridian.
  EXPECT_NEAR(Geod_UtmCentralMeridian(-29), -177.0 * kDeg, 1e-15);
  EXPECT_NEAR(Geod_ZoneCentralMeridian(5, 3), 14.0 * kDeg, 1e-15);  // 15 − 3÷2 with integer halving
  EXPECT_NEAR(Geod_ZoneCentralMeridian(7, 6), 39.0 * kDeg, 1e-15);
}

TEST(GeodGaussKruger, InitialiserDefaultsAndSlots) {
  GeodProjection r;
  // The null pointers leave the choices to the initialiser: 37.6° E picks the six-degree zone 7
  // with its meridian at 39° E, and the false easting becomes 500000.
  ASSERT_EQ(Geod_InitGaussKruger(55.75 * kDeg, 37.6 * kDeg, nullptr, nullptr, nullptr, 50000, 10, "PUK", 0, 0, &r),
            0);
  EXPECT_EQ(r.code, kGeodCodeSg);
  EXPECT_EQ(r.initCode, kGeodCodeSg);
  EXPECT_NEAR(r.params.f64(geod_slot::kTmCentralMeridian), 39.0 * kDeg, 1e-15);  // zone 7
  EXPECT_EQ(r.initParam, r.params.f64(geod_slot::kTmCentralMeridian));
  EXPECT_EQ(r.params.u32(geod_slot::kTmZoneWidth), 6u);
  EXPECT_EQ(r.params.f64(geod_slot::kTmFalseEasting), 500000.0);
  EXPECT_EQ(r.params.f64(geod_slot::kTmFalseNorthing), 0.0);
  EXPECT_EQ(geodDatumText(r), "PUK");
  EXPECT_EQ(r.scale, 50000.0);
  EXPECT_EQ(r.initScale, 50000.0);
  EXPECT_EQ(r.unitsPerMm, 10.0);
  // The Krassowsky series went into slots 88 to 231.
  GeodKrugerCoefficients s;
  Geod_GaussKrugerSeries(kGeodEllipsoidKrassowsky, &s, 0, 0);
  EXPECT_DOUBLE_EQ(r.params.f64(88), s.rectifyingRadius);
  // Slot numbers are byte offsets and a double takes eight, so the last coefficient starts at 224
  // and ends at 231.
  EXPECT_DOUBLE_EQ(r.params.f64(224), s.polynomial[2]);
  // The centre is the origin of the plane.
  GeodXY plane;
  ASSERT_EQ(Geod_GeoToPlane({r.centreLat, r.centreLon}, &plane, r), 0);
  EXPECT_NEAR(plane.x, 0.0, 1e-6);
  EXPECT_NEAR(plane.y, 0.0, 1e-6);
}

// The code tells which argument was refused: 2 for the latitude, 3 for the longitude, 1 for the
// datum or ellipsoid. A latitude of exactly π/2 is refused, as are NaN and -1.6, which lies beyond
// the south pole. Both initialisers must give the same code for each row.
TEST(GeodGaussKruger, InitialiserFailures) {
  GeodProjection r;
  const double fe = 500000.0;
  struct Case {
    double lat, lon;
    const char* datum;
    double a, inverseFlattening;
    int expected;
  } cases[] = {
      {std::numbers::pi / 2, 0.3, "W84", 0, 0, 2},
      {-1.6, 0.3, "W84", 0, 0, 2},
      {std::nan(""), 0.3, "W84", 0, 0, 2},
      {0.5, 2 * std::numbers::pi, "W84", 0, 0, 3},
      {0.5, 0.3, "NOPE", 0, 0, 1},
      {0.5, 0.3, "Inp", 0, 0, 1},             // a datum without a table ellipsoid
      {0.5, 0.3, nullptr, 0, 0, 1},           // no datum and no ellipsoid
      {0.5, 0.3, nullptr, 6378137, 200, 1},   // not an earth ellipsoid
      {0.5, 0.3, nullptr, 6378137, 298.257223563, 0},
      {0.5, 0.3, "", 6378388, 297, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Geod_InitGaussKruger(c.lat, c.lon, nullptr, nullptr, nullptr, 50000, 1, c.datum, c.a,
                                   c.inverseFlattening, &r),
              c.expected)
        << c.lat << " " << c.lon << " " << (c.datum ? c.datum : "null");
    EXPECT_EQ(Geod_InitUTM(c.lat, c.lon, nullptr, nullptr, &fe, 50000, 1, c.datum, c.a, c.inverseFlattening, &r),
              c.expected);
  }
  // UTM has no default false easting, so a null pointer there fails, while the Gauss-Krüger
  // initialiser falls back on 500000.
  EXPECT_EQ(Geod_InitUTM(0.5, 0.3, nullptr, nullptr, nullptr, 50000, 1, "W84", 0, 0, &r), 1);
  EXPECT_EQ(Geod_InitGaussKruger(0.5, 0.3, nullptr, nullptr, nullptr, 50000, 1, "W84", 0, 0, nullptr), 1);
}

TEST(GeodGaussKruger, HemispheresAndTheEquator) {
  const double fe = 500000.0;
  const double cm = 15.0 * kDeg;
  GeodProjection utm;
  // The last argument before the record is the hemisphere, 0 for south. The equator belongs to
  // either, so the flag and not the latitude decides on the false northing of 10000000.
  ASSERT_EQ(Geod_InitUTMHemisphere(0.0, cm, &cm, nullptr, &fe, 10000, 1, "W84", 0, 0, 0, &utm), 0);
  EXPECT_EQ(utm.code, kGeodCodeMU);
  EXPECT_EQ(utm.params.f64(geod_slot::kTmFalseNorthing), 10000000.0);
  // The false easting is stored divided by the UTM scale of 0.9996, about 500200.08, so that
  // scaling the sum brings it back to 500000 in the forward result below.
  EXPECT_NEAR(utm.params.f64(geod_slot::kTmFalseEasting), 500000.0 / 0.9996, 1e-9);
  GeodXY out;
  ASSERT_EQ(Geod_UtmForward({0.0, cm}, &out, utm), 0);
  EXPECT_NEAR(out.x, 10000000.0, 1e-6);
  EXPECT_NEAR(out.y, 500000.0, 1e-6);
  EXPECT_NEAR(utm.originA, 10000000.0 * 1000.0, 1e-3);
  EXPECT_NEAR(utm.originB, 500000.0 * 1000.0, 1e-3);

  GeodProjection gk;
  ASSERT_EQ(Geod_InitGaussKrugerHemisphere(0.0, cm, &cm, nullptr, nullptr, 10000, 1, "PUK", 0, 0, 1, &gk), 0);
  ASSERT_EQ(Geod_GaussKrugerForward({0.0, cm}, &out, gk), 0);
  EXPECT_NEAR(out.x, 0.0, 1e-6);
  EXPECT_NEAR(out.y, 500000.0, 1e-6);
  ASSERT_EQ(Geod_InitGaussKrugerHemisphere(-0.2, cm, &cm, nullptr, nullptr, 10000, 1, "PUK", 0, 0, 0, &gk), 0);
  ASSERT_EQ(Geod_GaussKrugerForward({-0.2, cm}, &out, gk), 0);
  EXPECT_NEAR(gk.originA, out.x * 1000.0, 1e-3);
  EXPECT_LT(out.x, 10000000.0);
  GeodGeoPoint back;
  // The inverse has to take off the same offsets that the forward stage added for this southern
  // record, or the latitude would not come back as -0.2.
  ASSERT_EQ(Geod_GaussKrugerInverse(out, &back, gk), 0);
  EXPECT_NEAR(back.lat, -0.2, 1e-9);

  // The stage functions refuse records of the other code.
  EXPECT_EQ(Geod_UtmForward({0.0, cm}, &out, gk), 1);
  EXPECT_EQ(Geod_GaussKrugerForward({0.0, cm}, &out, utm), 1);
  EXPECT_EQ(Geod_UtmInverse(out, &back, gk), 1);
  EXPECT_EQ(Geod_GaussKrugerInverse(out, &back, utm), 1);
}

TEST(GeodGaussKruger, RoundTripThreeDegreesOutAndShiftedRecords) {
  GeodProjection r;
  const double cm = 27.0 * kDeg;
  ASSERT_EQ(Geod_InitGaussKruger(0.9, cm, &cm, nullptr, nullptr, 25000, 4, "PUK", 0, 0, &r), 0);
  for (double lat : {-1.2, -0.4, 0.0, 0.7, 1.3}) {
    // Three degrees either side of the central meridian are the edges of a six-degree zone.
    for (double dLon : {-3.0, 3.0}) {
      const GeodGeoPoint geo{lat, cm + dLon * kDeg};
      GeodXY mid;
      GeodGeoPoint back;
      ASSERT_EQ(Geod_GaussKrugerForward(geo, &mid, r), 0);
      ASSERT_EQ(Geod_GaussKrugerInverse(mid, &back, r), 0);
      EXPECT_NEAR(back.lat, geo.lat, 1e-9);
      EXPECT_NEAR(back.lon, geo.lon, 1e-9);
    }
  }
  // With a geographic shift the forward sees the point less the shift.
  GeodProjection shifted = r;
  Geod_SetOffset({1e-5, -2e-5}, &shifted);
  GeodXY a, b;
  ASSERT_EQ(Geod_GaussKrugerForward({0.9 + 1e-5, 0.5 - 2e-5}, &a, shifted), 0);
  ASSERT_EQ(Geod_GaussKrugerForward({0.9, 0.5}, &b, r), 0);
  // The shift is 1e-5 in latitude and -2e-5 in longitude. The first point carries it already, so
  // taking it off leaves (0.9, 0.5), the point given to the record without a shift.
  EXPECT_NEAR(a.x, b.x, 1e-9);
  EXPECT_NEAR(a.y, b.y, 1e-9);
  GeodGeoPoint back;
  // The inverse adds the shift back, so the result is the point as first given and not the one the
  // series worked on.
  ASSERT_EQ(Geod_GaussKrugerInverse(a, &back, shifted), 0);
  EXPECT_NEAR(back.lat, 0.9 + 1e-5, 1e-9);
  EXPECT_NEAR(back.lon, 0.5 - 2e-5, 1e-9);
}
