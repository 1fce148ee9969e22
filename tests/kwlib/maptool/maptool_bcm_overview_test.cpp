// The overview list of a coded cell over objects given by their scales and
// road classes.

#include <gtest/gtest.h>

#include <vector>

#include "kwlib/maptool/cell/bcm_overview.h"

namespace {

namespace bcm = kwlib::maptool::bcm;

bcm::OverviewInput input(std::uint32_t objects) {
  bcm::OverviewInput in;
  in.objectCount = objects;
  in.cellLargestScale = 1000000;
  in.scaleRecord = 1500000;
  in.mapType = 1;
  // Every third object reaches 1 000 000 (half of the 2 000 000 overview).
  in.scale133 = [](std::uint32_t o) { return o % 3 == 0 ? 1000000u : 999999u; };
  // Multiples of 6 are also multiples of 3, so every second object that reaches the scale is of
  // class 16 and the rest are of class 3.
  in.roadClass = [](std::uint32_t o) { return o % 6 == 0 ? 16 : 3; };
  return in;
}

TEST(BcmOverview, ObjectsReachingHalfTheOverviewScale) {
  const bcm::OverviewList list = bcm::buildOverviewList(input(12000));
  EXPECT_EQ(list.scale, 2000000);
  // 12 000 / 3 = 4000: at this size the candidates of class 3 stay in the list as well.
  ASSERT_EQ(list.objects.size(), 4000u);
  // Candidates come in object order here, 0, 3, 6 and so on, because no new index is given.
  EXPECT_EQ(list.objects[1], 3u);
}

TEST(BcmOverview, NoListForSmallOrSkippedCells) {
  EXPECT_TRUE(bcm::buildOverviewList(input(9999)).objects.empty());
  EXPECT_EQ(bcm::buildOverviewList(input(9999)).scale, -1);
  // Each variant starts from the 12 000 objects that get a list above and changes one field, so
  // that field alone accounts for the missing list.
  auto skipped = input(12000);
  skipped.skip = true;
  EXPECT_TRUE(bcm::buildOverviewList(skipped).objects.empty());
  auto large = input(12000);
  large.cellLargestScale = 499999;
  EXPECT_TRUE(bcm::buildOverviewList(large).objects.empty());
  auto type4 = input(12000);
  type4.mapType = 4;
  EXPECT_EQ(bcm::buildOverviewList(type4).scale, -1);
}

TEST(BcmOverview, ManyCandidatesKeepTheirRoadsInTheGridsOrder) {
  auto in = input(40000);  // 13 334 candidates, half of them roads of class 16
  std::vector<std::uint32_t> reversed(40000);
  for (std::uint32_t i = 0; i < reversed.size(); ++i) reversed[i] = 39999 - i;
  in.newIndexOf = reversed;
  const bcm::OverviewList list = bcm::buildOverviewList(in);
  // Multiples of 6 below 40 000 run from 0 to 39 996, which makes 39 996 / 6 + 1 = 6667.
  ASSERT_EQ(list.objects.size(), 6667u);
  // Sorted by new index, but listed by old number: 39 996 has new index 3 and comes first, 0 has
  // 39 999 and comes last.
  EXPECT_EQ(list.objects.front(), 39996u);
  EXPECT_EQ(list.objects.back(), 0u);
}

}  // namespace
