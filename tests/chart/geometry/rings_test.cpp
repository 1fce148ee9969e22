#include "chart/geometry/rings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <vector>

#include "chart/geometry/area_location_index.h"
#include "chart/geometry/ring_view.h"
#include "tests/chart/topology_builder.h"

namespace {

using chart::test::TopologyBuilder;
using Points = std::vector<_xy_>;

ChElementRef edgeRing(std::int32_t edge) { return chMakeRef(edge, kChKindEdge); }
ChElementRef lineRing(std::int32_t line) { return chMakeRef(line, 0); }

// An area of 20 x 20 with a square hole of 10 x 10 in its middle; the outer
// ring a line of two edges, the hole a closed edge.
struct HoledArea {
  TopologyBuilder topo;
  std::int32_t outerLine = 0, hole = 0, area = 0;

  HoledArea() {
    const std::int32_t south = topo.edge({{0, 0}, {20, 0}, {20, 20}});
    const std::int32_t north = topo.edge({{0, 0}, {0, 20}, {20, 20}});
    outerLine = topo.line({chMakeRef(south, 0), chMakeRef(north, kChRefReversed)});
    hole = topo.edge({{5, 5}, {5, 15}, {15, 15}, {15, 5}, {5, 5}});
    area = topo.area({lineRing(outerLine), edgeRing(hole)});
  }
};

TEST(PointInArea, BoundariesHolesAndInside) {
  HoledArea a;
  struct Case {
    const char* name;
    _xy_ point;
    int expected;
  } cases[] = {
      {"inside", {2, 2}, 1},
      {"on the outer ring", {0, 10}, kChOnOuterRing},
      {"at an outer vertex", {20, 20}, kChOnOuterRing},
      {"on the inner ring", {5, 10}, kChOnInnerRing},
      {"at a vertex of the hole", {5, 5}, kChOnInnerRing},
      {"inside the hole", {10, 10}, 0},
      {"outside", {30, 30}, 0},
      {"outside beside the extent", {-1, 10}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ch_PointInArea(a.topo.get(), a.area, c.point), c.expected) << c.name;
    EXPECT_EQ(ch_PointInAreaD(a.topo.get(), a.area, c.point.x, c.point.y), c.expected) << c.name;
  }
  EXPECT_EQ(ch_PointInAreaD(a.topo.get(), a.area, 4.5, 10.0), 1);
  EXPECT_EQ(ch_PointInAreaD(a.topo.get(), a.area, 5.5, 10.0), 0);
  EXPECT_EQ(ch_PointInAreaD(a.topo.get(), a.area, 0.0, 0.5), kChOnOuterRing);
  EXPECT_EQ(ch_PointInArea(a.topo.get(), a.topo.area({}), {1, 1}), 0);
  EXPECT_EQ(ch_PointInArea(a.topo.get(), 99, {1, 1}), 0);
}

TEST(PointInRing, WindingAgainstParity) {
  TopologyBuilder topo;
  // A square walked twice: inside for the winding rule, outside by parity.
  const Points twice = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
  const std::int32_t loop = topo.edge(twice);
  const ChElementRef loopRef = edgeRing(loop);
  EXPECT_EQ(ch_PointInRing(topo.get(), loopRef, {5, 5}), 1);
  EXPECT_EQ(ch_PointInRingParity(topo.get(), 1, &loopRef, {5, 5}), 0);
  // The ray from the far west meets the ring at its vertex (-5,0): it
  // passes through there in the triangle, and only touches in the wedge.
  const std::int32_t through = topo.edge({{-5, 0}, {5, -5}, {5, 5}, {-5, 0}});
  const std::int32_t touching = topo.edge({{-5, 0}, {5, 5}, {-10, 5}, {-5, 0}});
  const ChElementRef throughRef = edgeRing(through), touchingRef = edgeRing(touching);
  EXPECT_EQ(ch_PointInRingParity(topo.get(), 1, &throughRef, {0, 0}), 1);
  EXPECT_EQ(ch_PointInRing(topo.get(), throughRef, {0, 0}), 1);
  EXPECT_EQ(ch_PointInRingParity(topo.get(), 1, &touchingRef, {0, 0}), 0);
  EXPECT_EQ(ch_PointInRing(topo.get(), touchingRef, {0, 0}), 0);
  // Boundaries for both rules.
  EXPECT_EQ(ch_PointInRingParity(topo.get(), 1, &throughRef, {5, 0}), -1);
  EXPECT_EQ(ch_PointInRingParity(topo.get(), 1, &throughRef, {5, 5}), -1);
  EXPECT_EQ(ch_PointInRing(topo.get(), throughRef, {0, -3}), 0);
  EXPECT_EQ(ch_PointInRing(topo.get(), throughRef, {1, -3}), -1);  // on a diagonal side
  EXPECT_EQ(ch_PointInRingD(topo.get(), throughRef, 4.0, 0.25), 1);
  // A ring of zero length holds nothing.
  const std::int32_t dot = topo.edge({{1, 1}, {1, 1}});
  EXPECT_EQ(ch_PointInRing(topo.get(), edgeRing(dot), {1, 1}), 0);
}

// Chains ending on the point (0,0) from every side, or passing it: a
// segment reaches the point only from the south-west quadrant or across the
// quadrants; one within any other quadrant passes it by.
TEST(PointInRing, ChainsReachingThePointFromEverySide) {
  struct Case {
    const char* name;
    Points chain;
    int location;
  } cases[] = {
      {"along the west axis", {{-5, -5}, {-5, 0}, {0, 0}}, -1},
      {"along the south axis", {{-5, -5}, {0, -5}, {0, 0}}, -1},
      {"along the east axis", {{5, 5}, {5, 0}, {0, 0}}, -1},
      {"along the north axis", {{5, 5}, {0, 5}, {0, 0}}, -1},
      {"diagonally from the north-east", {{5, -1}, {3, 3}, {0, 0}}, -1},
      {"through it from west to east", {{-5, 0}, {5, 0}}, -1},
      {"an L about it, the point outside", {{1, -5}, {5, -5}, {5, 5}, {-5, 5}, {-5, 1}, {1, 1}, {1, -5}}, 0},
      {"a square about it", {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}, {-5, -5}}, 1},
  };
  for (const Case& c : cases) {
    TopologyBuilder topo;
    const std::int32_t edge = topo.edge(c.chain);
    EXPECT_EQ(ch_PointInRing(topo.get(), edgeRing(edge), {0, 0}), c.location) << c.name;
  }
}

