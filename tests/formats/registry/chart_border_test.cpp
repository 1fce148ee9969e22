#include "formats/registry/chart_border.h"

#include <gtest/gtest.h>

#include <cmath>

#include "formats/load_errors.h"
#include "support/geodesy/geographic_grid.h"
#include "tests/formats/registry/registry_fixture.h"

namespace {

using ChartBorder = registry_test::RegistryTest;

TEST_F(ChartBorder, UnboundedProjectedAndUnprojectedCharts) {
  _chart_* chart = Load_OpenChart("border", nullptr, 0, nullptr);
  ASSERT_NE(chart, nullptr);
  double border[4] = {};
  ASSERT_EQ(ch_InitEmptyTopology(&chart->topology, 0, 0, 0, 0, 0, 0, 3), 0);
  EXPECT_EQ(Load_GetChartGeoBorder(chart, border), LOAD_OK);
  EXPECT_NEAR(border[0], 82 * M_PI / 180, 1e-12);
  EXPECT_NEAR(border[1], -179 * M_PI / 180, 1e-12);
  EXPECT_NEAR(border[2], -82 * M_PI / 180, 1e-12);
  EXPECT_NEAR(border[3], 179 * M_PI / 180, 1e-12);
  ch_FreeTopology(&chart->topology);

  // A Mercator chart: the top edge (y min) is north.
  ASSERT_EQ(ch_InitEmptyTopology(&chart->topology, 1000, 500, 0, 0, 0, 0, 3), 0);
  ASSERT_EQ(Load_GetChartGeoBorder(chart, border), LOAD_OK);
  EXPECT_GT(border[0], border[2]);
  EXPECT_LT(border[1], border[3]);
  EXPECT_EQ(chart->topology.flags & kChTopoRingConvention, 0u);

  // Without projection the plane's y grows northwards: the corners give
  // north and south the other way round, which the swap puts right, and the
  // chart is marked.
  ASSERT_EQ(Geod_InitNoProjection(0.0, 0.0, 10.0, 1.0, 10.0, 1.0, 50000.0, 1.0, "W84", chart->projection), 0);
  ASSERT_EQ(Load_GetChartGeoBorder(chart, border), LOAD_OK);
  EXPECT_NEAR(border[0], 49.9 * M_PI / 180, 1e-9);
  EXPECT_NEAR(border[2], 0.0, 1e-12);
  EXPECT_NEAR(border[3], 99.9 * M_PI / 180, 1e-9);
  EXPECT_NE(chart->topology.flags & kChTopoRingConvention, 0u);

  EXPECT_EQ(Load_GetChartGeoBorder(nullptr, border), LOAD_ERR_NULL);
  EXPECT_EQ(Load_GetChartGeoBorder(chart, nullptr), LOAD_ERR_BAD_ARGUMENT);
  ch_FreeTopology(&chart->topology);
  EXPECT_EQ(Load_CloseChart(chart), LOAD_OK);
}

}  // namespace
