// Entry and exit points where top-level roads end on or near the outline of
// an area, and the distance helpers.

#include <gtest/gtest.h>

#include "import/chart_queries.h"
#include "import/polish/map_entry_exit.h"
#include "tests/import/polish/polish_fixture.h"

namespace {

// Sets up roads around an area or a line in a working chart, calls SetMapEntryExit, and reads back
// the entry/exit points it made, which are the objects of class 1668. The object helpers return
// zero-based rows, while SetMapEntryExit takes the row plus one. Calls within a test build on each
// other, because points made by one call stay in the chart for the next. The distance helpers are
// tested apart, without a chart.
class MapEntryExitTest : public polish_test::WorkChartTest {
 protected:
  std::int32_t object(std::int32_t objectClass, ChElementRef geometry, std::int32_t level) {
    ChFeature* f = ConvNewObject(table(), static_cast<std::uint16_t>(objectClass));
    const std::int32_t row = ch_FeatureRow(table(), f);
    if (level > 0) ConvSetObjNumber(m_dictionary, f, 1703, level, table(), 0);
    EXPECT_EQ(ch_SetFeatureGeometry(feature(row), 1, &geometry, m_chart), 0);
    return row;
  }
  // Joins n nodes by n - 1 edges into one line object, so only the first and last node are ends of
  // the road.
  std::int32_t roadThrough(const std::vector<std::int32_t>& nodes, std::int32_t level = 24) {
    std::vector<std::int32_t> edges;
    for (std::size_t i = 1; i < nodes.size(); ++i) edges.push_back(edge(nodes[i - 1], nodes[i]));
    return object(60160, chMakeRef(line(edges), kChKindLine), level);
  }
  // Entry/exit points and the nodes they lie on.
  std::vector<std::int32_t> pointNodes() {
    // Free rows still count in rowCount and must be skipped. The result is sorted by node index,
    // so expected lists name nodes in the order they were created.
    std::vector<std::int32_t> nodes;
    for (std::int32_t row = 0; row < table()->rowCount; ++row) {
      if (ch_IsRowFree(table(), row) || ch_GetFeatureCode(feature(row)) != 1668) continue;
      nodes.push_back(chRefIndex(*ch_GetFeatureGeomRef(feature(row))));
    }
    std::sort(nodes.begin(), nodes.end());
    return nodes;
  }
};

TEST(MapEntryExitGeometryTest, SegmentDistancesAndPolylines) {
  // Distances are squared: the foot of (5, 3) is (5, 0), which gives 3 * 3 = 9.
  EXPECT_DOUBLE_EQ(SegmentDistance2(0, 0, 10, 0, 5, 3), 9);
  EXPECT_DOUBLE_EQ(SegmentDistance2(0, 0, 10, 0, -3, 4), 25);   // before A
  EXPECT_DOUBLE_EQ(SegmentDistance2(0, 0, 10, 0, 13, 4), 25);   // past B
  EXPECT_DOUBLE_EQ(SegmentDistance2(2, 2, 2, 2, 5, 6), 25);     // a point segment
  const _xy_ polyline[] = {{0, 0}, {10, 0}, {10, 10}};
  // The second segment, x = 10, is 2 away, so the squared distance 4 is compared with the limit.
  EXPECT_EQ(NearPolyline({12, 5}, polyline, 3, 5), 1);
  EXPECT_EQ(NearPolyline({12, 5}, polyline, 3, 4), 0);  // 4 is not below 4
  // A single point makes no segment, so even a point lying on it is not near.
  EXPECT_EQ(NearPolyline({0, 0}, polyline, 1, 100), 0);
}

TEST_F(MapEntryExitTest, RoadEndsOnAndNearTheOutline) {
  // A square of 100 m (100 units a metre) and roads around it.
  const std::int32_t corner = node(0, 0);
  const std::int32_t ring = edge(corner, corner, {{0, 10000}, {10000, 10000}, {10000, 0}});
  std::int32_t area = 0;
  const ChElementRef ringRef = chMakeRef(ring, kChKindEdge);
  ASSERT_EQ(ch_CreateArea(topology(), &area, 1, &ringRef), 0);
  const std::int32_t square = object(60500, chMakeRef(area, kChKindArea), 0);
  const std::int32_t onOutline = node(5000, 10000);
  roadThrough({onOutline, node(5000, 20000)});
  // This end is 30 m left of the square, so an outer distance of 50 m reaches it and 0 does not.
  const std::int32_t outside = node(-3000, 5000);
  roadThrough({outside, node(-8000, 5000)});
  // Two roads end here, so the node gets no point although it lies on the outline.
  const std::int32_t meeting = node(10000, 5000);
  roadThrough({meeting, node(20000, 5000)});
  roadThrough({meeting, node(20000, 6000)});
  roadThrough({node(5000, -8000), node(5000, 0), node(5000, 3000)});  // its middle node on the outline
  roadThrough({node(2000, 10000), node(2000, 12000)}, 22);           // a lower level

  EXPECT_EQ(SetMapEntryExit(m_chart, square + 1, 0, 0), 1);
  EXPECT_EQ(pointNodes(), (std::vector<std::int32_t>{onOutline}));
  // Only the new point is counted, as onOutline already has one from the first call.
  EXPECT_EQ(SetMapEntryExit(m_chart, square + 1, 0, 50), 1);
  EXPECT_EQ(pointNodes(), (std::vector<std::int32_t>{onOutline, outside}));
  EXPECT_EQ(SetMapEntryExit(m_chart, square + 1, 0, 50), 0);
  // Inside within 40 m: the inner end of the road through the outline.
  EXPECT_EQ(SetMapEntryExit(m_chart, square + 1, 40, 0), 1);
  EXPECT_EQ(pointNodes().size(), 3u);

  const std::int32_t point = object(18000, chMakeRef(node(100, 100), kChKindNode), 24);
  EXPECT_EQ(SetMapEntryExit(m_chart, point + 1, 10, 10), -2);
  EXPECT_EQ(SetMapEntryExit(m_chart, 99999, 10, 10), -2);
}

TEST_F(MapEntryExitTest, ALineOutlineAndNoLevelledRoads) {
  const std::int32_t a = node(0, 0), b = node(0, 10000);
  const std::int32_t border = object(501, chMakeRef(line({edge(a, b)}), kChKindLine), 0);
  EXPECT_EQ(SetMapEntryExit(m_chart, border + 1, 0, 0), -3);
  // Lies on the border's edge halfway along, without being one of its nodes.
  const std::int32_t end = node(0, 5000);
  roadThrough({end, node(5000, 5000)});
  EXPECT_EQ(SetMapEntryExit(m_chart, border + 1, 0, 0), 1);
  EXPECT_EQ(pointNodes(), (std::vector<std::int32_t>{end}));
}

}  // namespace