TEST(PointOnRing, EndsSegmentsAndTheFirstVertex) {
  TopologyBuilder topo;
  const std::int32_t square = topo.edge({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
  const std::int32_t dot = topo.edge({{3, 3}, {3, 3}});
  const ChElementRef ring = edgeRing(square);
  EXPECT_EQ(ch_PointOnRing(topo.get(), ring, {0, 0}), 1);
  EXPECT_EQ(ch_PointOnRing(topo.get(), ring, {10, 0}), -1);
  EXPECT_EQ(ch_PointOnRing(topo.get(), ring, {10, 4}), 1);
  EXPECT_EQ(ch_PointOnRing(topo.get(), ring, {5, 5}), 0);
  EXPECT_EQ(ch_PointOnRing(topo.get(), edgeRing(dot), {3, 3}), -1);
  EXPECT_EQ(ch_PointOnRing(topo.get(), edgeRing(dot), {3, 4}), 0);
}

TEST(RingOutline, DropsRepeatedAndCollinearPoints) {
  TopologyBuilder topo;
  struct Case {
    const char* name;
    Points ring;
    Points outline;
  } cases[] = {
      {"mid-side point", {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}},
       {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}},
      {"repeated points and a spike", {{0, 0}, {10, 0}, {10, 0}, {10, 10}, {10, 15}, {10, 10}, {0, 10}, {0, 0}},
       {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}},
      {"open chain closed", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}},
      {"trailing points on the closing line", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 5}},
       {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}},
      {"zero length", {{7, 7}, {7, 7}, {7, 7}}, {{7, 7}, {7, 7}}},
      {"a spike of three points", {{0, 0}, {5, 5}, {0, 0}}, {{0, 0}, {0, 0}}},
  };
  for (const auto& c : cases) {
    const std::int32_t edge = topo.edge(c.ring);
    Points out(c.ring.size() + 1);
    const std::int32_t n = ch_GetRingOutline(out.data(), topo.get(), edge, kChKindEdge);
    out.resize(static_cast<std::size_t>(n));
    EXPECT_EQ(out, c.outline) << c.name;
  }
  EXPECT_EQ(ch_GetRingOutline(nullptr, topo.get(), 1, kChKindEdge), 0);
  _xy_ buffer[4];
  EXPECT_EQ(ch_GetRingOutline(buffer, topo.get(), 99, kChKindLine), 0);
}

