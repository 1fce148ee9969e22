/*
 * Exercises the checks of edges, lines and areas, which store their result as flags, a problem
 * point per element and status bits in an area's ring references. The first tests compare those
 * with fixed values for small shapes, along with the journal and the rule that a checked element
 * is not checked again. The later ones build larger topologies and require that checks run on
 * several threads, or split into a search and a write, leave what plain one-by-one checks leave.
 * Such comparisons depend on building the same elements in the same order, since results are
 * matched by element number.
 */
#include "chart/geometry/geometry_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "tests/chart/model/edit_fixture.h"

namespace {

using chart::test::PayloadBytes;
using Points = std::vector<_xy_>;

// Masks out flags that no check decides, such as live and connected, so expected values need only
// name findings. The checked flag is kept in, so each comparison also proves that the check was
// recorded.
constexpr std::uint16_t kFindings = kChElemChecked | kChElemDegenerate | kChElemClosedRing | kChElemOrientation |
                                    kChElemSelfCrossing | kChElemOverlapping;

class CheckTest : public chart::test::EditFixture {
 protected:
  // A closed edge at a node on its first point.
  std::int32_t ring(const Points& points) {
    // The list has to be closed, with its first point repeated at the end. Both copies are dropped
    // because the node supplies that position and an edge is given its inner vertices only. The
    // spike (0,0), (5,5), (0,0) thus becomes one inner vertex (5,5) on a single node.
    const std::int32_t at = node(points.front().x, points.front().y);
    return edge(at, at, Points(points.begin() + 1, points.end() - 1));
  }
  std::uint16_t edgeFlags(std::int32_t e) { return t().edges.records[e].flags & kFindings; }
  std::uint16_t lineFlags(std::int32_t l) { return t().lines.records[l].flags & kFindings; }
  // Reads the table without testing it, so it needs a table that already exists. Tests that may
  // run without one look at the pointer first.
  _xy_ lineProblem(std::int32_t l) { return t().lines.problemPoints[l]; }
};

// Counter-clockwise with y pointing up. Most cases use it as their ring, so the orientation
// finding shows up in many expected values.
const Points kSquareCcw = {{0, 0}, {20, 0}, {20, 20}, {0, 20}, {0, 0}};

// Without the convention flag a counter-clockwise ring gets the orientation finding; with the flag
// set the same ring is free of it. The second check returns 1 only because ch_UpdateEdgeClosure
// leaves the edge unchecked again. Changing the topology flag and checking once more without that
// call would meet an edge that counts as done.
TEST_F(CheckTest, ClosedEdgeOrientationFollowsTheConvention) {
  const std::int32_t square = ring(kSquareCcw);
  EXPECT_EQ(ch_CheckEdge(&topo, square), 1);
  EXPECT_EQ(edgeFlags(square), kChElemChecked | kChElemClosedRing | kChElemOrientation);
  topo.flags |= kChTopoRingConvention;
  ch_UpdateEdgeClosure(&topo, square);
  EXPECT_EQ(ch_CheckEdge(&topo, square), 1);
  EXPECT_EQ(edgeFlags(square), kChElemChecked | kChElemClosedRing);
}

// A figure eight gets the crossing but no orientation finding. The spike encloses nothing, so it
// is degenerate as well as overlapping.
TEST_F(CheckTest, EdgeFindings) {
  struct Case {
    const char* name;
    Points points;
    bool closed;  // made as a ring at one node
    std::uint16_t flags;
  } cases[] = {
      {"clockwise square", {{0, 0}, {0, 20}, {20, 20}, {20, 0}, {0, 0}}, true, kChElemClosedRing},
      {"spike", {{0, 0}, {5, 5}, {0, 0}}, true, kChElemClosedRing | kChElemDegenerate | kChElemOverlapping},
      {"figure eight", {{0, 0}, {10, 10}, {10, 0}, {0, 10}, {0, 0}}, true, kChElemClosedRing | kChElemSelfCrossing},
      {"open, doubling back", {{0, 0}, {10, 0}, {10, 1}, {5, 1}, {5, 0}, {2, 0}}, false, kChElemOverlapping},
      {"open and plain", {{0, 0}, {10, 0}, {10, 10}}, false, 0},
      {"one position", {{3, 3}, {3, 3}}, false, kChElemDegenerate},
  };
  for (const auto& c : cases) {
    std::int32_t e = 0;
    if (c.closed) {
      e = ring(c.points);
    } else {
      // An open edge gets a node for each end, even where both are at one place. The case with one
      // position therefore has two nodes at (3,3) and no inner vertex, and is expected to be
      // degenerate but not a closed ring.
      const std::int32_t a = node(c.points.front().x, c.points.front().y);
      const std::int32_t b = node(c.points.back().x, c.points.back().y);
      e = edge(a, b, Points(c.points.begin() + 1, c.points.end() - 1));
    }
    // A return of 1 says that this call did the check; 0 would mean that there was nothing to do.
    EXPECT_EQ(ch_CheckEdge(&topo, e), 1) << c.name;
    EXPECT_EQ(edgeFlags(e), kChElemChecked | c.flags) << c.name;
  }
}

// The problem point depends on what was found. The figure eight reports its crossing, where
// (0,0)-(10,10) meets (10,0)-(0,10) at (5,5). The broken chain reports where the edge that fails
// to follow on begins: the first edge ends at (10,0), the second starts at (10,10). An open line
// has no finding, but its point is its beginning, (0,0).
TEST_F(CheckTest, LineChainsAndTheirProblemPoints) {
  const std::int32_t a = node(0, 0), b = node(10, 0), c = node(10, 10), d = node(0, 10);
  // Figure eight of two edges: (0,0)-(10,10)-(10,0) and back by (0,10).
  const std::int32_t eight = line({chMakeRef(edge(a, b, {{10, 10}}), 0), chMakeRef(edge(b, a, {{0, 10}}), 0)});
  // On a line that is not closed, the orientation flag stands for a break in the chain. On the
  // closed loop below it tells the direction of travel, which is counter-clockwise there.
  const std::int32_t broken = line({chMakeRef(edge(a, b), 0), chMakeRef(edge(c, d), 0)});
  const std::int32_t open = line({chMakeRef(edge(a, b), 0), chMakeRef(edge(b, c), 0)});
  // The third edge runs from a to c and is walked backwards, so the chain goes a, b, c, a and
  // closes.
  const std::int32_t reversedLoop =
      line({chMakeRef(edge(a, b), 0), chMakeRef(edge(b, c), 0), chMakeRef(edge(a, c), kChRefReversed)});
  EXPECT_EQ(ch_CheckLine(&topo, eight), 1);
  EXPECT_EQ(lineFlags(eight), kChElemChecked | kChElemClosedRing | kChElemSelfCrossing);
  EXPECT_EQ(lineProblem(eight), (_xy_{5, 5}));
  EXPECT_EQ(ch_CheckLine(&topo, broken), 1);
  EXPECT_EQ(lineFlags(broken), kChElemChecked | kChElemOrientation);
  EXPECT_EQ(lineProblem(broken), (_xy_{10, 10}));
  EXPECT_EQ(ch_CheckLine(&topo, open), 1);
  EXPECT_EQ(lineFlags(open), kChElemChecked);
  EXPECT_EQ(lineProblem(open), (_xy_{0, 0}));
  EXPECT_EQ(ch_CheckLine(&topo, reversedLoop), 1);
  EXPECT_EQ(lineFlags(reversedLoop), kChElemChecked | kChElemClosedRing | kChElemOrientation);
  _xy_ point{};
  // The chain state is 0 for a closed line, -1 for a broken one and 1 for an open one.
  EXPECT_EQ(ch_LineChainState(&topo, reversedLoop, &point), 0);
  EXPECT_EQ(ch_LineChainState(&topo, broken, &point), -1);
  EXPECT_EQ(point, (_xy_{10, 10}));
  // The point still holds (10,10) from the broken line, so (0,0) shows that the call wrote it for
  // the open line too.
  EXPECT_EQ(ch_LineChainState(&topo, open, &point), 1);
  EXPECT_EQ(point, (_xy_{0, 0}));
}

// A second check must not count as a modification or reach either log, since repeated checks would
// otherwise fill the journal with entries that change nothing.
TEST_F(CheckTest, CheckedElementsAreLeftAlone) {
  const std::int32_t square = ring(kSquareCcw);
  const std::int32_t outline = line({chMakeRef(square, 0)});
  const std::int32_t plot = area({chMakeRef(square, kChKindEdge)});
  EXPECT_EQ(ch_CheckEdge(&topo, square), 1);
  EXPECT_EQ(ch_CheckLine(&topo, outline), 1);
  EXPECT_EQ(ch_CheckArea(&topo, plot), CH_OK);
  // Tracking and the fresh log begin after the first round, so whatever they hold at the end can
  // only come from the repeated calls.
  track();
  restartLog();
  const std::uint32_t modifications = t().modifications;
  EXPECT_EQ(ch_CheckEdge(&topo, square), 0);
  EXPECT_EQ(ch_CheckLine(&topo, outline), 0);
  // An area check returns a status and not whether it did the work, so only the modification count
  // and the logs show that nothing was written.
  EXPECT_EQ(ch_CheckArea(&topo, plot), CH_OK);
  EXPECT_EQ(t().modifications, modifications);
  EXPECT_TRUE(journal().empty());
  EXPECT_TRUE(changeLog().empty());
  EXPECT_EQ(ch_CheckArea(&topo, 0), CH_BAD_INDEX);
  EXPECT_EQ(ch_CheckArea(&topo, 99), CH_BAD_INDEX);
  // For an edge, a number out of range gives the same 0 as one already checked, while areas report
  // a bad index.
  EXPECT_EQ(ch_CheckEdge(&topo, 99), 0);
}

// Each hole gets its own bits, and one that is misplaced, crossing or not valid in itself is
// unusable; touching alone leaves it usable. A shared stretch of side is reported either way, but
// a touch at a single vertex only when the topology asks for it. Crossings and reported touches
// set the area's problem point, as (20,5) where the hole's side from (15,5) to (25,5) passes x =
// 20. A misplaced hole or one crossing itself leaves it null.
TEST_F(CheckTest, HolesAgainstTheOuterRingAndEachOther) {
  struct Case {
    const char* name;
    std::vector<Points> holes;
    bool reportTouches;
    std::vector<std::uint32_t> findings;  // per hole: bits 0x01-0x20
    std::vector<int> usable;
    _xy_ problem;
  } cases[] = {
      {"inside", {{{5, 5}, {15, 5}, {15, 15}, {5, 15}, {5, 5}}}, false, {kChRingValid}, {1}, kChNullPoint},
      {"sharing part of the outer side",
       {{{2, 0}, {8, 0}, {8, 5}, {2, 5}, {2, 0}}}, false, {kChRingValid | kChRingTouches}, {1}, {2, 0}},
      {"touching a side at a vertex, not reported",
       {{{0, 10}, {5, 5}, {5, 15}, {0, 10}}}, false, {kChRingValid}, {1}, kChNullPoint},
      {"touching a side at a vertex, reported",
       {{{0, 10}, {5, 5}, {5, 15}, {0, 10}}}, true, {kChRingValid | kChRingTouches}, {1}, {0, 10}},
      {"outside", {{{30, 30}, {40, 30}, {40, 40}, {30, 40}, {30, 30}}}, false, {kChRingValid | kChRingMisplaced},
       {0}, kChNullPoint},
      {"crossing the outer ring", {{{15, 5}, {25, 5}, {25, 15}, {15, 15}, {15, 5}}}, false,
       {kChRingValid | kChRingCrosses}, {0}, {20, 5}},
      {"a hole inside another",
       {{{2, 2}, {18, 2}, {18, 18}, {2, 18}, {2, 2}}, {{5, 5}, {15, 5}, {15, 15}, {5, 15}, {5, 5}}}, false,
       {kChRingValid, kChRingValid | kChRingMisplaced}, {1, 0}, kChNullPoint},
      {"self-crossing hole", {{{5, 5}, {15, 15}, {15, 5}, {5, 15}, {5, 5}}}, false, {0}, {0}, kChNullPoint},
  };
  for (const auto& c : cases) {
    // Assigned outright, so touch reporting switched on by one case does not carry over to the
    // next. The cases share one topology, and each adds its own rings and area.
    topo.flags = c.reportTouches ? kChTopoReportTouches : 0;
    // The outer ring has to come first, since the check takes reference 0 as the outer ring. Hole
    // h is therefore reference h + 1 below.
    std::vector<ChElementRef> rings{chMakeRef(ring(kSquareCcw), kChKindEdge)};
    for (const Points& hole : c.holes) rings.push_back(chMakeRef(ring(hole), kChKindEdge));
    const std::int32_t plot = area(rings);
    ASSERT_EQ(ch_CheckArea(&topo, plot), CH_OK) << c.name;
    const ChAreaRecord& record = t().areas.records[plot];
    EXPECT_EQ(record.flags & kChElemChecked, kChElemChecked) << c.name;
    EXPECT_EQ(chRefBits(record.refs[0]), kChRingChecked | kChRingValid | kChKindEdge) << c.name;
    for (std::size_t h = 0; h < c.holes.size(); ++h) {
      const ChElementRef ref = record.refs[h + 1];
      // The mask 0x3D keeps the finding bits and leaves out 0x02. That the ring was checked is
      // tested separately on the next line.
      EXPECT_EQ(chRefBits(ref) & 0x3Du, c.findings[h]) << c.name << " hole " << h;
      EXPECT_EQ(chRefBits(ref) & kChRingChecked, kChRingChecked) << c.name;
      EXPECT_EQ(ch_IsAreaFlagsValid(&ref), c.usable[h]) << c.name << " hole " << h;
    }
    // The table is only made once an area has a problem, so the first case may run without one.
    // Later cases find it there, and an area without a problem must then read as null.
    const _xy_ problem = t().areas.problemPoints ? t().areas.problemPoints[plot] : kChNullPoint;
    EXPECT_EQ(problem, c.problem) << c.name;
  }
}

// Setting one point creates entries for the whole capacity of the area table, up to its last slot,
// and fills the others with null points. An area that was never given a problem therefore can't be
// mistaken for one with a problem at (0,0).
TEST_F(CheckTest, AreaProblemTableIsMadeOnFirstUse) {
  const std::int32_t first = area({chMakeRef(ring(kSquareCcw), kChKindEdge)});
  const std::int32_t second = area({chMakeRef(ring(kSquareCcw), kChKindEdge)});
  ASSERT_EQ(t().areas.problemPoints, nullptr);
  ch_SetAreaProblemPoint(&topo, second, 4, 5);
  ASSERT_NE(t().areas.problemPoints, nullptr);
  EXPECT_EQ(t().areas.problemPoints[second], (_xy_{4, 5}));
  EXPECT_EQ(ch_IsNullPoint(t().areas.problemPoints[first]), 1);
  EXPECT_EQ(ch_IsNullPoint(t().areas.problemPoints[t().areas.capacity - 1]), 1);
  ch_SetAreaProblemPoint(&topo, 99, 1, 1);  // beyond the table: nothing
  // The table grows with the area table.
  ASSERT_EQ(chart::model::growGroup(&topo, kChKindArea, 2 * kChTableStep), CH_OK);
  // Read again through the topology, because growing a table may move it in memory.
  EXPECT_EQ(t().areas.problemPoints[second], (_xy_{4, 5}));
}

// The area's ring is an unchecked line, so checking the area first checks the line and writes its
// entry, then the area's own. The edges of the line get no entry, as they are not checked
// themselves. Entries carry the complete flags, not just the findings, so the expected values
// include live and, for an edge, connected.
TEST_F(CheckTest, ChecksWriteTheirJournalEntries) {
  const std::int32_t a = node(0, 0), b = node(20, 0);
  const std::int32_t south = edge(a, b);
  const std::int32_t north = edge(b, a, {{20, 20}, {0, 20}});
  // The bit 0x40 on the second reference shows up again in the journal: the line's entry ends with
  // one byte per reference, here 0 and 0x40. The area has one ring, so its entry ends with one
  // byte of ring status.
  const std::int32_t outline = line({chMakeRef(south, 0), chMakeRef(north, 0x40)});
  const std::int32_t plot = area({chMakeRef(outline, 0)});
  track();
  ASSERT_EQ(ch_CheckArea(&topo, plot), CH_OK);
  const std::uint16_t lineFlagsSet = kChElemLive | kChElemChecked | kChElemClosedRing | kChElemOrientation;
  const std::vector<std::uint8_t> expected =
      PayloadBytes()
          .u8(3).u8(68).i32(outline).u16(lineFlagsSet).u8(0).u8(0x40)
          .u8(3).u8(72).i32(plot).u16(kChElemLive | kChElemChecked).u8(kChRingChecked | kChRingValid)
          .get();
  EXPECT_EQ(journal(), expected);
  const std::int32_t square = ring(kSquareCcw);
  // Taken after the ring is made, so that the entries for creating its node and edge are not
  // compared.
  const std::size_t length = journal().size();
  ASSERT_EQ(ch_CheckEdge(&topo, square), 1);
  const std::uint16_t edgeFlagsSet =
      kChElemLive | kChElemChecked | kChEdgeConnected | kChElemClosedRing | kChElemOrientation;
  EXPECT_EQ(journalSince(length), PayloadBytes().u8(3).u8(66).i32(square).u16(edgeFlagsSet).get());
}

// Despite its name, the call goes on from edges to lines and areas.
TEST_F(CheckTest, CheckingEverythingChecksEveryElement) {
  const std::int32_t square = ring(kSquareCcw);
  const std::int32_t outline = line({chMakeRef(square, 0)});
  const std::int32_t plot = area({chMakeRef(outline, 0)});
  EXPECT_EQ(ch_CheckAllEdges(&topo), CH_OK);
  EXPECT_TRUE(t().edges.records[square].flags & kChElemChecked);
  EXPECT_TRUE(t().lines.records[outline].flags & kChElemChecked);
  EXPECT_TRUE(t().areas.records[plot].flags & kChElemChecked);
  // An edit of the ring element leaves the area unchecked again.
  ch_SetEdgeClosed(&topo, square, 0);
  EXPECT_FALSE(t().edges.records[square].flags & kChElemChecked);
}

// An open edge that runs back over itself, and open lines walking it
// forwards, backwards, and followed by a second edge: each line reports the
// overlap its own walk meets first (walked backwards, another point).
TEST_F(CheckTest, CheckingEverythingFindsEachLinesOwnOverlap) {
  // The edge runs (0,0), (10,0), (10,1), (5,1), (5,0), (2,0). Walked forwards, its last segment
  // comes back onto the first at (5,0). Walked backwards, the last segment is (10,0)-(0,0) and the
  // first (2,0)-(5,0), so the overlap is met at (2,0). Copying the edge's own problem point to a
  // reversed line would therefore be wrong.
  const std::int32_t a = node(0, 0), b = node(2, 0), c = node(2, -5);
  const std::int32_t doubled = edge(a, b, {{10, 0}, {10, 1}, {5, 1}, {5, 0}});
  const std::int32_t tail = edge(b, c, {});
  const std::int32_t plain = edge(a, c, {{-5, -5}});
  struct {
    const char* name;
    std::int32_t line;
    std::uint16_t overlapping;
    _xy_ problem;
  } cases[] = {
      {"forwards", line({chMakeRef(doubled, 0)}), kChElemOverlapping, {5, 0}},
      {"backwards", line({chMakeRef(doubled, kChRefReversed)}), kChElemOverlapping, {2, 0}},
      {"with a second edge", line({chMakeRef(doubled, 0), chMakeRef(tail, 0)}), kChElemOverlapping, {5, 0}},
      {"plain", line({chMakeRef(plain, 0)}), 0, {0, 0}},
  };
  EXPECT_EQ(ch_CheckAllEdges(&topo), CH_OK);
  EXPECT_EQ(edgeFlags(doubled) & kChElemOverlapping, kChElemOverlapping);
  EXPECT_EQ(t().edges.problemPoints[doubled], (_xy_{5, 0}));
  for (const auto& k : cases) {
    EXPECT_EQ(lineFlags(k.line) & kChElemOverlapping, k.overlapping) << k.name;
    EXPECT_EQ(lineProblem(k.line), k.problem) << k.name;
  }
}

// What a check of everything finds with the open elements' searches made
// ahead on four threads is what it finds on one: the flags and problem
// points of every edge, line and area. Edges and lines of the same numbers
// differ in their findings, and there are more searches than one thread's
// share.
TEST_F(CheckTest, CheckingEverythingOnFourThreadsFindsWhatOneFinds) {
  // Sixty columns and fifty rows, 100 units apart. Nothing reaches further than 40 across or 80 up
  // from its corner, so elements of different cells never meet.
  for (std::int32_t k = 0; k < 3000; ++k) {
    const std::int32_t x = (k % 60) * 100, y = (k / 60) * 100;
    const std::int32_t a = node(x, y), b = node(x + 20, y), c = node(x + 20, y + 30);
    // Every third edge runs back over itself; the others are plain.
    const std::int32_t first = k % 3 == 0 ? edge(a, b, {{x + 40, y}, {x + 40, y + 1}, {x + 10, y + 1}, {x + 10, y}})
                                          : edge(a, b, {{x + 10, y + 5}});
    // Every fifth second edge goes up to y + 40, back down to y + 10 and up again to y + 30, so it
    // overlaps itself as well.
    const std::int32_t second = edge(b, c, k % 5 == 0 ? Points{{x + 20, y + 40}, {x + 20, y + 10}} : Points{});
    // The four kinds of line are one edge forwards, one backwards, both edges, and the same chain
    // walked from its far end. The last reverses the order of the references as well as each edge,
    // or the chain would be broken.
    switch (k % 4) {
      case 0: line({chMakeRef(first, 0)}); break;
      case 1: line({chMakeRef(first, kChRefReversed)}); break;
      case 2: line({chMakeRef(first, 0), chMakeRef(second, 0)}); break;
      default: line({chMakeRef(second, kChRefReversed), chMakeRef(first, kChRefReversed)}); break;
    }
    if (k % 50 == 0) area({chMakeRef(line({chMakeRef(ring({{x, y + 50}, {x + 30, y + 50}, {x + 30, y + 80}, {x, y + 50}}), 0)}), 0)});
  }
  const auto findings = [&] {
    std::vector<std::int64_t> all;
    const auto point = [](const _xy_* points, std::int32_t k) {
      // Packs a point into one number, x in the upper half and y in the lower. The cast to
      // unsigned keeps a negative y from spreading its sign bits over x. A table that was never
      // made gives -1 for each element.
      return points ? (std::int64_t{points[k].x} << 32 | static_cast<std::uint32_t>(points[k].y)) : -1;
    };
    // Numbers start at 1; entry 0 is not an element.
    for (std::int32_t e = 1; e < t().edges.count; ++e)
      all.insert(all.end(), {t().edges.records[e].flags, point(t().edges.problemPoints, e)});
    for (std::int32_t l = 1; l < t().lines.count; ++l)
      all.insert(all.end(), {t().lines.records[l].flags, point(t().lines.problemPoints, l)});
    for (std::int32_t r = 1; r < t().areas.count; ++r)
      all.insert(all.end(), {t().areas.records[r].flags, point(t().areas.problemPoints, r)});
    return all;
  };
  // Clears the checked bit alone, which is enough for the next call to check everything again.
  const auto uncheck = [&] {
    for (std::int32_t e = 1; e < t().edges.count; ++e) t().edges.records[e].flags &= ~kChElemChecked;
    for (std::int32_t l = 1; l < t().lines.count; ++l) t().lines.records[l].flags &= ~kChElemChecked;
    for (std::int32_t r = 1; r < t().areas.count; ++r) t().areas.records[r].flags &= ~kChElemChecked;
  };
  // The second argument is the number of threads.
  EXPECT_EQ(ch_CheckAllEdges(&topo, 1), CH_OK);
  const std::vector<std::int64_t> one = findings();
  std::size_t overlapping = 0;
  // Of the 1500 lines with one edge 500 hold an edge that overlaps itself, and of the 1500 with
  // two edges 700 hold at least one. The bound of 1000 makes sure that the comparison covers many
  // real findings and not just plain lines.
  for (std::int32_t l = 1; l < t().lines.count; ++l) overlapping += (t().lines.records[l].flags & kChElemOverlapping) != 0;
  EXPECT_GT(overlapping, 1000u);
  uncheck();
  EXPECT_EQ(ch_CheckAllEdges(&topo, 4), CH_OK);
  EXPECT_EQ(findings(), one);
}

// A line that is one closed edge walked forwards gets, in a check of
// everything, what checking it alone finds: flags and problem point.
TEST_F(CheckTest, CheckingEverythingGivesRingLinesTheirOwnFindings) {
  const struct {
    const char* name;
    Points points;
  } cases[] = {
      {"counter-clockwise", kSquareCcw},
      {"clockwise", {{0, 0}, {0, 20}, {20, 20}, {20, 0}, {0, 0}}},
      {"figure of eight", {{0, 0}, {20, 20}, {20, 0}, {0, 20}, {0, 0}}},
      {"there and back", {{0, 0}, {20, 0}, {30, 0}, {0, 0}}},
      {"doubled back side", {{0, 0}, {20, 0}, {20, 20}, {20, 10}, {20, 30}, {0, 30}, {0, 0}}},
  };
  std::vector<std::int32_t> lines;
  // The lines are all made before the check, so one call covers them together.
  for (const auto& c : cases) lines.push_back(line({chMakeRef(ring(c.points), 0)}));
  EXPECT_EQ(ch_CheckAllEdges(&topo), CH_OK);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    SCOPED_TRACE(cases[k].name);
    // What the joint check found is noted first. Clearing the checked bit then lets ch_CheckLine
    // look at the line again by itself, and the two results are compared with each other rather
    // than with fixed values.
    const std::uint16_t together = lineFlags(lines[k]);
    const _xy_ problem = t().lines.problemPoints ? lineProblem(lines[k]) : kChNullPoint;
    t().lines.records[lines[k]].flags &= static_cast<std::uint16_t>(~kChElemChecked);
    EXPECT_EQ(ch_CheckLine(&topo, lines[k]), 1);
    EXPECT_EQ(lineFlags(lines[k]), together);
    EXPECT_EQ(t().lines.problemPoints ? lineProblem(lines[k]) : kChNullPoint, problem);
  }
}

