/*
 * Checks the conic, polyconic, Cassini, polar stereographic and azimuthal projections against
 * outside figures and against their own inverses. Fixture rows and worked examples supply a point
 * and its plane offsets; a record is set up, the forward is compared with the offsets, and the
 * inverse of the offsets with the point. Further tests look at single stages, parameter slots,
 * refusals, shifts, rotation and far points. Frames matter when reading the numbers: the full
 * chain gives X east and Y south, while the stage functions use axes of their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "angle_helpers.h"
#include "fixture.h"
#include "record_builders.h"
#include "support/geodesy/angles.h"
#include "support/geodesy/cassini.h"
#include "support/geodesy/ellipsoid.h"
#include "support/geodesy/lambert_azimuthal.h"
#include "support/geodesy/lambert_conic.h"
#include "support/geodesy/polar_stereographic.h"
#include "support/geodesy/polyconic.h"
#include "support/geodesy/projection_formulas.h"
#include "support/geodesy/projection_ops.h"
#include "support/geodesy/projection_slots.h"
#include "support/geodesy/projection_stages.h"

using geodesy_test::deg;
using geodesy_test::apart;
using geodesy_test::kDeg;
using geodesy_test::kPi;

namespace {

// Fixture rows name their ellipsoid by its position in the table, so reordering that table would
// silently change what the rows test.
const GeodEllipsoidEntry& ellipsoid(const std::string& index) { return Geod_GetEllipsoidTable()[std::stoi(index)]; }

// At scale 1000 and one unit per map millimetre a plane unit is a metre on
// the ground, X east and Y south of the record's centre.
constexpr double kScale = 1000.0;
constexpr double kUnits = 1.0;

// The two limits are measured differently: the forward one applies to each plane axis, the inverse
// one to the ground distance between two geographic points.
struct Tolerance {
  double forwardMetres;
  double inverseMetres;
};

// Runs a record against the PROJ differences of a fixture row: the forward of
// the point must land on them, and the inverse of them on the point.
void expectMatchesProj(const GeodProjection& r, const GeodGeoPoint& geo, double dE, double dN, Tolerance tol,
                       const std::string& where) {
  // A failed ASSERT returns from this helper only, so the calling loop carries on with the next
  // row; the where text tells which row failed.
  GeodXY plane;
  ASSERT_EQ(Geod_GeoToPlane(geo, &plane, r), 0) << where;
  EXPECT_NEAR(plane.x, dE, tol.forwardMetres) << where;
  // Fixtures give northings while plane Y grows southward, hence the minus sign here and in the
  // inverse call below.
  EXPECT_NEAR(plane.y, -dN, tol.forwardMetres) << where;
  GeodGeoPoint back;
  ASSERT_EQ(Geod_PlaneToGeo({dE, -dN}, &back, r), 0) << where;
  EXPECT_LT(apart(back, geo), tol.inverseMetres) << where;
}

// Rebuilds a fixture row as one line of text, to identify it in failure messages.
std::string join(const std::vector<std::string>& row) {
  std::string s;
  for (const std::string& f : row) s += f + " ";
  return s;
}

}  // namespace

// Compares the truncated series with exact expressions. The isometric latitude is atanh(sin φ) -
// e·atanh(e·sin φ), and the prime vertical radius is a ÷ √(1 - e²·sin² φ). The negative latitude
// checks that the sign carries through.
TEST(GeodConicFormulas, SeriesAgainstClosedForms) {
  const double e = geodesy_test::eccentricityOf(Geod_GetEllipsoidTable()[2]);
  const double e2 = e * e;
  // The series stops at e⁶: a few 1e-10 of isometric latitude, a millimetre
  // on the ground.
  for (double lat : {0.0, 0.3, 0.9, 1.4, -1.1}) {
    const double es = e * std::sin(lat);
    const double exact = std::atanh(std::sin(lat)) - e * std::atanh(es);
    EXPECT_NEAR(Geod_IsometricLatitude(lat, e2), exact, 5e-10) << lat;
    EXPECT_NEAR(Geod_PrimeVerticalRadius(lat, 6378137.0, e2), 6378137.0 / std::sqrt(1 - es * es), 1e-6);
  }
  // The meridian arc of WGS 84 from the equator to 45° and to the pole.
  const GeodMeridianArc arc = Geod_MeridianArcCoefficients(6378137.0, e);
  EXPECT_NEAR(Geod_MeridianArc(45 * kDeg, arc), 4984944.378, 0.01);
  EXPECT_NEAR(Geod_MeridianArc(kPi / 2, arc), 10001965.729, 0.05);
}

// A dash in the third column means there is no second parallel; it becomes kGeodNoValue, which
// selects the cone with one parallel. Columns 6 and 7 hold the point, 8 and 9 its east and north
// offsets.
TEST(GeodLambertConic, MatchesProj) {
  const auto rows = geodesy_test::readFixture("lambert_conic.txt");
  // The count has to be checked first, since the loop would pass without testing anything if the
  // fixture came back empty.
  ASSERT_GT(rows.size(), 40u);
  for (const auto& row : rows) {
    const GeodEllipsoidEntry& e = ellipsoid(row[0]);
    const double lat2 = row[2] == "-" ? kGeodNoValue : deg(row[2]);
    GeodProjection r;
    ASSERT_EQ(Geod_InitLambert(deg(row[3]), deg(row[4]), deg(row[1]), lat2, deg(row[5]), kScale, kUnits, nullptr,
                               e.a, e.inverseFlattening, &r),
              0)
        << join(row);
    expectMatchesProj(r, {deg(row[6]), deg(row[7])}, std::stod(row[8]), std::stod(row[9]), {0.005, 0.001},
                      join(row));
  }
}

TEST(GeodPolyconic, MatchesProj) {
  const auto rows = geodesy_test::readFixture("polyconic.txt");
  ASSERT_GT(rows.size(), 60u);
  for (const auto& row : rows) {
    const GeodEllipsoidEntry& e = ellipsoid(row[0]);
    GeodProjection r;
    // With a null name the ellipsoid comes from the axis and inverse flattening that follow; other
    // tests pass "W84" and zeros instead.
    ASSERT_EQ(Geod_InitPolyconic(deg(row[1]), deg(row[2]), deg(row[3]), kScale, kUnits, nullptr, e.a,
                                 e.inverseFlattening, &r),
              0);
    expectMatchesProj(r, {deg(row[4]), deg(row[5])}, std::stod(row[6]), std::stod(row[7]), {0.01, 0.005}, join(row));
  }
}

TEST(GeodCassini, MatchesProj) {
  const auto rows = geodesy_test::readFixture("cassini.txt");
  ASSERT_GT(rows.size(), 40u);
  for (const auto& row : rows) {
    const GeodEllipsoidEntry& e = ellipsoid(row[0]);
    // This record comes from a test builder, not an initialiser, and takes the eccentricity where
    // the initialisers take the inverse flattening.
    const GeodProjection r = geodesy_test::cassiniRecord(e.a, geodesy_test::eccentricityOf(e), deg(row[1]),
                                                         deg(row[2]), kScale, kUnits);
    expectMatchesProj(r, {deg(row[3]), deg(row[4])}, std::stod(row[5]), std::stod(row[6]), {0.005, 0.005},
                      join(row));
  }
}

TEST(GeodPolarStereographic, MatchesProj) {
  const auto rows = geodesy_test::readFixture("polar_stereographic.txt");
  ASSERT_GT(rows.size(), 30u);
  for (const auto& row : rows) {
    const GeodEllipsoidEntry& e = ellipsoid(row[0]);
    GeodProjection r;
    const int north = row[1] == "N" ? 1 : 0;
    // The argument order differs from the other initialisers: central meridian, scale factor and
    // hemisphere flag come after the record pointer, so the row's columns are not passed in
    // sequence.
    ASSERT_EQ(Geod_InitPolarStereographic(deg(row[5]), deg(row[6]), deg(row[2]), kScale, kUnits, nullptr, e.a,
                                          e.inverseFlattening, &r, deg(row[4]), std::stod(row[3]), north),
              0)
        << join(row);
    expectMatchesProj(r, {deg(row[7]), deg(row[8])}, std::stod(row[9]), std::stod(row[10]), {0.001, 0.001},
                      join(row));
  }
}

TEST(GeodLambertAzimuthal, MatchesProj) {
  const auto rows = geodesy_test::readFixture("lambert_azimuthal.txt");
  ASSERT_GT(rows.size(), 30u);
  for (const auto& row : rows) {
    // The first column is a sphere's radius here, not an index into the ellipsoid table.
    const GeodProjection r =
        geodesy_test::azimuthalRecord(std::stod(row[0]), deg(row[1]), deg(row[2]), kScale, kUnits);
    const GeodGeoPoint geo{deg(row[3]), deg(row[4])};
    const double east = std::stod(row[5]), north = std::stod(row[6]);
    GeodXY mid;
    ASSERT_EQ(Geod_AzimuthalForward(geo, &mid, r), 0) << join(row);
    EXPECT_NEAR(mid.x, east, 0.001) << join(row);
    // The stage function's y grows northward, so it is compared with north directly; the full
    // chain below needs -north for the same point.
    EXPECT_NEAR(mid.y, north, 0.001) << join(row);
    GeodGeoPoint back;
    ASSERT_EQ(Geod_PlaneToGeo({east, -north}, &back, r), 0) << join(row);
    // Longitude is undefined at the poles.
    if (std::fabs(std::fabs(geo.lat) - kPi / 2) < 1e-9) {
      // At a pole all meridians meet, so a distance that includes the longitude would say nothing;
      // the latitude alone is compared, in radians.
      EXPECT_NEAR(back.lat, geo.lat, 1e-9) << join(row);
    } else {
      EXPECT_LT(apart(back, geo), 0.001) << join(row);
    }
  }
}

// EPSG Guidance Note 7-2 worked examples, through the stage functions with the
// examples' false origins removed (US survey feet and Clarke's links converted
// where the example uses them).
TEST(GeodConicAzimuthal, EpsgGuidanceNoteWorkedExamples) {
  const double usFoot = 1200.0 / 3937.0;
  const GeodEllipsoidEntry& clarke66 = Geod_GetEllipsoidTable()[5];
  struct Case {
    const char* name;
    // The record is stored by value, since each block's own r ends before the loop at the bottom
    // uses it.
    GeodProjection record;
    GeodGeoPoint point;
    GeodXY expected;  // plane metres from the centre: east, south
  };
  // Minutes and seconds are added to the degrees, so the sign has to go outside the call: -dms(61,
  // 20, 0) is -61.33°, whereas dms(-61, 20, 0) would be -60.67°.
  auto dms = [](double d, double m, double s) { return (d + m / 60 + s / 3600) * kDeg; };
  std::vector<Case> cases;
  {
    GeodProjection r;  // NAD27 / Texas South Central, two parallels
    EXPECT_EQ(Geod_InitLambert(dms(27, 50, 0), -99 * kDeg, dms(28, 23, 0), dms(30, 17, 0), -99 * kDeg, kScale,
                               kUnits, nullptr, clarke66.a, clarke66.inverseFlattening, &r),
              0);
    // Only the easting has a false origin to remove: 963503.91 feet × 0.3048006 is about 293676.6
    // m. The northing just changes sign, because expected.y counts south.
    cases.push_back({"LCC 2SP", r, {dms(28, 30, 0), -96 * kDeg},
                     {(2963503.91 - 2000000.0) * usFoot, -254759.80 * usFoot}});
  }
  {
    GeodProjection r;  // JAD69 / Jamaica National Grid, one parallel
    EXPECT_EQ(Geod_InitLambert(18 * kDeg, -77 * kDeg, 18 * kDeg, kGeodNoValue, -77 * kDeg, kScale, kUnits, nullptr,
                               clarke66.a, clarke66.inverseFlattening, &r),
              0);
    // Leaves 5966.58 m east and 7506.49 m south, which fits a point slightly below the 18° centre.
    cases.push_back({"LCC 1SP", r, {dms(17, 55, 55.80), -dms(76, 56, 37.26)},
                     {255966.58 - 250000.0, -(142493.51 - 150000.0)}});
  }
  {
    GeodProjection r;  // WGS 84 / UPS North
    EXPECT_EQ(Geod_InitPolarStereographic(kPi / 2, 0.0, kPi / 2, kScale, kUnits, "W84", 0, 0, &r, 0.0, 0.994, 1),
              0);
    cases.push_back({"Polar stereographic A", r, {73 * kDeg, 44 * kDeg},
                     {3320416.75 - 2000000.0, -(632668.43 - 2000000.0)}});
  }
  {
    GeodProjection r;  // WGS 84 / Australian Antarctic Polar Stereographic
    EXPECT_EQ(Geod_InitPolarStereographic(-kPi / 2, 0.0, -71 * kDeg, kScale, kUnits, "W84", 0, 0, &r, 70 * kDeg,
                                          1.0, 0),
              0);
    // The northing less its false origin is 1053389.56, so the expected Y is negative, meaning up
    // the map.
    cases.push_back({"Polar stereographic B", r, {-75 * kDeg, 120 * kDeg},
                     {7255380.79 - 6000000.0, -(7053389.56 - 6000000.0)}});
  }
  {
    // Trinidad 1903 / Trinidad Grid: Clarke 1858 in links, which the plane
    // scaling passes through unchanged.
    const double a = 31706587.88;
    const double f = 1 / 294.2606764;
    // The builder wants an eccentricity, derived from the flattening as e² = f·(2 - f).
    GeodProjection r = geodesy_test::cassiniRecord(a, std::sqrt(f * (2 - f)), dms(10, 26, 30), -dms(61, 20, 0),
                                                   kScale, kUnits);
    cases.push_back({"Cassini-Soldner", r, {10 * kDeg, -62 * kDeg}, {66644.94 - 430000.0, -(82536.22 - 325000.0)}});
  }
  for (const Case& c : cases) {
    GeodXY plane;
    ASSERT_EQ(Geod_GeoToPlane(c.point, &plane, c.record), 0) << c.name;
    EXPECT_NEAR(plane.x, c.expected.x, 0.01) << c.name;
    EXPECT_NEAR(plane.y, c.expected.y, 0.01) << c.name;
    GeodGeoPoint back;
    ASSERT_EQ(Geod_PlaneToGeo(c.expected, &back, c.record), 0) << c.name;
    // The expected figures are rounded to a centimetre, so the inverse starts from a point
    // slightly off the true one and cannot return it exactly.
    EXPECT_LT(apart(back, c.point), c.record.code == kGeodCodeSc ? 0.01 : 0.05) << c.name;
  }
}

// With one parallel at latitude φ the cone constant is sin φ and the radius to that parallel is N
// ÷ tan φ, N being the prime vertical radius. The parallel passes through the centre here, so the
// centre itself must land on the stage origin.
TEST(GeodLambertConic, OneParallelAtSixtyDegrees) {
  GeodProjection r;
  ASSERT_EQ(Geod_InitLambert(60 * kDeg, 10 * kDeg, 60 * kDeg, kGeodNoValue, 10 * kDeg, 50000, 10, "W84", 0, 0, &r),
            0);
  const double e2 = r.params.f64(geod_slot::kLambertE2);
  const double n60 = Geod_PrimeVerticalRadius(60 * kDeg, 6378137.0, e2);
  EXPECT_NEAR(r.params.f64(geod_slot::kLambertN), std::sin(60 * kDeg), 1e-15);
  EXPECT_NEAR(r.params.f64(geod_slot::kLambertRho0), n60 / std::tan(60 * kDeg), 1e-6);
  EXPECT_NEAR(r.params.f64(geod_slot::kLambertRadiusN), n60, 1e-6);
  EXPECT_EQ(r.initParam, 60 * kDeg);
  EXPECT_EQ(r.code, kGeodCodeBl);
  EXPECT_EQ(geodDatumText(r), "W84");
  GeodXY mid;
  ASSERT_EQ(Geod_LambertForward({60 * kDeg, 10 * kDeg}, &mid, r), 0);
  EXPECT_NEAR(mid.x, 0.0, 1e-6);
  EXPECT_NEAR(mid.y, 0.0, 1e-9);
  // The comparison is exact, so the record's origin must come from the same arithmetic as the
  // forward stage, times 1000.
  EXPECT_EQ(r.originA, mid.x * 1000.0);
}

// The return codes tell the causes apart: 2 is a centre latitude out of range, 3 a centre
// longitude out of range, and 1 covers the rest, such as unusable parallels, an unknown ellipsoid
// or a centre the forward refuses.
TEST(GeodConicAzimuthal, InitialiserFailures) {
  GeodProjection r;
  const double none = kGeodNoValue;
  // Lambert: a first parallel near the equator leaves no cone; parallels as
  // far north as south of the equator give none either.
  EXPECT_EQ(Geod_InitLambert(10 * kDeg, 0, 3 * kDeg, none, 0, 1e5, 1, "W84", 0, 0, &r), 1);
  EXPECT_EQ(Geod_InitLambert(10 * kDeg, 0, 40 * kDeg, -40 * kDeg, 0, 1e5, 1, "W84", 0, 0, &r), 1);
  // Equal parallels are refused when given as a pair, since the two-parallel cone constant would
  // be zero divided by zero. A cone with one parallel has to be requested with kGeodNoValue.
  EXPECT_EQ(Geod_InitLambert(10 * kDeg, 0, 40 * kDeg, 40 * kDeg, 0, 1e5, 1, "W84", 0, 0, &r), 1);
  EXPECT_EQ(Geod_InitLambert(-10 * kDeg, 0, 40 * kDeg, none, 0, 1e5, 1, "W84", 0, 0, &r), 1);  // other hemisphere
  EXPECT_EQ(Geod_InitLambert(kPi / 2, 0, 40 * kDeg, none, 0, 1e5, 1, "W84", 0, 0, &r), 2);
  // A full turn is already out of range; longitudes are refused here, not wrapped.
  EXPECT_EQ(Geod_InitLambert(0.5, 2 * kPi, 40 * kDeg, none, 0, 1e5, 1, "W84", 0, 0, &r), 3);
  EXPECT_EQ(Geod_InitLambert(0.5, 0, 40 * kDeg, none, 0, 1e5, 1, "XYZ", 0, 0, &r), 1);
  // The inverse flattening is an ordinary one, so it is the axis of 1000 m that gets this
  // ellipsoid refused.
  EXPECT_EQ(Geod_InitLambert(0.5, 0, 40 * kDeg, none, 0, 1e5, 1, nullptr, 1000.0, 298.0, &r), 1);
  // Polyconic: within 0.1 rad of the equator the forward refuses the centre.
  EXPECT_EQ(Geod_InitPolyconic(0.05, 0, 0, 1e5, 1, "W84", 0, 0, &r), 1);
  EXPECT_EQ(Geod_InitPolyconic(-kPi / 2, 0, 0, 1e5, 1, "W84", 0, 0, &r), 2);
  EXPECT_EQ(Geod_InitPolyconic(0.5, -7.0, 0, 1e5, 1, "W84", 0, 0, &r), 3);
  // Polar stereographic: the pole itself is a centre, beyond it is not.
  EXPECT_EQ(Geod_InitPolarStereographic(kPi / 2, 0, kPi / 2, 1e5, 1, "W84", 0, 0, &r, 0, 0.994, 1), 0);
  EXPECT_EQ(Geod_InitPolarStereographic(kPi / 2 + 1e-9, 0, kPi / 2, 1e5, 1, "W84", 0, 0, &r, 0, 0.994, 1), 2);
  EXPECT_EQ(Geod_InitPolarStereographic(1.0, 7.0, kPi / 2, 1e5, 1, "W84", 0, 0, &r, 0, 0.994, 1), 3);
  EXPECT_EQ(Geod_InitPolarStereographic(1.0, 0, kPi / 2, 1e5, 1, "NONE", 0, 0, &r, 0, 0.994, 1), 1);
}

// The centre is at 40° north. A latitude of 0.05 is inside the 0.1 rad band around the equator and
// -0.5 is in the other hemisphere, so both are refused, while 0.5 passes.
TEST(GeodPolyconic, HemisphereAndEquatorLimits) {
  GeodProjection r;
  ASSERT_EQ(Geod_InitPolyconic(40 * kDeg, -96 * kDeg, -96 * kDeg, 1e5, 1, "W84", 0, 0, &r), 0);
  GeodXY out;
  EXPECT_EQ(Geod_PolyconicForward({0.05, -96 * kDeg}, &out, r), 1);
  EXPECT_EQ(Geod_PolyconicForward({-0.5, -96 * kDeg}, &out, r), 1);
  EXPECT_EQ(Geod_PolyconicForward({0.5, -96 * kDeg}, &out, r), 0);
  // The copy keeps valid polyconic parameters and changes only the code, so the refusal can come
  // only from the code check.
  GeodProjection other = r;
  other.code = kGeodCodeBl;
  EXPECT_EQ(Geod_PolyconicForward({0.5, -96 * kDeg}, &out, other), 1);
  GeodGeoPoint geo;
  EXPECT_EQ(Geod_PolyconicInverse({0.0, 0.0}, &geo, r), 1);  // at the equator
}

// The shift is taken off before the forward and put back once after the
// inverse, so a shifted record brings its points back.
TEST(GeodConicAzimuthal, ShiftedRecordsRoundTrip) {
  const GeodGeoPoint shift{0.0004, -0.0007};
  std::vector<GeodProjection> records(4);
  EXPECT_EQ(Geod_InitLambert(0.8, 0.3, 0.8, 0.9, 0.3, 50000, 10, "W84", 0, 0, &records[0]), 0);
  EXPECT_EQ(Geod_InitPolyconic(0.8, 0.3, 0.3, 50000, 10, "W84", 0, 0, &records[1]), 0);
  EXPECT_EQ(Geod_InitPolarStereographic(0.8, 0.3, 1.2, 50000, 10, "W84", 0, 0, &records[2], 0.2, 1.0, 1), 0);
  records[3] = geodesy_test::cassiniRecord(6378137.0, 0.0818191908426, 0.8, 0.3, 50000, 10);
  for (GeodProjection& r : records) {
    const GeodGeoPoint p{0.81, 0.32};
    GeodXY unshifted, shifted;
    // The unshifted position has to be taken before Geod_SetOffset, which changes the record in
    // place.
    ASSERT_EQ(Geod_GeoToPlane(p, &unshifted, r), 0);
    Geod_SetOffset(shift, &r);
    // Adding the shift to the point cancels what the record takes off, so both plane positions
    // must agree. The latitude part alone is about 2.5 km, or some 510 plane units at 1:50000 with
    // ten units per millimetre, far beyond the tolerance.
    ASSERT_EQ(Geod_GeoToPlane({p.lat + shift.lat, p.lon + shift.lon}, &shifted, r), 0);
    EXPECT_NEAR(shifted.x, unshifted.x, 1e-6) << r.code;
    EXPECT_NEAR(shifted.y, unshifted.y, 1e-6) << r.code;
    GeodGeoPoint back;
    ASSERT_EQ(Geod_PlaneToGeo(shifted, &back, r), 0) << r.code;
    // The limit of 5e-10 rad is about 3 mm on the ground; a shift applied twice or left out would
    // miss by 4e-4 in latitude.
    EXPECT_NEAR(back.lat, p.lat + shift.lat, 5e-10) << r.code;
    EXPECT_NEAR(back.lon, p.lon + shift.lon, 5e-10) << r.code;
  }
}

// The pole is the stage origin whatever longitude is given for it, and stage x runs along the
// central meridian: a point at 60° north on that meridian has negative x and zero y.
TEST(GeodPolarStereographic, PoleScaleAndNearPole) {
  GeodProjection r;
  ASSERT_EQ(Geod_InitPolarStereographic(kPi / 2, 0, kPi / 2, 1e5, 1, "W84", 0, 0, &r, 0, 0.994, 1), 0);
  EXPECT_EQ(r.params.f64(geod_slot::kStereoK0), 0.994);
  GeodXY mid;
  double k = 0;
  ASSERT_EQ(Geod_StereoForwardWithScale({kPi / 2, 0.3}, &mid, r, &k), 0);
  EXPECT_NEAR(mid.x, 0.0, 1e-9);
  EXPECT_NEAR(mid.y, 0.0, 1e-9);
  ASSERT_EQ(Geod_StereoForward({60 * kDeg, 0.0}, &mid, r), 0);
  EXPECT_LT(mid.x, 0.0);
  EXPECT_NEAR(mid.y, 0.0, 1e-9);
  // Near the pole the inverse returns it without iterating; the point scale
  // there is the k0 formula's, which is 1 for a true-scale pole.
  GeodGeoPoint geo{0.1, 0.1};
  // This point lies about 7 mm from the pole, inside the zone where the inverse stops early and
  // gives longitude 0.
  ASSERT_EQ(Geod_StereoInverse({0.005, 0.005}, &geo, r, &k), 0);
  EXPECT_EQ(geo.lat, kPi / 2);
  EXPECT_EQ(geo.lon, 0.0);
  EXPECT_EQ(k, 1.0);

  // A latitude of true scale has point scale 1, both ways.
  GeodProjection south;
  ASSERT_EQ(Geod_InitPolarStereographic(-1.2, 0.5, -71 * kDeg, 1e5, 1, "W84", 0, 0, &south, 70 * kDeg, 1, 0), 0);
  // initParam keeps the true-scale latitude as passed in, while the slots hold a southern record
  // mirrored to the north: the latitude becomes +71° and the central meridian of 70° is stored as
  // -70°. Code that reads these slots has to undo the mirroring.
  EXPECT_EQ(south.initParam, -71 * kDeg);
  EXPECT_EQ(south.params.f64(geod_slot::kStereoTrueScaleLatitude), 71 * kDeg);
  EXPECT_EQ(south.params.f64(geod_slot::kStereoCentralMeridian), -70 * kDeg);
  ASSERT_EQ(Geod_StereoForwardWithScale({-71 * kDeg, 1.0}, &mid, south, &k), 0);
  EXPECT_NEAR(k, 1.0, 1e-12);
  ASSERT_EQ(Geod_StereoInverse(mid, &geo, south, &k), 0);
  EXPECT_NEAR(k, 1.0, 1e-9);
  EXPECT_NEAR(geo.lat, -71 * kDeg, 1e-10);
  EXPECT_NEAR(geo.lon, 1.0, 1e-10);
  // One millimetre from the origin the early return applies again, and the mirrored record must
  // give the south pole.
  ASSERT_EQ(Geod_StereoInverse({0.0, 0.001}, &geo, south, &k), 0);
  EXPECT_EQ(geo.lat, -kPi / 2);

  // A central meridian past π is brought back by one turn.
  GeodProjection east;
  ASSERT_EQ(Geod_InitPolarStereographic(1.2, 0.5, 1.2, 1e5, 1, "W84", 0, 0, &east, 1.5 * kPi, 1, 1), 0);
  EXPECT_NEAR(east.params.f64(geod_slot::kStereoCentralMeridian), -0.5 * kPi, 1e-15);
}

// Older records carry ρ = C·exp(−ψ) (formula flag 0): with C = 2·a·k0 ÷ K they
// draw where the ellipsoidal formula does.
TEST(GeodPolarStereographic, SeriesFormulaRecords) {
  GeodProjection exact;
  ASSERT_EQ(Geod_InitPolarStereographic(80 * kDeg, 0, kPi / 2, 1000, 1, "W84", 0, 0, &exact, 0, 0.994, 1), 0);
  const double e = exact.params.f64(geod_slot::kStereoEccentricity);
  // The ellipsoid's constant K = √((1+e)^(1+e)·(1-e)^(1-e)) is about 1.00336 for WGS 84, which
  // makes C about 12637 km.
  const double bigK = std::sqrt(std::pow(1 + e, 1 + e) * std::pow(1 - e, 1 - e));
  GeodProjection series = exact;
  // With the flag at 0 the scale slot no longer holds k0 but the constant C in metres, so flag and
  // slot have to be changed together.
  series.params.setU32(geod_slot::kStereoFormula, 0);
  series.params.setF64(geod_slot::kStereoK0, 2 * 6378137.0 * 0.994 / bigK);
  for (const GeodGeoPoint p : {GeodGeoPoint{80 * kDeg, 0.0}, GeodGeoPoint{65 * kDeg, 2.0}, GeodGeoPoint{89 * kDeg, -1.0}}) {
    GeodXY a, b;
    ASSERT_EQ(Geod_GeoToPlane(p, &a, exact), 0);
    ASSERT_EQ(Geod_GeoToPlane(p, &b, series), 0);
    EXPECT_NEAR(a.x, b.x, 0.005);
    EXPECT_NEAR(a.y, b.y, 0.005);
    GeodGeoPoint back;
    ASSERT_EQ(Geod_PlaneToGeo(b, &back, series), 0);
    // The inverse limit is ten times wider than the forward one, because a point computed with one
    // formula is only expected to come back to within 5 cm.
    EXPECT_LT(apart(back, p), 0.05);
  }
}

TEST(GeodPolarStereographic, RotatedRecordRoundTrip) {
  GeodProjection r;
  ASSERT_EQ(Geod_InitPolarStereographic(75 * kDeg, 20 * kDeg, 70 * kDeg, 50000, 10, "W84", 0, 0, &r, 0, 1, 1), 0);
  ASSERT_EQ(Geod_SetRotation(0.3, {76 * kDeg, 22 * kDeg}, &r), 0);
  GeodXY pivot;
  GeodProjection unrotated = r;
  // Clearing the rotation field on a copy makes the chain return the position without the turn.
  // That is what the pivot slot must hold, because the turn is made around it.
  unrotated.rotation = 0;
  ASSERT_EQ(Geod_GeoToPlane({76 * kDeg, 22 * kDeg}, &pivot, unrotated), 0);
  EXPECT_NEAR(r.params.f64(geod_slot::kStereoPivotX), pivot.x, 1e-9);
  // The test point differs from the pivot, which a rotation leaves in place, so the inverse has a
  // real turn to undo.
  const GeodGeoPoint p{74 * kDeg, 18 * kDeg};
  GeodXY plane;
  ASSERT_EQ(Geod_GeoToPlane(p, &plane, r), 0);
  GeodGeoPoint back;
  ASSERT_EQ(Geod_PlaneToGeo(plane, &back, r), 0);
  EXPECT_LT(apart(back, p), 0.001);
}

// Both inverse points lie on the centre's own meridian, where the longitude must come back
// unchanged. Stage y grows north, so -1e6 leads away from the north pole and 2e6 leads up from the
// equator, to a latitude of about 0.315 rad.
TEST(GeodLambertAzimuthal, PolarAndEquatorialAspects) {
  GeodGeoPoint geo;
  const GeodProjection polar = geodesy_test::azimuthalRecord(6371000, kPi / 2, 0.4, 1000, 1);
  ASSERT_EQ(Geod_AzimuthalInverse({0.0, -1e6}, &geo, polar), 0);
  EXPECT_NEAR(geo.lon, 0.4, 1e-15);
  const GeodProjection equatorial = geodesy_test::azimuthalRecord(6371000, 0.0, -0.3, 1000, 1);
  ASSERT_EQ(Geod_AzimuthalInverse({0.0, 2e6}, &geo, equatorial), 0);
  EXPECT_NEAR(geo.lon, -0.3, 1e-15);
  EXPECT_GT(geo.lat, 0.0);
  // The centre, the edge of the disc and beyond it.
  ASSERT_EQ(Geod_AzimuthalInverse({0.0, 0.0}, &geo, equatorial), 0);
  EXPECT_EQ(geo.lat, 0.0);
  EXPECT_EQ(geo.lon, -0.3);
  // The whole sphere fits in a disc with a radius of twice the sphere's, so a point one metre
  // outside it has no source on the sphere.
  EXPECT_EQ(Geod_AzimuthalInverse({2 * 6371000.0 + 1, 0.0}, &geo, equatorial), 1);
  // Sl ignores the geographic shift.
  GeodProjection shifted = equatorial;
  Geod_SetOffset({0.1, 0.1}, &shifted);
  GeodXY a, b;
  ASSERT_EQ(Geod_GeoToPlane({0.2, 0.1}, &a, equatorial), 0);
  ASSERT_EQ(Geod_GeoToPlane({0.2, 0.1}, &b, shifted), 0);
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.y, b.y);
}

// Every stage checks the record's code and returns 1 when it belongs to another projection. The
// record is otherwise left as constructed, so no parameters of the right kind are present. The
// polyconic forward has its own check in the hemisphere test.
TEST(GeodConicAzimuthal, StagesRefuseOtherCodes) {
  GeodProjection sg;
  sg.code = kGeodCodeSg;
  GeodXY out;
  GeodGeoPoint geo;
  EXPECT_EQ(Geod_LambertForward({0.5, 0}, &out, sg), 1);
  EXPECT_EQ(Geod_LambertInverse({0, 0}, &geo, sg), 1);
  EXPECT_EQ(Geod_PolyconicInverse({1e6, 0}, &geo, sg), 1);
  EXPECT_EQ(Geod_CassiniForward({0.5, 0}, &out, sg), 1);
  EXPECT_EQ(Geod_CassiniInverse({0, 0}, &geo, sg), 1);
  EXPECT_EQ(Geod_StereoForward({0.5, 0}, &out, sg), 1);
  EXPECT_EQ(Geod_StereoInverse({0, 0}, &geo, sg, nullptr), 1);
  EXPECT_EQ(Geod_AzimuthalForward({0.5, 0}, &out, sg), 1);
  EXPECT_EQ(Geod_AzimuthalInverse({0, 0}, &geo, sg), 1);
}

TEST(GeodLambertConic, DomainLimits) {
  GeodProjection r;
  ASSERT_EQ(Geod_InitLambert(50 * kDeg, 0, 50 * kDeg, kGeodNoValue, 0, 1e5, 1, "W84", 0, 0, &r), 0);
  GeodXY out;
  EXPECT_EQ(Geod_LambertForward({-0.1, 0}, &out, r), 1);
  EXPECT_EQ(Geod_LambertForward({0.0, 0}, &out, r), 0);  // 0 counts as north
  GeodGeoPoint geo;
  const double rho0 = r.params.f64(geod_slot::kLambertRho0);
  // Stage x grows from the centre toward the pole and kLambertRho0 is the distance to the apex, so
  // x = rho0 is the apex itself. The longitude is undefined there, and the refusal also covers a
  // point 5 cm away.
  EXPECT_EQ(Geod_LambertInverse({rho0, 0.0}, &geo, r), 1);  // the apex
  EXPECT_EQ(Geod_LambertInverse({rho0 - 0.05, 0.0}, &geo, r), 1);
  ASSERT_EQ(Geod_LambertInverse({rho0 - 1000.0, 0.0}, &geo, r), 0);
  EXPECT_GT(geo.lat, 89.9 * kDeg);
  // A southern cone mirrors a northern one.
  GeodProjection south;
  ASSERT_EQ(Geod_InitLambert(-50 * kDeg, 0, -50 * kDeg, kGeodNoValue, 0, 1e5, 1, "W84", 0, 0, &south), 0);
  GeodXY n, s;
  ASSERT_EQ(Geod_LambertForward({55 * kDeg, 0.1}, &n, r), 0);
  ASSERT_EQ(Geod_LambertForward({-55 * kDeg, 0.1}, &s, south), 0);
  // Moving away from the equator is +x on the northern cone and -x on the southern one, while y
  // stays the same for equal longitudes.
  EXPECT_NEAR(n.x, -s.x, 1e-6);
  EXPECT_NEAR(n.y, s.y, 1e-6);
  // A southern record refuses northern latitudes, just as the northern one refused -0.1 above.
  EXPECT_EQ(Geod_LambertForward({0.1, 0}, &out, south), 1);
}

// Geod_FarPoint returns 1 and fills the point when the projection has a single far point, and
// returns 0 for Lambert conic. For the azimuthal record it is the point opposite the centre:
// latitude 0.6 becomes -0.6 and longitude 0.4 + π is wrapped to about -2.74.
TEST(GeodConicAzimuthal, FarPoint) {
  GeodGeoPoint far;
  GeodProjection sl = geodesy_test::azimuthalRecord(6371000, 0.6, 0.4, 1000, 1);
  ASSERT_EQ(Geod_FarPoint(&far, sl), 1);
  EXPECT_NEAR(far.lat, -0.6, 1e-15);
  EXPECT_NEAR(far.lon, 0.4 + kPi - 2 * kPi, 1e-15);
  // A record whose north pole lies below its centre keeps the centre's meridian.
  sl.params.setF64(geod_slot::kAzimuthalCosLatitude, -std::cos(0.6));
  ASSERT_EQ(Geod_FarPoint(&far, sl), 1);
  EXPECT_NEAR(far.lon, 0.4, 1e-15);
  GeodProjection ts;
  ASSERT_EQ(Geod_InitPolarStereographic(1.2, 0, 1.2, 1e5, 1, "W84", 0, 0, &ts, 0, 1, 1), 0);
  ASSERT_EQ(Geod_FarPoint(&far, ts), 1);
  EXPECT_EQ(far.lat, -kPi / 2);
  EXPECT_EQ(far.lon, 0.0);
  // The hemisphere flag alone selects the far pole; nothing else in the record is changed to
  // match.
  ts.params.setU32(geod_slot::kStereoHemisphere, 0);
  ASSERT_EQ(Geod_FarPoint(&far, ts), 1);
  EXPECT_EQ(far.lat, kPi / 2);
  GeodProjection bl;
  ASSERT_EQ(Geod_InitLambert(0.8, 0, 0.8, kGeodNoValue, 0, 1e5, 1, "W84", 0, 0, &bl), 0);
  EXPECT_EQ(Geod_FarPoint(&far, bl), 0);
}
