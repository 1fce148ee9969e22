/*
 * Checks courses and distances along rhumb lines, first on the navigation sphere and then on
 * ellipsoids. On the sphere a destination computed from course and distance must lead back to the
 * end point. The ellipsoid calls need a GeodRhumbConstants filled beforehand, by table index or
 * from axis and flattening, and are held against a reference file. Angles are in radians, courses
 * run clockwise from north, and distances are in nautical miles.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "fixture.h"
#include "support/geodesy/angles.h"
#include "support/geodesy/ellipsoid.h"
#include "support/geodesy/rhumb.h"

using geodesy_test::deg;
using geodesy_test::kDeg;
using geodesy_test::kPi;

namespace {

// One degree of the navigation sphere in nautical miles (60.0000008).
const double kOneDegreeNm = kGeodSphereRadius * kDeg / kGeodNauticalMile;

}  // namespace

TEST(GeodRhumb, SphereCoursesAndDistances) {
  struct Case {
    GeodGeoPoint from, to;
    double course, distance;
  } cases[] = {
      {{0, 0}, {0, 1 * kDeg}, kPi / 2, kOneDegreeNm},
      {{60 * kDeg, 10 * kDeg}, {60 * kDeg, 9 * kDeg}, 3 * kPi / 2, 0.5 * kOneDegreeNm},
      {{0, 0}, {1 * kDeg, 0}, 0.0, kOneDegreeNm},
      {{1 * kDeg, 0}, {0, 0}, kPi, kOneDegreeNm},
      // Across the date line the short way (east), not 359° west.
      {{0, 179.5 * kDeg}, {0, -179.5 * kDeg}, kPi / 2, kOneDegreeNm},
      {{0.5 * kDeg, 0}, {0.5 * kDeg, 0}, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    // Both outputs start at −1 so that the case with equal points, which expects 0 and 0, proves
    // that the values were written.
    double course = -1, distance = -1;
    Geod_RhumbLine(c.from, c.to, &course, &distance);
    EXPECT_NEAR(course, c.course, 1e-12);
    EXPECT_NEAR(distance, c.distance, 1e-9);
  }
  EXPECT_NEAR(kOneDegreeNm, 60.0000008, 1e-7);
}

TEST(GeodRhumb, DestinationInvertsTheRhumbLineAndRefusesLongRuns) {
  const GeodGeoPoint start{59.9 * kDeg, 10.7 * kDeg};
  // The ends cover a north-easterly run, one across the equator to the south-west, and one due
  // south where the longitude does not change.
  for (GeodGeoPoint end : {GeodGeoPoint{60.5 * kDeg, 12.0 * kDeg}, GeodGeoPoint{-10 * kDeg, -20 * kDeg},
                           GeodGeoPoint{59.0 * kDeg, 10.7 * kDeg}}) {
    double course = 0, distance = 0;
    Geod_RhumbLine(start, end, &course, &distance);
    GeodGeoPoint reached;
    ASSERT_EQ(Geod_RhumbDestination(start, &reached, course, distance), 0);
    EXPECT_NEAR(reached.lat, end.lat, 1e-12);
    EXPECT_NEAR(reached.lon, end.lon, 1e-12);
  }
  GeodGeoPoint untouched{1.0, 2.0};
  // The limit is inclusive: 21001 miles are refused and the output keeps its values, while 21000
  // miles are accepted below.
  EXPECT_EQ(Geod_RhumbDestination(start, &untouched, 0.3, 21001), 1);
  EXPECT_EQ(untouched.lat, 1.0);
  EXPECT_EQ(untouched.lon, 2.0);
  EXPECT_EQ(Geod_RhumbDestination(start, &untouched, 0.3, 21000), 0);
}

TEST(GeodRhumb, EllipsoidRhumbLineMatchesReference) {
  // Reference: GeographicLib's RhumbSolve (tests/data/make/make_geodesy_fixtures.sh). The
  // mean-latitude method is good to a few parts in 1e5 over some 600 km.
  const auto rows = geodesy_test::readFixture("rhumb.txt");
  ASSERT_FALSE(rows.empty());
  for (const auto& r : rows) {
    GeodRhumbConstants constants;
    ASSERT_EQ(Geod_RhumbConstantsByIndex(&constants, std::stoi(r[0])), 0);
    double course = 0, distance = 0;
    Geod_DistanceAzimuth({deg(r[1]), deg(r[2])}, {deg(r[3]), deg(r[4])}, &course, &distance, constants);
    const double metres = std::stod(r[6]);
    // The reference course is brought into the range 0 to 2π first, so that a westward −90°
    // compares as 270°. The distance tolerance is relative: over 600 km, 3e-5 allows 18 m.
    EXPECT_NEAR(course, Geod_NormalizeAngle2Pi(deg(r[5])), 5e-6) << r[1] << " " << r[2];
    EXPECT_NEAR(distance * kGeodNauticalMile, metres, metres * 3e-5) << r[1] << " " << r[2];
  }
}

TEST(GeodRhumb, EllipsoidRhumbLineBetweenEqualPointsIsZero) {
  GeodRhumbConstants constants;
  ASSERT_EQ(Geod_RhumbConstantsByIndex(&constants, 2), 0);
  double course = -1, distance = -1;
  Geod_DistanceAzimuth({0.7, 0.2}, {0.7, 0.2}, &course, &distance, constants);
  EXPECT_EQ(course, 0.0);
  EXPECT_EQ(distance, 0.0);
  // A longitude given one turn further is the same point.
  Geod_DistanceAzimuth({0.7, 0.2}, {0.7, 0.2 + 2 * kPi}, &course, &distance, constants);
  // Adding 2π rounds the longitude, so the difference left after taking off the turn need not be
  // exactly zero as it was above.
  EXPECT_NEAR(distance, 0.0, 1e-9);
}

TEST(GeodRhumb, ConstantsFromTheEllipsoid) {
  GeodRhumbConstants k;
  ASSERT_EQ(Geod_RhumbConstants(&k, 6378137.0, 298.25722356311), 0);
  const double b = 6378137.0 * (1 - 1 / 298.25722356311);
  EXPECT_DOUBLE_EQ(k.meridianFactor, 6378137.0 * kGeodSphereRadius / (b * b));
  EXPECT_DOUBLE_EQ(k.parallelFactor, kGeodSphereRadius / 6378137.0);
  // e² is 2f − f²; with f = 1 / 298.257 that is 0.0067056 − 0.0000112 = 0.0066944.
  EXPECT_NEAR(k.e2, 0.00669437999014, 1e-13);
  GeodRhumbConstants byIndex;
  ASSERT_EQ(Geod_RhumbConstantsByIndex(&byIndex, 2), 0);
  EXPECT_DOUBLE_EQ(byIndex.e2, k.e2);
  EXPECT_EQ(Geod_RhumbConstantsByIndex(&byIndex, 25), 1);
  EXPECT_EQ(Geod_RhumbConstantsByIndex(&byIndex, -1), 1);
}

TEST(GeodRhumb, MeanAndIsometricLatitude) {
  EXPECT_NEAR(Geod_IsometricLatitudeSphere(0.0), 0.0, 1e-15);
  EXPECT_DOUBLE_EQ(Geod_MeanLatitude(0.5, 0.5), 0.5);
  const double m = Geod_MeanLatitude(50 * kDeg, 60 * kDeg);
  // sec φ grows towards the pole, so the departure latitude lies poleward of
  // the middle latitude.
  EXPECT_GT(m, 55 * kDeg);
  // On the sphere the cosine of this latitude is the latitude difference over the isometric one:
  // 0.17453 / 0.30628 = 0.5698, or about 55.3°, which lies between the two bounds.
  EXPECT_LT(m, 56 * kDeg);
  EXPECT_DOUBLE_EQ(Geod_OneMinusE2Sin2(kPi / 2, 0.25), 0.75);
}
