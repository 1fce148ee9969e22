// Routing nodes cut a part's edge, heights make 3D edges, and nodes of one
// number are merged or reported.

#include <gtest/gtest.h>

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_ids.h"
#include "chart/model/topology_edit.h"
#include "import/chart_queries.h"
#include "import/polish/routing_nodes.h"
#include "tests/import/polish/polish_fixture.h"

namespace {

class RoutingNodesTest : public polish_test::WorkChartTest {
 protected:
  // A 10-point part along x (points 100 apart) on a line of its own.
  std::int32_t tenPointEdge() {
    std::vector<_xy_> inner;
    for (int i = 1; i < 9; ++i) inner.push_back({i * 100, 0});
    const std::int32_t e = edge(node(0, 0), node(900, 0), inner);
    line({e});
    return e;
  }
  const ChEdgeRecord& edgeRecord(std::int32_t e) { return topology()->tables->edges.records[e]; }
  std::vector<std::int32_t> heights(std::int32_t e) {
    const ChEdgeRecord& r = edgeRecord(e);
    const std::int32_t* z = chEdgeDepths(r);
    return std::vector<std::int32_t>(z, z + r.vertexCount);
  }
};

TEST_F(RoutingNodesTest, InnerNodesCutTheEdge) {
  const std::int32_t e = tenPointEdge();
  const std::vector<PolishPartEntry> part = {{9, 3, kPolishNoHeight}, {0, 1, kPolishNoHeight}, {4, 2, kPolishNoHeight}};
  ASSERT_EQ(AcceptPartNodes(part, m_chart, e, 55), 1);
  EXPECT_EQ(edgeRecord(e).vertexCount, 5);
  const std::int32_t second = topology()->tables->edges.count - 1;
  ASSERT_NE(second, e);
  EXPECT_EQ(edgeRecord(second).vertexCount, 6);
  EXPECT_EQ(edgeRecord(second).beginNode, edgeRecord(e).endNode);
  EXPECT_EQ(PolishElementNumber(topology(), kChKindEdge, e), 55);
  EXPECT_EQ(PolishElementNumber(topology(), kChKindEdge, second), 55);
  EXPECT_EQ(PolishElementNumber(topology(), kChKindNode, edgeRecord(e).beginNode), 2);
  EXPECT_EQ(PolishElementNumber(topology(), kChKindNode, edgeRecord(e).endNode), 3);
  EXPECT_EQ(PolishElementNumber(topology(), kChKindNode, edgeRecord(second).endNode), 4);
  EXPECT_EQ(AcceptPartNodes({}, nullptr, e, 1), 1);
}

TEST_F(RoutingNodesTest, NodesOutsideThePartAreRefused) {
  const std::int32_t e = tenPointEdge();
  EXPECT_EQ(AcceptPartNodes({{12, 1, kPolishNoHeight}}, m_chart, e, 0), 0);
  EXPECT_EQ(AcceptPartNodes({{-1, 1, kPolishNoHeight}}, m_chart, e, 0), 0);
  EXPECT_EQ(AcceptPartNodes({{2, 1, kPolishNoHeight}}, nullptr, e, 0), 0);
  EXPECT_EQ(edgeRecord(e).vertexCount, 10);
}

TEST_F(RoutingNodesTest, HeightsAreInterpolatedAlongTheEdge) {
  const std::int32_t e = edge(node(0, 0), node(300, 0), {{100, 0}, {200, 0}});
  ASSERT_EQ(AcceptPartNodes({{0, 1, 100}, {3, 2, 130}}, m_chart, e, 0), 1);
  EXPECT_TRUE(edgeRecord(e).flags & kChEdge3D);
  EXPECT_EQ(heights(e), (std::vector<std::int32_t>{10000, 11000, 12000, 13000}));

  // Unequal segments: in proportion to the length; equal ends fill flat.
  const std::int32_t f = edge(node(0, 500), node(400, 500), {{100, 500}});
  ASSERT_EQ(ch_MakeEdge3D(topology(), f), 0);
  const std::int32_t zEnd = 400;
  ASSERT_EQ(ch_MoveVertex(topology(), kChKindEdge, f, 2, nullptr, &zEnd), 0);
  InterpolateEdgeHeights(topology(), f);
  EXPECT_EQ(heights(f), (std::vector<std::int32_t>{0, 100, 400}));
  // A 2D edge is left alone.
  const std::int32_t flat = edge(node(0, 900), node(100, 900), {{50, 900}});
  InterpolateEdgeHeights(topology(), flat);
  EXPECT_FALSE(edgeRecord(flat).flags & kChEdge3D);
}

TEST_F(RoutingNodesTest, HeightsOnBothSidesOfACut) {
  const std::int32_t e = tenPointEdge();
  ASSERT_EQ(AcceptPartNodes({{0, 1, 100}, {4, 2, 140}, {9, 3, 190}}, m_chart, e, 0), 1);
  const std::int32_t second = topology()->tables->edges.count - 1;
  EXPECT_EQ(heights(e), (std::vector<std::int32_t>{10000, 11000, 12000, 13000, 14000}));
  EXPECT_EQ(heights(second), (std::vector<std::int32_t>{14000, 15000, 16000, 17000, 18000, 19000}));
}

TEST_F(RoutingNodesTest, NodesOfOneNumberAreMergedOrReported) {
  EXPECT_EQ(SeparateRoadNodes(m_job, m_chart), 0);
  EXPECT_TRUE(m_log.lines.empty());
  const std::int32_t a = node(0, 0), b = node(100, 0), twin = node(100, 0), c = node(200, 0), far = node(900, 900);
  const std::int32_t e1 = edge(a, b), e2 = edge(twin, c);
  ChFeature* point = ConvNewObject(table(), 18000);
  const ChElementRef onTwin = chMakeRef(twin, kChKindNode);
  ASSERT_EQ(ch_SetFeatureGeometry(point, 1, &onTwin, m_chart), 0);
  PolishSetElementNumber(topology(), kChKindNode, b, 8);
  PolishSetElementNumber(topology(), kChKindNode, twin, 8);
  PolishSetElementNumber(topology(), kChKindNode, c, 9);
  PolishSetElementNumber(topology(), kChKindNode, far, 9);
  ASSERT_EQ(SeparateRoadNodes(m_job, m_chart), 0);
  const std::int32_t kept = std::min(b, twin), gone = std::max(b, twin);
  EXPECT_FALSE(topology()->tables->nodes.records[gone].flags & kChNodeLive);
  EXPECT_EQ(edgeRecord(e1).endNode, kept);
  EXPECT_EQ(edgeRecord(e2).beginNode, kept);
  EXPECT_EQ(chRefIndex(*ch_GetFeatureGeomRef(point)), kept);
  EXPECT_EQ(m_log.lines, (std::vector<std::string>{"*** total separated nodes: 1", "*** separated node #8"}));
}

}  // namespace
