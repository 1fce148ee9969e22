#include "chart/geometry/ring_contact.h"

#include <gtest/gtest.h>

#include <vector>

#include "chart/geometry/predicates.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "tests/chart/topology_builder.h"

namespace {

using chart::test::TopologyBuilder;
using Points = std::vector<_xy_>;

// The square every case of the side table meets: counter-clockwise, its
// inside above the bottom side (0,0)-(10,0).
const Points kSquare = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};

// A cursor on segment k of the closed edge.
ChRingCursor cursorAt(TopologyBuilder& topo, std::int32_t edge, int k) {
  ChRingCursor cursor;
  EXPECT_EQ(ch_RingCursorInitRing(&cursor, edge, topo.get(), kChKindEdge), 0);
  for (int i = 0; i < k; ++i) EXPECT_EQ(ch_RingCursorNext(&cursor), 0);
  return cursor;
}

TEST(RingContact, SideTableDecidesTouchOrCross) {
  struct Case {
    const char* name;
    Points ring1;
    int segment1;
    Points ring2;
    int segment2;
    int code;      // the segment contact the case is built for
    int expected;  // CH_CONTACT_TOUCH or CH_CONTACT_CROSS
    _xy_ contact;
  } cases[] = {
      {"P inside, passing", {{5, 0}, {5, 5}, {3, -5}, {5, 0}}, 0, kSquare, 0, kChContactPInside2, 4, {5, 0}},
      {"P inside, touching", {{5, 0}, {5, 5}, {3, 5}, {5, 0}}, 0, kSquare, 0, kChContactPInside2, 1, {5, 0}},
      {"Q inside, passing", {{3, -5}, {5, 0}, {5, 5}, {3, -5}}, 0, kSquare, 0, kChContactQInside2, 4, {5, 0}},
      {"Q inside, touching", {{3, 5}, {5, 0}, {7, 5}, {3, 5}}, 0, kSquare, 0, kChContactQInside2, 1, {5, 0}},
      {"R inside, passing", kSquare, 0, {{5, 0}, {5, 5}, {3, -5}, {5, 0}}, 0, kChContactRInside1, 4, {5, 0}},
      {"R inside, touching", kSquare, 0, {{5, 0}, {5, 5}, {3, 5}, {5, 0}}, 0, kChContactRInside1, 1, {5, 0}},
      {"T inside, passing", kSquare, 0, {{3, -5}, {5, 0}, {5, 5}, {3, -5}}, 0, kChContactTInside1, 4, {5, 0}},
      {"T inside, touching", kSquare, 0, {{3, 5}, {5, 0}, {7, 5}, {3, 5}}, 0, kChContactTInside1, 1, {5, 0}},
      {"P = R, passing the corner", {{0, 0}, {5, 5}, {-5, -3}, {0, 0}}, 0, kSquare, 0, kChContactPEqualsR, 4, {0, 0}},
      {"P = R, touching the corner", {{0, 0}, {-5, 5}, {-5, -5}, {0, 0}}, 0, kSquare, 0, kChContactPEqualsR, 1, {0, 0}},
      {"P = T, passing the corner", {{0, 0}, {5, 5}, {-5, -3}, {0, 0}}, 0, kSquare, 3, kChContactPEqualsT, 4, {0, 0}},
      {"P = T, touching the corner", {{0, 0}, {-5, 5}, {-5, -5}, {0, 0}}, 0, kSquare, 3, kChContactPEqualsT, 1, {0, 0}},
      {"Q = R, passing the corner", {{-5, -3}, {0, 0}, {5, 5}, {-5, -3}}, 0, kSquare, 0, kChContactQEqualsR, 4, {0, 0}},
      {"Q = R, touching the corner", {{-5, -5}, {0, 0}, {-5, 5}, {-5, -5}}, 0, kSquare, 0, kChContactQEqualsR, 1, {0, 0}},
      {"Q = T, passing the corner", {{-5, -3}, {0, 0}, {5, 5}, {-5, -3}}, 0, kSquare, 3, kChContactQEqualsT, 4, {0, 0}},
      {"Q = T, touching the corner", {{-5, -5}, {0, 0}, {-5, 5}, {-5, -5}}, 0, kSquare, 3, kChContactQEqualsT, 1, {0, 0}},
  };
  for (const auto& c : cases) {
    TopologyBuilder topo;
    const std::int32_t e1 = topo.edge(c.ring1);
    const std::int32_t e2 = topo.edge(c.ring2);
    ChRingCursor c1 = cursorAt(topo, e1, c.segment1);
    ChRingCursor c2 = cursorAt(topo, e2, c.segment2);
    ASSERT_EQ(ch_SegmentsCross(*c1.start, *c1.end, *c2.start, *c2.end), c.code) << c.name;
    ch_LastContactPoint = kChNullPoint;
    EXPECT_EQ(ch_RingContact(&c1, &c2), c.expected) << c.name;
    EXPECT_EQ(ch_LastContactPoint, c.contact) << c.name;
    // Sides: a touch keeps each cursor on one side, a crossing changes sides.
    if (c.expected == CH_CONTACT_TOUCH) {
      EXPECT_EQ(c1.sideBefore, c1.sideAfter) << c.name;
      EXPECT_EQ(c2.sideBefore, c2.sideAfter) << c.name;
    }
  }
}

