// Cross-reference building, features of elements through their containers,
// node lookups, chart editions and projection comparison.

#include <gtest/gtest.h>

#include <vector>

#include "chart/model/cross_refs.h"
#include "chart/model/dataset_params.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_attrs.h"
#include "chart/model/element_tables.h"
#include "chart/model/element_users.h"
#include "chart/model/feature_links.h"
#include "chart/model/index_build.h"
#include "support/geodesy/gauss_kruger.h"
#include "support/geodesy/projection_ops.h"
#include "tests/chart/algorithms/algorithm_fixture.h"
#include "tests/chart/feature_fixture.h"
#include "tests/chart/user_lists_snapshot.h"

namespace {

using Rows = std::vector<std::uint32_t>;

// Writes nodes, edges, lines, areas and features straight into the tables, so no user list exists
// until a test runs one of the builds. The results are then read back through the feature queries
// or directly from the cross-reference tables. The helpers keep each group's count and live total
// in step by hand. Tests that need lists grown by real edits use the second fixture further down,
// and the last tests need no indexes at all.
class ElementUsersTest : public chart::test::FeatureFixture {
 protected:
  ChElementTables& tables() { return *chart->topology.tables; }

  std::int32_t edge(std::int32_t begin, std::int32_t end) {
    ChEdgeGroup& edges = tables().edges;
    // Takes the next row without checking the capacity, as line and area do too. A test that adds
    // thousands of elements has to reserve the rows first.
    const std::int32_t index = edges.count++;
    edges.records[index].flags = kChElemLive | kChEdgeConnected;
    edges.records[index].beginNode = begin;
    edges.records[index].endNode = end;
    ++edges.live;
    return index;
  }
  ChElementRef* refs(const std::vector<ChElementRef>& list) {
    // The record keeps this pointer, while the list passed in is usually a temporary that ends
    // with the call. The copy therefore lives on the topology's own element heap.
    auto* copy = static_cast<ChElementRef*>(Tool_HeapAlloc(chart->topology.elementHeap, list.size() * sizeof(ChElementRef)));
    std::copy(list.begin(), list.end(), copy);
    return copy;
  }
  std::int32_t line(const std::vector<ChElementRef>& list) {
    ChLineGroup& lines = tables().lines;
    const std::int32_t index = lines.count++;
    lines.records[index] = ChLineRecord{kChElemLive, {}, static_cast<std::int32_t>(list.size()), refs(list)};
    ++lines.live;
    return index;
  }
  std::int32_t area(const std::vector<ChElementRef>& list) {
    ChAreaGroup& areas = tables().areas;
    const std::int32_t index = areas.count++;
    areas.records[index] = ChAreaRecord{kChElemLive, static_cast<std::int32_t>(list.size()), refs(list)};
    ++areas.live;
    return index;
  }
  // A feature standing on the element (geometry set directly, as readers do).
  std::int32_t featureOn(ChElementRef ref) {
    const std::int32_t row = feature(chart::test::kBuoy);
    at(row)->geomRef = ref;
    at(row)->flags |= kChGeomLine;
    return row;
  }
  Rows features(std::uint32_t kind, std::int32_t index) {
    // The first entry of the returned list is the number of rows and the rows follow it: {3, 5, 6,
    // 7} gives 5, 6 and 7. A null list stands for no users or a refused request and becomes an
    // empty result. The caller has to free the list.
    std::uint32_t* list = ch_GetElementFeatures(chart, kind, index);
    if (!list) return {};
    Rows rows(list + 1, list + 1 + list[0]);
    Tool_HeapFree(Tool_ProcessHeap(), list);
    return rows;
  }
};

TEST_F(ElementUsersTest, FeaturesOfAnEdgeThroughItsContainers) {
  const std::int32_t n1 = node(0, 0);
  const std::int32_t n2 = node(10, 0);
  const std::int32_t e = edge(n1, n2);
  const std::int32_t l = line({chMakeRef(e, 0)});
  const std::int32_t direct = featureOn(chMakeRef(e, kChKindEdge));
  const std::int32_t onLine1 = featureOn(chMakeRef(l, kChKindLine));
  const std::int32_t onLine2 = featureOn(chMakeRef(l, kChKindLine));
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  // The edge's own feature comes first, then those of the line that contains it, which is also the
  // order in which they were created.
  EXPECT_EQ(features(kChKindEdge, e), (Rows{static_cast<std::uint32_t>(direct), static_cast<std::uint32_t>(onLine1),
                                            static_cast<std::uint32_t>(onLine2)}));

  const std::int32_t a = area({chMakeRef(e, kChKindEdge)});
  const std::int32_t onArea = featureOn(chMakeRef(a, kChKindArea));
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  // The connected bit added to the kind still selects the same edge. The area's feature joins the
  // three found before.
  const Rows all = features(kChKindEdge | kChRefConnected, e);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all.back(), static_cast<std::uint32_t>(onArea));
  // The area lies on the edge and not on the line, so its feature does not count for the line.
  EXPECT_EQ(features(kChKindLine, l).size(), 2u);
  EXPECT_EQ(features(kChKindArea, a), Rows{static_cast<std::uint32_t>(onArea)});
  // A node no point feature uses has none, whatever the edges ending there carry.
  EXPECT_TRUE(features(kChKindNode, n1).empty());
  EXPECT_TRUE(features(16, e).empty());
  EXPECT_TRUE(features(kChKindEdge, 999).empty());