TEST(RingPoints, StartThenEveryEnd) {
  HoledArea a;
  Points out(12);
  const std::int32_t n = ch_GetRingPoints(a.topo.get(), lineRing(a.outerLine), out.data());
  out.resize(static_cast<std::size_t>(n));
  EXPECT_EQ(out, (Points{{0, 0}, {20, 0}, {20, 20}, {0, 20}, {0, 0}}));
  const std::int32_t dot = a.topo.edge({{1, 1}, {1, 1}});
  EXPECT_EQ(ch_GetRingPoints(a.topo.get(), edgeRing(dot), out.data()), 0);
}

TEST(RingRingPosition, NestingCoincidenceAndCrossing) {
  TopologyBuilder topo;
  const std::int32_t big = topo.edge({{0, 0}, {20, 0}, {20, 20}, {0, 20}, {0, 0}});
  const std::int32_t copy = topo.edge({{20, 20}, {0, 20}, {0, 0}, {20, 0}, {20, 20}});
  const std::int32_t small = topo.edge({{5, 5}, {15, 5}, {15, 15}, {5, 15}, {5, 5}});
  const std::int32_t touchingInside = topo.edge({{0, 5}, {10, 5}, {10, 10}, {0, 10}, {0, 5}});
  // Starts outside: only vertices are located, so a ring crossing another
  // counts as apart when its vertices say so.
  const std::int32_t crossing = topo.edge({{30, 10}, {30, 30}, {10, 30}, {10, 10}, {30, 10}});
  const std::int32_t far = topo.edge({{50, 50}, {60, 50}, {60, 60}, {50, 50}});
  struct Case {
    const char* name;
    std::int32_t a, b;
    int expected;
  } cases[] = {
      {"identical rings", big, copy, 2},
      {"second inside the first", big, small, 1},
      {"first inside the second", small, big, -1},
      {"touching from inside", big, touchingInside, 1},
      {"crossing", big, crossing, 0},
      {"apart", big, far, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ch_RingRingPosition(topo.get(), edgeRing(c.a), edgeRing(c.b)), c.expected) << c.name;
    const ChElementRef a = edgeRing(c.a), b = edgeRing(c.b);
    EXPECT_EQ(ch_RingRingPositionParity(topo.get(), 1, &a, 1, &b), c.expected) << c.name;
  }
}

TEST(EdgeAreaPosition, VerticesTestPointsAndRingCorners) {
  TopologyBuilder topo;
  // An L: its notch lies at the upper right.
  const std::int32_t outline = topo.edge({{0, 0}, {10, 0}, {10, 5}, {5, 5}, {5, 10}, {0, 10}, {0, 0}});
  const std::int32_t area = topo.area({edgeRing(outline)});
  struct Case {
    const char* name;
    Points edge;
    int expected;
  } cases[] = {
      {"inside", {{1, 1}, {2, 2}}, 1},
      {"outside", {{20, 20}, {30, 30}}, 0},
      {"leaving from the boundary", {{0, 5}, {-5, 5}}, 0},
      {"along the boundary, axis-parallel", {{0, 0}, {0, 10}}, kChOnOuterRing},
      {"axis-parallel through the inside", {{0, 2}, {10, 2}}, 1},
      {"diagonal through the inside", {{0, 0}, {5, 5}}, 1},
      {"diagonal across the notch", {{10, 5}, {5, 10}}, 0},
      {"cutting the inner corner", {{5, 0}, {10, 5}}, 1},
      {"diagonal between two sides", {{2, 0}, {0, 2}}, kChPositionUndetermined},
  };
  for (const auto& c : cases) {
    const std::int32_t edge = topo.edge(c.edge);
    EXPECT_EQ(ch_EdgeAreaPosition(topo.get(), area, edge), c.expected) << c.name;
  }
  EXPECT_EQ(ch_EdgeAreaPosition(topo.get(), area, outline), kChOnOuterRing);
}

