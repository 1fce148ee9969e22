/*
 * Checks how loose edge references are chained into closed rings and how rings become areas with
 * holes. References are put in order, turned to follow one direction and rotated to start at the
 * smallest edge index; closed chains are then nested by containment, and existing lines and areas
 * can be put through the same process again. The fixture builds nodes, edges, lines and areas in
 * one topology, and the tests read the results back from its record tables. The ring build mode
 * outlives a single call and decides whether a ring of one edge is stored as that edge or wrapped
 * in a line.
 */
#include "chart/geometry/ring_assembly.h"

#include <gtest/gtest.h>

#include <vector>

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "tests/chart/model/edit_fixture.h"

namespace {

using Refs = std::vector<ChElementRef>;
using Points = std::vector<_xy_>;

ChElementRef fwd(std::int32_t edge) { return chMakeRef(edge, 0); }
ChElementRef rev(std::int32_t edge) { return chMakeRef(edge, kChRefReversed); }

class AssemblyTest : public chart::test::EditFixture {
 protected:
  // The setter returns the mode it replaces. Each test starts in mode 1, and the destructor puts
  // the earlier mode back, so a test may switch modes without restoring anything.
  AssemblyTest() { m_previousMode = ch_SetRingBuildMode(1); }
  ~AssemblyTest() override { ch_SetRingBuildMode(m_previousMode); }

  // The four sides of a square, each an edge between corner nodes, counter-clockwise.
  std::vector<std::int32_t> square(std::int32_t x, std::int32_t y, std::int32_t size) {
    const std::int32_t a = node(x, y), b = node(x + size, y), c = node(x + size, y + size), d = node(x, y + size);
    // A braced list is evaluated left to right, so the sides are created in ring order. The tests
    // count on this: they expect s[0] to have the smallest index of its square and to lead the
    // chain.
    return {edge(a, b), edge(b, c), edge(c, d), edge(d, a)};
  }
  Refs lineRefs(std::int32_t line) {
    // The references are copied into a vector, so a test can go on comparing them after later
    // calls change the tables.
    const ChLineRecord& record = t().lines.records[line];
    return {record.refs, record.refs + record.refCount};
  }
  Refs areaRings(std::int32_t area) {
    // A ring is a line reference or, with kChKindEdge set, a bare edge. Check that bit before
    // using the index in the line table.
    const ChAreaRecord& record = t().areas.records[area];
    return {record.refs, record.refs + record.refCount};
  }
  std::int32_t assemble(Refs refs, std::vector<std::int32_t>& areas) {
    // Each slot is filled with -7 to show which ones the call wrote. The extra slot means areas[0]
    // exists even for an empty list. refs is taken by value, so any reordering in the call stays
    // out of the caller's list.
    areas.assign(refs.size() + 1, -7);
    return ch_AssembleRings(&topo, areas.data(), static_cast<std::int32_t>(refs.size()), refs.data());
  }

