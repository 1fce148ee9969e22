/*
 * Feeds small hand-made edges to the crossing searches and compares complete answers: the result
 * code, the position along the edge and the point. Tables of cases hold the geometry and the
 * expected contact, and each case builds its own topology, so the outcome of one cannot reach
 * another. The searches are also run with the placement that moves a crossing onto a vertex within
 * a unit of it. A last test covers the vertex count of a line.
 */
#include "chart/geometry/edge_crossing.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/chart/topology_builder.h"

namespace {

using chart::test::TopologyBuilder;
using Points = std::vector<_xy_>;

// In an expected contact a null point beside a position of 0 or more means that the contact is at
// that vertex, so no new point is needed there. A real point lies inside the segment that begins
// at the position. Position -1 with a null point means nothing was found.
constexpr _xy_ kNull = kChNullPoint;

struct Contact {
  int found;
  std::int32_t pos1;
  _xy_ pt1;
  std::int32_t pos2;
  _xy_ pt2;
};

// GoogleTest finds this by argument-dependent lookup and prints the fields of a failed comparison
// instead of raw bytes.
void PrintTo(const Contact& c, std::ostream* os) {
  *os << "found " << c.found << " pos1 " << c.pos1 << " (" << c.pt1.x << "," << c.pt1.y << ") pos2 " << c.pos2
      << " (" << c.pt2.x << "," << c.pt2.y << ")";
}
bool operator==(const Contact& a, const Contact& b) {
  return a.found == b.found && a.pos1 == b.pos1 && a.pt1 == b.pt1 && a.pos2 == b.pos2 && a.pt2 == b.pt2;
}

// Starts from a zeroed Contact. A miss is expected as -1 and null points, so the search has to
// write its outputs even when it finds nothing.
Contact crossing(const Points& first, const Points& second, ChCrossingPlacement placement = kChCrossingAtPoint) {
  TopologyBuilder topo;
  const std::int32_t e1 = topo.edge(first);
  const std::int32_t e2 = topo.edge(second);
  Contact c{};
  c.found = ch_FindEdgeCrossing(topo.get(), e1, e2, &c.pos1, &c.pos2, &c.pt1, &c.pt2, placement);
  return c;
}

// Contacts at end nodes that both edges share do not count, which is why identical edges give 0.
// In a collinear overlap each edge gets the other's end that lies inside it: (0,0)-(10,0) against
// (5,0)-(15,0) gives (5,0) in the first and (10,0) in the second. In the last case the crossing at
// y = 5 rounds to (41,5), one unit from the vertex (41,6), which both edges then take.
TEST(FindEdgeCrossing, FirstContactOfTwoEdges) {
  struct Case {
    const char* name;
    Points e1, e2;
    Contact expected;
    ChCrossingPlacement placement = kChCrossingAtPoint;
  } cases[] = {
      {"only a shared begin node", {{0, 0}, {10, 0}}, {{0, 0}, {0, 10}}, {0, -1, kNull, -1, kNull}},
      {"begin node shared and a crossing elsewhere",
       {{0, 0}, {10, 10}},
       {{0, 0}, {10, 0}, {0, 10}},
       {1, 0, {5, 5}, 1, {5, 5}}},
      {"end of one is the begin of the other", {{0, 0}, {5, 5}}, {{10, 0}, {0, 0}}, {0, -1, kNull, -1, kNull}},
      {"both end nodes shared", {{0, 0}, {10, 0}}, {{10, 0}, {5, 5}, {0, 0}}, {0, -1, kNull, -1, kNull}},
      {"shared end nodes", {{0, 0}, {10, 0}}, {{5, 5}, {10, 0}}, {0, -1, kNull, -1, kNull}},
      {"end touching the inside of a segment", {{0, 0}, {10, 0}}, {{5, 5}, {5, 0}}, {1, 0, {5, 0}, 1, kNull}},
      {"start touching the inside of a segment", {{5, 0}, {5, 5}}, {{0, 0}, {10, 0}}, {1, 0, kNull, 0, {5, 0}}},
      {"inner vertices meet", {{0, 0}, {5, 0}, {10, 0}}, {{5, 5}, {5, 0}, {5, -5}}, {1, 1, kNull, 1, kNull}},
      {"collinear overlap", {{0, 0}, {10, 0}}, {{5, 0}, {15, 0}}, {1, 0, {5, 0}, 0, {10, 0}}},
      {"identical edges", {{0, 0}, {10, 0}}, {{0, 0}, {10, 0}}, {0, -1, kNull, -1, kNull}},
      {"apart", {{0, 0}, {10, 0}}, {{0, 1}, {10, 1}}, {0, -1, kNull, -1, kNull}},
      // The crossing (1.5, 0.75) rounds onto the second vertex of the first edge.
      {"rounded crossing snaps to a vertex", {{0, 0}, {2, 1}, {4, 1}}, {{0, 3}, {2, 0}}, {1, 1, kNull, 0, {2, 1}}},
      {"zero-length segments are skipped",
       {{0, 0}, {0, 0}, {10, 10}},
       {{0, 10}, {10, 0}, {10, 0}},
       {1, 1, {5, 5}, 0, {5, 5}}},
      {"zero-length segments at both ends of both",
       {{0, 0}, {0, 0}, {10, 10}, {10, 10}},
       {{0, 10}, {0, 10}, {10, 0}, {10, 0}},
       {1, 1, {5, 5}, 1, {5, 5}}},
      {"only the last segment reaches the other edge",
       {{0, 0}, {100, 0}, {100, 100}, {200, 100}, {200, 5}},
       {{190, 10}, {210, 10}},
       {1, 3, {200, 10}, 0, {200, 10}}},
      {"shared begin node after a repeated first vertex", {{0, 0}, {0, 0}, {10, 0}}, {{0, 0}, {0, 10}},
       {0, -1, kNull, -1, kNull}},
      {"one edge of a single point", {{0, 0}, {10, 0}}, {{5, 0}}, {0, -1, kNull, -1, kNull}},
      // A split at (51, 0) would leave the segments one unit beside the
      // vertex (50, 0): a split repeated until nothing crosses takes the
      // crossing at that vertex, in the first edge's vertices and in the
      // second's segment; a single cut keeps the rounded point.
      {"a crossing within a unit of a vertex is at the vertex",
       {{0, 0}, {50, 0}, {100, 0}},
       {{51, -10}, {51, 10}},
       {1, 1, kNull, 0, {50, 0}},
       kChCrossingAtNearEnd},
      {"a cut keeps the rounded point beside the vertex",
       {{0, 0}, {50, 0}, {100, 0}},
       {{51, -10}, {51, 10}},
       {1, 1, {51, 0}, 0, {51, 0}}},
      {"the end within a unit is the other edge's",
       {{0, 5}, {100, 5}},
       {{40, 0}, {41, 6}, {45, 20}},
       {1, 0, {41, 6}, 1, kNull},
       kChCrossingAtNearEnd},
  };
  for (const auto& c : cases) EXPECT_EQ(crossing(c.e1, c.e2, c.placement), c.expected) << c.name;
}

// The outputs are preset to 7 and (1,1), so the checks below prove that an edge number the
// topology doesn't have still resets them.
TEST(FindEdgeCrossing, BadEdgesFindNothing) {
  TopologyBuilder topo;
  const std::int32_t e = topo.edge({{0, 0}, {10, 0}});
  std::int32_t pos1 = 7, pos2 = 7;
  _xy_ pt1{1, 1}, pt2{1, 1};
  EXPECT_EQ(ch_FindEdgeCrossing(topo.get(), e, 99, &pos1, &pos2, &pt1, &pt2), 0);
  EXPECT_EQ(pos1, -1);
  EXPECT_EQ(pos2, -1);
  EXPECT_EQ(ch_IsNullPoint(pt1), 1);
}

// In the cases below, result 0 is no contact, 1 a touch or an overlap, and 2 a crossing through
// the edge.
struct SelfContact {
  int result;
  std::int32_t pos;
  _xy_ pt;
};

// The shared first and last point of a closed edge is no contact. With near-end placement, a
// crossing at (11,0) goes to inner vertex 1 at (10,0), with a null point. One at (1,0) goes to the
// first vertex, but is reported as the point (0,0) in the crossing segment 3.
TEST(FindEdgeSelfCrossing, ContactsOfAnEdgeWithItself) {
  struct Case {
    const char* name;
    Points edge;
    SelfContact expected;
    ChCrossingPlacement placement = kChCrossingAtPoint;
  } cases[] = {
      {"closed square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, {0, -1, kNull}},
      {"closed square with repeated vertices",
       {{0, 0}, {0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}},
       {0, -1, kNull}},
      {"figure eight", {{0, 0}, {10, 10}, {10, 0}, {0, 10}, {0, 0}}, {2, 0, {5, 5}}},
      {"end touching the first segment", {{0, 0}, {10, 0}, {10, 10}, {5, 0}}, {1, 0, {5, 0}}},
      {"passing through an earlier vertex", {{0, 0}, {5, 0}, {5, 5}, {0, 5}, {5, 0}, {10, 0}}, {1, 1, kNull}},
      {"open and simple", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {0, -1, kNull}},
      {"running back over the first segment",
       {{0, 0}, {10, 0}, {10, 5}, {15, 5}, {15, 0}, {5, 0}},
       {1, 1, kNull}},
      {"doubling back collinearly", {{0, 0}, {10, 0}, {10, 1}, {5, 1}, {5, 0}, {2, 0}}, {1, 0, {5, 0}}},
      {"crossing a unit beside an inner vertex",
       {{0, 0}, {10, 0}, {20, 0}, {20, 10}, {11, 10}, {11, -10}},
       {2, 1, kNull},
       kChCrossingAtNearEnd},
      {"crossing a unit beside the first vertex",
       {{0, 0}, {10, 0}, {10, 10}, {1, 10}, {1, -10}},
       {2, 3, {0, 0}},
       kChCrossingAtNearEnd},
  };
  for (const auto& c : cases) {
    TopologyBuilder topo;
    const std::int32_t e = topo.edge(c.edge);
    SelfContact got{};
    got.result = ch_FindEdgeSelfCrossing(topo.get(), e, &got.pos, &got.pt, c.placement);
    EXPECT_EQ(got.result, c.expected.result) << c.name;
    EXPECT_EQ(got.pos, c.expected.pos) << c.name;
    EXPECT_EQ(got.pt, c.expected.pt) << c.name;
  }
}

// The count is one more than the sum: 2 + 3 + 1 = 6 here, and 1 for a line without edges. Line
// number 0 gives 0.
TEST(LinePointCount, SumsTheVertexCountsOfTheEdges) {
  TopologyBuilder topo;
  const std::int32_t a = topo.edge({{0, 0}, {1, 0}});
  const std::int32_t b = topo.edge({{1, 0}, {2, 0}, {3, 1}});
  const std::int32_t line = topo.line({chMakeRef(a, 0), chMakeRef(b, kChRefReversed)});
  const std::int32_t empty = topo.line({});
  EXPECT_EQ(ch_LinePointCount(topo.get(), line), 6);
  EXPECT_EQ(ch_LinePointCount(topo.get(), empty), 1);
  EXPECT_EQ(ch_LinePointCount(topo.get(), 0), 0);
}

}  // namespace