// The first contact met walking both rings.
int firstContact(TopologyBuilder& topo, std::int32_t e1, std::int32_t e2) {
  ChRingCursor c1;
  if (ch_RingCursorInitRing(&c1, e1, topo.get(), kChKindEdge) != 0) return -1;
  do {
    ChRingCursor c2;
    ch_RingCursorInitRing(&c2, e2, topo.get(), kChKindEdge);
    do {
      const int code = ch_RingContact(&c1, &c2);
      if (code != CH_CONTACT_NONE) return code;
    } while (ch_RingCursorNext(&c2) == 0);
  } while (ch_RingCursorNext(&c1) == 0);
  return CH_CONTACT_NONE;
}

// Two segments in a row that turn at their joint only touch there, however
// sharp the turn and whether or not the joint is a node between two edges
// (the self-crossing search relies on it).
TEST(RingContact, SegmentsInARowTouchAtTheirJoint) {
  const Points turns[] = {
      {{0, 0}, {10, 0}, {10, 10}},     // left
      {{0, 0}, {10, 0}, {10, -10}},    // right
      {{0, 0}, {10, 0}, {0, 1}},       // a sharp spike back
      {{0, 0}, {10, 0}, {-5, -1}},     // back past the start
      {{3, 7}, {-2, 4}, {100, 5}},
  };
  for (const Points& turn : turns) {
    TopologyBuilder topo;
    const std::int32_t edge = topo.edge(turn);
    ChRingCursor c1 = cursorAt(topo, edge, 0), c2 = cursorAt(topo, edge, 1);
    EXPECT_EQ(ch_RingContact(&c1, &c2), CH_CONTACT_TOUCH) << turn[2].x << "," << turn[2].y;
    EXPECT_EQ(ch_LastContactPoint, turn[1]);
    // The same joint as the node between two edges of a line.
    const std::int32_t first = topo.edge({turn[0], turn[1]}), second = topo.edge({turn[1], turn[2]});
    const ChElementRef refs[] = {chMakeRef(first, kChKindEdge), chMakeRef(second, kChKindEdge)};
    ChRingCursor l1, l2;
    ASSERT_EQ(ch_RingCursorInit(&l1, topo.get(), 2, refs), 0);
    l2 = l1;
    ASSERT_EQ(ch_RingCursorNext(&l2), 0);
    EXPECT_EQ(ch_RingContact(&l1, &l2), CH_CONTACT_TOUCH) << turn[2].x << "," << turn[2].y;
  }
}

