// Rebuilding one area from its edges.

#include "chart/algorithms/area_reassembly.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "chart/model/change_log.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/edge_ref_lists.h"
#include "chart/model/feature_table.h"
#include "support/tool/tool_heap.h"
#include "tests/chart/algorithms/algorithm_fixture.h"

namespace {

class AreaReassembly : public chart::test::AlgorithmFixture {
 protected:
  // Counts the area's own references. Each names a ring, which is either a closed edge or a line
  // made of several edges.
  std::int32_t ringCount(std::int32_t area) { return t().areas.records[area].refCount; }
};

// A ring that crosses itself (a bow tie) becomes two areas; the area's
// features get one copy on the second, with a new identifier and the same links.
TEST_F(AreaReassembly, ASelfCrossingAreaBecomesSeveralAreas) {
  const std::int32_t start = makeNode({0, 0});
  // The path runs (0,0), (1000,1000), (1000,0), (0,1000) and back. Its first and third segments
  // cross at (500,500), which leaves one triangle on the left and one on the right.
  const std::int32_t bowTie = makeEdge(start, start, {{1000, 1000}, {1000, 0}, {0, 1000}});
  const std::int32_t area = makeArea({chMakeRef(bowTie, kChKindEdge)});
  const std::int32_t row = featureOn(chart::test::kLand, chMakeRef(area, kChKindArea));
  const std::int32_t other = featureOn(chart::test::kBuoy, chMakeRef(makeNode({5000, 5000}), kChKindNode));
  // Gives the land feature a link, so that the copy has something to carry over.
  ASSERT_EQ(ch_AddFeatureLink(row, other, kChLinkPeer, table), 0);
  const std::int32_t features = ch_FeatureCount(table);
  const std::int32_t areas = t().areas.live;

  // The result counts the areas after the split. The given area is used for one of them, so the
  // chart gains one area and one feature, not two.
  ASSERT_EQ(ReassembleArea(chart, area), 2);
  EXPECT_EQ(t().areas.live, areas + 1);
  EXPECT_EQ(ch_FeatureCount(table), features + 1);
  std::int32_t copies = 0;
  for (std::int32_t r = 0; r < table->rowCount; ++r) {
    const ChFeature* f = ch_FeatureAt(table, r);
    // Passes over the original, free rows and the buoy, which leaves only copies of the land
    // feature.
    if (r == row || !(f->flags & kChFeatureLive) || ch_GetFeatureCode(f) != chart::test::kLand) continue;
    ++copies;
    // The low four bits of a geometry reference hold the element kind, so they are compared apart
    // from the index.
    EXPECT_EQ(f->geomRef & 0x0F, kChKindArea);
    EXPECT_NE(chRefIndex(f->geomRef), area);
    EXPECT_FALSE(*ch_GetFeatureId(table, r) == *ch_GetFeatureId(table, row));
    ASSERT_EQ(f->linkCount, 1u);
    // A link word carries the row of its target above the low eight bits.
    EXPECT_EQ(ch_GetFeatureLinks(f, table)[0] >> 8, static_cast<std::uint32_t>(other));
  }
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(ch_FeatureAt(table, row)->geomRef, chMakeRef(area, kChKindArea));
}

TEST_F(AreaReassembly, ASlitDisappears) {
  const std::int32_t a = makeNode({0, 0}), b = makeNode({1000, 0}), c = makeNode({1000, 1000}),
                     d = makeNode({0, 1000}), s = makeNode({500, 500});
  const std::int32_t ab = makeEdge(a, b), bs = makeEdge(b, s), bc = makeEdge(b, c), cd = makeEdge(c, d),
                     da = makeEdge(d, a);
  // The ring leaves the square at (1000,0), runs to the middle along bs and returns by the same
  // edge. That detour encloses nothing, so only four of the six references should remain.
  const std::int32_t ring = makeLine({chMakeRef(ab, 0), chMakeRef(bs, 0), chMakeRef(bs, kChRefReversed),
                                      chMakeRef(bc, 0), chMakeRef(cd, 0), chMakeRef(da, 0)});
  const std::int32_t area = makeArea({chMakeRef(ring, 0)});
  featureOn(chart::test::kLand, chMakeRef(area, kChKindArea));
  ASSERT_EQ(ReassembleArea(chart, area), 1);
  std::int32_t edges = 0;
  for (std::int32_t k = 0; k < ringCount(area); ++k) {
    const ChElementRef r = t().areas.records[area].refs[k];
    // A rebuilt ring may be a single edge or a line of edges. Both forms are counted, so the test
    // does not depend on which one was chosen.
    if (r & kChKindEdge) {
      EXPECT_NE(chRefIndex(r), bs);
      ++edges;
    } else {
      for (ChElementRef e : lineRefs(chRefIndex(r))) {
        EXPECT_NE(chRefIndex(e), bs);
        ++edges;
      }
    }
  }
  EXPECT_EQ(edges, 4);
  // The old ring goes; its slit edge is left unused for the next purge.
  EXPECT_FALSE(live(kChKindLine, ring));
}

TEST_F(AreaReassembly, NoRingLeavesTheAreaAsItWas) {
  const std::int32_t n = makeNode({10, 10});
  // An edge from a node to itself without inner points has no extent and so cannot form a ring.
  // The result 0 means that nothing was rebuilt, the same answer as for area 0 or a null chart.
  const std::int32_t point = makeEdge(n, n);
  const std::int32_t area = makeArea({chMakeRef(point, kChKindEdge)});
  EXPECT_EQ(ReassembleArea(chart, area), 0);
  EXPECT_TRUE(live(kChKindArea, area));
  EXPECT_EQ(t().areas.records[area].refs[0] >> 8, static_cast<std::uint32_t>(point));
  EXPECT_EQ(ReassembleArea(chart, 0), 0);
  EXPECT_EQ(ReassembleArea(nullptr, area), 0);
}

// Two edges of one ring that cross each other (a bow tie of two edges)
// are split at the crossing first, so the ring falls into two areas.
TEST_F(AreaReassembly, EdgesOfTheAreaThatCrossEachOtherAreSplitThere) {
  const std::int32_t a = makeNode({0, 0}), b = makeNode({0, 1000});
  // The first edge runs (0,0), (1000,0), (0,1000), the second (0,1000), (1000,1000), (0,0). Their
  // slanting segments meet at (500,500), where neither edge has a vertex.
  const std::int32_t first = makeEdge(a, b, {{1000, 0}});
  const std::int32_t second = makeEdge(b, a, {{1000, 1000}});
  const std::int32_t ring = makeLine({chMakeRef(first, 0), chMakeRef(second, 0)});
  const std::int32_t area = makeArea({chMakeRef(ring, 0)});
  featureOn(chart::test::kLand, chMakeRef(area, kChKindArea));
  ASSERT_EQ(ReassembleArea(chart, area), 2);
  bool crossingNode = false;
  // The index of the new node is not known beforehand, so the whole table is searched, from 1. The
  // live check comes first because a freed record may still hold old coordinates.
  for (std::int32_t n = 1; n < t().nodes.count; ++n)
    crossingNode |= live(kChKindNode, n) && t().nodes.records[n].x == 500 && t().nodes.records[n].y == 500;
  EXPECT_TRUE(crossingNode);
}

TEST_F(AreaReassembly, EdgesWithoutExtentLeaveTheRing) {
  const std::int32_t a = makeNode({0, 0}), b = makeNode({1000, 0}), c = makeNode({1000, 1000}),
                     d = makeNode({0, 1000});
  // Begins and ends at c, so it can stand between bc and cd without breaking the chain. The ring
  // then has five references but only four sides.
  const std::int32_t point = makeEdge(c, c);
  const std::int32_t ab = makeEdge(a, b), bc = makeEdge(b, c), cd = makeEdge(c, d), da = makeEdge(d, a);
  const std::int32_t ring = makeLine({chMakeRef(ab, 0), chMakeRef(bc, 0), chMakeRef(point, 0), chMakeRef(cd, 0),
                                      chMakeRef(da, 0)});
  const std::int32_t area = makeArea({chMakeRef(ring, 0)});
  ASSERT_EQ(ReassembleArea(chart, area), 1);
  std::int32_t count = 0;
  // The list is allocated on the tool heap and belongs to the caller, which is why the test frees
  // it at the end.
  ChElementRef* refs = ch_GetEdgeRefs(topo(), area, -1, nullptr, &count);
  ASSERT_NE(refs, nullptr);
  EXPECT_EQ(count, 4);
  for (std::int32_t i = 0; i < count; ++i) EXPECT_NE(chRefIndex(refs[i]), point);
  Tool_HeapFree(Tool_ProcessHeap(), refs);
}

// The old ring line goes only when nothing else uses it; the copies of the
// area's features on further areas are logged as changed features.
TEST_F(AreaReassembly, AnOldRingStaysWhileUsedAndCopiesAreLogged) {
  const std::int32_t start = makeNode({0, 0});
  const std::int32_t bowTie = makeEdge(start, start, {{1000, 1000}, {1000, 0}, {0, 1000}});
  const std::int32_t ring = makeLine({chMakeRef(bowTie, 0)});
  const std::int32_t area = makeArea({chMakeRef(ring, 0)});
  featureOn(chart::test::kLand, chMakeRef(area, kChKindArea));
  featureOn(chart::test::kLand, chMakeRef(ring, kChKindLine));  // the ring is a line object too
  // Remembers which rows were in use. Afterwards a live row that was free before, or lies past the
  // old end of the table, must be a copy.
  std::vector<bool> before;
  for (std::int32_t r = 0; r < table->rowCount; ++r) before.push_back(featureLive(r));
  // Started only once the elements exist, so the log holds the changes of the reassembly and not
  // those of the setup.
  ch_StartChangeLog(topo());
  ASSERT_EQ(ReassembleArea(chart, area), 2);
  EXPECT_TRUE(live(kChKindLine, ring));
  // Copied out while logging is still on, so the checks below do not depend on the log's memory
  // after the stop. The lower bound of 0 keeps a negative count from giving an end before the
  // start.
  std::vector<std::uint32_t> log(t().changeLog, t().changeLog + std::max(0, t().changeLogCount));
  ch_StopChangeLog(topo());
  std::int32_t copies = 0;
  for (std::int32_t r = 0; r < table->rowCount; ++r) {
    if (!featureLive(r) || (r < static_cast<std::int32_t>(before.size()) && before[static_cast<std::size_t>(r)]))
      continue;
    ++copies;
    // A changed feature is logged as a reference with its row as the index and 64 in the low bits.
    EXPECT_NE(std::find(log.begin(), log.end(), chMakeRef(r, 64)), log.end()) << r;
  }
  EXPECT_EQ(copies, 1);
}

// Duplicates join the same two nodes, in either order, with the same
// vertices either way round (the way back along a slit is the reverse).
TEST_F(AreaReassembly, DuplicateEdgesJoinTheSameNodesWithTheSameVerticesEitherWay) {
  const std::int32_t a = makeNode({0, 0}), b = makeNode({1000, 0}), c = makeNode({2000, 0});
  // With a single inner vertex the list reads the same both ways, so the reversed case differs
  // from the base in its node order only.
  const std::int32_t base = makeEdge(a, b, {{500, 300}});
  struct Case {
    const char* what;
    std::int32_t other;
    int expected;
  } cases[] = {
      {"same order", makeEdge(a, b, {{500, 300}}), 1},
      {"reversed", makeEdge(b, a, {{500, 300}}), 1},
      {"another inner vertex", makeEdge(a, b, {{500, 400}}), 0},
      {"another end node", makeEdge(a, c, {{500, 300}}), 0},
  };
  for (const Case& k : cases) {
    // Each pair is compared in both orders, since the answer must not depend on which edge comes
    // first.
    EXPECT_EQ(IsDuplicateEdge(topo(), base, k.other), k.expected) << k.what;
    EXPECT_EQ(IsDuplicateEdge(topo(), k.other, base), k.expected) << k.what;
  }
}

}  // namespace
