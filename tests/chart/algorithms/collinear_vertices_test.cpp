/*
 * Vertices that lie on a straight run are removed from edges, and these tests check what goes and
 * what has to stay. A table of shapes is run in both modes, exact and outline, comparing the
 * number of edges rewritten and the points left. RemoveCollinearVertices works on the whole
 * topology, so every edge present in a test affects the count it returns.
 */
#include "chart/algorithms/collinear_vertices.h"

#include <gtest/gtest.h>

#include <vector>

#include "chart/model/detail/feature_rows.h"
#include "chart/model/plane_math.h"
#include "tests/chart/model/edit_fixture.h"

namespace {

using Points = std::vector<_xy_>;

class CollinearTest : public chart::test::EditFixture {
 protected:
  // The first and last points become nodes and the rest inner vertices. A closed line uses one
  // node for both ends, so its last point must equal its first.
  std::int32_t polyline(const Points& points, bool closed) {
    const std::int32_t a = node(points.front().x, points.front().y);
    const std::int32_t b = closed ? a : node(points.back().x, points.back().y);
    return edge(a, b, Points(points.begin() + 1, points.end() - 1));
  }
};

TEST_F(CollinearTest, BothModesOverATableOfEdges) {
  struct Case {
    const char* name;
    Points points;
    bool closed;
    // Points expected after each mode, ends included. The modes differ only for the closed spike:
    // exact keeps (5,5), while outline leaves just the two ends at (0,0).
    Points exact, outline;
  } cases[] = {
      {"collinear run", {{0, 0}, {5, 0}, {10, 0}, {10, 5}}, false, {{0, 0}, {10, 0}, {10, 5}}, {{0, 0}, {10, 0}, {10, 5}}},
      {"a bend", {{0, 0}, {5, 1}, {10, 0}}, false, {{0, 0}, {5, 1}, {10, 0}}, {{0, 0}, {5, 1}, {10, 0}}},
      {"turning back", {{0, 0}, {10, 0}, {5, 0}}, false, {{0, 0}, {10, 0}, {5, 0}}, {{0, 0}, {10, 0}, {5, 0}}},
      {"closed square with a mid-side vertex", {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, true,
       {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}},
      {"closed spike", {{0, 0}, {5, 5}, {0, 0}}, true, {{0, 0}, {5, 5}, {0, 0}}, {{0, 0}, {0, 0}}},
      // The outline drops the last vertex (on the line back to the first): no rewrite.
      {"last vertex on the closing line", {{0, 0}, {10, 0}, {10, 10}, {5, 5}}, false,
       {{0, 0}, {10, 0}, {10, 10}, {5, 5}}, {{0, 0}, {10, 0}, {10, 10}, {5, 5}}},
  };
  for (const int exact : {1, 0}) {
    for (const auto& c : cases) {
      const std::int32_t e = polyline(c.points, c.closed);
      const Points expected = exact ? c.exact : c.outline;
      // Points are only ever taken away, so a different length is enough to tell that the edge is
      // rewritten.
      const bool changes = expected.size() != c.points.size();
      EXPECT_EQ(RemoveCollinearVertices(&topo, exact, nullptr), changes ? 1 : 0) << c.name << " exact " << exact;
      EXPECT_EQ(vertices(e), expected) << c.name << " exact " << exact;
      // Without this the spike left by exact mode would be rewritten, and counted, during the
      // outline run.
      ASSERT_EQ(ch_DeleteEdgeAndNodes(&topo, e), CH_OK);
    }
  }
}

TEST_F(CollinearTest, PointSetsAndNodesStay) {
  const Points run = {{0, 0}, {5, 0}, {10, 0}};
  std::int32_t soundings = 0;
  const std::vector<std::int32_t> z = {1, 2, 3};
  // All three soundings lie on one line, yet none may go, as each point has its own depth.
  ASSERT_EQ(ch_CreateEdge3D(&topo, &soundings, 3, run.data(), z.data()), CH_OK);
  const std::int32_t a = node(0, 20), b = node(10, 20);
  const std::int32_t deep = edge(a, b, {{5, 20}});
  ASSERT_EQ(ch_MakeEdge3D(&topo, deep), CH_OK);
  // Index 0 stands for no node at either end. This is the only edge the call may rewrite, hence
  // the result 1.
  const std::int32_t free = edge(0, 0, {{0, 40}, {5, 40}, {10, 40}});
  EXPECT_EQ(RemoveCollinearVertices(&topo, 1, nullptr), 1);
  EXPECT_EQ(vertices(soundings), run);
  EXPECT_EQ(vertices(deep).size(), 3u);
  EXPECT_EQ(vertices(free), (Points{{0, 40}, {10, 40}}));  // free ends are kept as vertices
  EXPECT_EQ(t().nodes.records[a].x, 0);
  // Passes a caller's buffer instead of null, with room for more points than any edge here has.
  // Nothing is left to remove, so the result is 0.
  Points buffer(8);
  EXPECT_EQ(RemoveCollinearVertices(&topo, 0, buffer.data()), 0);
}

TEST(ReversePoints, ReversesInPlace) {
  Points points = {{1, 1}, {2, 2}, {3, 3}};
  ReversePoints(3, points.data());
  EXPECT_EQ(points, (Points{{3, 3}, {2, 2}, {1, 1}}));
  ReversePoints(1, points.data());
  EXPECT_EQ(points.front(), (_xy_{3, 3}));
}

}  // namespace