  std::uint32_t buffer[8] = {};
  // Four features match but the limit is 2: two rows are written, 2 is returned and the third
  // entry keeps its 0.
  EXPECT_EQ(ch_CopyElementFeatures(chart, kChKindEdge, e, buffer, 2), 2);
  EXPECT_EQ(buffer[0], static_cast<std::uint32_t>(direct));
  EXPECT_EQ(buffer[1], static_cast<std::uint32_t>(onLine1));
  EXPECT_EQ(buffer[2], 0u);
  EXPECT_EQ(ch_CopyElementFeatures(chart, kChKindEdge, e, buffer, 0), 4);  // room for every live feature
  EXPECT_EQ(ch_CopyElementFeatures(chart, 16, e, buffer, 8), 0);
}

TEST_F(ElementUsersTest, WithoutCrossReferencesNoElementHasUsers) {
  const std::int32_t n = node(1, 1);
  featureOn(chMakeRef(n, kChKindNode));
  // The feature still names the node in its own row. The queries read only the lists, so without
  // them the answer is none and the feature rows are not searched instead.
  ch_DropIndexTables(&chart->topology, 1);
  EXPECT_TRUE(features(kChKindNode, n).empty());
  std::uint32_t buffer[4];
  EXPECT_EQ(ch_CopyElementFeatures(chart, kChKindNode, n, buffer, 4), 0);
}

TEST_F(ElementUsersTest, BuildIndexesRefusesAFeatureOnADeletedEdge) {
  const std::int32_t n1 = node(0, 0);
  const std::int32_t n2 = node(1, 0);
  const std::int32_t e = edge(n1, n2);
  featureOn(chMakeRef(e, kChKindEdge));
  // Clearing the flags directly leaves the feature's reference in place, now naming a dead edge.
  tables().edges.records[e].flags = 0;
  // The bit is cleared beforehand so that the check after the build shows that a failed build does
  // not set it.
  tables().presence &= ~kChHasCrossRefs;
  EXPECT_EQ(ch_BuildIndexes(chart), CH_BAD_INDEX);
  EXPECT_EQ(tables().presence & kChHasCrossRefs, 0u);
  // The element-user builds' own 5 passes through as well.
  tables().edges.records[e].flags = kChElemLive;
  // The feature's edge is live again, so the only dead element left is the node at the edge's far
  // end. The refusal now has to come from the edge, not from the feature.
  tables().nodes.records[n2].flags = 0;
  EXPECT_EQ(ch_BuildIndexes(chart), CH_BAD_INDEX);
}

TEST_F(ElementUsersTest, BuildIndexesOnAChartWithoutFeatures) {
  ch_FreeTopology(&chart->topology);
  // The last argument asks for no index tables, so those found after the build were made by the
  // build itself.
  ASSERT_EQ(ch_InitEmptyTopology(&chart->topology, 0, 0, 0, 0, 0, 0, 0), CH_OK);
  const std::int32_t n = node(3, 4);
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  EXPECT_NE(tables().presence & kChHasCrossRefs, 0u);
  ASSERT_NE(tables().nodes.crossRefs, nullptr);
  EXPECT_EQ(tables().nodes.crossRefs[n].featureUserCount, 0);
  EXPECT_NE(tables().areas.crossRefs, nullptr);
}

