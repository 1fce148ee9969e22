#include "chart/model/plane_math.h"

#include <gtest/gtest.h>

namespace {

constexpr std::int32_t kMin = INT32_MIN;
constexpr std::int32_t kMax = INT32_MAX;

TEST(Orientation, RingsTurnPlusOneMinusOneOrZero) {
  const _xy_ counterClockwise[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const _xy_ clockwise[] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
  const _xy_ figureEight[] = {{0, 0}, {10, 10}, {10, 0}, {0, 10}};
  // A pentagram winds twice round its centre.
  const _xy_ pentagram[] = {{0, 100}, {-59, -81}, {95, 31}, {-95, 31}, {59, -81}};
  const _xy_ pentagramClockwise[] = {{0, 100}, {59, -81}, {-95, 31}, {95, 31}, {-59, -81}};
  EXPECT_EQ(ch_PointsTurning(counterClockwise, 4), 1);
  EXPECT_EQ(ch_PointsTurning(clockwise, 4), -1);
  EXPECT_EQ(ch_PointsTurning(figureEight, 4), 0);
  EXPECT_EQ(ch_PointsTurning(pentagram, 5), 2);
  EXPECT_EQ(ch_PointsTurning(pentagramClockwise, 5), -2);
  const _xy_ triangle[] = {{kMin, kMin}, {kMax, kMin}, {0, kMax}};
  EXPECT_EQ(ch_PointsTurning(triangle, 3), 1);
}

TEST(Orientation, CornerTurnCountsPassagesThroughEast) {
  // Vertex a, next point b, previous point c.
  EXPECT_EQ(ch_CornerTurn({0, 0}, {1, -1}, {-1, -1}), 1);   // north-east to south-east, clockwise
  EXPECT_EQ(ch_CornerTurn({0, 0}, {1, 1}, {-1, 1}), -1);    // south-east to north-east, counter-clockwise
  EXPECT_EQ(ch_CornerTurn({0, 0}, {-1, -1}, {1, -1}), 0);   // north-west to south-west passes west
  EXPECT_EQ(ch_CornerTurn({0, 0}, {-1, 0}, {-1, 0}), 0);    // an exact reversal
  EXPECT_EQ(ch_CornerTurn({0, 0}, {0, -1}, {-1, 0}), 1);    // from due east (northern) to south
  EXPECT_EQ(ch_CornerTurn({0, 0}, {1, 1}, {-1, 0}), 0);     // stays northern
}

TEST(PointLists, CompareForwardAndBackward) {
  const _xy_ list[] = {{0, 0}, {1, 2}, {3, 4}};
  const _xy_ reversed[] = {{3, 4}, {1, 2}, {0, 0}};
  const _xy_ other[] = {{0, 0}, {1, 2}, {3, 5}};
  EXPECT_EQ(ch_ComparePointLists(3, list, 3, list), 1);
  EXPECT_EQ(ch_ComparePointLists(3, list, 3, reversed), -1);
  EXPECT_EQ(ch_ComparePointLists(3, list, 3, other), 0);
  EXPECT_EQ(ch_ComparePointLists(3, list, 2, list), 0);
  const _xy_ palindrome[] = {{0, 0}, {1, 1}, {0, 0}};
  EXPECT_EQ(ch_ComparePointLists(3, palindrome, 3, palindrome), 1);
}

}  // namespace
