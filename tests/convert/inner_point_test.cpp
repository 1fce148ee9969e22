// Label points inside rings and on geometry.

#include <gtest/gtest.h>

#include "chart/model/element_edit.h"
#include "convert/inner_point.h"
#include "convert/work_chart.h"
#include "tests/import/common/import_fixture.h"

namespace {

using import_test::ImportTest;

TEST(ScanLineInnerPointTest, SmallInputs) {
  _xy_ point{};
  EXPECT_EQ(ScanLineInnerPoint(nullptr, 0, &point), 0);
  const _xy_ one[] = {{5, 7}};
  ASSERT_NE(ScanLineInnerPoint(one, 1, &point), 0);
  EXPECT_EQ(point, (_xy_{5, 7}));
  const _xy_ two[] = {{0, 0}, {5, 9}};
  ASSERT_NE(ScanLineInnerPoint(two, 2, &point), 0);
  EXPECT_EQ(point, (_xy_{2, 4}));
}

TEST(ScanLineInnerPointTest, AUShapedRingGivesAPointInTheWiderArm) {
  // Arms x 0..10 (narrow) and x 30..60 (wide), joined at the bottom y 0..10;
  // the scan line y = 50 crosses both arms.
  const _xy_ ring[] = {{0, 0}, {60, 0}, {60, 100}, {30, 100}, {30, 10}, {10, 10}, {10, 100}, {0, 100}, {0, 0}};
  _xy_ point{};
  ASSERT_NE(ScanLineInnerPoint(ring, 9, &point), 0);
  EXPECT_EQ(point, (_xy_{45, 50}));
}

TEST(ScanLineInnerPointTest, TwoRingsAreScannedApart) {
  // A hole in a square: the widest span is one of the two sides of the hole.
  const _xy_ rings[] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0},
                        {20, 20}, {30, 20}, {30, 80}, {20, 80}, {20, 20}};
  _xy_ point{};
  ASSERT_NE(ScanLineInnerPoint(rings, 10, &point), 0);
  EXPECT_EQ(point, (_xy_{65, 50}));
}

TEST(ScanLineInnerPointTest, AnOddCrossingCountGivesTheCentroid) {
  // An open chain: the scan line crosses it once.
  const _xy_ chain[] = {{0, 0}, {0, 1000}, {1000, 1000}};
  _xy_ point{};
  ASSERT_NE(ScanLineInnerPoint(chain, 3, &point), 0);
  EXPECT_EQ(point, (_xy_{333, 667}));
}

class InnerPointTest : public ImportTest {};

TEST_F(InnerPointTest, GeometryKinds) {
  ASSERT_NE(cityPlan(), nullptr);
  std::string error;
  _chart_* chart = ConvCreateWorkChart(47, 9, 47, 10000, 1000, 64003, 2, 2, 1, 0, "inner.dcf", error);
  ASSERT_NE(chart, nullptr) << error;
  ChTopology& t = chart->topology;
  std::int32_t a = 0, b = 0, c = 0, edge = 0, second = 0, line = 0, area = 0;
  ASSERT_EQ(ch_CreateNode(&t, &a, {0, 0}), 0);
  ASSERT_EQ(ch_CreateNode(&t, &b, {0, 1000}), 0);
  ASSERT_EQ(ch_CreateNode(&t, &c, {1000, 1000}), 0);
  ASSERT_EQ(ch_CreateEdge(&t, &edge, a, b, 0, nullptr, nullptr), 0);
  ASSERT_EQ(ch_CreateEdge(&t, &second, b, c, 0, nullptr, nullptr), 0);
  const ChElementRef refs[] = {chMakeRef(edge, 0), chMakeRef(second, 0)};
  ASSERT_EQ(ch_CreateLine(&t, &line, 2, refs), 0);
  _xy_ point{};
  ASSERT_EQ(GetGeomInnerPoint(kChKindNode, b, &t, &point), 1);
  EXPECT_EQ(point, (_xy_{0, 1000}));
  ASSERT_EQ(GetGeomInnerPoint(kChKindEdge | 0x10, edge, &t, &point), 1);
  EXPECT_EQ(point, (_xy_{0, 500}));
  // The middle of the line's outline: the corner halfway along its 2000 units.
  ASSERT_EQ(GetGeomInnerPoint(kChKindLine, line, &t, &point), 1);
  EXPECT_EQ(point, (_xy_{0, 1000}));

  // A second ring far from the first moves the scan line past both: no
  // span is found, and the centre of the first ring's box is taken.
  std::int32_t corner = 0, far = 0, ringEdge = 0, farEdge = 0;
  ASSERT_EQ(ch_CreateNode(&t, &corner, {0, -5000}), 0);
  const _xy_ square[] = {{0, -4900}, {100, -4900}, {100, -5000}};
  ASSERT_EQ(ch_CreateEdge(&t, &ringEdge, corner, corner, 3, square, nullptr), 0);
  ASSERT_EQ(ch_CreateNode(&t, &far, {5000, 5000}), 0);
  const _xy_ farSquare[] = {{5000, 9000}, {9000, 9000}, {9000, 5000}};
  ASSERT_EQ(ch_CreateEdge(&t, &farEdge, far, far, 3, farSquare, nullptr), 0);
  const ChElementRef rings[] = {chMakeRef(ringEdge, 2), chMakeRef(farEdge, 2)};
  ASSERT_EQ(ch_CreateArea(&t, &area, 2, rings), 0);
  ASSERT_EQ(GetGeomInnerPoint(kChKindArea, area, &t, &point), 1);
  EXPECT_EQ(point, (_xy_{50, -4950}));
  Load_CloseChart(chart);
}

}  // namespace