TEST_F(ElementUsersTest, RebuildReplacesFeatureUsers) {
  const std::int32_t n = node(3, 4);
  const std::int32_t row = featureOn(chMakeRef(n, kChKindNode));
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  // A second build must replace the list. Were it to append, the count below would be 2.
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  ASSERT_EQ(tables().nodes.crossRefs[n].featureUserCount, 1);
  EXPECT_EQ(tables().nodes.crossRefs[n].featureUsers[0], static_cast<std::uint32_t>(row));
}

// Users counted afresh per element on every build (two features on one
// line, one on an area), and a feature naming an element past the table
// refused before anything built earlier is let go.
TEST_F(ElementUsersTest, FeatureUsersAreCountedAfreshAndABadIndexKeepsThoseBuilt) {
  const std::int32_t e = edge(node(0, 0), node(4, 0));
  const std::int32_t l = line({chMakeRef(e, 0)});
  const std::int32_t a = area({chMakeRef(l, 0)});
  const auto first = static_cast<std::uint32_t>(featureOn(chMakeRef(l, kChKindLine)));
  const auto second = static_cast<std::uint32_t>(featureOn(chMakeRef(l, kChKindLine)));
  const auto onArea = static_cast<std::uint32_t>(featureOn(chMakeRef(a, kChKindArea)));
  // Copies the rows out, because the next build may replace the array behind the pointer.
  const auto usersOf = [](const ChCrossRef& refs) { return Rows(refs.featureUsers, refs.featureUsers + refs.featureUserCount); };
  const auto expectBuilt = [&] {
    EXPECT_EQ(usersOf(tables().lines.crossRefs[l]), (Rows{first, second}));
    ASSERT_EQ(tables().areas.crossRefs[a].featureUserCount, 1);
    EXPECT_EQ(tables().areas.crossRefs[a].featureUsers[0], onArea);
    // The stored list holds only features that name the edge itself. Those on its line and area
    // are found when a query walks the containers, so the count here stays 0.
    EXPECT_EQ(tables().edges.crossRefs[e].featureUserCount, 0);
  };
  for (int build = 0; build < 2; ++build) {
    ASSERT_EQ(ch_BuildFeatureUsers(chart), CH_OK);
    expectBuilt();
  }
  // Three past the count is beyond the last row of the line table, so this feature can never be
  // resolved.
  featureOn(chMakeRef(tables().lines.count + 3, kChKindLine));
  EXPECT_EQ(ch_BuildFeatureUsers(chart), CH_BAD_INDEX);
  expectBuilt();
}

