// Geographic points into chart coordinates, against PROJ's ellipsoidal Mercator.

#include <gtest/gtest.h>

#include <proj.h>

#include <cmath>

#include "convert/geo_point.h"
#include "convert/work_chart.h"
#include "tests/import/common/import_fixture.h"

namespace {

using import_test::ImportTest;
using import_test::WorkChartImportTest;

// Checks the conversion of latitude and longitude in radians to whole chart units, with PROJ as an
// independent reference. The fixture opens a chart whose main latitude of 47 matches the PROJ
// string, and distances between pairs of points are compared, so the chart's own origin drops out.
// The second test covers points that do not fit the coordinate range, and a null chart.
constexpr double kRad = 0.017453292519943295;
constexpr double kScale = 10000;
constexpr double kMainLat = 47.0;

class GeoPointTest : public WorkChartImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    openWorkChart(47.3, 9.4, kMainLat, kScale, 10, 0, 0, "geo.dcf");
  }
};

TEST_F(GeoPointTest, DistancesAgreeWithProjWithinOneUnit) {
  PJ_CONTEXT* context = proj_context_create();
  PJ* mercator = proj_create(context, "+proj=merc +lat_ts=47 +ellps=WGS84 +units=m");
  ASSERT_NE(mercator, nullptr);
  const double points[][2] = {{47.05, 9.47}, {47.27, 9.60}, {47.14, 9.52}, {47.0, 9.0}, {47.5, 10.0}};
  const auto projected = [&](const double* p) {
    // PROJ takes longitude before latitude, while the table above has latitude first, hence p[1]
    // before p[0].
    PJ_COORD c = proj_coord(proj_torad(p[1]), proj_torad(p[0]), 0, 0);
    return proj_trans(mercator, PJ_FWD, c);
  };
  // A metre is 1000 millimetres of 1000 units each, divided by the scale: 1,000,000 / 10,000 = 100
  // units, so the tolerance of one unit is a centimetre.
  const double unitsPerMetre = 1000.0 * 1000.0 / kScale;
  for (const auto& a : points) {
    for (const auto& b : points) {
      _xy_ pa{}, pb{};
      ASSERT_EQ(ConvGeoToChartPoint(m_chart, &pa, {a[0] * kRad, a[1] * kRad}), 1);
      ASSERT_EQ(ConvGeoToChartPoint(m_chart, &pb, {b[0] * kRad, b[1] * kRad}), 1);
      const PJ_COORD qa = projected(a), qb = projected(b);
      const double chartDistance = std::hypot(static_cast<double>(pb.x) - pa.x, static_cast<double>(pb.y) - pa.y);
      const double projDistance = std::hypot(qb.enu.n - qa.enu.n, qb.enu.e - qa.enu.e) * unitsPerMetre;
      EXPECT_NEAR(chartDistance, projDistance, 1.0);
    }
  }
  proj_destroy(mercator);
  proj_context_destroy(context);
}

TEST_F(GeoPointTest, PointsBeyondThirtyTwoBitsAreRefused) {
  std::string error;
  _chart_* large = ConvCreateWorkChart(47.3, 9.4, kMainLat, 1000, 1000, 64003, 1, 0, 0, 0, "large.dcf", error);
  ASSERT_NE(large, nullptr) << error;
  // Preset, to show that a refused point leaves the output as it was.
  _xy_ point{123, 456};
  // 1:1000 at 1000 units per millimetre: 1000 units a metre, so points some
  // 2,150 km away leave the 32-bit range.
  EXPECT_EQ(ConvGeoToChartPoint(large, &point, {47.3 * kRad, 60.0 * kRad}), 0);
  EXPECT_EQ(point, (_xy_{123, 456}));
  // Only 0.1 degree east of the origin: about 7.6 km, or 7.6 million units, which fits easily.
  EXPECT_EQ(ConvGeoToChartPoint(large, &point, {47.3 * kRad, 9.5 * kRad}), 1);
  Load_CloseChart(large);
  EXPECT_EQ(ConvGeoToChartPoint(nullptr, &point, {0, 0}), 0);
}

}  // namespace