// What a check leaves behind: the elements' flags and problem points, the
// journal, the change log and the ring references of the areas looked at.
struct CheckOutcome {
  // Flags and problem points are filled side by side, one entry per element, with edges first,
  // then lines, then areas if they are looked at.
  std::vector<std::uint16_t> flags;
  // Holds the null point where the table was never made, so a missing table and an empty entry
  // compare alike.
  std::vector<_xy_> problems;
  std::vector<std::uint8_t> journal;
  std::vector<std::uint32_t> changes;
  // The references include their status bits, so a different verdict on a ring shows here.
  std::vector<ChElementRef> rings;
};

// Compares field by field, so that a failure tells which part differs.
void expectSameOutcome(const CheckOutcome& actual, const CheckOutcome& expected) {
  EXPECT_EQ(actual.flags, expected.flags);
  EXPECT_EQ(actual.problems, expected.problems);
  EXPECT_EQ(actual.journal, expected.journal);
  EXPECT_EQ(actual.changes, expected.changes);
  EXPECT_EQ(actual.rings, expected.rings);
}

// Areas checked together, their ring edges and lines searched ahead on four
// threads, leave what checking them one by one in the same order leaves:
// the flags and problem points of every edge, line and area, the journal,
// the change log and the ring status of every area. The areas are many more
// than one thread's share; their rings are closed edges and closed lines of
// every finding, holes inside, crossing and outside the outer ring, holes
// touching each other, areas of many holes, rings shared between areas, and
// an area checked before.
TEST_F(CheckTest, AreasCheckedTogetherOnFourThreadsFindWhatOneByOneFinds) {
  const auto square = [](std::int32_t x, std::int32_t y, std::int32_t side) {
    return Points{{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}};
  };
  // Builds everything from nothing in each run. Both runs then give the same numbers to the same
  // elements, without which neither the flags nor the journals could be compared.
  const auto run = [&](bool together) {
    ch_FreeTopology(&topo);
    topo = ChTopology{};
    EXPECT_EQ(ch_InitEmptyTopology(&topo, 0, 0, 0, 0, 0, 0, kChHasCrossRefs | kChHasIdAttrs), CH_OK);
    std::vector<std::int32_t> areas;
    ChElementRef shared = 0;
    for (std::int32_t k = 0; k < 400; ++k) {
      // Cells are 1000 units apart and the shapes reach at most 550 from the corner, so areas of
      // different cells don't touch.
      const std::int32_t x = (k % 20) * 1000, y = (k / 20) * 1000;
      // Every seventh outer ring is a figure eight, every fifth of the others runs clockwise, and
      // the rest run counter-clockwise.
      const Points outerPoints = k % 7 == 0   ? Points{{x, y}, {x + 300, y + 300}, {x + 300, y}, {x, y + 300}, {x, y}}
                                 : k % 5 == 0 ? Points{{x, y}, {x, y + 300}, {x + 300, y + 300}, {x + 300, y}, {x, y}}
                                              : square(x, y, 300);
      const std::int32_t outerEdge = ring(outerPoints);
      // Odd cells refer to the ring edge directly and even ones go through a line, so both kinds
      // of ring element are searched ahead.
      const ChElementRef outer =
          k % 2 ? chMakeRef(outerEdge, kChKindEdge) : chMakeRef(line({chMakeRef(outerEdge, 0)}), 0);
      // The outer ring spans 300 units: a hole from 100 to 150 lies inside, one from 250 to 350
      // crosses its corner, and one from 500 to 550 is clear of it.
      const Points hole = k % 3 == 0   ? square(x + 100, y + 100, 50)   // inside
                          : k % 3 == 1 ? square(x + 250, y + 250, 100)  // across the outer ring
                                       : square(x + 500, y + 500, 50);  // outside
      // The points are taken in reverse, which turns the counter-clockwise square into a clockwise
      // hole.
      const std::int32_t holeEdge = ring({hole[0], hole[3], hole[2], hole[1], hole[0]});
      const ChElementRef inner =
          k % 4 < 2 ? chMakeRef(holeEdge, kChKindEdge) : chMakeRef(line({chMakeRef(holeEdge, 0)}), 0);
      std::vector<ChElementRef> refs{outer, inner};
      // A spike hole now and then.
      const Points spike{{x + 40, y + 40}, {x + 60, y + 60}, {x + 40, y + 40}};
      if (k % 11 == 0) refs.push_back(chMakeRef(ring(spike), kChKindEdge));
      const auto addHole = [&](std::int32_t hx, std::int32_t hy, std::int32_t side) {
        const Points h = square(hx, hy, side);
        refs.push_back(chMakeRef(ring({h[0], h[3], h[2], h[1], h[0]}), kChKindEdge));
      };
      // Now and then two holes side by side, touching, and a row of more
      // holes than an area's ring pairs are searched ahead for.
      if (k % 17 == 0) {
        // The first spans x + 150 to x + 170 and the second starts at x + 170, so they share a
        // whole side.
        addHole(x + 150, y + 160, 20);
        addHole(x + 170, y + 160, 20);
      }
      if (k % 13 == 0) {
        // Each hole is 10 wide and the step is 15, leaving gaps of 5. The last one ends at x +
        // 260, still within the outer ring's 300.
        for (std::int32_t m = 0; m < 17; ++m) addHole(x + 10 + 15 * m, y + 200, 10);
      }
      areas.push_back(area(refs));
      // Every tenth area has a twin on the same outer ring.
      if (k % 10 == 0) areas.push_back(area({outer}));
      // The outer ring of cell 0 ends up in three areas: its own, the twin, and one added after
      // the loop.
      if (k == 0) shared = outer;
    }
    areas.push_back(area({shared}));
    // Checked before tracking starts, so neither run may write anything about this area later,
    // although it is in the list.
    EXPECT_EQ(ch_CheckArea(&topo, areas[5]), CH_OK);
    track();
    restartLog();
    // The areas are handed over from last to first, so the journal has to follow the order of the
    // list and not that of the numbers.
    std::reverse(areas.begin(), areas.end());
    if (together) {
      ch_CheckAreas(&topo, areas, 4);
    } else {
      for (const std::int32_t a : areas) ch_CheckArea(&topo, a);
    }
    CheckOutcome out;
    const auto problem = [](const _xy_* points, std::int32_t k) { return points ? points[k] : kChNullPoint; };
    for (std::int32_t e = 1; e < t().edges.count; ++e) {
      out.flags.push_back(t().edges.records[e].flags);
      out.problems.push_back(problem(t().edges.problemPoints, e));
    }
    for (std::int32_t l = 1; l < t().lines.count; ++l) {
      out.flags.push_back(t().lines.records[l].flags);
      out.problems.push_back(problem(t().lines.problemPoints, l));
    }
    for (std::int32_t a = 1; a < t().areas.count; ++a) {
      out.flags.push_back(t().areas.records[a].flags);
      out.problems.push_back(problem(t().areas.problemPoints, a));
      const ChAreaRecord& record = t().areas.records[a];
      out.rings.insert(out.rings.end(), record.refs, record.refs + record.refCount);
    }
    out.journal = journal();
    out.changes = changeLog();
    return out;
  };
  const CheckOutcome oneByOne = run(false);
  const CheckOutcome together = run(true);
  expectSameOutcome(together, oneByOne);
  // The cases reach every kind of ring finding and areas with problems.
  std::uint16_t all = 0;
  for (const std::uint16_t f : oneByOne.flags) all |= f;
  EXPECT_EQ(all & kFindings, kFindings);
  // Areas were added last, so the final count - 1 entries are theirs. The topology now holds the
  // second run, which has as many areas as the first.
  const auto areaProblems = std::count_if(oneByOne.problems.end() - (t().areas.count - 1), oneByOne.problems.end(),
                                          [](const _xy_& point) { return !ch_IsNullPoint(point); });
  // A hole across the outer ring comes with k % 3 == 1, which is 133 of the 400 cells.
  EXPECT_GT(areaProblems, 100);
}