// The tables a build makes are first written on the threads given, in
// slices; the lists and problem points must be those one thread makes, fresh
// or over tables built before.
TEST_F(ElementUsersTest, IndexesBuiltOnSeveralThreadsAreThoseOfOne) {
  constexpr std::int32_t kEdges = 40000;  // every new table several slices long
  ChTopology* topology = &chart->topology;
  // The helpers below do not grow the tables, so room for the whole chart is made here: one node
  // more than edges, one line for every two edges and one area for every four.
  ASSERT_EQ(ch_ReserveNodes(topology, kEdges + 1), CH_OK);
  ASSERT_EQ(ch_ReserveEdges(topology, kEdges), CH_OK);
  ASSERT_EQ(ch_ReserveLines(topology, kEdges / 2), CH_OK);
  ASSERT_EQ(ch_ReserveAreas(topology, kEdges / 4), CH_OK);
  std::int32_t previous = node(0, 0);
  for (std::int32_t i = 1; i <= kEdges; ++i) {
    // The nodes form one long chain: edge i runs from node i to node i + 1.
    const std::int32_t next = node(i, i % 7);
    const std::int32_t e = edge(previous, next);
    previous = next;
    // Odd steps end here. Nothing below is lost by it, since 4, 6 and 10 are all even.
    if (i % 2 != 0) continue;
    // Each line covers a pair of neighbouring edges, for instance 1 and 2 when i is 2, the second
    // one reversed.
    const std::int32_t l = line({chMakeRef(e - 1, 0), chMakeRef(e, kChRefReversed)});
    if (i % 4 == 0) featureOn(chMakeRef(area({chMakeRef(l, 0), chMakeRef(e, kChKindEdge)}), kChKindArea));
    if (i % 6 == 0) featureOn(chMakeRef(l, kChKindLine));
    if (i % 10 == 0) featureOn(chMakeRef(next, kChKindNode));
  }
  using Lists = std::vector<Rows>;
  const auto snapshot = [this] { return chart_test::UserListsSnapshot(tables()); };
  // Dropping the tables makes the build start from nothing, so every list and problem point in the
  // reference snapshot is its own work.
  ch_DropIndexTables(topology, kChHasCrossRefs);
  ASSERT_EQ(ch_BuildIndexes(chart, 1), CH_OK);
  const Lists one = snapshot();
  // The length is the edge and line capacities less one each for slot 0, so the comparison reaches
  // the whole tables and not just the rows in use.
  EXPECT_EQ(one.back(), Rows(static_cast<std::size_t>(tables().edges.capacity + tables().lines.capacity - 2), 1u));
  // Node 40000 is where edge 39999 ends and edge 40000 begins, and its edge list sits at position
  // 2 * 39999 = 79998 of the snapshot. This makes sure that the snapshots compared below hold real
  // lists.
  EXPECT_EQ(one[static_cast<std::size_t>(2 * (kEdges - 1))], (Rows{static_cast<std::uint32_t>(kEdges - 1), static_cast<std::uint32_t>(kEdges)}));
  ch_DropIndexTables(topology, kChHasCrossRefs);
  ASSERT_EQ(ch_BuildIndexes(chart, 4), CH_OK);
  EXPECT_TRUE(snapshot() == one);
  // This time nothing is dropped, so the threads write over the tables of the previous build.
  ASSERT_EQ(ch_BuildIndexes(chart, 4), CH_OK);
  EXPECT_TRUE(snapshot() == one);
}

// Lists kept through edits are in the order the edits came: an edge that
// takes a freed slot joins its node's list last, an area on an edge ring
// goes in before a line on that edge, a feature in a freed row joins its
// element's list last. Put in order where they are, the lists and problem
// points are those a build makes; a chart naming a dead element is left to
// the build, which refuses it.
class IndexOrderTest : public chart::test::AlgorithmFixture {
 protected:
  // Edits that leave every kind of list out of the build's order.
  void editOutOfOrder() {
    const std::int32_t centre = makeNode({0, 0});
    std::vector<std::int32_t> spokes;
    for (std::int32_t k = 1; k <= 3; ++k) spokes.push_back(makeEdge(centre, makeNode({k, 10})));
    // The replacement takes the freed slot but joins the centre's list at the end. The list then
    // reads spokes 1, 2, 0, where a build would give 0, 1, 2.
    ASSERT_EQ(ch_DeleteEdge(topo(), spokes[0]), CH_OK);
    spokes[0] = makeEdge(centre, makeNode({5, 10}));
    const std::int32_t ring = makeEdge(makeNode({20, 0}), makeNode({20, 0}));
    // The area takes a lower index than the line that comes after it.
    makeLine({chMakeRef(spokes[0], 0)});
    const std::int32_t area = makeArea({chMakeRef(spokes[1], kChKindEdge)});
    const std::int32_t line = makeLine({chMakeRef(spokes[1], 0), chMakeRef(spokes[2], 0)});
    const std::int32_t outer = makeArea({chMakeRef(line, 0)});
    const std::int32_t first = makeArea({chMakeRef(ring, kChKindEdge)});
    // A problem point left by a check: a build unsets every one.
    ChEdgeGroup& edges = t().edges;
    // The table may not exist yet. It needs a row for every slot up to the capacity, not just for
    // the edges in use.
    if (!edges.problemPoints)
      edges.problemPoints = static_cast<_xy_*>(
          Tool_HeapCalloc(topo()->elementHeap, static_cast<std::size_t>(edges.capacity), sizeof(_xy_)));
    edges.problemPoints[spokes[2]] = {1, 1};
    // A long list as well as the short ones.
    for (int k = 0; k < 20; ++k) featureOn(chart::test::kBuoy, chMakeRef(line, kChKindLine));
    featureOn(chart::test::kBuoy, chMakeRef(area, kChKindArea));
    featureOn(chart::test::kBuoy, chMakeRef(outer, kChKindArea));
    featureOn(chart::test::kBuoy, chMakeRef(first, kChKindArea));
    // The next feature takes the freed row 0 and is added behind higher rows in the line's list,
    // while a build lists the rows in ascending order.
    ASSERT_EQ(ch_DeleteFeature(chart, 0), 0);
    featureOn(chart::test::kBuoy, chMakeRef(line, kChKindLine));
  }
};