 private:
  int m_previousMode = 1;
};

TEST_F(AssemblyTest, ChainingOrdersTurnsAndRotates) {
  const std::vector<std::int32_t> s = square(0, 0, 10);
  // s[2] leads and points forward, so the reversed s[0] and s[1] are turned to follow it. That
  // gives s[2], s[3], s[0], s[1], and the rotation then brings s[0] to the front.
  Refs refs = {fwd(s[2]), rev(s[0]), fwd(s[3]), rev(s[1])};
  EXPECT_EQ(ch_ChainEdgeRefs(&topo, 4, refs.data()), 4);
  EXPECT_EQ(refs, (Refs{fwd(s[0]), fwd(s[1]), fwd(s[2]), fwd(s[3])}));
  EXPECT_EQ(ch_ChainNotClosed(&topo, 4, refs.data()), 0);
  // An open chain, with an edge that belongs elsewhere left behind in its place.
  const std::int32_t far = edge(node(50, 50), node(60, 50));
  // s[0] ends where s[1] begins, so it goes in front of the first reference. The result counts the
  // two chained references, and the unrelated edge moves behind them.
  Refs open = {fwd(s[1]), fwd(far), fwd(s[0])};
  EXPECT_EQ(ch_ChainEdgeRefs(&topo, 3, open.data()), 2);
  EXPECT_EQ(open, (Refs{fwd(s[0]), fwd(s[1]), fwd(far)}));
  EXPECT_EQ(ch_ChainNotClosed(&topo, 2, open.data()), 1);
  // A loop closed on itself.
  const std::int32_t loopNode = node(70, 70);
  // Both ends are the same node, so the chain is complete after one reference and the count is 1
  // even though another edge follows.
  const std::int32_t loop = edge(loopNode, loopNode, {{80, 70}, {80, 80}});
  Refs single = {fwd(loop), fwd(far)};
  EXPECT_EQ(ch_ChainEdgeRefs(&topo, 2, single.data()), 1);
  EXPECT_EQ(ch_RingIsOpen(&topo, chMakeRef(loop, kChKindEdge)), 0);
  EXPECT_EQ(ch_RingIsOpen(&topo, chMakeRef(far, kChKindEdge)), 1);
}

TEST_F(AssemblyTest, LollipopGivesItsLoopFirst) {
  const std::int32_t t0 = node(-20, 0), t1 = node(-10, 0);
  const std::vector<std::int32_t> s = square(0, 0, 10);
  const std::int32_t corner = t().edges.records[s[0]].beginNode;
  const std::int32_t stick1 = edge(t0, t1), stick2 = edge(t1, corner);
  // Appended: the chain runs up the stick and round the square.
  Refs appended = {fwd(stick1), fwd(s[1]), fwd(stick2), fwd(s[0]), fwd(s[2]), fwd(s[3])};
  // All six edges connect, yet only the four that close are counted. The two stick edges follow
  // the loop in the array, so a caller can still find them after the counted part.
  EXPECT_EQ(ch_ChainEdgeRefs(&topo, 6, appended.data()), 4);
  EXPECT_EQ(Refs(appended.begin(), appended.begin() + 4), (Refs{fwd(s[0]), fwd(s[1]), fwd(s[2]), fwd(s[3])}));
  EXPECT_EQ(Refs(appended.begin() + 4, appended.end()), (Refs{fwd(stick1), fwd(stick2)}));
  // Prepended: the chain starts in the square and reaches the stick backwards.
  Refs prepended = {fwd(s[3]), fwd(stick2), fwd(s[2]), fwd(s[1]), fwd(s[0])};
  // s[3] ends at the corner where both s[0] and stick2 continue. Whichever is taken there, the
  // counted part must be the closed square without the stick.
  const std::int32_t n = ch_ChainEdgeRefs(&topo, 5, prepended.data());
  EXPECT_EQ(n, 4);
  EXPECT_EQ(ch_ChainNotClosed(&topo, n, prepended.data()), 0);
  EXPECT_EQ(chRefIndex(prepended[0]), s[0]);
}

TEST_F(AssemblyTest, RotateAndAreaFromChain) {
  // Index 3 occurs twice. The first occurrence, marked by 0x10, must lead, and the cyclic order 3,
  // 9, 3, 5 is kept.
  Refs refs = {chMakeRef(5, 0), chMakeRef(3, 0x10), chMakeRef(9, 0), chMakeRef(3, 0)};
  ch_RotateMinFirst(4, refs.data());
  EXPECT_EQ(refs, (Refs{chMakeRef(3, 0x10), chMakeRef(9, 0), chMakeRef(3, 0), chMakeRef(5, 0)}));
  const std::vector<std::int32_t> outer = square(0, 0, 30);
  const std::vector<std::int32_t> hole = square(10, 10, 10);
  // Two closed runs in one list: the outer square counter-clockwise, then the hole walked
  // backwards and so clockwise. The list is split where the first run gets back to its start.
  const Refs chain = {fwd(outer[0]), fwd(outer[1]), fwd(outer[2]), fwd(outer[3]),
                      rev(hole[3]),  rev(hole[2]),  rev(hole[1]),  rev(hole[0])};
  const std::int32_t area = ch_AreaFromEdgeChain(&topo, 8, chain.data());
  ASSERT_NE(area, 0);
  const Refs rings = areaRings(area);
  ASSERT_EQ(rings.size(), 2u);
  const ChLineRecord& first = t().lines.records[chRefIndex(rings[0])];
  const ChLineRecord& second = t().lines.records[chRefIndex(rings[1])];
  // kChElemOrientation is set on the counter-clockwise ring and clear on the clockwise one, while
  // both are flagged as closed.
  EXPECT_EQ(first.flags & (kChElemClosedRing | kChElemOrientation), kChElemClosedRing | kChElemOrientation);
  EXPECT_EQ(second.flags & (kChElemClosedRing | kChElemOrientation), kChElemClosedRing);
  // The references are stored in the order given: this ring still starts at hole[3], with no
  // rotation to the smallest index.
  EXPECT_EQ(lineRefs(chRefIndex(rings[1])), Refs(chain.begin() + 4, chain.end()));
  const Refs bad = {chMakeRef(99, 0)};
  EXPECT_EQ(ch_AreaFromEdgeChain(&topo, 1, bad.data()), 0);
}

TEST_F(AssemblyTest, SquareInAnyOrderBecomesOneArea) {
  const std::vector<std::int32_t> s = square(0, 0, 10);
  std::vector<std::int32_t> areas;
  ASSERT_EQ(assemble({rev(s[2]), fwd(s[1]), rev(s[3]), fwd(s[0])}, areas), 1);
  const Refs rings = areaRings(areas[0]);
  ASSERT_EQ(rings.size(), 1u);
  // Mode 1 is on, but a ring of four edges still needs a line; only a ring of one edge can be
  // stored without it.
  ASSERT_FALSE(rings[0] & kChKindEdge);
  const std::int32_t line = chRefIndex(rings[0]);
  // The chain runs the way its first reference points (clockwise here) and
  // starts at the smallest edge index.
  EXPECT_EQ(lineRefs(line), (Refs{rev(s[0]), rev(s[3]), rev(s[2]), rev(s[1])}));
  EXPECT_EQ(t().lines.records[line].flags & (kChElemClosedRing | kChElemOrientation), kChElemClosedRing);
}

TEST_F(AssemblyTest, NestingMakesHolesAndIslands) {
  const std::vector<std::int32_t> big = square(0, 0, 100), middle = square(20, 20, 60), small = square(40, 40, 20);
  auto all = [](std::initializer_list<std::vector<std::int32_t>> squares) {
    Refs refs;
    for (const auto& s : squares)
      for (const std::int32_t e : s) refs.push_back(fwd(e));
    return refs;
  };
  std::vector<std::int32_t> areas;
  // The hole is listed before the square around it, so nesting has to come from the geometry and
  // not from list order.
  ASSERT_EQ(assemble(all({middle, big}), areas), 1);
  EXPECT_EQ(areaRings(areas[0]).size(), 2u);
  // Rings of even depth start areas in list order: the island comes first.
  ASSERT_EQ(assemble(all({small, big, middle}), areas), 2);
  const Refs island = areaRings(areas[0]), outer = areaRings(areas[1]);
  ASSERT_EQ(outer.size(), 2u);
  EXPECT_EQ(island.size(), 1u);
  // Within an area the outer ring comes before its hole. The hole's line keeps its edges forward
  // too, so it is not turned to run against the outer ring.
  EXPECT_EQ(lineRefs(chRefIndex(outer[0])).front(), fwd(big[0]));
  EXPECT_EQ(lineRefs(chRefIndex(outer[1])).front(), fwd(middle[0]));
  EXPECT_EQ(lineRefs(chRefIndex(island[0])).front(), fwd(small[0]));
}

TEST_F(AssemblyTest, CrossingRingsGoTouchingRingsStay) {
  const std::vector<std::int32_t> first = square(0, 0, 10), crossing = square(5, 5, 10);
  // The touching square reuses this node, so the two squares share a corner and no edge.
  const std::int32_t corner = t().edges.records[first[1]].endNode;  // (10,10)
  const std::int32_t b = node(20, 10), c = node(20, 20), d = node(10, 20);
  const std::vector<std::int32_t> touching = {edge(corner, b), edge(b, c), edge(c, d), edge(d, corner)};
  Refs refs;
  for (const auto* s : {&first, &crossing, &touching})
    for (const std::int32_t e : *s) refs.push_back(fwd(e));
  std::vector<std::int32_t> areas;
  // The middle square cuts the first at (10,5) and (5,10) and the touching one at (15,10) and
  // (10,15). It alone is dropped, which leaves two rings meeting at one node.
  ASSERT_EQ(assemble(refs, areas), 2);
  EXPECT_EQ(lineRefs(chRefIndex(areaRings(areas[0])[0])).front(), fwd(first[0]));
  EXPECT_EQ(lineRefs(chRefIndex(areaRings(areas[1])[0])).front(), fwd(touching[0]));
}

TEST_F(AssemblyTest, NothingClosesOrOnlyDegenerateLoops) {
  const std::int32_t a = node(0, 0), b = node(10, 0);
  const std::int32_t open = edge(a, b);
  const std::int32_t stub = edge(a, a);  // two vertices, one node: ignored
  std::vector<std::int32_t> areas;
  // Both calls return 0, so the count alone does not tell them apart: with no closed chain
  // areas[0] receives CH_EMPTY_LIST, while the ignored stub leaves it untouched.
  EXPECT_EQ(assemble({fwd(open)}, areas), 0);
  EXPECT_EQ(areas[0], CH_EMPTY_LIST);
  EXPECT_EQ(assemble({fwd(stub)}, areas), 0);
  EXPECT_EQ(areas[0], -7);  // no error code written
}

TEST_F(AssemblyTest, TheSwitchDecidesWhatASingleClosedEdgeBecomes) {
  const std::int32_t at = node(0, 0);
  const std::int32_t loop = edge(at, at, {{0, 10}, {10, 10}});  // clockwise
  std::vector<std::int32_t> areas;
  ASSERT_EQ(assemble({fwd(loop)}, areas), 1);
  // The mask keeps the index and the kind bit and ignores the other low bits, such as direction.
  EXPECT_EQ(areaRings(areas[0]).front() & (0xFFFFFF00u | kChKindEdge), chMakeRef(loop, kChKindEdge));
  // With no line in between, the closed and orientation flags are on the edge record itself.
  EXPECT_EQ(t().edges.records[loop].flags & (kChElemClosedRing | kChElemOrientation), kChElemClosedRing);
  ch_SetRingBuildMode(0);
  ASSERT_EQ(assemble({fwd(loop)}, areas), 1);
  const ChElementRef ring = areaRings(areas[0]).front();
  ASSERT_FALSE(ring & kChKindEdge);
  EXPECT_EQ(lineRefs(chRefIndex(ring)), Refs{fwd(loop)});
}

TEST_F(AssemblyTest, ReassemblingACanonicalAreaWritesNothing) {
  ch_SetRingBuildMode(0);
  const std::vector<std::int32_t> s = square(0, 0, 10);
  const std::int32_t l = line({fwd(s[0]), fwd(s[1]), fwd(s[2]), fwd(s[3])});
  const std::int32_t plot = area({chMakeRef(l, 0)});
  // Recording starts after the setup, so the journal and change log show only what the two
  // reassembly calls write. The ring is already in chained order and starts at s[0], which leaves
  // nothing to change.
  track();
  restartLog();
  EXPECT_EQ(ch_ReassembleArea(&topo, plot), CH_OK);
  EXPECT_EQ(ch_ReassembleAll(&topo), CH_OK);
  EXPECT_TRUE(journal().empty());
  EXPECT_TRUE(changeLog().empty());
}

TEST_F(AssemblyTest, ReassemblyReordersLinesAndRebuildsRings) {
  ch_SetRingBuildMode(0);
  const std::vector<std::int32_t> s = square(0, 0, 10);
  const std::int32_t l = line({fwd(s[2]), rev(s[0]), fwd(s[3]), fwd(s[1])});
  // The line is rewritten in place: the same index l afterwards holds the ordered references, with
  // s[0] turned forward.
  EXPECT_EQ(ch_ReassembleLine(&topo, l), CH_OK);
  EXPECT_EQ(lineRefs(l), (Refs{fwd(s[0]), fwd(s[1]), fwd(s[2]), fwd(s[3])}));
  // A line ring holding two loops: each becomes a ring of its own, the old
  // line goes. With the switch clear a loop of one edge becomes a line too.
  const std::int32_t at = node(3, 3);
  const std::int32_t loop = edge(at, at, {{3, 6}, {6, 6}, {6, 3}});
  // Five references in one line, closing twice: after the four sides, and again after the single
  // loop edge.
  const std::int32_t both = line({fwd(s[0]), fwd(s[1]), fwd(s[2]), fwd(s[3]), fwd(loop)});
  const std::int32_t plot = area({chMakeRef(both, 0)});
  EXPECT_EQ(ch_ReassembleArea(&topo, plot), CH_OK);
  const Refs rings = areaRings(plot);
  ASSERT_EQ(rings.size(), 2u);
  EXPECT_FALSE(chart::model::isLiveElement(&topo, kChKindLine, both));
  EXPECT_EQ(lineRefs(chRefIndex(rings[0])).size(), 4u);  // the square holds the loop: it comes first
  EXPECT_EQ(lineRefs(chRefIndex(rings[1])), Refs{fwd(loop)});
  // With the switch set a line of one edge gives way to the edge itself.
  ch_SetRingBuildMode(1);
  // The same area is rebuilt from its own rings. Only the one-edge ring changes form; the count
  // stays at two and the loop is still second.
  EXPECT_EQ(ch_ReassembleArea(&topo, plot), CH_OK);
  const Refs edgeRings = areaRings(plot);
  ASSERT_EQ(edgeRings.size(), 2u);
  EXPECT_EQ(edgeRings[1] & (0xFFFFFF00u | kChKindEdge), chMakeRef(loop, kChKindEdge));
}

}  // namespace
