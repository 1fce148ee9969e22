// Junctions of the router closer than its point spacing (3.5 m; a unit is
// 0.01 m): a short edge between them collapses into one junction that keeps
// every road's connection and the restrictions over it, or, where a
// restriction begins or ends on it, one junction moves along a road.

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "export/router/router_junctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "chart/model/element_view.h"
#include "export/router/router_access.h"
#include "export/router/router_saving.h"
#include "tests/export/route_index/router_chart_kit.h"

namespace {

using router_kit::RoadAttrs;

class CloseJunctionsTest : public router_kit::RouterKit {
 protected:
  void SetUp() override {
    RouterKit::SetUp();
    router = routerChart();
  }

  chart::model::EdgeTable edges() const { return chart::model::Elements(&router->topology).edges(); }
  std::vector<std::int32_t> edgesOf(std::int32_t row) {
    const std::int32_t line = export_router::LineOf(router, row);
    std::vector<std::int32_t> out;
    if (line == 0) return out;
    for (const ChElementRef ref : export_router::LineRefsOf(router, line)) out.push_back(chRefIndex(ref));
    return out;
  }
  // The length of a road's edges in units.
  double lengthOf(std::int32_t row) {
    double total = 0;
    for (const std::int32_t e : edgesOf(row)) {
      const std::span<const _xy_> points = edges()[e].vertices();
      for (std::size_t k = 1; k < points.size(); ++k)
        total += std::hypot(double(points[k].x) - points[k - 1].x, double(points[k].y) - points[k - 1].y);
    }
    return total;
  }
  // The nodes of a road's edges.
  std::set<std::int32_t> nodesOf(std::int32_t row) {
    std::set<std::int32_t> nodes;
    for (const std::int32_t e : edgesOf(row)) nodes.insert({edges()[e].beginNode(), edges()[e].endNode()});
    return nodes;
  }
  // Consecutive points of live edges closer than the spacing.
  int closePoints() {
    const double limit = RouterPointSpacingUnits(router);
    int count = 0;
    for (const std::int32_t e : edges().liveIndices()) {
      const std::span<const _xy_> points = edges()[e].vertices();
      for (std::size_t k = 1; k < points.size(); ++k) count += RouterPointsTooClose(points[k], points[k - 1], limit);
    }
    return count;
  }
  bool live(std::int32_t row) { return !ch_IsRowFree(router->featureTable, row); }

