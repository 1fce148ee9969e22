#include "chart/geometry/area_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "chart/geometry/rings.h"
#include "tests/chart/topology_builder.h"

namespace {

using chart::geometry::AreaGrid;
using chart::test::TopologyBuilder;

// A square area of the given corner and side, its ring one closed edge.
std::int32_t square(TopologyBuilder& topo, std::int32_t x, std::int32_t y, std::int32_t side) {
  const std::int32_t ring = topo.edge({{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}});
  return topo.area({chMakeRef(ring, kChKindEdge)});
}

// Every point of a walk over (and past) the areas gets as candidates, in
// list order, at least the areas whose outer ring's extent holds it: the
// answer of a test of every area in list order is among them.
TEST(AreaGrid, CandidatesHoldEveryAreaWhoseExtentHoldsThePoint) {
  TopologyBuilder topo;
  std::vector<std::int32_t> areas;
  // A strip of small areas side by side, one wide area over half of them,
  // nested ones, an area without rings and one of each at a far corner.
  for (std::int32_t k = 0; k < 40; ++k) areas.push_back(square(topo, k * 100, 0, 100));
  areas.push_back(square(topo, 0, -50, 2000));
  areas.push_back(square(topo, 310, 10, 50));
  areas.push_back(topo.area({}));
  areas.push_back(square(topo, 3990, 90, 10));
  AreaGrid grid(topo.get(), areas);
  for (std::int32_t x = -20; x <= 4020; x += 10) {
    for (std::int32_t y = -60; y <= 2000; y += 10) {
      const _xy_ point{x, y};
      const auto near = grid.candidates(point);
      ASSERT_TRUE(std::is_sorted(near.begin(), near.end())) << x << ", " << y;
      for (std::size_t k = 0; k < areas.size(); ++k) {
        if (ch_PointInArea(topo.get(), areas[k], point) == 0) continue;
        ASSERT_NE(std::find(near.begin(), near.end(), static_cast<std::int32_t>(k)), near.end())
            << "area " << k << " at " << x << ", " << y;
      }
    }
  }
  // A point meets the areas around it, not all of them.
  EXPECT_LT(grid.candidates({3995, 95}).size(), 10u);
  EXPECT_TRUE(AreaGrid(topo.get(), {}).candidates({0, 0}).empty());
}

}  // namespace