TEST(RingContact, SquaresTouchingAtACornerOrCrossing) {
  TopologyBuilder topo;
  const std::int32_t square = topo.edge(kSquare);
  const std::int32_t corner = topo.edge({{10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}});
  // Its first crossing with the square's right side lies at (10, 3.7).
  const std::int32_t tilted = topo.edge({{3, 3}, {13, 4}, {12, 14}, {2, 13}, {3, 3}});
  const std::int32_t apart = topo.edge({{30, 30}, {40, 30}, {40, 40}, {30, 30}});
  EXPECT_EQ(firstContact(topo, square, corner), CH_CONTACT_TOUCH);
  EXPECT_EQ(ch_LastContactPoint, (_xy_{10, 10}));
  EXPECT_EQ(firstContact(topo, square, tilted), CH_CONTACT_CROSS);
  EXPECT_EQ(ch_LastContactPoint, (_xy_{10, 4}));
  EXPECT_EQ(firstContact(topo, square, apart), CH_CONTACT_NONE);
}

TEST(RingContact, OverlapsAndOpenChainEnds) {
  TopologyBuilder topo;
  const std::int32_t square = topo.edge(kSquare);
  const std::int32_t below = topo.edge({{4, 0}, {6, -5}, {14, -5}, {14, 0}, {4, 0}});
  const std::int32_t open = topo.edge({{5, 0}, {5, 5}, {7, 7}});
  ChRingCursor c1 = cursorAt(topo, square, 0);
  ChRingCursor c2 = cursorAt(topo, below, 3);  // (14,0)-(4,0) on the bottom side
  EXPECT_EQ(ch_RingContact(&c1, &c2), CH_CONTACT_OVERLAP);
  EXPECT_EQ(ch_LastContactPoint, (_xy_{10, 0}));
  // The open edge starts on the bottom side: the chain's end is not judged.
  ChRingCursor c3 = cursorAt(topo, open, 0);
  c1 = cursorAt(topo, square, 0);
  EXPECT_EQ(ch_RingContact(&c3, &c1), CH_CONTACT_TOUCH);
  EXPECT_EQ(ch_LastContactPoint, (_xy_{5, 0}));
}

// ---- Searches over one ring -------------------------------------------------

TEST(FindRingSelfCrossing, FigureEightLineCrosses) {
  TopologyBuilder topo;
  const std::int32_t a = topo.edge({{0, 0}, {10, 10}, {10, 0}});
  const std::int32_t b = topo.edge({{0, 0}, {0, 10}, {10, 0}});
  const std::int32_t line = topo.line({chMakeRef(a, 0), chMakeRef(b, kChRefReversed)});
  EXPECT_EQ(ch_FindRingSelfCrossing(topo.get(), line, kChKindLine), 1);
  EXPECT_EQ(topo.tables().lines.records[line].flags & (kChElemSelfCrossing | kChElemOverlapping),
            kChElemSelfCrossing);
  EXPECT_EQ(topo.tables().lines.problemPoints[line], (_xy_{5, 5}));
}

TEST(FindRingSelfCrossing, RingsThatOnlyTouchThemselves) {
  struct Case {
    const char* name;
    Points ring;
    std::uint16_t flags;  // findings expected
    _xy_ problem;
  } cases[] = {
      {"simple square", kSquare, 0, kChNullPoint},
      // A spike from the top side folds back along itself and leaves on the side it came from.
      {"fold back", {{0, 0}, {10, 0}, {10, 10}, {5, 10}, {5, 5}, {5, 10}, {0, 10}, {0, 0}}, kChElemOverlapping,
       {5, 10}},
      // Two lobes touching at one vertex without passing through.
      {"touching lobes", {{0, 0}, {10, 0}, {5, 5}, {10, 10}, {0, 10}, {5, 5}, {0, 0}}, 0, kChNullPoint},
      {"a ring of zero length", {{3, 3}, {3, 3}}, 0, kChNullPoint},
      // Open: the last segment ends on the first; the walk's step from the
      // last segment round to the first does not pass that point.
      {"open chain ending on its first side", {{0, 0}, {10, 0}, {10, 10}, {5, 10}, {5, 0}}, 0, kChNullPoint},
      {"open chain starting on its last side", {{5, 0}, {5, 10}, {10, 10}, {10, -5}, {0, 0}}, 0, kChNullPoint},
      // A hole joined to the outline by a bridge walked down and up again.
      {"keyhole",
       {{0, 0}, {10, 0}, {10, 10}, {5, 10}, {5, 7}, {7, 7}, {7, 3}, {3, 3}, {3, 7}, {5, 7}, {5, 10}, {0, 10}, {0, 0}},
       kChElemOverlapping, {5, 10}},
  };
  for (const auto& c : cases) {
    TopologyBuilder topo;
    const std::int32_t edge = topo.edge(c.ring);
    EXPECT_EQ(ch_FindRingSelfCrossing(topo.get(), edge, kChKindEdge), 0) << c.name;
    const ChEdgeGroup& edges = topo.tables().edges;
    EXPECT_EQ(edges.records[edge].flags & (kChElemSelfCrossing | kChElemOverlapping), c.flags) << c.name;
    const _xy_ problem = edges.problemPoints ? edges.problemPoints[edge] : kChNullPoint;
    EXPECT_EQ(problem, c.problem) << c.name;
  }
}