TEST_F(IndexOrderTest, ListsPutInOrderAreThoseABuildMakes) {
  editOutOfOrder();
  const std::vector<Rows> edited = chart_test::UserListsSnapshot(t());
  // Only the order changes here. The build that follows starts over from the elements and provides
  // the lists to compare with.
  ASSERT_EQ(ch_OrderIndexesAsBuilt(chart), CH_OK);
  const std::vector<Rows> ordered = chart_test::UserListsSnapshot(t());
  ASSERT_EQ(ch_BuildIndexes(chart), CH_OK);
  EXPECT_EQ(ordered, chart_test::UserListsSnapshot(t()));
  // Guards the test itself: if the edits had left everything in order, the comparison above would
  // pass without any sorting.
  EXPECT_NE(edited, ordered);
}

TEST_F(IndexOrderTest, AChartNamingADeadElementIsLeftToTheBuild) {
  editOutOfOrder();
  // The feature goes on the last edge while that edge is alive; its flags are then cleared
  // directly, so the row is left naming a dead element.
  const std::int32_t row = featureOn(chart::test::kBuoy, chMakeRef(t().edges.count - 1, kChKindEdge));
  t().edges.records[chRefIndex(at(row)->geomRef)].flags = 0;
  EXPECT_EQ(ch_OrderIndexesAsBuilt(chart), CH_BAD_INDEX);
}

TEST_F(ElementUsersTest, UsedNodeAtAPoint) {
  const std::int32_t first = node(5, 5);
  const std::int32_t second = node(5, 5);
  const std::int32_t other = node(9, 9);
  // Of the two nodes at (5, 5) only the second ends an edge, so both lookups must pass over the
  // first.
  edge(second, other);
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  EXPECT_EQ(ch_FindUsedNodeAt(&chart->topology, _xy_{5, 5}), second);
  EXPECT_EQ(ch_FindUsedNodeAtStrict(&chart->topology, _xy_{5, 5}), second);
  // Row 1 is the only edge. The node lists have to be rebuilt afterwards, because clearing the
  // flags does not take the edge out of them.
  tables().edges.records[1].flags = 0;
  ASSERT_EQ(ch_BuildNodeEdgeLists(&chart->topology), 0);
  EXPECT_EQ(ch_FindUsedNodeAt(&chart->topology, _xy_{5, 5}), second);  // the last one without users
  // The strict lookup accepts only a node in use and gives 0, where the other one falls back to an
  // unused node.
  EXPECT_EQ(ch_FindUsedNodeAtStrict(&chart->topology, _xy_{5, 5}), 0);
  EXPECT_EQ(ch_FindUsedNodeAt(&chart->topology, _xy_{6, 5}), 0);
  (void)first;
}

TEST_F(ElementUsersTest, PointOrder) {
  const _xy_ points[] = {{1, 2}, {1, 3}, {0, 9}, {-5, 2}};
  // With equal x the y decides, so (1, 2) comes before (1, 3). In the next check x goes first: (1,
  // 2) comes after (0, 9) although its y is smaller.
  EXPECT_EQ(ch_ComparePoints(&points[0], &points[1]), -1);
  EXPECT_EQ(ch_ComparePoints(&points[0], &points[2]), 1);
  // Coordinates compare as signed values, so -5 comes before 1.
  EXPECT_EQ(ch_ComparePoints(&points[3], &points[0]), -1);
  EXPECT_EQ(ch_ComparePoints(&points[0], &points[0]), 0);
  EXPECT_EQ(PointsDiffer(points[0], points[1]), 1);
  EXPECT_EQ(PointsDiffer(points[0], _xy_{1, 2}), 0);
}

