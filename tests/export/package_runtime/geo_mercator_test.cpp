/*
 * Checks the runtime Mercator projection against a table of PROJ values, by round trips between
 * pixels and positions, and at the limits where calls are refused. Each test builds its own
 * projection from a datum, a main latitude in radians, a scale and a pixel size, so no state
 * passes between tests. SetView ties a screen point to a geographic centre, and later conversions
 * are measured from that pair. Setters and conversions report refusal through their bool result,
 * which is why most setup calls sit inside ASSERT_TRUE.
 */
#include "export/package_runtime/geo_mercator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>

#include "tests/common/test_paths.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

// k × longitude and k × isometric latitude are PROJ's Mercator metres at the
// same true-scale latitude, in map millimetres at the scale.
TEST(RuntimeMercator, PlaneMatchesProjAtEveryMainLatitude) {
  // Each row holds true-scale latitude, latitude and longitude in degrees, then easting and
  // northing in metres. With a pixel size of 1.0 the factor yields map millimetres, so metres are
  // multiplied by 1000 and divided by the scale: 1,000,000 m at 1:25000 is 40,000 mm.
  std::ifstream table(kwtest::testDataDir() / "export" / "runtime_mercator.txt");
  ASSERT_TRUE(table);
  const double scale = 25000;
  int rows = 0;
  for (std::string line; std::getline(table, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    double ts = 0, lat = 0, lon = 0, easting = 0, northing = 0;
    ASSERT_TRUE(in >> ts >> lat >> lon >> easting >> northing) << line;
    jGeoMercator geo("W84", ts * kDeg, scale, 1.0);
    ASSERT_TRUE(geo.SetView(0, 0, 0, 0));
    const double k = geo.Factor();
    // The fixed 1e-6 is added to the relative tolerance because a row with easting 0 would
    // otherwise allow no deviation at all.
    EXPECT_NEAR(k * lon * kDeg, easting * 1000 / scale, 1e-6 * std::fabs(easting * 1000 / scale) + 1e-6) << line;
    EXPECT_NEAR(k * geo.IsometricLatitude(lat * kDeg), northing * 1000 / scale,
                1e-6 * std::fabs(northing * 1000 / scale) + 1e-6)
        << line;
    // The plane point of the view centred on (0, 0): y grows southwards.
    double x = 0, y = 0;
    ASSERT_TRUE(geo.GeoToPlane(lat * kDeg, lon * kDeg, &x, &y));
    EXPECT_NEAR(x, easting * 1000 / scale, 1e-3) << line;
    EXPECT_NEAR(y, -northing * 1000 / scale, 1e-3) << line;
    ++rows;
  }
  // The row count guards against a shortened table, whose missing rows would otherwise go
  // unnoticed.
  EXPECT_EQ(rows, 140);
}

TEST(RuntimeMercator, PixelToGeoAndBackStaysWithinOnePixel) {
  struct Case {
    double mainLatDeg, scale, pixelSize, rotation, centreLatDeg, centreLonDeg;
  };
  const Case cases[] = {
      {0, 50000, 1, 0, 0, 0},       {47.3, 10000, 3.78, 0, 47.3, -122.5}, {60, 1e6, 1, 30, 59.9, 10.7},
      {-33.9, 2500, 2.5, 291, -33.9, 151.2}, {82, 200000, 1, 180, 80, 20},
  };
  for (const Case& c : cases) {
    jGeoMercator geo("W84", c.mainLatDeg * kDeg, c.scale, c.pixelSize);
    geo.SetRotation(c.rotation);
    ASSERT_TRUE(geo.SetView(400, 300, c.centreLatDeg * kDeg, c.centreLonDeg * kDeg));
    std::int32_t cx = 0, cy = 0;
    // The centre must land exactly on the screen point given to SetView, whatever the rotation.
    ASSERT_TRUE(geo.GeoToPixel(c.centreLatDeg * kDeg, c.centreLonDeg * kDeg, &cx, &cy));
    EXPECT_EQ(cx, 400);
    EXPECT_EQ(cy, 300);
    for (int px : {-5000, 0, 123, 4000}) {
      for (int py : {-3000, 7, 2500}) {
        double lat = 0, lon = 0;
        ASSERT_TRUE(geo.PixelToGeo(px, py, &lat, &lon));
        std::int32_t x = 0, y = 0;
        ASSERT_TRUE(geo.GeoToPixel(lat, lon, &x, &y));
        // GeoToPixel yields whole pixels, so the way back may differ by one pixel on each axis.
        EXPECT_LE(std::abs(x - px), 1) << c.rotation << " " << px << "," << py;
        EXPECT_LE(std::abs(y - py), 1) << c.rotation << " " << px << "," << py;
      }
    }
  }
}

TEST(RuntimeMercator, RotationTurnsAboutTheScreenOrigin) {
  jGeoMercator plain("W84", 0, 100000, 1), turned("W84", 0, 100000, 1);
  turned.SetRotation(90);
  ASSERT_TRUE(plain.SetView(0, 0, 0, 0));
  ASSERT_TRUE(turned.SetView(0, 0, 0, 0));
  std::int32_t x = 0, y = 0, tx = 0, ty = 0;
  ASSERT_TRUE(plain.GeoToPixel(0, 10 * kDeg, &x, &y));
  ASSERT_TRUE(turned.GeoToPixel(0, 10 * kDeg, &tx, &ty));
  // Ten degrees of longitude on the equator is about 1,113,195 m, or roughly 11,132 pixels at
  // 1:100000.
  EXPECT_GT(x, 1000);
  EXPECT_EQ(y, 0);
  // 360° − 90° = 270°: east goes to -y.
  EXPECT_EQ(tx, 0);
  EXPECT_EQ(ty, -x);
}

TEST(RuntimeMercator, DatumsOfTheRuntimeTable) {
  struct Case {
    const char* datum;
    double a, inverseF;
  };
  // Names outside the table, here NAD27 and the empty string, take the W84 ellipsoid, yet Datum()
  // still returns the name as given.
  const Case cases[] = {{"PUK", 6378245.0, 298.3}, {"W72", 6378135.0, 298.26}, {"W84", 6378137.0, 298.25722356311},
                        {"NAD27", 6378137.0, 298.25722356311}, {"", 6378137.0, 298.25722356311}};
  for (const Case& c : cases) {
    jGeoMercator geo(c.datum, 0, 1000, 1);
    const double f = 1 / c.inverseF;
    EXPECT_EQ(geo.SemiMajor(), c.a) << c.datum;
    EXPECT_NEAR(geo.Eccentricity(), std::sqrt(2 * f - f * f), 1e-15) << c.datum;
    EXPECT_STREQ(geo.Datum(), c.datum);
  }
  jGeoMercator null(nullptr, 0, 1000, 1);
  EXPECT_EQ(null.SemiMajor(), 6378137.0);
}

TEST(RuntimeMercator, RotationIsHeldInWholeDegrees) {
  jGeoMercator geo("W84", 0, 1000, 1);
  // Rounding comes before wrapping: 359.6 becomes 360 and then 0. Negative angles wrap upwards, so
  // -725 is held as 355.
  const std::pair<double, int> cases[] = {{370, 10}, {-10, 350}, {359.6, 0}, {44.5, 45}, {720, 0}, {-725, 355}};
  for (const auto& [given, held] : cases) {
    geo.SetRotation(given);
    EXPECT_EQ(geo.RotationDegrees(), held) << given;
    EXPECT_DOUBLE_EQ(geo.RotationRadians(), held * kDeg) << given;
  }
  for (int d = -720; d <= 720; d += 7) {
    EXPECT_NEAR(jGeo::SinDegrees(d), std::sin(d * kDeg), 1e-14) << d;
    EXPECT_NEAR(jGeo::CosDegrees(d), std::cos(d * kDeg), 1e-14) << d;
  }
}

TEST(RuntimeMercator, RecentringTakesAtMost82Degrees) {
  jGeoMercator geo("W84", 0, 50000, 1);
  ASSERT_TRUE(geo.SetView(0, 0, 85 * kDeg, 30 * kDeg));
  // The window is symmetric about (0, 0), the screen point of the view's centre, so its middle and
  // that centre coincide.
  geo.SetWindow(-100, -100, 100, 100);
  ASSERT_TRUE(geo.Recentre());
  EXPECT_NEAR(geo.MainLat(), 82 * kDeg, 1e-12);
  // The centre stays on its screen point under the new factor.
  std::int32_t x = 9, y = 9;
  ASSERT_TRUE(geo.GeoToPixel(85 * kDeg, 30 * kDeg, &x, &y));
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);

  // A southern latitude inside the limit is taken over with its sign.
  ASSERT_TRUE(geo.SetView(0, 0, -40 * kDeg, 0));
  ASSERT_TRUE(geo.Recentre());
  EXPECT_NEAR(geo.MainLat(), -40 * kDeg, 1e-6);
}