TEST(FindRingSelfCrossing, RingPassingThroughItsOwnVertexCrosses) {
  TopologyBuilder topo;
  // A figure eight with a vertex at its waist: both passes go through (5,5).
  const std::int32_t edge = topo.edge({{0, 0}, {5, 5}, {10, 10}, {10, 0}, {5, 5}, {0, 10}, {0, 0}});
  EXPECT_EQ(ch_FindRingSelfCrossing(topo.get(), edge, kChKindEdge), 1);
  EXPECT_EQ(topo.tables().edges.problemPoints[edge], (_xy_{5, 5}));
}

TEST(FindRingSelfCrossing, RingCrossingItselfAlongASharedRun) {
  TopologyBuilder topo;
  // The second pass comes down at x = 7, runs west along the bottom side
  // (walked east by the first pass as one long segment) and leaves it
  // downwards at x = 3: it crosses, though no two segments cross properly.
  // Walked the other way round, the run is met from its other end.
  Points ring = {{0, 0}, {10, 0}, {10, 10}, {7, 5}, {7, 0}, {3, 0}, {3, -5}, {-5, -5}, {-5, 0}, {0, 0}};
  const std::int32_t forwards = topo.edge(ring);
  const std::int32_t backwards = topo.edge(Points(ring.rbegin(), ring.rend()));
  for (const std::int32_t edge : {forwards, backwards}) {
    EXPECT_EQ(ch_FindRingSelfCrossing(topo.get(), edge, kChKindEdge), 1);
    EXPECT_EQ(topo.tables().edges.records[edge].flags & kChElemSelfCrossing, kChElemSelfCrossing);
  }
}

// Long rings have their segment pairs found by sorting the segments' extents;
// the finding must still be the pair the walk meets first (by its first
// segment), not the one the sorted order meets first.
TEST(FindRingSelfCrossing, LongRingReportsTheCrossingOfItsEarliestSegment) {
  Points bottom;  // walked west, so its later segments lie further west
  for (std::int32_t x = 100; x >= 0; --x) bottom.push_back({x, 0});
  // Back across the bottom at x = 15.5 (bottom segment 84) and at x = 92.5
  // (bottom segment 7, the earlier one).
  Points crossingTwice = bottom;
  crossingTwice.insert(crossingTwice.end(), {{0, 10}, {16, 10}, {15, -10}, {85, -10}, {100, 10}, {100, 0}});
  Points clear = bottom;
  clear.insert(clear.end(), {{0, 10}, {100, 10}, {100, 0}});
  TopologyBuilder topo;
  const std::int32_t twice = topo.edge(crossingTwice);
  const std::int32_t plain = topo.edge(clear);
  EXPECT_EQ(ch_FindRingSelfCrossing(topo.get(), twice, kChKindEdge), 1);
  const _xy_ problem = topo.tables().edges.problemPoints[twice];
  EXPECT_TRUE(problem.y == 0 && problem.x >= 92 && problem.x <= 93) << problem.x << "," << problem.y;
  EXPECT_EQ(ch_FindRingSelfCrossing(topo.get(), plain, kChKindEdge), 0);
  EXPECT_EQ(ch_FindRingSelfTouch(topo.get(), plain, kChKindEdge), 0);
  EXPECT_EQ(topo.tables().edges.records[plain].flags & (kChElemSelfCrossing | kChElemOverlapping), 0);
}