TEST_F(ElementUsersTest, ChartEditionByFormat) {
  EXPECT_EQ(ch_GetChartEdition(nullptr), 0u);
  // The format bits in the table's flags decide where the edition is read from: the issue date,
  // the element tables or the header record.
  table->flags = kChFormatS57;
  EXPECT_EQ(ch_GetChartEdition(chart), 0u);  // no dataset parameters
  table->datasetParams = chart::model::newDatasetParams();
  EXPECT_EQ(ch_GetChartEdition(chart), 0u);  // an issue date of 0 is no edition
  table->datasetParams->isdt = 20240131;
  EXPECT_EQ(ch_GetChartEdition(chart), 20240131u);
  // The extra bit does not belong to the format and must not disturb the choice.
  table->flags = kChFormatOwn | kChTableNoRowReuse;
  tables().edition = 77;
  EXPECT_EQ(ch_GetChartEdition(chart), 77u);
  // The chart has no header record yet, so this format gives 0 as well.
  table->flags = kChFormatHeaderRecord;
  EXPECT_EQ(ch_GetChartEdition(chart), 0u);
  std::uint8_t header[kChFormatHeaderSize] = {};
  // The edition is stored in bytes 4 to 7, lowest byte first: 78 56 34 12 reads as 0x12345678.
  header[4] = 0x78;
  header[5] = 0x56;
  header[6] = 0x34;
  header[7] = 0x12;
  chart->formatHeader = header;
  EXPECT_EQ(ch_GetChartEdition(chart), 0x12345678u);
  // The header is a local array, so the chart must let go of it before the test ends.
  chart->formatHeader = nullptr;
  table->flags = 4;
  EXPECT_EQ(ch_GetChartEdition(chart), 0u);
}

TEST_F(ElementUsersTest, SameProjection) {
  GeodProjection a;
  ASSERT_EQ(Geod_InitGaussKruger(0.95, 0.52, nullptr, nullptr, nullptr, 25000, 10, "W84", 0, 0, &a), 0);
  GeodProjection b = a;
  EXPECT_EQ(ch_SameProjection(&a, &b), 1);
  // The two differ in nothing but the scale, which is enough to make them different projections.
  b.scale = 50000;
  EXPECT_EQ(ch_SameProjection(&a, &b), 0);
  EXPECT_EQ(ch_SameProjection(&a, nullptr), 0);
}

TEST_F(ElementUsersTest, CopyElementAttrs) {
  const std::int32_t source = node(1, 1);
  const std::int32_t target = node(2, 2);
  const std::uint8_t one[] = {7};
  const std::uint8_t big[2000] = {1, 2, 3};
  ASSERT_EQ(ch_SetElementAttr(&chart->topology, kChKindNode, source, 400, one, 1), 0);
  ASSERT_EQ(ch_SetElementAttr(&chart->topology, kChKindNode, source, 116, big, sizeof big), 0);
  // An attribute of length 0 is still an attribute: it counts among the three expected on the
  // target.
  ASSERT_EQ(ch_SetElementAttr(&chart->topology, kChKindNode, source, 5, one, 0), 0);
  ch_CopyElementAttrs(&chart->topology, kChKindNode, source, &chart->topology, target);
  EXPECT_EQ(ch_GetElementAttrCount(&chart->topology, kChKindNode, target), 3);
  EXPECT_EQ(ch_GetElementAttrLength(&chart->topology, kChKindNode, target, 116), 2000);
  std::uint8_t copy[2000] = {};
  ASSERT_EQ(ch_GetElementAttr(&chart->topology, kChKindNode, target, 116, copy), 0);
  EXPECT_EQ(copy[2], 3);
  // Compares the complete lists, the empty attribute included; 0 means that they are equal.
  EXPECT_EQ(ch_CompareElementAttrs(kChKindNode, &tables().nodes.idAttrs[source], kChKindNode,
                                   &tables().nodes.idAttrs[target]),
            0);
}

}  // namespace