TEST(RuntimeMercator, RefusedScalesAndViewsLeaveItUnchanged) {
  jGeoMercator geo("W84", 0.5, 50000, 1);
  ASSERT_TRUE(geo.SetView(10, 20, 0.8, 0.2));
  const double k = geo.Factor();
  // Both limits are inclusive: 1 and 1e10 are accepted further down. NaN must be refused too,
  // although it compares false with every bound.
  for (double scale : {0.5, 2e10, -1.0, std::nan("")}) EXPECT_FALSE(geo.SetScale(scale)) << scale;
  EXPECT_EQ(geo.Scale(), 50000);
  EXPECT_EQ(geo.Factor(), k);
  // The isometric latitude grows without bound towards the poles, so a centre there has no plane
  // point.
  for (double lat : {std::numbers::pi / 2, -std::numbers::pi / 2, 2.0}) EXPECT_FALSE(geo.SetView(0, 0, lat, 0));
  EXPECT_EQ(geo.CentreLat(), 0.8);
  EXPECT_EQ(geo.ScreenX(), 10);
  EXPECT_TRUE(geo.SetScale(1));
  EXPECT_TRUE(geo.SetScale(1e10));
  EXPECT_NEAR(geo.Factor(), k * 50000 / 1e10, 1e-15);

  // A point far outside the i32 plane is refused.
  jGeoMercator fine("W84", 0, 1, 1000);
  // Three radians is about 1.9e7 m, which at 1:1 and 1000 pixels per millimetre makes about
  // 1.9e13, far beyond 2^31.
  ASSERT_TRUE(fine.SetView(0, 0, 0, 0));
  std::int32_t x = 0, y = 0;
  EXPECT_FALSE(fine.GeoToPixel(0, 3.0, &x, &y));
}

