/*
 * Checks the basic topology calls on small charts: setup and release, the extent, lookups and
 * backward walks over the element tables, and two process-wide settings. Most tests fill the
 * tables through the builder, call one function and then read the topology's fields directly. Two
 * conventions run through the expectations: slot 0 of a table holds no element, so 0 can mean
 * "none", and an extent includes its minimum but not its maximum. Killed elements keep their
 * slots, so indices taken earlier stay valid while searches pass over them.
 */
#include "chart/model/topology.h"

#include <gtest/gtest.h>

#include "chart/model/element_tables.h"
#include "tests/chart/topology_builder.h"

namespace {

using chart::test::TopologyBuilder;

TEST(Topology, NewTopologyHasCountOneAndCapacitiesInSteps) {
  ChTopology topology{};
  ASSERT_EQ(ch_InitEmptyTopology(&topology, 1000, 0, 4095, 4096, 0, 10000, kChHasCrossRefs), CH_OK);
  const ChElementTables& t = *topology.tables;
  EXPECT_EQ(t.layout, 2);
  EXPECT_EQ(t.presence, kChHasCrossRefs);
  EXPECT_EQ(t.nodes.capacity, 4096);   // 4095 + 1 fits one step
  EXPECT_EQ(t.edges.capacity, 8192);   // 4096 + 1 needs two
  EXPECT_EQ(t.lines.capacity, 4096);   // nothing asked: one step
  // 10000 + 1 slots need three steps of 4096, which is 12288.
  EXPECT_EQ(t.areas.capacity, 12288);
  // An empty table already counts its reserved slot 0, so count starts at 1 while live starts at
  // 0.
  for (const auto* group : {&t.nodes.count, &t.edges.count, &t.lines.count, &t.areas.count}) EXPECT_EQ(*group, 1);
  EXPECT_EQ(t.nodes.live + t.edges.live + t.lines.live + t.areas.live, 0);
  EXPECT_NE(t.nodes.crossRefs, nullptr);
  EXPECT_NE(t.areas.crossRefs, nullptr);
  EXPECT_EQ(t.nodes.idAttrs, nullptr);  // presence 2 not asked for
  EXPECT_EQ(t.lines.side, nullptr);
  // Bounded x, unbounded y.
  EXPECT_EQ(topology.xmin, 0);
  EXPECT_EQ(topology.xmax, 1000);
  EXPECT_EQ(topology.width, 1000);
  EXPECT_EQ(topology.ymin, INT32_MIN);
  EXPECT_EQ(topology.ymax, INT32_MAX);
  // The full 32-bit range has no span that fits a signed 32-bit field, so 0 marks an unbounded
  // direction.
  EXPECT_EQ(topology.height, 0);
  ch_FreeTopology(&topology);
  EXPECT_EQ(topology.tables, nullptr);
  EXPECT_EQ(topology.elementHeap, nullptr);
}

TEST(Topology, ExtentIsHalfOpen) {
  TopologyBuilder topo(kChHasCrossRefs, 100, 50);
  struct Case {
    _xy_ point;
    int outside;
  } cases[] = {
      {{0, 0}, 0},    {{99, 49}, 0},  {{100, 0}, 1}, {{0, 50}, 1},
      {{-1, 0}, 1},   {{50, -1}, 1},  {{INT32_MAX, 0}, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ch_PointOutsideExtent(topo.get(), c.point), c.outside) << c.point.x << "," << c.point.y;
  TopologyBuilder unbounded;
  EXPECT_EQ(ch_PointOutsideExtent(unbounded.get(), {INT32_MIN, INT32_MIN}), 0);
  EXPECT_EQ(ch_PointOutsideExtent(unbounded.get(), {INT32_MAX, 0}), 1);  // the maximum is outside
}

TEST(Topology, FitBorderOfNothingIsUnbounded) {
  TopologyBuilder topo(kChHasCrossRefs, 10, 10);
  ch_FitBorder(topo.get());
  EXPECT_EQ(topo.get()->xmin, INT32_MIN);
  EXPECT_EQ(topo.get()->ymin, INT32_MIN);
  EXPECT_EQ(topo.get()->xmax, INT32_MAX);
  EXPECT_EQ(topo.get()->ymax, INT32_MAX);
  EXPECT_EQ(topo.get()->width, 0);
  EXPECT_EQ(topo.get()->height, 0);
}

TEST(Topology, FitBorderOfOneNodeCoversItHalfOpen) {
  TopologyBuilder topo;
  topo.node(5, 7);
  ch_FitBorder(topo.get());
  EXPECT_EQ(topo.get()->xmin, 5);
  EXPECT_EQ(topo.get()->xmax, 6);
  EXPECT_EQ(topo.get()->ymin, 7);
  EXPECT_EQ(topo.get()->ymax, 8);
  EXPECT_EQ(topo.get()->width, 1);
  EXPECT_EQ(topo.get()->height, 1);
  EXPECT_EQ(ch_PointOutsideExtent(topo.get(), {5, 7}), 0);
}

TEST(Topology, FitBorderTakesEdgeBoxesAndSkipsDeadNodes) {
  TopologyBuilder topo;
  const std::int32_t gone = topo.node(-500, -500);
  topo.node(10, 20);
  topo.edge({{0, 30}, {40, 25}}, 0, 0);
  topo.killNode(gone);
  ch_FitBorder(topo.get());
  // The edge's box spans x 0 to 40 and y 25 to 30, and the live node lowers the y minimum to 20.
  // One past the maxima gives 41 and 31, hence the height 31 - 20 = 11. Had the dead node counted,
  // both minima would be -500.
  EXPECT_EQ(topo.get()->xmin, 0);
  EXPECT_EQ(topo.get()->ymin, 20);
  EXPECT_EQ(topo.get()->xmax, 41);
  EXPECT_EQ(topo.get()->ymax, 31);
  EXPECT_EQ(topo.get()->width, 41);
  EXPECT_EQ(topo.get()->height, 11);
}

// The usual maximum plus one would wrap round to INT32_MIN here and leave the extent inverted, so
// the upper bound has to stay at INT32_MAX.
TEST(Topology, FitBorderAtTheTopOfTheRangeDoesNotWrap) {
  TopologyBuilder topo;
  topo.node(INT32_MAX, 0);
  ch_FitBorder(topo.get());
  EXPECT_EQ(topo.get()->xmax, INT32_MAX);
  EXPECT_GT(topo.get()->xmax, topo.get()->xmin);
}

// One coordinate of INT32_MIN is enough to make a point null, whatever the other holds.
TEST(Topology, NullPoints) {
  EXPECT_EQ(ch_IsNullPoint({INT32_MIN, 5}), 1);
  EXPECT_EQ(ch_IsNullPoint({5, INT32_MIN}), 1);
  EXPECT_EQ(ch_IsNullPoint(kChNullPoint), 1);
  EXPECT_EQ(ch_IsNullPoint({0, 0}), 0);
}

TEST(Topology, FindNodeAtAndBackwardWalks) {
  TopologyBuilder topo;
  const std::int32_t a = topo.node(1, 1);
  const std::int32_t b = topo.node(2, 2);
  const std::int32_t c = topo.node(2, 2);
  const std::int32_t d = topo.node(3, 3);
  EXPECT_EQ(ch_FindNodeAt(topo.get(), {2, 2}), b);  // the lowest of two
  topo.killNode(b);
  EXPECT_EQ(ch_FindNodeAt(topo.get(), {2, 2}), c);
  EXPECT_EQ(ch_FindNodeAt(topo.get(), {9, 9}), 0);

  const ChNodeRecord* table = topo.tables().nodes.records;
  EXPECT_EQ(ch_PrevNodeRecord(&table[d], table), &table[c]);
  EXPECT_EQ(ch_PrevNodeRecord(&table[c], table), &table[a]);  // b is dead
  // The walk ends before slot 0 and reports null, not a pointer to the reserved record.
  EXPECT_EQ(ch_PrevNodeRecord(&table[a], table), nullptr);

  const std::int32_t e1 = topo.edge({{0, 0}, {1, 1}});
  topo.edge({{0, 0}, {1, 1}}, 0, 0, kChEdge3D);  // not connected
  const std::int32_t e3 = topo.edge({{0, 0}, {2, 1}});
  const ChEdgeRecord* edges = topo.tables().edges.records;
  EXPECT_EQ(ch_PrevConnectedEdge(&edges[e3], topo.get()), &edges[e1]);
  EXPECT_EQ(ch_PrevConnectedEdge(&edges[e1], topo.get()), nullptr);

  // The long ones of the backward walk, in its order: neither the free 3D
  // edge nor one of exactly the limit's vertices counts.
  const std::int32_t long4 = topo.edge({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
  topo.edge({{0, 0}, {1, 0}, {2, 0}, {3, 0}}, 0, 0, kChEdge3D);
  const std::int32_t three = topo.edge({{0, 0}, {1, 0}, {2, 0}});
  const std::int32_t long5 = topo.edge({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});
  // The limit is exclusive: with 3, the edges of 5 and 4 vertices qualify and the one of exactly 3
  // does not. Results run from the highest slot down.
  EXPECT_EQ(chart::model::connectedEdgesLongerThan(topo.get(), 3), (std::vector<std::int32_t>{long5, long4}));
  EXPECT_EQ(chart::model::connectedEdgesLongerThan(topo.get(), 1), (std::vector<std::int32_t>{long5, three, long4, e3, e1}));
}

TEST(Topology, AddUniqueIndex) {
  // The call receives no capacity, so the caller must leave room for one more entry.
  std::int32_t list[4] = {};
  std::int32_t count = 0;
  EXPECT_EQ(ch_AddUniqueIndex(&count, 7, list), 1);
  EXPECT_EQ(ch_AddUniqueIndex(&count, 9, list), 1);
  EXPECT_EQ(ch_AddUniqueIndex(&count, 7, list), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(list[1], 9);
}

// Each setter returns the value it replaces. The test puts mode 1 and the null callback back,
// because later tests in the same process would otherwise see its changes.
TEST(Topology, RingBuildModeAndCallbackAreProcessWide) {
  EXPECT_EQ(ch_GetRingBuildMode(), 1);
  EXPECT_EQ(ch_SetRingBuildMode(0), 1);
  EXPECT_EQ(ch_GetRingBuildMode(), 0);
  EXPECT_EQ(ch_SetRingBuildMode(1), 0);

  static int calls = 0;
  auto callback = [](ChTopology*, std::uint32_t, std::int32_t, int) { ++calls; };
  EXPECT_EQ(ch_SetTopologyCallback(callback), nullptr);
  chart::model::notifyElementChange(nullptr, 1, 1, 0);
  // The plus sign turns the captureless lambda into a plain function pointer, which can be
  // compared with the returned one.
  EXPECT_EQ(ch_SetTopologyCallback(nullptr), +callback);
  chart::model::notifyElementChange(nullptr, 1, 1, 0);
  EXPECT_EQ(calls, 1);
}

TEST(Topology, FreeTopologyAcceptsNullAndIsRepeatable) {
  ch_FreeTopology(nullptr);
  ChTopology topology{};
  ASSERT_EQ(ch_InitEmptyTopology(&topology, 0, 0, 0, 0, 0, 0, 0), CH_OK);
  ch_FreeTopology(&topology);
  // The second call meets the pointers the first one cleared, so nothing is released twice.
  ch_FreeTopology(&topology);
  EXPECT_EQ(topology.scratchHeap, nullptr);
}

}  // namespace
