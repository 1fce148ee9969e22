// The typed views over the element and feature tables: walks over live
// slots while their bodies change the tables, user lists with and without
// the lists built, rows of 3D edges, and charts without tables.

#include "chart/model/element_view.h"

#include <gtest/gtest.h>

#include <span>
#include <tuple>
#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/change_log.h"
#include "chart/model/cross_refs.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_marks.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_row_writes.h"
#include "chart/model/feature_view.h"
#include "tests/chart/feature_fixture.h"
#include "tests/chart/topology_builder.h"

namespace {

using chart::model::Elements;
using chart::model::FeatureRows;
using chart::test::TopologyBuilder;
using Indices = std::vector<std::int32_t>;

// Copies a walk into a vector, so that its order, its gaps and its end are all checked by one
// comparison with an expected list; a walk over nothing gives an empty vector.
template <class Range>
Indices collect(const Range& range) {
  Indices indices;
  for (const std::int32_t index : range) indices.push_back(index);
  return indices;
}

// Returns the index the creation handed back. The check is an EXPECT because an ASSERT does not
// compile in a function that returns a value, so after a failed creation the test goes on with
// whatever index holds, which starts as 0.
std::int32_t createNode(ChTopology* topology, std::int32_t x) {
  std::int32_t index = 0;
  EXPECT_EQ(ch_CreateNode(topology, &index, {x, 0}), CH_OK);
  return index;
}

// Nodes 2 and 6 are deleted out of six, which leaves a gap in the middle and one at the end, and
// both directions are compared with the same survivors.
TEST(ElementView, LiveWalksSkipSlotZeroAndDeadSlotsInBothDirections) {
  TopologyBuilder topology;
  // In a fresh table the nodes take slots 1 to 6 with x equal to the slot, so the position read at
  // the end tells which record was reached.
  for (std::int32_t x = 1; x <= 6; ++x) createNode(topology.get(), x);
  ASSERT_EQ(ch_DeleteNode(topology.get(), 2), CH_OK);
  ASSERT_EQ(ch_DeleteNode(topology.get(), 6), CH_OK);  // the last slot dead: the walks must not stop short or run over
  const Elements elements(topology.get());
  EXPECT_EQ(collect(elements.nodes().liveIndices()), (Indices{1, 3, 4, 5}));
  EXPECT_EQ(collect(elements.nodes().liveIndicesDescending()), (Indices{5, 4, 3, 1}));
  EXPECT_EQ(collect(elements.nodes().liveIndices(2)), (Indices{3, 4, 5}));  // from a dead slot on
  // A start below the table is not an error: the walk begins at the first real slot, as it does
  // without an argument.
  EXPECT_EQ(collect(elements.nodes().liveIndices(-7)), (Indices{1, 3, 4, 5}));
  // The start is the last slot and that slot is dead, so the walk has to end without yielding
  // anything.
  EXPECT_TRUE(collect(elements.nodes().liveIndices(6)).empty());
  // count() is the bound for slot indices and takes in slot 0 and the dead slots, 1 + 6 = 7, while
  // live() leaves them out, 6 - 2 = 4. Loops need the first number, totals the second.
  EXPECT_EQ(elements.nodes().count(), 7);
  EXPECT_EQ(elements.nodes().live(), 4);
  // The topology holds nodes alone, so the total over the four tables equals the live nodes.
  EXPECT_EQ(elements.liveTotal(), 4);
  EXPECT_FALSE(elements.nodes().isLive(0));
  EXPECT_FALSE(elements.nodes().isLive(2));
  // 7 equals count(), the first index past the table; asking about it must answer false and not
  // read a record there.
  EXPECT_FALSE(elements.nodes().isLive(7));
  EXPECT_TRUE(elements.nodes().isLive(3));
  EXPECT_EQ(elements.nodes()[3].position().x, 3);
}

// The loop body both enlarges the node table and deletes a node that the walk has yet to reach.
// The walk must therefore look up the records, the count and the live flags at each step; a
// pointer or an end kept from the start would be stale after the first pass.
TEST(ElementView, AWalkReadsTheTablesAfreshWhenItsBodyGrowsOrThinsThem) {
  TopologyBuilder topology;
  for (std::int32_t x = 1; x <= 3; ++x) createNode(topology.get(), x);
  const Elements elements(topology.get());
  // Taken before the walk, since the body's creations change it and the expected numbers below are
  // built on the old value.
  const std::int32_t capacity = elements.nodes().capacity();
  Indices seen;
  for (const std::int32_t node : elements.nodes().liveIndices()) {
    seen.push_back(node);
    // The tables are changed on the first node alone. Without this guard each new node would
    // create more nodes when the walk reached it, and the walk would not end.
    if (node != 1) continue;
    // Enough creations to move the records to a larger block, then a
    // deletion ahead (before it: creations would reuse its slot).
    for (std::int32_t x = 0; x <= capacity; ++x) createNode(topology.get(), 100 + x);
    ASSERT_EQ(ch_DeleteNode(topology.get(), 2), CH_OK);
  }
  // Makes sure that the table really grew; otherwise the records might have stayed in place and
  // the checks below would prove nothing about moved ones.
  ASSERT_GT(elements.nodes().capacity(), capacity);
  // With a capacity of C the body adds C + 1 nodes in slots 4 to C + 4. The walk sees 1, skips 2,
  // then sees 3 and all the new ones: 2 + (C + 1) = C + 3.
  ASSERT_EQ(static_cast<std::int32_t>(seen.size()), capacity + 3);
  EXPECT_EQ(seen[1], 3);  // deleted on the way: skipped
  EXPECT_EQ(seen.back(), elements.nodes().count() - 1);
  // The view was made before the growth and is still used here, so it must find the records at
  // their present place. The last node was created with x = C, hence 100 + C.
  EXPECT_EQ(elements.nodes()[seen.back()].position().x, 100 + capacity);
}

// A null topology and a zeroed one without tables have to give the same answers, so that callers
// can ask without checking first: counts of zero, empty walks, empty spans and false.
TEST(ElementView, ATopologyWithoutTablesReadsAsFourEmptyTables) {
  ChTopology bare{};
  // The casts give both entries the same type, without which the braced list could not be deduced.
  for (const ChTopology* topology : {static_cast<const ChTopology*>(nullptr), static_cast<const ChTopology*>(&bare)}) {
    const Elements elements(topology);
    EXPECT_FALSE(elements.present());
    EXPECT_FALSE(elements.hasUserLists());
    EXPECT_EQ(elements.edges().count(), 0);
    EXPECT_TRUE(collect(elements.areas().liveIndices()).empty());
    EXPECT_TRUE(collect(elements.lines().liveIndicesDescending()).empty());
    EXPECT_FALSE(elements.isLive(kChKindNode, 1));
    EXPECT_TRUE(elements.featureUsers(kChKindEdge, 1).empty());
    EXPECT_TRUE(elements.changeLog().empty());
  }
  // The counterpart: tables that hold no element yet still count as present.
  TopologyBuilder topology;
  EXPECT_TRUE(Elements(topology.get()).present());
}

// The parameter is the set of presence bits the topology is built with; they decide whether the
// user lists exist.
class ElementUsersView : public ::testing::TestWithParam<std::uint32_t> {};

// An edge between two nodes, a line over it and an area over the line, with
// one feature on each; the lists are read by every kind selector of the edge.
TEST_P(ElementUsersView, ListsNameTheUsersOfEachKind) {
  const std::uint32_t presence = GetParam();
  TopologyBuilder topology(presence);
  const std::int32_t a = createNode(topology.get(), 0), b = createNode(topology.get(), 10);
  std::int32_t edge = 0, line = 0, area = 0;
  // The edge has no inner vertices, hence the 0 and the null pointers.
  ASSERT_EQ(ch_CreateEdge(topology.get(), &edge, a, b, 0, nullptr, nullptr), CH_OK);
  const ChElementRef edgeRef = chMakeRef(edge, 0);
  ASSERT_EQ(ch_CreateLine(topology.get(), &line, 1, &edgeRef), CH_OK);
  const ChElementRef lineRef = chMakeRef(line, 0);
  ASSERT_EQ(ch_CreateArea(topology.get(), &area, 1, &lineRef), CH_OK);
  // Each kind gets a row number of its own, 7 to 10, so a list read from the wrong table shows up
  // as a wrong number. The call has to return CH_OK in the run without user lists too.
  for (const auto& [kind, index, row] :
       {std::tuple{kChKindNode, a, 7u}, {kChKindEdge, edge, 8u}, {kChKindLine, line, 9u}, {kChKindArea, area, 10u}})
    ASSERT_EQ(ch_AddFeatureUser(topology.get(), kind, index, row), CH_OK);

  const Elements elements(topology.get());
  using Users = std::vector<std::uint32_t>;
  // Spans have no equality operator, so they are copied into vectors, which the test framework can
  // compare and print.
  const auto users = [](std::span<const std::uint32_t> list) { return Users(list.begin(), list.end()); };
  // Without the lists the users exist but are not recorded. The views then answer with empty
  // spans, the same as for an element without users, so a caller that must tell the two apart has
  // to ask hasUserLists() first.
  if (!(presence & kChHasCrossRefs)) {
    EXPECT_FALSE(elements.hasUserLists());
    EXPECT_FALSE(elements.edges().hasUserLists());
    EXPECT_TRUE(elements.nodes().elementUsers(a).empty());
    EXPECT_TRUE(elements.areas().featureUsers(area).empty());
    return;
  }
  EXPECT_TRUE(elements.hasUserLists());
  EXPECT_EQ(users(elements.nodes().featureUsers(a)), Users{7});
  EXPECT_EQ(users(elements.nodes().elementUsers(a)), Users{static_cast<std::uint32_t>(edge)});
  // The entry of an edge is a reference that carries the kind of its user, while the lists of
  // nodes and lines hold bare indices. Code that reads these lists must treat the two forms
  // differently.
  EXPECT_EQ(users(elements.edges().elementUsers(edge)), Users{chMakeRef(line, kChKindLine)});
  EXPECT_EQ(users(elements.lines().elementUsers(line)), Users{static_cast<std::uint32_t>(area)});
  EXPECT_EQ(users(elements.areas().featureUsers(area)), Users{10});
  // Nothing is built over the area here, so its one user is the feature.
  EXPECT_TRUE(elements.areas().elementUsers(area).empty());
  // The three selectors lead to the one edge table, whichever of them fits the edge, so each must
  // find row 8.
  for (const std::uint32_t selector : {kChKindEdge, kChKindConnectedEdge, kChKind3DEdge})
    EXPECT_EQ(users(elements.featureUsers(selector, edge)), Users{8}) << selector;
  EXPECT_EQ(users(elements.elementUsers(kChKindLine, line)), Users{static_cast<std::uint32_t>(area)});
  // Outside the table, slot 0 and an unknown kind have no users.
  EXPECT_TRUE(elements.nodes().featureUsers(0).empty());
  // The index is signed and must be checked at both ends: -1 lies before the table and count()
  // just behind it.
  EXPECT_TRUE(elements.nodes().featureUsers(-1).empty());
  EXPECT_TRUE(elements.edges().featureUsers(elements.edges().count()).empty());
  EXPECT_TRUE(elements.featureUsers(0x40, a).empty());
}

// One run has the user lists, the other has no presence bits at all and takes the early return.
INSTANTIATE_TEST_SUITE_P(Presence, ElementUsersView, ::testing::Values(kChHasCrossRefs | kChHasIdAttrs, 0u));

// Both edges lie in one table, one made between two nodes and one as a set of points with depths,
// so each row has to tell for itself whether depths belong to it.
TEST(ElementView, EdgeRowsGiveTheirVerticesAndDepthsOnlyFor3DEdges) {
  TopologyBuilder topology;
  const std::int32_t a = createNode(topology.get(), 0), b = createNode(topology.get(), 10);
  const _xy_ middle{5, 5};
  std::int32_t flat = 0, points = 0;
  ASSERT_EQ(ch_CreateEdge(topology.get(), &flat, a, b, 1, &middle, nullptr), CH_OK);
  const _xy_ soundings[] = {{1, 1}, {2, 2}};
  const std::int32_t depths[] = {-150, 275};
  ASSERT_EQ(ch_CreateEdge3D(topology.get(), &points, 2, soundings, depths), CH_OK);

  // The Elements object is a temporary that is gone after this statement, so the edge view must be
  // usable without it.
  const auto edges = Elements(topology.get()).edges();
  const auto edge = edges[flat];
  EXPECT_TRUE(edge.isConnected());
  EXPECT_FALSE(edge.is3D());
  EXPECT_EQ(edge.beginNode(), a);
  EXPECT_EQ(edge.endNode(), b);
  // The vertices include both end nodes: (0,0), then the inner (5,5), then (10,0). One inner
  // vertex thus gives three, with the inner one at index 1.
  ASSERT_EQ(edge.vertices().size(), 3u);
  EXPECT_EQ(edge.vertices()[1], middle);
  EXPECT_TRUE(edge.depths().empty());  // nothing lies behind a 2D edge's vertices
  // The box takes in the end nodes as well; the inner vertex alone would reach no further than 5.
  EXPECT_EQ(edge.box().xmax, 10);

  const auto set = edges[points];
  EXPECT_TRUE(set.is3D());
  // One depth belongs to each vertex, in the same order, and negative depths keep their sign.
  ASSERT_EQ(set.depths().size(), 2u);
  EXPECT_EQ(set.depths()[0], -150);
  EXPECT_EQ(set.depths()[1], 275);
  EXPECT_EQ(set.vertices()[1], soundings[1]);
}

// A null pointer stands for "nothing held here", whether the table is missing, the entry is unset
// or the index is slot 0, so callers need a single check.
TEST(ElementView, ProblemPointsAndIdentifiersOnlyWhereTheTablesHoldThem) {
  TopologyBuilder topology;
  const std::int32_t a = createNode(topology.get(), 0), b = createNode(topology.get(), 10);
  std::int32_t edge = 0;
  ASSERT_EQ(ch_CreateEdge(topology.get(), &edge, a, b, 0, nullptr, nullptr), CH_OK);
  const Elements elements(topology.get());
  EXPECT_EQ(elements.edges().problemPoint(edge), nullptr);  // no table yet
  ASSERT_EQ(ch_BuildEdgeUserLists(topology.get()), CH_OK);    // makes the table, every point unset
  // The table now exists but the edge's point is unset, which must still read as null, or a caller
  // would take the filler value for a real position.
  EXPECT_EQ(elements.edges().problemPoint(edge), nullptr);
  // Written straight into the table. The view was made before the table existed and must show the
  // new value, so it cannot have kept the earlier null.
  topology.tables().edges.problemPoints[edge] = {3, 4};
  ASSERT_NE(elements.edges().problemPoint(edge), nullptr);
  EXPECT_EQ(*elements.edges().problemPoint(edge), (_xy_{3, 4}));
  EXPECT_EQ(elements.nodes().problemPoint(a), nullptr);

  EXPECT_TRUE(elements.hasIdentifiers());
  EXPECT_TRUE(elements.edges().hasIdentifiers());
  EXPECT_NE(elements.edges().identifier(edge), nullptr);
  EXPECT_EQ(elements.edges().identifier(0), nullptr);
  // Identifiers belong to nodes and edges here; the line table has none even in a topology where
  // hasIdentifiers() is true.
  EXPECT_FALSE(elements.lines().hasIdentifiers());
  TopologyBuilder plain(kChHasCrossRefs);
  EXPECT_EQ(Elements(plain.get()).nodes().identifier(1), nullptr);
}

// Marks are put into the records by hand and cleared through the functions, once per element and
// once for a whole table. The other bits, above all the live bit, must come through unchanged,
// since losing it would drop the element from every live walk.
TEST(ElementMarks, ClearOnlyTheBitsAskedForAndOnlyInsideTheTable) {
  TopologyBuilder topology;
  const std::int32_t a = createNode(topology.get(), 0), b = createNode(topology.get(), 10);
  std::int32_t edge = 0, line = 0;
  ASSERT_EQ(ch_CreateEdge(topology.get(), &edge, a, b, 0, nullptr, nullptr), CH_OK);
  const ChElementRef edgeRef = chMakeRef(edge, 0);
  ASSERT_EQ(ch_CreateLine(topology.get(), &line, 1, &edgeRef), CH_OK);
  ChElementTables& tables = topology.tables();
  tables.nodes.records[a].flags |= kChNodeMarked;
  // Two marks are set so that clearing one of them shows that the other is kept.
  tables.edges.records[edge].flags |= kChElemChecked | kChElemMarked;
  tables.lines.records[line].flags |= kChElemChecked;
  // Taken after the marks are set, so the comparison below covers every bit of the edge's flags.
  const std::uint16_t edgeBefore = tables.edges.records[edge].flags;

  chart::model::clearElementFlags(topology.get(), kChKindNode, a, kChNodeMarked);
  // The edge is not a 3D edge, yet this selector reaches it: the selector picks the table and does
  // not filter by the kind of edge.
  chart::model::clearElementFlags(topology.get(), kChKind3DEdge, edge, kChElemChecked);
  // The live bit is the one asked for in the two calls that must do nothing, so a write that
  // strayed to node a would be seen in the exact comparison below.
  chart::model::clearElementFlags(topology.get(), kChKindNode, tables.nodes.count, kChNodeLive);  // outside: nothing
  chart::model::clearElementFlags(nullptr, kChKindNode, a, kChNodeLive);
  EXPECT_EQ(tables.nodes.records[a].flags, kChNodeLive | kChNodeConnected);
  EXPECT_EQ(tables.edges.records[edge].flags, edgeBefore & ~kChElemChecked);
  chart::model::clearFlagsOfAll(topology.get(), kChKindLine, kChElemChecked);
  EXPECT_FALSE(tables.lines.records[line].flags & kChElemChecked);
  EXPECT_TRUE(tables.lines.records[line].flags & kChElemLive);

  chart::model::setModifications(topology.get(), 0);
  chart::model::setTablesEdition(topology.get(), -1);
  EXPECT_EQ(Elements(topology.get()).modifications(), 0u);
  // The edition is signed, and -1 must come back as -1.
  EXPECT_EQ(Elements(topology.get()).edition(), -1);
  ChTopology bare{};
  chart::model::setTablesEdition(&bare, -1);  // no tables: nothing to write
  // Without tables the edition reads as 0, so the -1 was not kept anywhere.
  EXPECT_EQ(Elements(&bare).edition(), 0);
}

// Valid calls come first and the calls that must write nothing after them, so a stray write would
// spoil a value that is checked at the end.
TEST(ElementMarks, TheIdentifierFlagGoesToTheNamedNodeOrEdgeOnly) {
  TopologyBuilder topology;
  const std::int32_t a = createNode(topology.get(), 0), b = createNode(topology.get(), 10);
  std::int32_t edge = 0, line = 0;
  ASSERT_EQ(ch_CreateEdge(topology.get(), &edge, a, b, 0, nullptr, nullptr), CH_OK);
  const ChElementRef edgeRef = chMakeRef(edge, 0);
  ASSERT_EQ(ch_CreateLine(topology.get(), &line, 1, &edgeRef), CH_OK);
  ChElementTables& tables = topology.tables();

  // Node and edge get different values, 8 and 4, so a write into the wrong table cannot pass for
  // the right one.
  chart::model::setIdentifierFlag(topology.get(), kChKindNode, b, 8);
  chart::model::setIdentifierFlag(topology.get(), kChKindConnectedEdge, edge, 4);
  // Outside the tables, another kind, no topology: nothing is written.
  chart::model::setIdentifierFlag(topology.get(), kChKindNode, tables.nodes.count, 1);
  chart::model::setIdentifierFlag(topology.get(), kChKindEdge, -1, 1);
  // Line and edge are each the first of their table, so a line write that landed among the edges
  // would turn the edge's 4 into 1.
  chart::model::setIdentifierFlag(topology.get(), kChKindLine, line, 1);
  chart::model::setIdentifierFlag(nullptr, kChKindNode, a, 1);
  EXPECT_EQ(tables.nodes.idAttrs[a].flag, 0);
  EXPECT_EQ(tables.nodes.idAttrs[b].flag, 8);
  EXPECT_EQ(tables.edges.idAttrs[edge].flag, 4);
  EXPECT_EQ(tables.edges.idAttrs[edge].attrCount, 0);  // the record's other fields stay

  TopologyBuilder plain(kChHasCrossRefs);  // no identifier tables
  const std::int32_t lone = createNode(plain.get(), 0);
  // States the condition this last part depends on: if the table were there, the call below would
  // prove nothing.
  ASSERT_EQ(plain.tables().nodes.idAttrs, nullptr);
  chart::model::setIdentifierFlag(plain.get(), kChKindNode, lone, 8);  // must not reach for the missing table
}

// The offset is subtracted. It has to reach the nodes, the edge vertices and the stored boxes of
// edges and lines together, or the boxes would no longer enclose their geometry.
TEST(ElementMarks, AShiftMovesOnlyLiveElementsWithTheirBoxes) {
  TopologyBuilder topology;
  const std::int32_t a = createNode(topology.get(), 10), b = createNode(topology.get(), 30);
  const std::int32_t gone = createNode(topology.get(), 50);
  ASSERT_EQ(ch_DeleteNode(topology.get(), gone), CH_OK);
  const _xy_ inner[] = {{20, 5}};
  std::int32_t edge = 0, line = 0;
  ASSERT_EQ(ch_CreateEdge(topology.get(), &edge, a, b, 1, inner, nullptr), CH_OK);
  const ChElementRef edgeRef = chMakeRef(edge, 0);
  ASSERT_EQ(ch_CreateLine(topology.get(), &line, 1, &edgeRef), CH_OK);

  // Subtracting (10, -5) takes node a from (10,0) to (0,5), node b from (30,0) to (20,5) and the
  // inner vertex from (20,5) to (10,10).
  chart::model::shiftElementsBack(topology.get(), 10, -5);
  const Elements elements(topology.get());
  EXPECT_EQ(elements.nodes()[a].position(), (_xy_{0, 5}));
  EXPECT_EQ(elements.nodes()[b].position(), (_xy_{20, 5}));
  // Had the dead slot been shifted too, its zero record would now read (-10,5).
  EXPECT_EQ(elements.nodes()[gone].position(), (_xy_{0, 0}));  // a dead slot keeps its zero record
  // The first and last vertex must agree with the moved nodes, so each end is shifted exactly
  // once.
  const auto vertices = elements.edges()[edge].vertices();
  EXPECT_EQ(std::vector<_xy_>(vertices.begin(), vertices.end()), (std::vector<_xy_>{{0, 5}, {10, 10}, {20, 5}}));
  // Before the shift both boxes ran from (10,0) to (30,5); subtracting the offset gives (0,5) to
  // (20,10).
  for (const ChExtent& box : {elements.edges()[edge].box(), elements.lines()[line].box()}) {
    EXPECT_EQ(std::tie(box.xmin, box.ymin, box.xmax, box.ymax), std::make_tuple(0, 5, 20, 10));
  }
  ChTopology bare{};
  chart::model::shiftElementsBack(&bare, 1, 1);  // no tables: nothing to move
  chart::model::setLastUpdate(&bare, 3);
}

// "On" and "has entries" are separate states: an empty log can mean that it is off or that nothing
// has changed yet, so changeLogOn() is the one to ask.
TEST(ElementView, TheChangeLogIsOnFromItsStartEvenWithoutEntries) {
  TopologyBuilder topology;
  EXPECT_FALSE(Elements(topology.get()).changeLogOn());
  ch_StartChangeLog(topology.get());
  EXPECT_TRUE(Elements(topology.get()).changeLogOn());
  EXPECT_TRUE(Elements(topology.get()).changeLog().empty());
  createNode(topology.get(), 1);
  // One creation gives exactly one entry; the log does not reach back to anything before its
  // start.
  EXPECT_EQ(Elements(topology.get()).changeLog().size(), 1u);
  ch_StopChangeLog(topology.get());
  EXPECT_FALSE(Elements(topology.get()).changeLogOn());
  ChTopology bare{};
  EXPECT_FALSE(Elements(&bare).changeLogOn());
}

class FeatureViewTest : public chart::test::FeatureFixture {};

// Several values share a row's bits. Each write has to replace its own and leave the others, which
// is checked with a group set beforehand.
TEST_F(FeatureViewTest, RowWritesSetOnlyTheirOwnBits) {
  const std::int32_t row = feature(chart::test::kBuoy);
  // The group of 2 is the witness: it must still be 2 after all the writes to geometry kind and
  // writer mark.
  ch_SetFeatureTG(at(row), 2);
  chart::model::FeatureRowWriter writer(at(row));
  writer.setGeometryKind(kChGeomArea);
  EXPECT_EQ(FeatureRows(table)[row].geometryKind(), kChGeomArea);
  // Going from area to point shows that the setter clears the old kind first; merely adding bits
  // could leave a mixture of the two.
  writer.setGeometryKind(kChGeomPoint);
  EXPECT_EQ(FeatureRows(table)[row].geometryKind(), kChGeomPoint);
  EXPECT_FALSE(writer.hasWriterMark());
  writer.setWriterMark();
  EXPECT_TRUE(writer.hasWriterMark());
  // The marks are cleared over the whole table behind the writer's back, so hasWriterMark() must
  // read the row and not a remembered value.
  ch_ClearWriterMarks(table);
  EXPECT_FALSE(writer.hasWriterMark());
  EXPECT_EQ(FeatureRows(table)[row].group(), 2);
  EXPECT_TRUE(FeatureRows(table)[row].isLive());
  writer.dropLive();
  EXPECT_FALSE(FeatureRows(table).isLive(row));
  EXPECT_EQ(FeatureRows(table)[row].classCode(), chart::test::kBuoy);  // the block stays
}

// Reviving needs a row that exists, is free and whose block of the same index is free too. Every
// refusal must leave the live count and the rows as they were.
TEST_F(FeatureViewTest, AFreeRowComesToLifeOnlyOnItsOwnFreeBlock) {
  for (int i = 0; i < 3; ++i) feature(chart::test::kBuoy);
  ASSERT_EQ(ch_DeleteFeature(chart, 1), 0);
  ASSERT_EQ(ch_DeleteFeature(chart, 2), 0);
  const std::int32_t liveBefore = table->liveCount;
  // Row 2 is free, but its block now carries a class code. Reviving the row on it would make two
  // rows share and overwrite one block.
  table->blocks[2].classCode = chart::test::kContour;  // row 2's block lent to another row

  EXPECT_FALSE(chart::model::ReviveRowOnOwnBlock(table, 0, chart::test::kContour));  // live
  EXPECT_FALSE(chart::model::ReviveRowOnOwnBlock(table, 2, chart::test::kContour));  // its block is taken
  EXPECT_FALSE(chart::model::ReviveRowOnOwnBlock(table, -1, chart::test::kContour));
  EXPECT_FALSE(chart::model::ReviveRowOnOwnBlock(table, table->rowCount, chart::test::kContour));
  EXPECT_FALSE(chart::model::ReviveRowOnOwnBlock(nullptr, 1, chart::test::kContour));
  EXPECT_FALSE(FeatureRows(table).isLive(2));
  EXPECT_EQ(table->liveCount, liveBefore);

  // The class differs from the one the row had before its deletion, so the code read below must
  // come from this call.
  ASSERT_TRUE(chart::model::ReviveRowOnOwnBlock(table, 1, chart::test::kContour));
  const FeatureRows rows(table);
  EXPECT_TRUE(rows.isLive(1));
  EXPECT_EQ(rows[1].classCode(), chart::test::kContour);
  // The revived row starts without attributes; nothing of the deleted feature may come back with
  // it.
  EXPECT_EQ(rows[1].attributes(), nullptr);
  EXPECT_EQ(table->records[1].block, &table->blocks[1]);
  // One more than before: the five refused calls did not count.
  EXPECT_EQ(table->liveCount, liveBefore + 1);
}

// Rows count from 0 and row 0 is an ordinary row, unlike the element tables, where slot 0 is not
// live.
TEST_F(FeatureViewTest, LiveRowsSkipFreeRowsAndStartWhereAsked) {
  for (int i = 0; i < 5; ++i) feature(chart::test::kBuoy);
  ASSERT_EQ(ch_DeleteFeature(chart, 1), 0);
  // Row 4 is the last row, so the walk has to end properly on a free one.
  ASSERT_EQ(ch_DeleteFeature(chart, 4), 0);
  const FeatureRows rows(table);
  EXPECT_EQ(collect(rows.liveRows()), (Indices{0, 2, 3}));
  EXPECT_EQ(collect(rows.liveRows(2)), (Indices{2, 3}));
  EXPECT_EQ(collect(rows.liveRows(-3)), (Indices{0, 2, 3}));
  EXPECT_FALSE(rows.isLive(1));
  EXPECT_FALSE(rows.isLive(rows.rowCount()));
  EXPECT_TRUE(rows.isLive(3));
  // A null table reads as an empty one, so walks, links and identifiers need no check by the
  // caller.
  const FeatureRows none(nullptr);
  EXPECT_EQ(none.rowCount(), 0);
  EXPECT_TRUE(collect(none.liveRows()).empty());
  EXPECT_TRUE(none.links(0).empty());
  EXPECT_EQ(none.id(0), nullptr);
}

// One row gets everything and the other stays bare, so each reading is checked both with and
// without a value behind it.
TEST_F(FeatureViewTest, ARowReadsItsClassAttributesGeometryAndLinks) {
  const std::int32_t buoy = feature(chart::test::kBuoy, {{chart::test::kName, 8, chart::test::text("Red")}});
  const std::int32_t other = feature(chart::test::kContour);
  const std::int32_t node = this->node(4, 5);
  const ChElementRef ref = chMakeRef(node, kChKindNode);
  ASSERT_EQ(ch_SetFeatureGeometry(at(buoy), 1, &ref, chart), 0);
  ASSERT_EQ(ch_AddFeatureLink(buoy, other, kChLinkSlave, table), 0);

  const FeatureRows rows(table);
  const auto row = rows[buoy];
  EXPECT_TRUE(row.isLive());
  EXPECT_TRUE(row.hasClass());
  EXPECT_EQ(row.classCode(), chart::test::kBuoy);
  EXPECT_EQ(row.geometryKind(), kChGeomPoint);
  EXPECT_EQ(row.geometryElementKind(), kChKindNode);
  EXPECT_EQ(row.geometryIndex(), node);
  std::uint8_t type = 0;
  EXPECT_NE(ch_FindAttrValue(row.attributes(), chart::test::kName, &type), nullptr);
  EXPECT_EQ(rows[other].attributes(), nullptr);
  EXPECT_FALSE(rows[other].hasGeometry());
  ASSERT_EQ(rows.links(buoy).size(), 1u);
  // A link word holds the partner's row above the low eight bits and the link kind within them: a
  // slave link to row 1 is 0x100 | kChLinkSlave.
  EXPECT_EQ(rows.links(buoy)[0], static_cast<std::uint32_t>(other) << 8 | kChLinkSlave);
  EXPECT_EQ(rows[buoy].linkCount(), 1u);
  ASSERT_EQ(rows.links(other).size(), 1u);  // the mirror entry
  EXPECT_EQ(rows.links(other)[0] >> 8, static_cast<std::uint32_t>(buoy));

  // An identifier must lead back to the row it was taken from.
  EXPECT_EQ(rows.rowOfId(rows.id(other)), other);
  const ChFeatureId foreign{};
  // The answer for an unknown identifier is -1, since 0 is a valid row.
  EXPECT_EQ(rows.rowOfId(&foreign), -1);
}

}  // namespace