TEST(RuntimeMercator, ZeroFactorGivesTheMarkedLongitude) {
  // An infinite scale passes the constructor and makes the factor 0, which the inverse conversion
  // cannot divide by; PixelToGeo still succeeds and returns a fixed longitude.
  jGeoMercator polar("W84", 0, std::numeric_limits<double>::infinity(), 1);
  ASSERT_EQ(polar.Factor(), 0);
  double lat = 0, lon = 0;
  ASSERT_TRUE(polar.PixelToGeo(10, 10, &lat, &lon));
  EXPECT_EQ(lon, 1.8444492273895866e19);
}

TEST(RuntimeMercator, ConvertedPointsGoToTheSink) {
  struct Collect : jGeo::PointSink {
    int calls = 0;
    std::int32_t x = 0, y = 0;
    void Point(std::int32_t px, std::int32_t py) override {
      ++calls;
      x = px;
      y = py;
    }
  } sink;
  jGeoMercator geo("W84", 0, 100000, 1);
  ASSERT_TRUE(geo.SetView(5, 6, 0.1, 0.2));
  EXPECT_TRUE(geo.ConvertTo(0.1, 0.2, sink));
  EXPECT_EQ(sink.calls, 1);
  EXPECT_EQ(sink.x, 5);
  EXPECT_EQ(sink.y, 6);
  std::int32_t x = 3, y = 4;
  EXPECT_TRUE(geo.CopyPoint(&x, &y));
  EXPECT_EQ(x, 3);
  jGeoMercator fine("W84", 0, 1, 1000);
  EXPECT_FALSE(fine.ConvertTo(0, 3.0, sink));
  // The count is still 1, so a refused point never reached the sink.
  EXPECT_EQ(sink.calls, 1);
}

}  // namespace