TEST(EdgeAreaPosition, EdgesAlongAHole) {
  HoledArea a;
  const std::int32_t copyOfHole = a.topo.edge({{5, 5}, {15, 5}, {15, 15}, {5, 15}, {5, 5}});
  const std::int32_t holeSide = a.topo.edge({{5, 5}, {5, 15}});
  EXPECT_EQ(ch_EdgeAreaPosition(a.topo.get(), a.area, copyOfHole), kChOnInnerRing);
  EXPECT_EQ(ch_EdgeAreaPosition(a.topo.get(), a.area, holeSide), kChOnInnerRing);
  EXPECT_EQ(ch_EdgeAreaPosition(a.topo.get(), a.area, a.hole), kChOnOuterRing);  // a ring of the area
}

TEST(ElementInArea, ElementsThatMeet) {
  HoledArea a;
  TopologyBuilder& topo = a.topo;
  const std::int32_t nodeIn = topo.node(2, 2);
  const std::int32_t nodeInHole = topo.node(10, 10);
  const std::int32_t nodeOnEdge = topo.node(25, 5);
  const std::int32_t crossing = topo.edge({{25, 0}, {25, 10}});
  const std::int32_t inHole = topo.edge({{8, 8}, {12, 12}});
  const std::int32_t throughHole = topo.edge({{2, 10}, {10, 10}});
  const std::int32_t outside = topo.edge({{30, 0}, {30, 10}});
  const std::int32_t pointSet = topo.edge({{40, 40}, {3, 3}}, 0, 0, kChEdge3D);
  const std::int32_t lineOut = topo.line({chMakeRef(outside, 0)});
  const std::int32_t islandOutline = topo.edge({{7, 7}, {13, 7}, {13, 13}, {7, 13}, {7, 7}});
  const std::int32_t island = topo.area({edgeRing(islandOutline)});
  const std::int32_t overlapOutline = topo.edge({{15, 15}, {30, 15}, {30, 30}, {15, 30}, {15, 15}});
  const std::int32_t overlapping = topo.area({edgeRing(overlapOutline)});
  const ChElementRef area = chMakeRef(a.area, kChKindArea);
  struct Case {
    const char* name;
    ChElementRef e1, e2;
    int expected;
  } cases[] = {
      {"node inside", chMakeRef(nodeIn, kChKindNode), area, 1},
      {"node in the hole", chMakeRef(nodeInHole, kChKindNode), area, 0},
      {"area and node", area, chMakeRef(nodeIn, kChKindNode), 1},
      {"node on an edge", chMakeRef(nodeOnEdge, kChKindNode), chMakeRef(crossing, kChKindEdge), 1},
      {"edge and node", chMakeRef(crossing, kChKindEdge), chMakeRef(nodeOnEdge, kChKindNode), 1},
      {"same node", chMakeRef(nodeIn, kChKindNode), chMakeRef(nodeIn, kChKindNode), 1},
      {"different nodes", chMakeRef(nodeIn, kChKindNode), chMakeRef(nodeInHole, kChKindNode), 0},
      {"edges apart", chMakeRef(crossing, kChKindEdge), chMakeRef(outside, kChKindEdge), 0},
      {"edge in the hole", chMakeRef(inHole, kChKindEdge), area, 0},
      {"edge reaching into the hole", chMakeRef(throughHole, kChKindEdge), area, 1},
      {"area and edge in the hole", area, chMakeRef(inHole, kChKindEdge), 0},
      {"line outside", chMakeRef(lineOut, kChKindLine), area, 0},
      {"area and line outside", area, chMakeRef(lineOut, kChKindLine), 0},
      {"points with one inside", area, chMakeRef(pointSet, kChKindEdge), 1},
      {"island in the hole", area, chMakeRef(island, kChKindArea), 0},
      {"hole around the island, the other way", chMakeRef(island, kChKindArea), area, 0},
      {"overlapping areas", area, chMakeRef(overlapping, kChKindArea), 1},
      {"unknown kind", chMakeRef(nodeIn, 0x40), area, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ch_ElementInArea(topo.get(), c.e1, c.e2), c.expected) << c.name;
}

TEST(LineInArea, CrossingsVerticesAndEdges) {
  HoledArea a;
  TopologyBuilder& topo = a.topo;
  auto lineOf = [&](const Points& points) { return topo.line({chMakeRef(topo.edge(points), 0)}); };
  EXPECT_EQ(ch_LineInArea(topo.get(), a.area, lineOf({{-5, 2}, {25, 2}})), 1);
  EXPECT_EQ(ch_LineInArea(topo.get(), a.area, lineOf({{1, 1}, {3, 3}})), 1);
  EXPECT_EQ(ch_LineInArea(topo.get(), a.area, lineOf({{8, 8}, {12, 12}})), 0);
  EXPECT_EQ(ch_LineInArea(topo.get(), a.area, lineOf({{30, 30}, {40, 40}})), 0);
  // Between two boundary vertices through the inside.
  EXPECT_EQ(ch_LineInArea(topo.get(), a.area, lineOf({{0, 0}, {5, 5}})), 1);
}

// Random rings on a small grid, so that points fall on vertices, on
// segments, on lines through segments and at the heights of vertices, and
// segments cross, double back and run along the axes: every point located
// through the index of the rings' segments by height answers what walking
// the whole rings answers, inside, outside, on the outer and on an inner
// ring, for points on the grid and between its lines.
TEST(AreaLocationIndex, AnswersAsTheWholeRingsDo) {
  std::mt19937 random(20261217);
  std::uniform_int_distribution<std::int32_t> coordinate(0, 12), pieces(1, 3), corners(3, 10);
  const auto randomRing = [&](TopologyBuilder& topo) {
    Points points(static_cast<std::size_t>(corners(random)));
    for (_xy_& p : points) p = {coordinate(random), coordinate(random)};
    points.push_back(points.front());
    // A line of up to three edges, every other one stored backwards.
    std::vector<ChElementRef> refs;
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(pieces(random)), points.size() - 1);
    for (std::size_t k = 0, from = 0; k < count; ++k) {
      const std::size_t to = k + 1 == count ? points.size() - 1 : from + (points.size() - 1 - from) / (count - k);
      Points part(points.begin() + static_cast<std::ptrdiff_t>(from), points.begin() + static_cast<std::ptrdiff_t>(to) + 1);
      if (k % 2 == 1) std::reverse(part.begin(), part.end());
      refs.push_back(chMakeRef(topo.edge(part), k % 2 == 1 ? kChRefReversed : 0));
      from = to;
    }
    return lineRing(topo.line(refs));
  };
  for (int round = 0; round < 60; ++round) {
    TopologyBuilder topo;
    std::vector<ChElementRef> rings{randomRing(topo)};
    if (round % 3 == 0) rings.push_back(randomRing(topo));
    if (round % 5 == 0) {  // a ring on one edge
      const std::int32_t c = coordinate(random);
      rings.push_back(edgeRing(topo.edge({{c, c}, {c + 3, c}, {c, c + 3}, {c, c}})));
    }
    const std::int32_t area = topo.area(rings);
    std::vector<int> walked;
    for (int pass = 0; pass < 2; ++pass) {
      std::optional<chart::geometry::AreaLocationIndex> index;
      if (pass == 1) index.emplace(topo.get(), std::vector<std::int32_t>{area});
      std::size_t at = 0;
      for (std::int32_t y = -1; y <= 13; ++y)
        for (std::int32_t x = -1; x <= 13; ++x) {
          const int exact = ch_PointInArea(topo.get(), area, {x, y});
          const int real = ch_PointInAreaD(topo.get(), area, x + 0.5, y);
          const int between = ch_PointInAreaD(topo.get(), area, x, y + 0.5);
          if (pass == 0) {
            walked.insert(walked.end(), {exact, real, between});
            continue;
          }
          ASSERT_EQ(exact, walked[at]) << "round " << round << " at " << x << "," << y;
          ASSERT_EQ(real, walked[at + 1]) << "round " << round << " at " << x + 0.5 << "," << y;
          ASSERT_EQ(between, walked[at + 2]) << "round " << round << " at " << x << "," << y + 0.5;
          at += 3;
        }
    }
  }
}

