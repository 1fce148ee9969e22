/*
 * Collects the points a hatch grid visits and checks its extent, its step directions and its limit
 * on steps. The grid calls back for each point, row by row, and the tests rely on that order when
 * they compare neighbouring points.
 */
#include "output/engine/hatch_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "output/geometry/line_geometry.h"

namespace {

using output::HatchGrid;
using output::PointD;

std::vector<PointD> gridPoints(const HatchGrid& grid) {
  std::vector<PointD> points;
  output::ForEachGridPoint(grid, [&](double x, double y) { points.push_back(PointD{x, y}); });
  return points;
}

TEST(HatchGrid, UnturnedGridsCoverTheBoxFromOneStepBefore) {
  const auto points = gridPoints(HatchGrid{10, 20, 0, 0, 0, 0, 30, 40, 0});
  // Rows at -20, 0, 20, 40; columns at -10, 0, 10, 20, 30.
  EXPECT_EQ(points.size(), 4u * 5u);
  EXPECT_EQ(points.front(), (PointD{-10, -20}));
  EXPECT_EQ(points.back(), (PointD{30, 40}));
}

TEST(HatchGrid, TurnedGridsTakeTheirStepsByQuadrant) {
  // At 90 degrees the row step (here 20) runs along the columns, the column
  // step (10) across: the first two points are 20 apart, rows 10 apart.
  const auto turned = gridPoints(HatchGrid{10, 20, 0, 0, 0, 0, 100, 100, 90});
  ASSERT_GE(turned.size(), 2u);
  EXPECT_NEAR(std::hypot(turned[1].x - turned[0].x, turned[1].y - turned[0].y), 20, 1e-9);
  // A full turn counts as no turn: neighbours are again one column step of 10 apart.
  const auto straight = gridPoints(HatchGrid{10, 20, 0, 0, 0, 0, 100, 100, 360});
  ASSERT_GE(straight.size(), 2u);
  EXPECT_NEAR(std::hypot(straight[1].x - straight[0].x, straight[1].y - straight[0].y), 10, 1e-9);
}

TEST(HatchGrid, GridsStopAtTenThousandSteps) {
  std::size_t count = 0;
  output::ForEachGridPoint(HatchGrid{0.001, 1000, 0, 0, 0, 0, 1000, 1000, 0}, [&](double, double) { ++count; });
  EXPECT_EQ(count, 0u) << "more than 10000 columns: the row is left out";
  count = 0;
  // Both directions are cut off at 10000 here instead of being left out, which makes a hundred
  // million calls. The callback only counts, since storing the points would take over a gigabyte.
  output::ForEachGridPoint(HatchGrid{0.001, 0.001, 0, 0, 0, 0, 1000, 1000, 45}, [&](double, double) { ++count; });
  EXPECT_EQ(count, 10000u * 10000u);
}

}  // namespace
