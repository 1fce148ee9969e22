/*
 * Charts with nodes or edges lying on top of each other are merged, and the tests check which
 * element survives and that its users now refer to it. Each test builds its elements through the
 * fixture, calls ch_MergeCoincident for one kind at a time, then reads liveness and references.
 * The call also purges unused elements of that kind, so a node, edge or line that is meant to
 * survive needs a user such as a feature or a higher element.
 */
#include "chart/algorithms/coincident_merging.h"

#include <gtest/gtest.h>

#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_attrs.h"
#include "tests/chart/algorithms/algorithm_fixture.h"

namespace {

using Refs = std::vector<ChElementRef>;

class CoincidentTest : public chart::test::AlgorithmFixture {};

TEST_F(CoincidentTest, NodesAtOnePosition) {
  // Both carry a feature, so neither is purged as unused. The first one made is kept, and the
  // feature of the second moves to it.
  const std::int32_t lone1 = makeNode({5, 5}), lone2 = makeNode({5, 5});
  const std::int32_t row = featureOn(chart::test::kBuoy, chMakeRef(lone2, kChKindNode));
  featureOn(chart::test::kBuoy, chMakeRef(lone1, kChKindNode));
  // Connected nodes at one position: merged, the edges follow.
  const std::int32_t a = makeNode({0, 0}), b = makeNode({10, 0}), b2 = makeNode({10, 0}), c = makeNode({20, 0});
  // The two edges meet at (10,0) but through separate nodes, b and b2. After the merge they share
  // b.
  const std::int32_t ab = makeEdge(a, b), bc = makeEdge(b2, c);
  // A connected and an isolated node at one position stay apart.
  const std::int32_t isolated = makeNode({20, 0});
  // Connected nodes with different attributes stay apart.
  const std::int32_t d = makeNode({30, 0}), d2 = makeNode({30, 0});
  // The edge makes d a connected node. The far ends of the two edges differ, (40,0) and (40,10),
  // so they are not merged either.
  makeEdge(d, makeNode({40, 0}));
  makeEdge(d2, makeNode({40, 10}));
  const std::uint8_t one = 1, two = 2;
  ASSERT_EQ(ch_SetElementAttr(topo(), kChKindNode, d, 75, &one, 1), CH_OK);
  ASSERT_EQ(ch_SetElementAttr(topo(), kChKindNode, d2, 75, &two, 1), CH_OK);
  ASSERT_EQ(ch_MergeCoincident(chart, kChKindNode), CH_OK);
  EXPECT_FALSE(live(kChKindNode, lone2));
  EXPECT_EQ(at(row)->geomRef, chMakeRef(lone1, kChKindNode));
  EXPECT_FALSE(live(kChKindNode, b2));
  EXPECT_EQ(t().edges.records[bc].beginNode, b);
  EXPECT_EQ(t().edges.records[ab].endNode, b);
  EXPECT_FALSE(live(kChKindNode, isolated));  // not merged with c, and unused: purged
  EXPECT_TRUE(live(kChKindNode, c));
  EXPECT_TRUE(live(kChKindNode, d) && live(kChKindNode, d2));
}

TEST_F(CoincidentTest, IsolatedAndConnectedNodesAreNotMerged) {
  const std::int32_t a = makeNode({0, 0}), b = makeNode({10, 0});
  makeEdge(a, b);
  const std::int32_t isolated = makeNode({10, 0});
  // The feature keeps the isolated node from being purged, so its survival shows that it was not
  // merged with b.
  featureOn(chart::test::kBuoy, chMakeRef(isolated, kChKindNode));
  ASSERT_EQ(ch_MergeCoincident(chart, kChKindNode), CH_OK);
  EXPECT_TRUE(live(kChKindNode, b));
  EXPECT_TRUE(live(kChKindNode, isolated));
}

TEST_F(CoincidentTest, ReversedEdgeIsReplacedAndPurged) {
  const std::int32_t a = makeNode({0, 0}), b = makeNode({20, 0});
  const std::int32_t kept = makeEdge(a, b, {{10, 5}});
  // Joins the same nodes as the kept edge but bends the other way, so it is no duplicate and has
  // to stay.
  const std::int32_t filler = makeEdge(a, b, {{10, -5}});
  const std::int32_t reversed = makeEdge(b, a, {{10, 5}});
  // The extra bit 0x40 is set to check that it is carried over when the edge in the reference is
  // replaced.
  const std::int32_t l = makeLine({chMakeRef(reversed, 0x40)});
  featureOn(chart::test::kContour, chMakeRef(l, kChKindLine));
  // A ring of the reversed edge and the filler, closed through both nodes.
  const std::int32_t ring = makeLine({chMakeRef(reversed, 0), chMakeRef(filler, 0)});
  const std::int32_t plot = makeArea({chMakeRef(ring, 0)});
  // An area ring that is an edge itself: a loop, and its reversed copy.
  const std::int32_t loopNode = makeNode({100, 0});
  const std::int32_t loop = makeEdge(loopNode, loopNode, {{110, 0}, {110, 10}});
  // The same triangle as the loop with its inner points in opposite order, so the two match only
  // when one is read backwards.
  const std::int32_t loopBack = makeEdge(loopNode, loopNode, {{110, 10}, {110, 0}});
  const std::int32_t ringArea = makeArea({chMakeRef(loopBack, kChKindEdge)});
  const std::int32_t edgeFeature = featureOn(chart::test::kContour, chMakeRef(reversed, kChKindEdge));
  ASSERT_EQ(ch_MergeCoincident(chart, kChKindEdge), CH_OK);
  EXPECT_FALSE(live(kChKindEdge, reversed));
  EXPECT_FALSE(live(kChKindEdge, loopBack));
  // The replaced edge ran from b to a and the kept one runs from a to b. The direction bit is
  // therefore turned on, so that the line still runs the same way.
  EXPECT_EQ(lineRefs(l), Refs{chMakeRef(kept, 0x40 | kChRefReversed)});
  EXPECT_EQ(lineRefs(ring), (Refs{chMakeRef(kept, kChRefReversed), chMakeRef(filler, 0)}));
  // The area's ring runs the kept loop backwards, so it still closes the same way.
  const ChElementRef part = t().areas.records[ringArea].refs[0];
  EXPECT_EQ(chRefIndex(part), loop);
  EXPECT_EQ(part & kChRefReversed, kChRefReversed);
  // The mask keeps the index and the direction bit and leaves the kind and other flag bits out of
  // the comparison.
  EXPECT_EQ(at(edgeFeature)->geomRef & 0xFFFFFF10u, chMakeRef(kept, kChRefReversed));
  EXPECT_TRUE(live(kChKindArea, plot));
}

TEST_F(CoincidentTest, PurgeOnlyKindsAndSingleNodes) {
  const std::int32_t a = makeNode({0, 0}), b = makeNode({10, 0});
  const std::int32_t e = makeEdge(a, b);
  // Both lines use the same edge, and only one has a feature. The purge takes the line without a
  // user and leaves the edge, which is of another kind.
  const std::int32_t unused = makeLine({chMakeRef(e, 0)});
  const std::int32_t used = makeLine({chMakeRef(e, 0)});
  featureOn(chart::test::kContour, chMakeRef(used, kChKindLine));
  ASSERT_EQ(ch_MergeCoincident(chart, kChKindLine), CH_OK);
  EXPECT_FALSE(live(kChKindLine, unused));
  EXPECT_TRUE(live(kChKindLine, used));
  EXPECT_TRUE(live(kChKindEdge, e));
  // Has neither an edge nor a feature, so it is purged although no other node lies there. Node a
  // stays because an edge uses it.
  const std::int32_t single = makeNode({50, 50});
  ASSERT_EQ(ch_MergeCoincident(chart, kChKindNode), CH_OK);
  EXPECT_FALSE(live(kChKindNode, single));
  EXPECT_TRUE(live(kChKindNode, a));
  EXPECT_EQ(ch_MergeCoincident(nullptr, kChKindNode), CH_BAD_TABLES);
}

}  // namespace