// The index stands only for the rings it was made from: a ring whose edges
// do not close is walked whole, a ring given other edges is indexed again,
// and vertices moved in place count once the index has forgotten its trees.
TEST(AreaLocationIndex, FollowsTheRingsItWasMadeFrom) {
  TopologyBuilder topo;
  const std::int32_t south = topo.edge({{0, 0}, {20, 0}, {20, 20}});
  const std::int32_t north = topo.edge({{0, 0}, {0, 20}, {20, 20}});
  const std::int32_t line = topo.line({chMakeRef(south, 0), chMakeRef(north, kChRefReversed)});
  const std::int32_t area = topo.area({lineRing(line)});
  chart::geometry::AreaLocationIndex index(topo.get(), std::vector<std::int32_t>{area});
  EXPECT_EQ(ch_PointInArea(topo.get(), area, {10, 10}), 1);
  EXPECT_EQ(ch_PointInArea(topo.get(), area, {10, 25}), 0);

  // The north edge now runs up to y 30: the line holds another list.
  const std::int32_t higher = topo.edge({{0, 0}, {0, 30}, {20, 30}, {20, 20}});
  ChLineRecord& record = topo.tables().lines.records[line];
  const ChElementRef longer[] = {chMakeRef(south, 0), chMakeRef(higher, kChRefReversed), chMakeRef(south, 0)};
  record.refs = const_cast<ChElementRef*>(longer);
  record.refCount = 2;
  ch_UpdateLineExtent(topo.get(), line);
  EXPECT_EQ(ch_PointInArea(topo.get(), area, {10, 25}), 1);

  // The same edges and extents, the south edge's corner moved in place.
  topo.tables().edges.records[south].vertices[1] = {10, 0};
  EXPECT_EQ(ch_PointInArea(topo.get(), area, {15, 2}), 1) << "the tree still holds the old corner";
  index.forget();
  EXPECT_EQ(ch_PointInArea(topo.get(), area, {15, 2}), 0);

  // An edge of the ring gone: the ring no longer closes and is walked whole.
  topo.tables().edges.records[higher].flags &= static_cast<std::uint16_t>(~kChElemLive);
  index.forget();
  for (const _xy_ p : {_xy_{10, 10}, _xy_{15, 2}, _xy_{25, 10}, _xy_{20, 5}, _xy_{5, 25}}) {
    const int indexed = ch_PointInArea(topo.get(), area, p);
    chart::geometry::AreaLocationIndex other(topo.get(), std::vector<std::int32_t>{});
    EXPECT_EQ(indexed, ch_PointInArea(topo.get(), area, p)) << p.x << "," << p.y;
  }
  record.refs = nullptr;
  record.refCount = 0;
}

