/*
 * Checks the lists that record which elements and which features use a node, edge, line or area.
 * The fixture builds one small topology, and buildAll runs the three list builders in turn and
 * stops at the first failure. One test reads the finished lists, one breaks single references and
 * calls the builders directly, and the last adds and removes feature users while the change log
 * runs. Index 0 and an index equal to a table's count name no element, which the error cases rely
 * on.
 */
#include "chart/model/cross_refs.h"

#include <gtest/gtest.h>

#include <vector>

#include "chart/model/change_log.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "tests/chart/topology_builder.h"

namespace {

using chart::test::TopologyBuilder;

// Copies by count, so an entry with a null list and count 0 gives an empty vector and whole lists
// can be compared at once.
std::vector<std::uint32_t> elementUsers(const ChCrossRef& entry) {
  return {entry.elementUsers, entry.elementUsers + entry.elementUserCount};
}

// Two nodes, a closed edge at n1, an edge n1-n2, a node-less point set, a
// line over both connected edges, an area of the line and one edge.
class CrossRefsTest : public ::testing::Test {
 protected:
  CrossRefsTest() {
    n1 = topo.node(0, 0);
    n2 = topo.node(10, 0);
    // Begin and end node are both n1, which makes this edge appear twice in the list of n1.
    loop = topo.edge({{0, 0}, {5, 5}, {0, 10}, {0, 0}}, n1, n1);
    e12 = topo.edge({{0, 0}, {10, 0}}, n1, n2);
    // Node index 0 at both ends means no node, so this edge must not turn up in any node's list.
    soundings = topo.edge({{3, 3}}, 0, 0, kChEdge3D);
    line = topo.line({chMakeRef(loop, 0), chMakeRef(e12, kChRefReversed)});
    // The kind bit tells the rings apart: a plain reference names a line, one with kChKindEdge
    // names an edge directly.
    area = topo.area({chMakeRef(line, 0), chMakeRef(e12, kChKindEdge | kChRefReversed)});
  }

  int buildAll() {
    int status = ch_BuildNodeEdgeLists(topo.get());
    if (status == CH_OK) status = ch_BuildEdgeUserLists(topo.get());
    if (status == CH_OK) status = ch_BuildLineUserLists(topo.get());
    return status;
  }