TEST(FindRingSelfTouch, FirstCollinearOverlap) {
  TopologyBuilder topo;
  const std::int32_t doubled = topo.edge({{0, 0}, {10, 0}, {10, 1}, {5, 1}, {5, 0}, {2, 0}});
  const std::int32_t plain = topo.edge({{0, 0}, {10, 0}, {10, 10}});
  EXPECT_EQ(ch_FindRingSelfTouch(topo.get(), doubled, kChKindEdge), 1);
  EXPECT_EQ(topo.tables().edges.records[doubled].flags & kChElemOverlapping, kChElemOverlapping);
  EXPECT_EQ(topo.tables().edges.problemPoints[doubled], (_xy_{5, 0}));
  EXPECT_EQ(ch_FindRingSelfTouch(topo.get(), plain, kChKindEdge), 0);
  EXPECT_EQ(ch_FindRingSelfTouch(topo.get(), 99, kChKindEdge), 0);
}

// A line walked west along y = 0 that comes back onto itself twice: late in
// the walk on its west part, earlier on its east part. Whatever the ring's
// length (short rings try every pair, long ones sweep) and however it is cut
// into edges (a repeated vertex gives a zero-length segment, skipped), the
// finding is the overlap met first by the walk: at (n - 1, 0).
TEST(FindRingSelfTouch, OverlapOfTheEarliestSegmentAtEveryRingLength) {
  for (const std::int32_t n : {10, 37, 38, 39, 40, 150}) {
    Points bottom;
    for (std::int32_t x = n; x >= 0; --x) {
      bottom.push_back({x, 0});
      if (x == n / 2) bottom.push_back({x, 0});
    }
    const Points back = {{0, 0},  {0, 5},      {3, 5},      {3, 0},      {2, 0},     {2, -5},
                         {n - 2, -5}, {n - 2, 0}, {n - 1, 0}, {n - 1, 5}};
    Points whole = bottom;
    whole.insert(whole.end(), back.begin() + 1, back.end());
    const Points eastHalf(bottom.begin(), bottom.begin() + n / 2 + 1);
    const Points westHalf(bottom.begin() + n / 2, bottom.end());
    TopologyBuilder topo;
    const std::int32_t edge = topo.edge(whole);
    const std::int32_t line = topo.line({chMakeRef(topo.edge(eastHalf), kChKindEdge),
                                         chMakeRef(topo.edge(westHalf), kChKindEdge),
                                         chMakeRef(topo.edge(back), kChKindEdge)});
    const _xy_ expected{n - 1, 0};
    EXPECT_EQ(ch_FindRingSelfTouch(topo.get(), edge, kChKindEdge), 1) << n;
    EXPECT_EQ(topo.tables().edges.problemPoints[edge], expected) << n;
    EXPECT_EQ(ch_FindRingSelfTouch(topo.get(), line, kChKindLine), 1) << n;
    EXPECT_EQ(topo.tables().lines.problemPoints[line], expected) << n;
    EXPECT_EQ(topo.tables().lines.records[line].flags & kChElemOverlapping, kChElemOverlapping) << n;
  }
}

// ---- Two rings -------------------------------------------------------------------

int ringsCross(TopologyBuilder& topo, std::int32_t e1, std::int32_t e2) {
  const ChElementRef r1 = chMakeRef(e1, kChKindEdge), r2 = chMakeRef(e2, kChKindEdge);
  return ch_RingsCross(topo.get(), 1, &r1, 1, &r2, nullptr);
}

