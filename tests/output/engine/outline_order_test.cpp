// The converting order of source features and the first created number.

#include <gtest/gtest.h>

#include <vector>

#include "chart/model/chart_types.h"
#include "output/engine/outline_order.h"

namespace {

using output::OutlineSourceKey;

TEST(OutlineOrderTest, PriorityThenGeometryThenClass) {
  const std::vector<OutlineSourceKey> keys{
      {1, std::nullopt, kChKindArea, 1653},  // no priority: last
      {2, 5, kChKindNode, 1654},
      {3, 5, kChKindLine, 1652},
      {4, 5, kChKindArea, 1653},
      {5, 2, 0, 1651},
      {6, 5, kChKindNode, 1651},             // symbols before strings on points
      {7, 5, kChKindNode, 1700},             // other classes after the listed ones
      {8, 5, kChKindEdge, 1652},
      {9, 5, kChKindArea, 1662},             // images after regions
  };
  EXPECT_EQ(output::OutlineSourceOrder(keys), (std::vector<std::int32_t>{5, 4, 9, 3, 8, 6, 2, 7, 1}));
}

TEST(OutlineOrderTest, StartNumbers) {
  EXPECT_EQ(output::OutlineStartNumber(true, 7), 8);
  EXPECT_EQ(output::OutlineStartNumber(true, -3), 2);
  EXPECT_EQ(output::OutlineStartNumber(true, std::nullopt), 2);
  EXPECT_EQ(output::OutlineStartNumber(false, 7), 2);
}

}  // namespace