// A square whose sides are split into n segments each, as a cut line split
// at every crossing, and n points located in it: twice the segments and the
// points, about twice the segments visited; walking the whole ring for each
// point made it four times.
TEST(AreaLocationIndex, TwiceTheRingAndThePointsVisitAboutTwiceTheSegments) {
  std::uint64_t work[2] = {};
  for (const std::int32_t n : {400, 800}) {
    TopologyBuilder topo;
    Points square;
    for (std::int32_t k = 0; k < n; ++k) square.push_back({10 * k, 0});
    for (std::int32_t k = 0; k < n; ++k) square.push_back({10 * n, 10 * k});
    for (std::int32_t k = 0; k < n; ++k) square.push_back({10 * n - 10 * k, 10 * n});
    for (std::int32_t k = 0; k < n; ++k) square.push_back({0, 10 * n - 10 * k});
    square.push_back({0, 0});
    const std::int32_t area = topo.area({edgeRing(topo.edge(square))});
    const chart::geometry::AreaLocationIndex index(topo.get(), std::vector<std::int32_t>{area});
    const std::uint64_t before = chart::geometry::detail::ringSegmentsWalked();
    for (std::int32_t k = 0; k < n; ++k) {
      ASSERT_EQ(ch_PointInArea(topo.get(), area, {10 * k + 5, 10 * k + 3}), 1) << k;
      ASSERT_EQ(ch_PointInArea(topo.get(), area, {10 * k, 0}), kChOnOuterRing) << k;
    }
    work[n == 400 ? 0 : 1] = chart::geometry::detail::ringSegmentsWalked() - before;
  }
  EXPECT_GT(work[0], 0u);
  EXPECT_LE(work[1], work[0] * 5 / 2) << work[0] << " then " << work[1];
}

}  // namespace
