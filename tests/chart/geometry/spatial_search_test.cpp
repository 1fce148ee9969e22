#include "chart/geometry/spatial_search.h"

#include <gtest/gtest.h>

#include <vector>

#include "chart/geometry/geometry_checks.h"
#include "chart/model/cross_refs.h"
#include "chart/model/detail/feature_rows.h"
#include "support/tool/tool_heap.h"
#include "tests/chart/model/edit_fixture.h"

namespace {

using Points = std::vector<_xy_>;
using Found = std::vector<std::uint32_t>;

// The values of a count-first result list, which is freed; null gives {}.
Found take(std::uint32_t* list) {
  if (!list) return {};
  Found values(list + 1, list + 1 + list[0]);
  EXPECT_FALSE(values.empty()) << "an empty list instead of null";
  Tool_HeapFree(Tool_ProcessHeap(), list);
  return values;
}

Found u(std::initializer_list<std::int32_t> values) {
  Found out;
  for (const std::int32_t v : values) out.push_back(static_cast<std::uint32_t>(v));
  return out;
}

class SearchTest : public chart::test::EditFixture {
 protected:
  std::int32_t closed(const Points& points) {
    const std::int32_t at = node(points.front().x, points.front().y);
    return edge(at, at, Points(points.begin() + 1, points.end() - 1));
  }
  std::int32_t pointSet(const Points& points) {
    std::int32_t index = 0;
    const std::vector<std::int32_t> z(points.size(), 0);
    EXPECT_EQ(ch_CreateEdge3D(&topo, &index, static_cast<std::int32_t>(points.size()), points.data(), z.data()), CH_OK);
    return index;
  }
};

TEST_F(SearchTest, NodesByDistanceWithScanOrderOnTies) {
  const std::int32_t a = node(10, 10), b = node(12, 10), c = node(8, 10), far = node(40, 40);
  EXPECT_EQ(take(ch_FindNodesAtPoint(&topo, {10, 10}, 0)), u({a}));
  // b and c lie at equal distance: the higher index comes first.
  EXPECT_EQ(take(ch_FindNodesAtPoint(&topo, {10, 10}, 2)), u({a, c, b}));
  EXPECT_EQ(take(ch_FindAtPoint(&topo, kChKindNode, {11, 10}, 1)), u({b, a}));
  EXPECT_EQ(take(ch_FindNodesInRect(&topo, {7, 9, 13, 11})), u({a, c, b}));
  EXPECT_EQ(take(ch_FindInRect(&topo, kChKindNode, {40, 40}, {40, 40})), u({far}));
  EXPECT_EQ(ch_FindNodesAtPoint(&topo, {20, 20}, 0), nullptr);
  t().nodes.records[a].flags |= kChNodeMarked;
  EXPECT_EQ(take(ch_FindNodesAtPoint(&topo, {10, 10}, 2)), u({c, b}));
}

TEST_F(SearchTest, EdgesAtAPointAndInARectangle) {
  const std::int32_t a = node(0, 0), b = node(10, 0), c = node(10, 10);
  const std::int32_t ab = edge(a, b), bc = edge(b, c);
  const std::int32_t diagonal = edge(node(20, 0), node(30, 10));
  const std::int32_t soundings = pointSet({{10, 0}, {5, 5}});
  // A point on the vertex shared by two connected edges finds both.
  EXPECT_EQ(take(ch_FindAtPoint(&topo, kChKindConnectedEdge, {10, 0}, 0)), u({bc, ab}));
  EXPECT_EQ(take(ch_FindAtPoint(&topo, kChKindEdge, {5, 0}, 0)), u({ab}));
  EXPECT_EQ(take(ch_FindAtPoint(&topo, kChKind3DEdge, {10, 0}, 0)), u({soundings}));
  EXPECT_EQ(take(ch_FindEdgesAtPoint(&topo, {10, 0}, 0x30)), u({bc, ab}));
  // A rectangle crossed by a segment without a vertex inside.
  EXPECT_EQ(take(ch_FindInRect(&topo, kChKindConnectedEdge, {24, 3}, {26, 7})), u({diagonal}));
  EXPECT_EQ(take(ch_FindInRect(&topo, kChKindConnectedEdge | kChRef3D, {4, 4}, {6, 6})), Found{});
  EXPECT_EQ(take(ch_FindInRect(&topo, kChKind3DEdge, {4, 4}, {6, 6})), u({soundings}));
  EXPECT_EQ(take(ch_FindAtPoint(&topo, kChKindEdge, {5, 1}, 1)), u({ab}));
  EXPECT_EQ(ch_FindAtPoint(&topo, kChKindEdge, {5, 2}, 1), nullptr);
  t().edges.records[ab].flags |= kChElemMarked;
  EXPECT_EQ(take(ch_FindAtPoint(&topo, kChKindEdge, {10, 0}, 0)), u({bc}));
  EXPECT_EQ(ch_FindAtPoint(&topo, 0x99, {10, 0}, 0), nullptr);
}

TEST_F(SearchTest, LinesThroughTheirEdges) {
  const std::int32_t a = node(0, 0), b = node(10, 0), c = node(10, 10);
  const std::int32_t l = line({chMakeRef(edge(a, b), 0), chMakeRef(edge(b, c), 0)});
  EXPECT_EQ(take(ch_FindLinesAtPoint(&topo, {10, 5})), u({l}));
  EXPECT_EQ(ch_FindLinesAtPoint(&topo, {5, 5}), nullptr);
  EXPECT_EQ(take(ch_FindLinesInRect({9, 4, 11, 6}, &topo)), u({l}));
  EXPECT_EQ(take(ch_FindInRect(&topo, kChKindLine, {4, -1}, {6, 1})), u({l}));
  // The first vertex of a line's edge is not tested by itself; an edge's is.
  EXPECT_EQ(ch_FindLinesInRect({-5, -2, 1, 4}, &topo), nullptr);
  EXPECT_EQ(take(ch_FindEdgesInRect(&topo, {-5, -2, 1, 4}, kChKindConnectedEdge)), u({1}));
}

// An area of 100 x 100 with a hole (40,40)-(60,60), and a small area beside it.
class AreaSearchTest : public SearchTest {
 protected:
  void SetUp() override {
    outer = closed({{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}});
    hole = closed({{40, 40}, {60, 40}, {60, 60}, {40, 60}, {40, 40}});
    big = area({chMakeRef(outer, kChKindEdge), chMakeRef(hole, kChKindEdge)});
    small = area({chMakeRef(closed({{100, 0}, {120, 0}, {120, 20}, {100, 20}, {100, 0}}), kChKindEdge)});
  }
  std::int32_t outer = 0, hole = 0, big = 0, small = 0;
};

TEST_F(AreaSearchTest, PointsInsideOnBoundariesAndInHoles) {
  EXPECT_EQ(take(ch_FindAreasAtPoint({10, 10}, &topo)), u({big}));
  EXPECT_EQ(take(ch_FindAreasAtPoint({40, 50}, &topo)), u({big}));  // on the hole's boundary
  EXPECT_EQ(ch_FindAreasAtPoint({50, 50}, &topo), nullptr);         // inside the hole
  EXPECT_EQ(take(ch_FindAreasAtPoint({100, 10}, &topo)), u({small, big}));
  // A hole found unusable by the check does not hold points out.
  ASSERT_EQ(ch_CheckArea(&topo, big), CH_OK);
  t().areas.records[big].refs[1] |= kChRingMisplaced;
  EXPECT_EQ(take(ch_FindAreasAtPoint({50, 50}, &topo)), u({big}));
}

TEST_F(AreaSearchTest, RectanglesAndTolerances) {
  // Wholly inside, touching no ring: found through its centre.
  EXPECT_EQ(take(ch_FindAreasInRect(&topo, {10, 10, 20, 20})), u({big}));
  EXPECT_EQ(take(ch_FindInRect(&topo, kChKindArea, {95, 5}, {105, 8})), u({small, big}));
  // Near a point: the larger area first.
  EXPECT_EQ(take(ch_FindAreasNearPoint(&topo, {102, 10}, 5)), u({big, small}));
  EXPECT_EQ(take(ch_FindAtPoint(&topo, kChKindArea, {98, 10}, 3)), u({big, small}));
  t().areas.records[small].flags |= kChElemMarked;
  EXPECT_EQ(take(ch_FindAtPoint(&topo, kChKindArea, {98, 10}, 3)), u({big}));
}

TEST_F(SearchTest, FeatureRowsOfTheElementsFound) {
  const std::int32_t a = node(0, 0), b = node(10, 0);
  const std::int32_t ab = edge(a, b);
  const std::int32_t soundings = pointSet({{5, 0}});
  ASSERT_EQ(ch_AddFeatureUser(&topo, kChKindEdge, ab, 7), CH_OK);
  ASSERT_EQ(ch_AddFeatureUser(&topo, kChKindEdge, ab, 3), CH_OK);
  ASSERT_EQ(ch_AddFeatureUser(&topo, kChKind3DEdge, soundings, 9), CH_OK);
  ASSERT_EQ(ch_AddFeatureUser(&topo, kChKindNode, b, 7), CH_OK);
  EXPECT_EQ(take(ch_FindAtPoint(&topo, 0, {5, 0}, 0)), u({7, 3, 9}));
  EXPECT_EQ(take(ch_FindAtPoint(&topo, 64, {10, 0}, 0)), u({7, 3}));
  // The rectangle search leaves 3D point sets out.
  EXPECT_EQ(take(ch_FindInRect(&topo, 0, {4, -1}, {6, 1})), u({7, 3}));
  node(50, 50);
  EXPECT_EQ(ch_FindAtPoint(&topo, 0, {50, 50}, 0), nullptr);  // a node without features
}

TEST_F(SearchTest, NearestSegmentWithinTheTolerance) {
  const std::int32_t a = node(0, 0), b = node(100, 0);
  const std::int32_t low = edge(a, b, {{50, 0}});
  const std::int32_t high = edge(node(0, 30), node(100, 30));
  std::int32_t segment = -1;
  EXPECT_EQ(ch_SearchEdges(&topo, {60, 10}, &segment, 10, nullptr), 0);  // exactly 10 away is not nearer
  EXPECT_EQ(ch_SearchEdges(&topo, {60, 9}, &segment, 10, nullptr), low);
  EXPECT_EQ(segment, 1);
  EXPECT_EQ(ch_SearchEdges(&topo, {60, 22}, nullptr, 10, nullptr), high);
  EXPECT_EQ(ch_SearchEdges(&topo, {500, 500}, &segment, -1, nullptr), high);  // anywhere
  const std::uint32_t onlyLow[] = {1, static_cast<std::uint32_t>(low)};
  EXPECT_EQ(ch_SearchEdges(&topo, {60, 22}, nullptr, 100, onlyLow), low);
}

TEST_F(SearchTest, NearestVertexPrefersNodes) {
  const std::int32_t a = node(0, 0), b = node(20, 0);
  const std::int32_t ab = edge(a, b, {{10, 5}});
  const std::int32_t soundings = pointSet({{30, 30}, {12, 4}});
  const std::int32_t lonely = node(10, 9);  // as far from (10, 7) as the inner vertex (10, 5)
  std::int32_t vertex = -1;
  std::uint32_t kind = 0;
  EXPECT_EQ(ch_NearestVertex(&topo, {10, 7}, 3, &vertex, &kind), lonely);
  EXPECT_EQ(kind, kChKindNode);
  EXPECT_EQ(ch_NearestVertex(&topo, {10, 6}, 3, &vertex, &kind), ab);
  EXPECT_EQ(vertex, 1);
  EXPECT_EQ(kind, kChKindConnectedEdge);
  EXPECT_EQ(ch_NearestVertex(&topo, {12, 3}, 2, &vertex, &kind), soundings);
  EXPECT_EQ(vertex, 1);
  EXPECT_EQ(kind, kChKind3DEdge);
  EXPECT_EQ(ch_NearestVertex(&topo, {12, 3}, 2 | 0x10, &vertex, &kind), ab);  // connected edges only
  // The ends of an edge count as nodes only.
  EXPECT_EQ(ch_NearestVertex(&topo, {21, 0}, 2 | 0x10, &vertex, &kind), ab);
  EXPECT_EQ(vertex, 1);
  kind = 99;
  EXPECT_EQ(ch_NearestVertex(&topo, {0, 0}, 0, &vertex, &kind), 0);
  EXPECT_EQ(kind, 99u);
}

TEST_F(SearchTest, NodeEdgesAndElementPoints) {
  const std::int32_t a = node(0, 0), b = node(10, 0);
  const std::int32_t loop = edge(a, a, {{0, 5}, {5, 5}});
  const std::int32_t ab = edge(a, b, {{5, -3}});
  EXPECT_EQ(take(ch_GetNodeEdges(&topo, a)), u({loop, ab}));
  EXPECT_EQ(ch_GetNodeEdges(&topo, node(50, 50)), nullptr);
  EXPECT_EQ(ch_GetNodeEdges(&topo, 0), nullptr);
  const std::int32_t l = line({chMakeRef(ab, kChRefReversed)});
  const std::int32_t plot = area({chMakeRef(l, 0)});
  struct Case {
    const char* name;
    std::uint32_t kind;
    std::int32_t index, vertex;
    _xy_ expected;
  } cases[] = {
      {"node", kChKindNode, b, 0, {10, 0}},
      {"edge", kChKindConnectedEdge, ab, 0, {0, 0}},
      {"line", kChKindLine, l, 0, {0, 0}},
      {"area", kChKindArea, plot, 0, {0, 0}},
      {"vertex of an edge", 258, ab, 1, {5, -3}},
      {"vertex outside the edge", 274, ab, 3, {0, 0}},
      {"feature kind", 0, ab, 0, {0, 0}},
      {"dead edge", kChKindEdge, 99, 0, {0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(ch_ElementPoint(&topo, c.kind, c.index, c.vertex), c.expected) << c.name;
  ch_SetEdgeProblemPoint(&topo, ab, 7, 7);
  EXPECT_EQ(ch_ElementPoint(&topo, kChKindEdge, ab, 0), (_xy_{7, 7}));
}

}  // namespace