// Edges and lines searched first, all of them, and their findings written
// afterwards from the highest down, leave what checking them one by one
// leaves: flags, problem points, journal, change log and the ring status of
// areas on them. The searches alone change nothing.
TEST_F(CheckTest, SearchedFindingsWriteWhatACheckWrites) {
  // Either way the edges go first and then the lines, each from the highest number down. Journal
  // entries follow the order of writing, so both branches must keep to it.
  const auto run = [&](bool searchedFirst) {
    ch_FreeTopology(&topo);
    topo = ChTopology{};
    EXPECT_EQ(ch_InitEmptyTopology(&topo, 0, 0, 0, 0, 0, 0, kChHasCrossRefs | kChHasIdAttrs), CH_OK);
    // All start at (0,0) and lie over one another, which doesn't matter because edges and lines
    // are each searched only against themselves.
    const Points closed[] = {kSquareCcw,
                             {{0, 0}, {0, 20}, {20, 20}, {20, 0}, {0, 0}},
                             {{0, 0}, {5, 5}, {0, 0}},
                             {{0, 0}, {10, 10}, {10, 0}, {0, 10}, {0, 0}},
                             {{0, 0}, {20, 0}, {20, 20}, {20, 10}, {20, 30}, {0, 30}, {0, 0}}};
    std::vector<std::int32_t> rings;
    for (const Points& points : closed) rings.push_back(ring(points));
    const std::int32_t a = node(0, 0), b = node(2, 0), c = node(3, 3), d = node(10, 0), e = node(10, 10);
    const std::int32_t doubled = edge(a, b, {{10, 0}, {10, 1}, {5, 1}, {5, 0}});  // open, running back over itself
    const std::int32_t bent = edge(a, c, {{-5, -5}});
    edge(c, c, {});  // one position
    const std::int32_t ad = edge(a, d), de = edge(d, e), ea = edge(e, a, {{0, 10}});
    // Neither branch checks this area or the one further down. One has an edge as its ring and the
    // other a line, so their references show what writing an edge's or a line's findings does to
    // the areas that use it.
    const std::int32_t plot = area({chMakeRef(ring(kSquareCcw), kChKindEdge)});
    line({chMakeRef(doubled, 0)});
    line({chMakeRef(doubled, kChRefReversed)});
    // The first edge ends at (3,3) while the second begins at (0,0).
    line({chMakeRef(bent, 0), chMakeRef(ad, 0)});                    // broken chain
    line({chMakeRef(ad, 0), chMakeRef(de, 0)});                      // open
    const std::int32_t triangle = line({chMakeRef(ad, 0), chMakeRef(de, 0), chMakeRef(ea, 0)});
    line({chMakeRef(rings[3], 0)});                                  // figure of eight
    line({chMakeRef(rings[2], 0)});                                  // spike
    const std::int32_t field = area({chMakeRef(triangle, 0)});
    track();
    restartLog();
    const std::int32_t edges = t().edges.count, lines = t().lines.count;
    if (searchedFirst) {
      // Sized by the table count so that an element's number is its index; slot 0 stays unused.
      std::vector<ChEdgeFindings> edgeFound(static_cast<std::size_t>(edges));
      std::vector<ChLineFindings> lineFound(static_cast<std::size_t>(lines));
      std::vector<std::uint16_t> before;
      for (std::int32_t k = 1; k < edges; ++k) before.push_back(t().edges.records[k].flags);
      for (std::int32_t k = 1; k < lines; ++k) before.push_back(t().lines.records[k].flags);
      // Every search is finished before anything is written, so no search can build on the
      // findings of another.
      for (std::int32_t k = 1; k < edges; ++k) edgeFound[static_cast<std::size_t>(k)] = ch_SearchEdge(&topo, k);
      for (std::int32_t k = 1; k < lines; ++k) lineFound[static_cast<std::size_t>(k)] = ch_SearchLine(&topo, k);
      EXPECT_TRUE(journal().empty());
      EXPECT_TRUE(changeLog().empty());
      // No element has been checked yet, so a table here could only have been made by a search.
      EXPECT_EQ(t().edges.problemPoints, nullptr);
      EXPECT_EQ(t().lines.problemPoints, nullptr);
      std::vector<std::uint16_t> after;
      for (std::int32_t k = 1; k < edges; ++k) after.push_back(t().edges.records[k].flags);
      for (std::int32_t k = 1; k < lines; ++k) after.push_back(t().lines.records[k].flags);
      EXPECT_EQ(after, before);
      // Each write returns 1 as a check would, because the element is still unchecked when its
      // findings arrive.
      for (std::int32_t k = edges - 1; k >= 1; --k)
        EXPECT_EQ(ch_WriteEdgeFindings(&topo, k, edgeFound[static_cast<std::size_t>(k)]), 1) << k;
      for (std::int32_t k = lines - 1; k >= 1; --k)
        EXPECT_EQ(ch_WriteLineFindings(&topo, k, lineFound[static_cast<std::size_t>(k)]), 1) << k;
    } else {
      for (std::int32_t k = edges - 1; k >= 1; --k) EXPECT_EQ(ch_CheckEdge(&topo, k), 1) << k;
      for (std::int32_t k = lines - 1; k >= 1; --k) EXPECT_EQ(ch_CheckLine(&topo, k), 1) << k;
    }
    CheckOutcome out;
    for (std::int32_t k = 1; k < edges; ++k) {
      out.flags.push_back(t().edges.records[k].flags);
      out.problems.push_back(t().edges.problemPoints ? t().edges.problemPoints[k] : kChNullPoint);
    }
    for (std::int32_t k = 1; k < lines; ++k) {
      out.flags.push_back(t().lines.records[k].flags);
      out.problems.push_back(t().lines.problemPoints ? t().lines.problemPoints[k] : kChNullPoint);
    }
    out.journal = journal();
    out.changes = changeLog();
    for (const std::int32_t k : {plot, field})
      out.rings.insert(out.rings.end(), t().areas.records[k].refs, t().areas.records[k].refs + t().areas.records[k].refCount);
    return out;
  };
  // The plain checks run first and serve as the reference.
  const CheckOutcome checked = run(false);
  const CheckOutcome written = run(true);
  expectSameOutcome(written, checked);
  // The cases reach every kind of finding.
  std::uint16_t all = 0;
  for (const std::uint16_t f : checked.flags) all |= f;
  // All finding flags together must appear somewhere, or the comparison would pass without having
  // tried some of them.
  EXPECT_EQ(all & kFindings, kFindings);
  // Findings of an element checked meanwhile write nothing.
  const ChEdgeFindings lateEdge = ch_SearchEdge(&topo, 1);
  // Element 1 was already dealt with in the last run. The search then leaves its result marked as
  // not searched, and writing such a result returns 0.
  EXPECT_FALSE(lateEdge.searched);
  EXPECT_EQ(ch_WriteEdgeFindings(&topo, 1, lateEdge), 0);
  const ChLineFindings lateLine = ch_SearchLine(&topo, 1);
  EXPECT_FALSE(lateLine.searched);
  EXPECT_EQ(ch_WriteLineFindings(&topo, 1, lateLine), 0);
}

}  // namespace