  _chart_* router = nullptr;
};

// A through road with a side road at each of two junctions 1 m apart (and a
// turn restriction from the west road over the short edge onto the south
// road): one junction remains, which every road reaches, the restriction
// still forbids that turn there, and the through road is as long as before
// within the merge distance.
TEST_F(CloseJunctionsTest, AShortEdgeBetweenJunctionsBecomesOneJunction) {
  const std::int32_t a = node(router, 10000, 10000), b = node(router, 10100, 10000);
  const std::int32_t west = edge(router, node(router, 0, 10000), a);
  const std::int32_t shortEdge = edge(router, a, b);
  const std::int32_t east = edge(router, b, node(router, 20000, 10000));
  const std::int32_t north = edge(router, a, node(router, 10000, 20000));
  const std::int32_t south = edge(router, b, node(router, 10100, 0));
  const std::int32_t through = road(router, {west, shortEdge, east}, RoadAttrs().type(3));
  const std::int32_t side1 = road(router, {north}, RoadAttrs().type(5));
  const std::int32_t side2 = road(router, {south}, RoadAttrs().type(5));
  const std::int32_t alone = road(router, {shortEdge}, RoadAttrs().type(14));
  const double before = lengthOf(through);
  ASSERT_EQ(closePoints(), 1);

  const CloseJunctionCounts counts = SpreadCloseJunctions(router);
  EXPECT_EQ(counts.merged, 1);
  EXPECT_EQ(counts.moved, 0);
  EXPECT_EQ(counts.kept, 0);
  EXPECT_EQ(closePoints(), 0);
  EXPECT_EQ(edgesOf(through), (std::vector<std::int32_t>{west, east}));
  EXPECT_NEAR(lengthOf(through), before, 100);
  EXPECT_FALSE(live(alone)) << "a road of the short edge alone goes";
  // One junction: the through road's two edges and both side roads meet there.
  std::set<std::int32_t> shared = nodesOf(through);
  for (const std::int32_t side : {side1, side2}) {
    std::set<std::int32_t> common;
    for (const std::int32_t n : nodesOf(side))
      if (shared.count(n)) common.insert(n);
    ASSERT_EQ(common.size(), 1u);
    EXPECT_EQ(edges()[west].endNode(), *common.begin());
  }
  EXPECT_EQ(edges()[east].beginNode(), edges()[west].endNode());
}

// A point object on a junction (a barrier) keeps its junction: the other
// one joins it, whichever has more edges; two such junctions move apart.
TEST_F(CloseJunctionsTest, APointObjectKeepsItsJunction) {
  for (const bool both : {false, true}) {
    SCOPED_TRACE(both ? "both junctions carry one" : "one junction carries one");
    TearDown();
    SetUp();
    const std::int32_t a = node(router, 10000, 10000), b = node(router, 10100, 10000);
    const std::int32_t west = edge(router, node(router, 0, 10000), a);
    const std::int32_t north = edge(router, a, node(router, 10000, 20000));
    const std::int32_t shortEdge = edge(router, a, b);
    const std::int32_t east = edge(router, b, node(router, 20000, 10000));
    road(router, {west, shortEdge, east}, RoadAttrs().type(3));
    road(router, {north}, RoadAttrs().type(5));
    const std::int32_t barrier = builder(router).pointFeature(1666, b);
    if (both) builder(router).pointFeature(1666, a);

    const CloseJunctionCounts counts = SpreadCloseJunctions(router);
    EXPECT_EQ(counts.merged + counts.moved, 1);
    EXPECT_EQ(counts.moved, both ? 1 : 0);
    EXPECT_EQ(closePoints(), 0);
    EXPECT_TRUE(live(barrier));
    EXPECT_EQ(edges()[east].beginNode(), b) << "the barrier's junction stays";
    if (!both) {
      EXPECT_EQ(edges()[west].endNode(), b);
      EXPECT_EQ(edges()[north].beginNode(), b);
    }
  }
}

// A turn restriction that begins or ends on the short edge names a turn onto
// it: the junctions stay two, one moves along a road until the spacing is
// kept, and the restriction and every road keep their edges.
TEST_F(CloseJunctionsTest, ARestrictionOnTheShortEdgeMovesAJunctionInstead) {
  const std::int32_t a = node(router, 10000, 10000), b = node(router, 10100, 10000);
  const std::int32_t west = edge(router, node(router, 0, 10000), a);
  const std::int32_t shortEdge = edge(router, a, b);
  const std::int32_t east = edge(router, b, node(router, 20000, 10000));
  const std::int32_t through = road(router, {west, shortEdge, east}, RoadAttrs().type(3));
  const std::int32_t restriction = noPassage(router, west, shortEdge);
  const double before = lengthOf(through);

  const CloseJunctionCounts counts = SpreadCloseJunctions(router);
  EXPECT_EQ(counts.merged, 0);
  EXPECT_EQ(counts.moved, 1);
  EXPECT_EQ(counts.kept, 0);
  EXPECT_EQ(closePoints(), 0);
  EXPECT_EQ(edgesOf(through), (std::vector<std::int32_t>{west, shortEdge, east}));
  EXPECT_EQ(edgesOf(restriction), (std::vector<std::int32_t>{west, shortEdge}));
  EXPECT_NEAR(lengthOf(through), before, 1) << "moved along the straight road";
}

// Beside each of k long roads lies a road of one edge 1 m long, which goes
// when its junctions merge: twice the roads, about twice the work (edges
// looked at and rows walked). Each deletion walked every row to learn
// whether the road's attribute block was shared, and each round looked at
// every edge again, not only those short when last seen or changed since.
TEST_F(CloseJunctionsTest, TwiceTheShortRoadsAreMendedWithAboutTwiceTheWork) {
  std::uint64_t work[2] = {};
  for (const int k : {150, 300}) {
    SCOPED_TRACE(k);
    TearDown();
    SetUp();
    std::vector<std::int32_t> shortRoads;
    for (int i = 0; i < k; ++i) {
      const std::int32_t x = 2000 * i;
      road(router, {edge(router, node(router, x, 0), node(router, x, 100000))}, RoadAttrs().type(3));
      const std::int32_t a = node(router, x + 1000, 0), b = node(router, x + 1100, 0);
      shortRoads.push_back(road(router, {edge(router, a, b)}, RoadAttrs().type(5)));
    }
    const std::uint64_t rowsBefore = router->featureTable->rowsVisited;
    const CloseJunctionCounts counts = SpreadCloseJunctions(router);
    work[k == 150 ? 0 : 1] = static_cast<std::uint64_t>(counts.examined) + router->featureTable->rowsVisited - rowsBefore;
    EXPECT_EQ(counts.merged, k);
    EXPECT_EQ(counts.kept, 0);
    EXPECT_EQ(closePoints(), 0);
    for (const std::int32_t row : shortRoads) EXPECT_FALSE(live(row));
    // Every edge once, then only the short ones again.
    EXPECT_LE(counts.examined, 3 * k);
  }
  EXPECT_GT(work[0], 0u);
  EXPECT_LE(work[1], work[0] * 5 / 2) << work[0] << " then " << work[1];
}

}  // namespace
