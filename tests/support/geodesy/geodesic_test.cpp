/*
 * Checks three ways of solving geodesics on an ellipsoid: the inverse (two points to azimuths and
 * distance), the direct (point, azimuth and distance to an end point) and a closed series. They
 * are held against one published example, rows of reference files, and equal or opposite points.
 * The functions take radians and nautical miles while the files hold degrees and metres, so values
 * are converted before comparing. The inverse and the direct also report the far azimuth in
 * different senses, which the expectations have to allow for.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "fixture.h"
#include "support/geodesy/angles.h"
#include "support/geodesy/geodesic.h"
#include "support/geodesy/rhumb.h"

using geodesy_test::deg;
using geodesy_test::kDeg;
using geodesy_test::kPi;

namespace {

constexpr double kArcSec = kDeg / 3600.0;

// The sign comes from the degrees alone, so minutes and seconds are passed as magnitudes: dms(-37,
// 57, 3.72030) is -(37 + 0.95 + 0.00103), about -37.95103°, in radians.
double dms(double d, double m, double s) { return (std::fabs(d) + m / 60 + s / 3600) * (d < 0 ? -kDeg : kDeg); }

GeodEllipsoid ellipsoid(int index) {
  GeodEllipsoid e;
  // EXPECT rather than ASSERT, because ASSERT needs a function returning void. A bad index is
  // recorded as a failure and the test runs on.
  EXPECT_EQ(Geod_GetEllipsoid(index, &e), 0);
  return e;
}

// Vincenty's published example (Flinders Peak to Buninyong, GRS 80).
const GeodGeoPoint kFlindersPeak{dms(-37, 57, 3.72030), dms(144, 25, 29.52440)};
const GeodGeoPoint kBuninyong{dms(-37, 39, 10.15610), dms(143, 55, 35.38390)};
const double kFlindersAzimuth = dms(306, 52, 5.37);
const double kBuninyongReverseAzimuth = dms(127, 10, 25.07);
const double kFlindersDistance = 54972.271;

// The end azimuth the inverse reports: the forward one turned back when it
// lies within a quarter turn of the start azimuth.
double reportedEndAzimuth(double start, double forwardEnd) {
  double d = std::fabs(forwardEnd - start);
  Geod_NormalizeAnglePi(&d);
  // In the published example the start is 306.87° and the forward end 307.17°; they differ by
  // 0.3°, so 127.17° is returned.
  return d < kPi / 2 ? Geod_NormalizeAngle2Pi(forwardEnd + kPi) : forwardEnd;
}

}  // namespace

TEST(GeodGeodesic, InverseMatchesVincentysPublishedExample) {
  double az1 = 0, az2 = 0, distance = 0;
  ASSERT_EQ(Geod_GeodesicInverse(ellipsoid(17), kFlindersPeak, kBuninyong, &az1, &az2, &distance), 0);
  // The distance comes back in nautical miles; the factor makes it metres.
  EXPECT_NEAR(distance * kGeodNauticalMile, kFlindersDistance, 0.001);
  EXPECT_NEAR(az1, kFlindersAzimuth, 0.01 * kArcSec);
  EXPECT_NEAR(az2, kBuninyongReverseAzimuth, 0.01 * kArcSec);
}

TEST(GeodGeodesic, DirectMatchesVincentysPublishedExample) {
  GeodGeoPoint end;
  double az2 = 0;
  ASSERT_EQ(Geod_GeodesicDirect(ellipsoid(17), kFlindersPeak, &end, kFlindersAzimuth, &az2,
                                kFlindersDistance / kGeodNauticalMile),
            0);
  // 0.0005 arc seconds is about 15 mm of latitude on the ground.
  EXPECT_NEAR(end.lat, kBuninyong.lat, 0.0005 * kArcSec);
  EXPECT_NEAR(end.lon, kBuninyong.lon, 0.0005 * kArcSec);
  // The direct solution gives the azimuth of onward travel, so the published reverse azimuth is
  // turned by half a circle: 127.17° becomes 307.17°.
  EXPECT_NEAR(az2, Geod_NormalizeAngle2Pi(kBuninyongReverseAzimuth + kPi), 0.01 * kArcSec);
}

TEST(GeodGeodesic, InverseMatchesReferenceTable) {
  // Reference: GeographicLib's GeodSolve (tests/data/make/make_geodesy_fixtures.sh).
  const auto rows = geodesy_test::readFixture("geodesic_inverse.txt");
  // Without a minimum, an empty table would pass with nothing compared.
  ASSERT_GE(rows.size(), 10u);
  for (const auto& r : rows) {
    // Columns: ellipsoid index, both points as latitude and longitude, start and end azimuth,
    // distance in metres.
    const GeodGeoPoint a{deg(r[1]), deg(r[2])}, b{deg(r[3]), deg(r[4])};
    double az1 = 0, az2 = 0, distance = 0;
    ASSERT_EQ(Geod_GeodesicInverse(ellipsoid(std::stoi(r[0])), a, b, &az1, &az2, &distance), 0) << r[1];
    const double start = Geod_NormalizeAngle2Pi(deg(r[5]));
    EXPECT_NEAR(distance * kGeodNauticalMile, std::stod(r[7]), 0.005) << r[1] << " " << r[2];
    // Compared as an angle difference, so that values just either side of north count as close.
    EXPECT_NEAR(Geod_AngleDifference(az1, start), 0.0, 1e-8) << r[1] << " " << r[2];
    EXPECT_NEAR(Geod_AngleDifference(az2, reportedEndAzimuth(start, Geod_NormalizeAngle2Pi(deg(r[6])))), 0.0,
                1e-8)
        << r[1] << " " << r[2];
  }
}

TEST(GeodGeodesic, DirectMatchesReferenceTable) {
  const auto rows = geodesy_test::readFixture("geodesic_direct.txt");
  ASSERT_GE(rows.size(), 5u);
  for (const auto& r : rows) {
    GeodGeoPoint end;
    double az2 = 0;
    // Columns: ellipsoid index, start point, azimuth, distance in metres, then the expected end
    // point and its forward azimuth.
    ASSERT_EQ(Geod_GeodesicDirect(ellipsoid(std::stoi(r[0])), {deg(r[1]), deg(r[2])}, &end, deg(r[3]), &az2,
                                  std::stod(r[4]) / kGeodNauticalMile),
              0);
    EXPECT_LT(geodesy_test::metresApart(end.lat, end.lon, deg(r[5]), deg(r[6])), 0.01) << r[1] << " " << r[3];
    EXPECT_NEAR(Geod_AngleDifference(az2, deg(r[7])), 0.0, 1e-8) << r[1] << " " << r[3];
  }
}

TEST(GeodGeodesic, SeriesMatchesReferenceOnItsEllipsoid) {
  // The series is fitted to the Krassowsky ellipsoid; compare on those rows.
  // Its azimuth correction is first order in the flattening: good to about
  // 1.5' over 4000 km, which is what the measuring tool shows.
  const auto rows = geodesy_test::readFixture("geodesic_inverse.txt");
  int compared = 0;
  for (const auto& r : rows) {
    if (r[0] != "0") continue;
    double az1 = 0, az2 = 0, distance = 0;
    Geod_GeodesicSeries(nullptr, {deg(r[1]), deg(r[2])}, {deg(r[3]), deg(r[4])}, &az1, &az2, &distance);
    const double metres = std::stod(r[7]);
    // The allowance grows with length: 4000 km may be off by 40.01 m.
    EXPECT_NEAR(distance * kGeodNauticalMile, metres, 1e-5 * metres + 0.01) << r[1];
    // 5e-4 radians is about 1.7', just above the error described above.
    EXPECT_NEAR(Geod_AngleDifference(az1, deg(r[5])), 0.0, 5e-4) << r[1];
    ++compared;
  }
  // Rows for other ellipsoids are skipped, so this makes sure that some were really compared.
  EXPECT_GE(compared, 2);
}

TEST(GeodGeodesic, EqualAndAntipodalPoints) {
  const GeodEllipsoid wgs = ellipsoid(2);
  // Starting from -1 shows that the zeros below were written by the call.
  double az1 = -1, az2 = -1, distance = -1;
  EXPECT_EQ(Geod_GeodesicInverse(wgs, {0.3, 0.4}, {0.3, 0.4}, &az1, &az2, &distance), 0);
  EXPECT_EQ(az1, 0.0);
  EXPECT_EQ(az2, 0.0);
  EXPECT_EQ(distance, 0.0);

  Geod_GeodesicSeries(nullptr, {0.3, 0.4}, {0.3, 0.4}, &az1, &az2, &distance);
  EXPECT_EQ(distance, 0.0);

  // Half a meridian ellipse; the series answers it in closed form.
  Geod_GeodesicSeries(&wgs, {0, 0}, {0, kPi}, &az1, &az2, &distance);
  // Both points lie on the equator, yet the shortest way runs over the pole: half the equator
  // would be about 20037.5 km, against 20003.9 km here.
  EXPECT_EQ(az1, 0.0);
  EXPECT_NEAR(az2, kPi, 1e-15);
  EXPECT_NEAR(distance * kGeodNauticalMile, 20003931.4586, 0.5);

  // Vincenty's iteration does not settle for nearly antipodal points.
  EXPECT_EQ(Geod_GeodesicInverse(wgs, {0, 0}, {0.5 * kDeg, 179.7 * kDeg}, &az1, &az2, &distance), 1);
}