  TopologyBuilder topo;
  std::int32_t n1, n2, loop, e12, soundings, line, area;
};

TEST_F(CrossRefsTest, BuildsElementUsersInElementOrder) {
  ASSERT_EQ(buildAll(), CH_OK);
  const ChElementTables& t = topo.tables();
  using Users = std::vector<std::uint32_t>;
  // Node lists hold bare edge indexes without kind bits, one entry for each end at the node. The
  // closed edge counts twice, so n1 has three entries from two edges.
  EXPECT_EQ(elementUsers(t.nodes.crossRefs[n1]), (Users{std::uint32_t(loop), std::uint32_t(loop), std::uint32_t(e12)}));
  EXPECT_EQ(elementUsers(t.nodes.crossRefs[n2]), (Users{std::uint32_t(e12)}));
  EXPECT_EQ(elementUsers(t.edges.crossRefs[loop]), (Users{chMakeRef(line, kChKindLine)}));
  // Edge lists need the kind bits because both lines and areas can use an edge. The direction of
  // use is not kept: both uses of e12 are reversed, yet the entries carry no such bit.
  EXPECT_EQ(elementUsers(t.edges.crossRefs[e12]), (Users{chMakeRef(line, kChKindLine), chMakeRef(area, kChKindArea)}));
  EXPECT_EQ(t.edges.crossRefs[soundings].elementUserCount, 0);
  // An element without users has a null list, not an empty allocation.
  EXPECT_EQ(t.edges.crossRefs[soundings].elementUsers, nullptr);
  // Only areas use lines, so the entry is again a bare index.
  EXPECT_EQ(elementUsers(t.lines.crossRefs[line]), (Users{std::uint32_t(area)}));
  ASSERT_NE(t.edges.problemPoints, nullptr);
  ASSERT_NE(t.lines.problemPoints, nullptr);
  // Looking at the last slot of the capacity shows that the points are preset for the whole table,
  // not just for the edges in use.
  EXPECT_EQ(t.edges.problemPoints[t.edges.capacity - 1], kChNullPoint);
  EXPECT_EQ(t.lines.problemPoints[1], kChNullPoint);
}

// The node references are repaired between cases, so each failure comes from the one damage just
// made.
TEST_F(CrossRefsTest, DanglingReferencesFailTheBuild) {
  topo.tables().edges.records[e12].endNode = topo.tables().nodes.count;  // beyond the table
  EXPECT_EQ(ch_BuildNodeEdgeLists(topo.get()), CH_BAD_INDEX);
  topo.tables().edges.records[e12].endNode = n2;
  // The index of n2 is within the table again, but the node is dead, which must fail just like an
  // index out of range.
  topo.killNode(n2);
  EXPECT_EQ(ch_BuildNodeEdgeLists(topo.get()), CH_BAD_INDEX);

  topo.tables().lines.records[line].refs[0] = chMakeRef(99, 0);
  EXPECT_EQ(ch_BuildEdgeUserLists(topo.get()), CH_BAD_INDEX);
  topo.tables().lines.records[line].refs[0] = chMakeRef(loop, 0);
  // Index 0 is refused as well, here in a ring that names an edge directly.
  topo.tables().areas.records[area].refs[1] = chMakeRef(0, kChKindEdge);
  EXPECT_EQ(ch_BuildEdgeUserLists(topo.get()), CH_BAD_INDEX);
  // The fixture makes a single line, so line + 1 names none.
  topo.tables().areas.records[area].refs[0] = chMakeRef(line + 1, 0);
  EXPECT_EQ(ch_BuildLineUserLists(topo.get()), CH_BAD_INDEX);
}

TEST_F(CrossRefsTest, FeatureUsers) {
  ASSERT_EQ(buildAll(), CH_OK);
  ChElementTables& t = topo.tables();
  // Without the lists both operations do nothing.
  t.presence &= ~kChHasCrossRefs;
  EXPECT_EQ(ch_AddFeatureUser(topo.get(), kChKindNode, n1, 4), CH_OK);
  EXPECT_EQ(ch_RemoveFeatureUser(topo.get(), kChKindNode, n1, 4), CH_OK);
  EXPECT_EQ(t.nodes.crossRefs[n1].featureUserCount, 0);
  t.presence |= kChHasCrossRefs;
  // Read after the two calls that did nothing; the four additions below must raise it by exactly
  // one each.
  const std::uint32_t modifications = t.modifications;
  ch_StartChangeLog(topo.get());

  // The connected-edge kind and the plain edge kind reach the same list: one addition through the
  // first and two through the second give the three users counted below.
  EXPECT_EQ(ch_AddFeatureUser(topo.get(), kChKindConnectedEdge, e12, 7), CH_OK);
  EXPECT_EQ(ch_AddFeatureUser(topo.get(), kChKindEdge, e12, 3), CH_OK);
  EXPECT_EQ(ch_AddFeatureUser(topo.get(), kChKindEdge, e12, 7), CH_OK);  // duplicates allowed
  // Feature 0 is a valid user, unlike element index 0.
  EXPECT_EQ(ch_AddFeatureUser(topo.get(), kChKindArea, area, 0), CH_OK);
  EXPECT_EQ(t.changeLogCount, -1);  // adding does not log
  EXPECT_EQ(t.modifications, modifications + 4);
  ASSERT_EQ(t.edges.crossRefs[e12].featureUserCount, 3);

  // The list is 7, 3, 7 here. Taking out the first 7 leaves 3, 7; taking out the last would have
  // left 7, 3.
  EXPECT_EQ(ch_RemoveFeatureUser(topo.get(), kChKindEdge, e12, 7), CH_OK);  // the first occurrence
  ASSERT_EQ(t.edges.crossRefs[e12].featureUserCount, 2);
  EXPECT_EQ(t.edges.crossRefs[e12].featureUsers[0], 3u);
  EXPECT_EQ(t.edges.crossRefs[e12].featureUsers[1], 7u);
  // A feature that is not in the list is reported as absent, and nothing is logged for it.
  EXPECT_EQ(ch_RemoveFeatureUser(topo.get(), kChKindEdge, e12, 99), CH_ABSENT);
  // The rest keep their order through removals at the front and the end and
  // additions after them.
  const auto edgeUsers = [&] {
    const ChCrossRef& users = t.edges.crossRefs[e12];
    return std::vector<std::uint32_t>(users.featureUsers, users.featureUsers + users.featureUserCount);
  };
  EXPECT_EQ(ch_AddFeatureUser(topo.get(), kChKindEdge, e12, 9), CH_OK);
  EXPECT_EQ(ch_AddFeatureUser(topo.get(), kChKindEdge, e12, 5), CH_OK);
  EXPECT_EQ(ch_RemoveFeatureUser(topo.get(), kChKindEdge, e12, 3), CH_OK);
  EXPECT_EQ(ch_RemoveFeatureUser(topo.get(), kChKindEdge, e12, 5), CH_OK);
  EXPECT_EQ(ch_AddFeatureUser(topo.get(), kChKindEdge, e12, 4), CH_OK);
  // From 3, 7 the additions give 3, 7, 9, 5; removing 3 and then 5 leaves 7, 9, and 4 goes to the
  // end.
  EXPECT_EQ(edgeUsers(), (std::vector<std::uint32_t>{7, 9, 4}));
  EXPECT_EQ(ch_RemoveFeatureUser(topo.get(), kChKindArea, area, 0), CH_OK);
  EXPECT_EQ(t.areas.crossRefs[area].featureUsers, nullptr);  // an emptied list is freed
  // One entry for each removal that succeeded: 7, 3 and 5 from the edge and 0 from the area. The
  // failed removal of 99 and the additions left none.
  ASSERT_EQ(t.changeLogCount, 4);
  EXPECT_EQ(t.changeLog[0], chMakeRef(e12, kChKindEdge));
  EXPECT_EQ(t.changeLog[3], chMakeRef(area, kChKindArea));

  // An unknown kind is refused as such, while index 0, the count itself and a dead element are all
  // bad indexes.
  EXPECT_EQ(ch_AddFeatureUser(topo.get(), 64, n1, 1), CH_WRONG_KIND);
  EXPECT_EQ(ch_AddFeatureUser(topo.get(), kChKindLine, 0, 1), CH_BAD_INDEX);
  EXPECT_EQ(ch_AddFeatureUser(topo.get(), kChKindLine, t.lines.count, 1), CH_BAD_INDEX);
  topo.killNode(n2);
  EXPECT_EQ(ch_RemoveFeatureUser(topo.get(), kChKindNode, n2, 1), CH_BAD_INDEX);
}

}  // namespace