TEST(RingsCross, CrossTouchOrApart) {
  // Sharing part of the square's bottom side, then a staircase of many
  // segments down and back: a long second ring.
  Points longRing = {{2, 0}, {8, 0}};
  for (std::int32_t y = -1; y >= -60; --y) longRing.insert(longRing.end(), {{8 + (y % 2), y}});
  longRing.insert(longRing.end(), {{2, -60}, {2, 0}});
  struct Case {
    const char* name;
    Points ring2;
    int plain;        // topology flag 8 clear
    int withTouches;  // flag 8 set
    _xy_ touch;       // the touch point when -1
  } cases[] = {
      {"crossing square", {{5, 5}, {15, 5}, {15, 15}, {5, 15}, {5, 5}}, 1, 1, kChNullPoint},
      {"apart", {{30, 30}, {40, 30}, {40, 40}, {30, 30}}, 0, 0, kChNullPoint},
      {"touching at a corner", {{10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}}, 0, -1, {10, 10}},
      {"vertex on a side from outside", {{15, 5}, {20, 0}, {20, 10}, {10, 5}, {15, 5}}, 0, -1, {10, 5}},
      {"sharing part of a side", {{2, 0}, {8, 0}, {8, -5}, {2, -5}, {2, 0}}, -1, -1, {2, 0}},
      // Enters along the bottom side and leaves inwards; runs back out along it further on.
      {"entering along a shared stretch",
       {{2, -5}, {2, 0}, {4, 0}, {4, 5}, {6, 5}, {6, 0}, {8, 0}, {8, -5}, {2, -5}},
       1, 1, kChNullPoint},
      {"inside without contact", {{2, 2}, {8, 2}, {8, 8}, {2, 8}, {2, 2}}, 0, 0, kChNullPoint},
      {"a long ring sharing part of a side", longRing, -1, -1, {2, 0}},
  };
  for (const auto& c : cases) {
    TopologyBuilder topo;
    const std::int32_t square = topo.edge(kSquare);
    const std::int32_t other = topo.edge(c.ring2);
    EXPECT_EQ(ringsCross(topo, square, other), c.plain) << c.name;
    topo.get()->flags |= kChTopoReportTouches;
    ch_LastContactPoint = kChNullPoint;
    EXPECT_EQ(ringsCross(topo, square, other), c.withTouches) << c.name;
    if (c.withTouches == -1) {
      EXPECT_EQ(ch_LastContactPoint, c.touch) << c.name;
    }
  }
}

TEST(RingsCross, TouchesAtSharedNodesAreNotContacts) {
  TopologyBuilder topo;
  topo.get()->flags |= kChTopoReportTouches;
  const std::int32_t node = topo.node(10, 10);
  const std::int32_t first = topo.edge({{10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}}, node, node);
  const std::int32_t second = topo.edge({{10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}}, node, node);
  EXPECT_EQ(ringsCross(topo, first, second), 0);
  const ChElementRef r1 = chMakeRef(first, kChKindEdge), r2 = chMakeRef(second, kChKindEdge);
  EXPECT_EQ(ch_RingPairCross(topo.get(), r1, r2), 0);
  EXPECT_EQ(ch_RingsMeet(topo.get(), r1, r2), 1);
}

TEST(RingsCross, RingPairsAndMeetingOfLineRings) {
  TopologyBuilder topo;
  const std::int32_t bottom = topo.edge({{0, 0}, {10, 0}, {10, 10}});
  const std::int32_t top = topo.edge({{0, 0}, {0, 10}, {10, 10}});
  const std::int32_t line = topo.line({chMakeRef(bottom, 0), chMakeRef(top, kChRefReversed)});
  const std::int32_t crossing = topo.edge({{5, 5}, {15, 5}, {15, 15}, {5, 15}, {5, 5}});
  const std::int32_t far = topo.edge({{50, 50}, {60, 50}, {60, 60}, {50, 50}});
  const ChElementRef lineRing = chMakeRef(line, 0);
  EXPECT_EQ(ch_RingPairCross(topo.get(), lineRing, chMakeRef(crossing, kChKindEdge)), 1);
  EXPECT_EQ(ch_RingPairCross(topo.get(), lineRing, chMakeRef(far, kChKindEdge)), 0);
  EXPECT_EQ(ch_RingsMeet(topo.get(), lineRing, chMakeRef(crossing, kChKindEdge)), 1);
  EXPECT_EQ(ch_RingsMeet(topo.get(), chMakeRef(far, kChKindEdge), lineRing), 0);
  EXPECT_EQ(ch_RingPairCross(topo.get(), lineRing, chMakeRef(99, kChKindEdge)), 0);
}

}  // namespace
