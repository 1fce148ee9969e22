// Journal entries, change-log records and events of the element operations.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/edit_recorders.h"
#include "chart/model/element_edit.h"
#include "tests/chart/model/edit_fixture.h"

namespace {

using chart::test::PayloadBytes;
using chart::test::EditFixture;
using chart::test::Event;
using chart::test::recordedEvents;

class EditJournalTest : public EditFixture {
 protected:
  // Runs op and expects exactly the entry {operation, kind, payload} to be appended.
  template <class Op>
  void expectEntry(const char* name, Op op, std::uint8_t operation, std::uint8_t kind, const PayloadBytes& payload) {
    SCOPED_TRACE(name);
    const std::size_t before = journal().size();
    ASSERT_EQ(op(), CH_OK);
    // An entry starts with the operation, 1 for create, 2 for delete and 3 for change, followed by
    // the kind byte.
    std::vector<std::uint8_t> expected{operation, kind};
    expected.insert(expected.end(), payload.get().begin(), payload.get().end());
    EXPECT_EQ(journalSince(before), expected);
  }
};

TEST_F(EditJournalTest, EveryOperationWritesItsEntry) {
  // These elements are made before track(), so the journal is still empty when the first entry is
  // checked.
  const std::int32_t n1 = node(0, 0), n2 = node(10, 0), n3 = node(10, 10);
  const std::int32_t e1 = edge(n1, n2), e2 = edge(n2, n3);
  track();
  // Filled in by the lambdas through references; later entries use them, so the steps below have
  // to stay in this order.
  std::int32_t n4 = 0, e3 = 0, e4 = 0, l2 = 0, a2 = 0;
  // A creation entry holds the content of the new element but not its index.
  expectEntry("create node", [&] { return ch_CreateNode(&topo, &n4, {20, 20}); }, 1, 1, PayloadBytes().i32(20).i32(20));
  const _xy_ inner[] = {{15, 15}};
  // Both nodes, the number of inner points, then the points. The positions of the end nodes are
  // not repeated.
  expectEntry("create edge", [&] { return ch_CreateEdge(&topo, &e3, n3, n4, 1, inner, nullptr); }, 1, 2,
              PayloadBytes().i32(n3).i32(n4).i32(1).pt({15, 15}));
  const _xy_ soundings[] = {{1, 1}, {2, 2}};
  const std::int32_t depths[] = {5, -6};
  // A point set has kind 34 instead of 2 and no nodes. All points come first and then all depths,
  // not point and depth in pairs.
  expectEntry("create point set", [&] { return ch_CreateEdge3D(&topo, &e4, 2, soundings, depths); }, 1, 34,
              PayloadBytes().i32(2).pt({1, 1}).pt({2, 2}).i32(5).i32(-6));
  const ChElementRef lineRefs[] = {chMakeRef(e1, 0), chMakeRef(e2, 0x10)};
  // References are written as whole 32-bit values, so the direction bit on the second edge is part
  // of the entry.
  expectEntry("create line", [&] { return ch_CreateLine(&topo, &l2, 2, lineRefs); }, 1, 4,
              PayloadBytes().i32(2).i32(static_cast<std::int32_t>(lineRefs[0])).i32(static_cast<std::int32_t>(lineRefs[1])));
  const ChElementRef ringRefs[] = {chMakeRef(l2, 0)};
  expectEntry("create area", [&] { return ch_CreateArea(&topo, &a2, 1, ringRefs); }, 1, 8,
              PayloadBytes().i32(1).i32(static_cast<std::int32_t>(ringRefs[0])));
  expectEntry("move node", [&] { return ch_MoveNode(&topo, n4, {21, 21}); }, 3, 1, PayloadBytes().i32(n4).i32(21).i32(21));
  const _xy_ newInner[] = {{12, 12}, {14, 14}};
  // The two -1 values stand in the entry as passed, not replaced by the node numbers of the edge.
  expectEntry("set edge geometry", [&] { return ch_SetEdgeGeometry(&topo, e3, -1, -1, 2, newInner, nullptr); }, 3, 2,
              PayloadBytes().i32(e3).i32(-1).i32(-1).i32(2).pt({12, 12}).pt({14, 14}));
  const _xy_ moved[] = {{3, 3}};
  const std::int32_t movedDepth[] = {7};
  expectEntry("set edge vertices", [&] { return ch_SetEdgeVertices(&topo, e4, 1, moved, movedDepth); }, 3, 34,
              PayloadBytes().i32(e4).i32(1).pt({3, 3}).i32(7));
  // Worked out before the call from the current flags: closing with orientation 1 adds both the
  // closed and the orientation bit. The entry holds the complete flags, not just the added bits.
  const auto closedFlags = static_cast<std::uint16_t>(t().edges.records[e3].flags | kChElemClosedRing | kChElemOrientation);
  expectEntry("set edge closed", [&] { return ch_SetEdgeClosed(&topo, e3, 1); }, 3, 66,
              PayloadBytes().i32(e3).u16(closedFlags));
  const ChElementRef editRefs[] = {chMakeRef(e3, 0x10)};
  expectEntry("edit line", [&] { return ch_EditLine(&topo, l2, 1, editRefs); }, 3, 4,
              PayloadBytes().i32(l2).i32(1).i32(static_cast<std::int32_t>(editRefs[0])));
  // Orientation 0 adds only the closed bit. The entry of a line has one more byte after the flags,
  // which that of an edge lacks.
  const auto lineClosed = static_cast<std::uint16_t>(t().lines.records[l2].flags | kChElemClosedRing);
  expectEntry("set line closed", [&] { return ch_SetLineClosed(&topo, l2, 0); }, 3, 68,
              PayloadBytes().i32(l2).u16(lineClosed).u8(0x10));
  const ChElementRef areaRefs[] = {chMakeRef(e3, 2)};
  expectEntry("edit area", [&] { return ch_EditArea(&topo, a2, 1, areaRefs); }, 3, 8,
              PayloadBytes().i32(a2).i32(1).i32(static_cast<std::int32_t>(areaRefs[0])));
  // Deletion goes from users to what they use, area, line, edge and node, because an element still
  // in use is refused. Each entry needs only the index.
  expectEntry("delete area", [&] { return ch_DeleteArea(&topo, a2); }, 2, 8, PayloadBytes().i32(a2));
  expectEntry("delete line", [&] { return ch_DeleteLine(&topo, l2); }, 2, 4, PayloadBytes().i32(l2));
  // Although e4 is a point set, its deletion is written with kind 2 and not 34.
  expectEntry("delete edge", [&] { return ch_DeleteEdge(&topo, e4); }, 2, 2, PayloadBytes().i32(e4));
  // The edge e3 ends at n4, so it has to go before the node can be deleted.
  ASSERT_EQ(ch_DeleteEdge(&topo, e3), CH_OK);
  expectEntry("delete node", [&] { return ch_DeleteNode(&topo, n4); }, 2, 1, PayloadBytes().i32(n4));
}

TEST_F(EditJournalTest, NoEntriesWithoutTrackingOrInRecordingMode) {
  const std::int32_t a = node(0, 0), b = node(5, 5);
  const std::int32_t e = edge(a, b);
  EXPECT_TRUE(journal().empty());
  track();
  // Turning an edge into 3D and back and transforming coordinates leave no entry even while
  // tracking.
  EXPECT_EQ(ch_MakeEdge3D(&topo, e), CH_OK);
  EXPECT_EQ(ch_MakeEdge2D(&topo, e), CH_OK);
  EXPECT_EQ(ch_TransformCoordinates(&topo, [](const _xy_* in, _xy_* out, void*) { *out = *in; return 0; }, nullptr), 0);
  EXPECT_TRUE(journal().empty());
  // In update-recording mode the update recorders write instead.
  topo.flags |= kChTopoRecordUpdates;
  node(3, 3);
  EXPECT_TRUE(journal().empty());
}

// Each call is refused or has nothing to do, and the final checks show that none left a trace in
// the journal, the log or the events.
TEST_F(EditJournalTest, RefusedOperationsLeaveJournalLogAndEventsAlone) {
  const std::int32_t a = node(0, 0), b = node(10, 0);
  const std::int32_t e = edge(a, b);
  const std::int32_t l = line({chMakeRef(e, 0)});
  track();
  restartLog();
  const ChElementRef dead[] = {chMakeRef(99, 0)};
  // The edge still uses node a, and the line still uses the edge.
  EXPECT_EQ(ch_DeleteNode(&topo, a), CH_IN_USE);
  EXPECT_EQ(ch_DeleteEdge(&topo, e), CH_IN_USE);
  EXPECT_EQ(ch_DeleteLine(&topo, 7), CH_BAD_INDEX);
  // The same missing edge gives a different status when editing a line than when creating one.
  EXPECT_EQ(ch_EditLine(&topo, l, 1, dead), CH_BAD_TABLES);
  EXPECT_EQ(ch_CreateLine(&topo, nullptr, 1, dead), CH_BAD_INDEX);
  EXPECT_EQ(ch_CreateEdge(&topo, nullptr, a, 42, 0, nullptr, nullptr), CH_BAD_INDEX);
  EXPECT_EQ(ch_MoveNode(&topo, a, {0, 0}), CH_OK);  // its own position: nothing to do
  EXPECT_TRUE(journal().empty());
  EXPECT_TRUE(changeLog().empty());
  EXPECT_TRUE(recordedEvents().empty());
  // The slots counted are the unused slot 0 and the line l.
  EXPECT_EQ(t().lines.count, 2);  // a refused line takes no slot
}

struct LogCase {
  const char* name;
  // Order and repeats count: the log must match entry by entry, and an empty events list means
  // that no event may occur.
  std::vector<std::uint32_t> log;
  std::vector<Event> events;
};

TEST_F(EditJournalTest, ChangeLogAndEventsOfEachOperation) {
  // A square of two edges n1-n2-n3 and n3-n4-n1, one line over both, an area on the line.
  const std::int32_t n1 = node(0, 0), n2 = node(10, 0), n3 = node(10, 10), n4 = node(0, 10);
  // The corner points are inner vertices, so n2 and n4 lie at those positions without being used
  // by either edge.
  const std::int32_t e1 = edge(n1, n3, {{10, 0}}), e2 = edge(n3, n1, {{0, 10}});
  restartLog();
  const std::int32_t l = line({chMakeRef(e1, 0), chMakeRef(e2, 0)});
  // The elements a new line uses are logged before the line itself, each with its kind: 1 node, 2
  // edge, 4 line, 8 area. Only the line raises an event.
  const LogCase createLine{"create line", {chMakeRef(e1, 2), chMakeRef(e2, 2), chMakeRef(l, 4)}, {{4, l, 1}}};
  auto check = [&](const LogCase& c) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(changeLog(), c.log);
    EXPECT_EQ(recordedEvents(), c.events);
    // Starting afresh after each check means that the next case sees only its own operation.
    restartLog();
  };
  check(createLine);
  const std::int32_t a = area({chMakeRef(l, 0)});
  check({"create area", {chMakeRef(l, 4), chMakeRef(a, 8)}, {{8, a, 1}}});
  // The log names all that depends on the node: both edges ending at it, the line over them, the
  // area on the line and last the node.
  ASSERT_EQ(ch_MoveNode(&topo, n3, {11, 11}), CH_OK);
  check({"move node",
         {chMakeRef(e1, 2), chMakeRef(e2, 2), chMakeRef(l, 4), chMakeRef(a, 8), chMakeRef(n3, 1)},
         {{1, n3, 0}}});
  // The first use of n2 and n4 as end nodes, which is why both are logged before the edge.
  const std::int32_t e3 = edge(n2, n4);
  check({"create edge", {chMakeRef(n2, 1), chMakeRef(n4, 1), chMakeRef(e3, 2)}, {{2, e3, 1}}});
  const ChElementRef refs[] = {chMakeRef(e1, 0), chMakeRef(e3, 0)};
  ASSERT_EQ(ch_EditLine(&topo, l, 2, refs), CH_OK);
  // First the old edges e1 and e2, then the new ones e1 and e3, then the line and the area built
  // on it. The log keeps repeats, so e1 appears twice.
  check({"edit line",
         {chMakeRef(e1, 2), chMakeRef(e2, 2), chMakeRef(e1, 2), chMakeRef(e3, 2), chMakeRef(l, 4), chMakeRef(a, 8)},
         {{4, l, 0}}});
  // Possible only now, since the line no longer uses e2. The nodes are logged in begin and end
  // order, n3 before n1.
  ASSERT_EQ(ch_DeleteEdge(&topo, e2), CH_OK);
  check({"delete edge", {chMakeRef(n3, 1), chMakeRef(n1, 1), chMakeRef(e2, 2)}, {{2, e2, -1}}});
  ASSERT_EQ(ch_SetEdgeClosed(&topo, e1, 1), CH_OK);
  // Closing an edge logs that edge alone, not the line using it, and raises no event.
  check({"set edge closed", {chMakeRef(e1, 2)}, {}});
  ASSERT_EQ(ch_DeleteAreaDeep(&topo, a), CH_OK);
  // The area, its line, the line's edges and the nodes left unused go; n2 and
  // n4 go with e3, n1 and n3 with e1.
  EXPECT_EQ(t().areas.live + t().lines.live + t().edges.live + t().nodes.live, 0);
}

TEST_F(EditJournalTest, GeneratedIdentifiersComeWithNewNodesAndEdges) {
  topo.flags |= kChTopoGenerateIds;
  const std::int32_t plain = node(0, 0);
  std::int32_t connected = 0, pointSet = 0;
  ASSERT_EQ(ch_CreateConnectedNode(&topo, &connected, {1, 1}), CH_OK);
  const std::int32_t e = edge(plain, connected);
  const _xy_ points[] = {{3, 3}};
  const std::int32_t z[] = {10};
  ASSERT_EQ(ch_CreateEdge3D(&topo, &pointSet, 1, points, z), CH_OK);
  // The first part of the identifier depends on how the element was made. The plain node keeps 110
  // even though an edge now ends at it, and a point set gets 110 where an ordinary edge gets 130.
  EXPECT_EQ(t().nodes.idAttrs[plain].id[0], 110);
  EXPECT_EQ(t().nodes.idAttrs[connected].id[0], 120);
  EXPECT_EQ(t().edges.idAttrs[e].id[0], 130);
  EXPECT_EQ(t().edges.idAttrs[pointSet].id[0], 110);
  // The next plain node is isolated again.
  EXPECT_EQ(t().nodes.idAttrs[node(2, 2)].id[0], 110);
}

// Update recorders: called only in update-recording mode; one that fails
// before a change stops the operation.
std::vector<std::string> g_recordedEdits;
// Returned by the deletion recorder below, whose lambda captures nothing; any value but 0 makes it
// refuse.
int g_refuseDeletion = 0;

TEST_F(EditJournalTest, UpdateRecordersAreCalledInRecordingModeOnly) {
  // Recorders not set here stay empty, so creating edges and lines adds nothing to the expected
  // list.
  chart::model::EditRecorders recorders{};
  recorders.nodeCreated = [](ChTopology*, std::int32_t node) {
    g_recordedEdits.push_back("node created " + std::to_string(node));
    return 0;
  };
  recorders.nodeDeleted = [](ChTopology*, std::int32_t node) {
    // The call is noted before the answer is given, so a refused deletion appears in the list as
    // well.
    g_recordedEdits.push_back("node deleted " + std::to_string(node));
    return g_refuseDeletion;
  };
  // Runs twice for each edit, once before and once after the change, and the phase tells which.
  recorders.lineEdited = [](ChTopology*, std::int32_t line, chart::model::EditPhase phase) {
    g_recordedEdits.push_back(std::string(phase == chart::model::EditPhase::Before ? "before " : "after ") +
                         std::to_string(line));
    return 0;
  };
  const chart::model::EditRecorders* previous = chart::model::setEditRecorders(&recorders);
  // The list is global and may hold calls from an earlier run of the test.
  g_recordedEdits.clear();
  const std::int32_t a = node(0, 0);
  EXPECT_TRUE(g_recordedEdits.empty());  // not tracked
  track();
  // Tracking and the recording flag are both in place from here on, and the recorders are called.
  topo.flags |= kChTopoRecordUpdates;
  const std::int32_t b = node(1, 1), c = node(2, 2);
  const std::int32_t e1 = edge(a, b), e2 = edge(b, c);
  const std::int32_t l = line({chMakeRef(e1, 0)});
  const ChElementRef refs[] = {chMakeRef(e2, 0)};
  ASSERT_EQ(ch_EditLine(&topo, l, 1, refs), CH_OK);
  const std::int32_t d = node(3, 3);
  g_refuseDeletion = 1;
  // The refusal comes back as CH_NO_MEMORY, and the node is still there: a, b, c and d make the 4
  // live ones.
  EXPECT_EQ(ch_DeleteNode(&topo, d), CH_NO_MEMORY);
  EXPECT_EQ(t().nodes.live, 4);
  g_refuseDeletion = 0;
  EXPECT_EQ(ch_DeleteNode(&topo, d), CH_OK);
  // Node a has index 1 and was made before recording, so the list starts with 2. Node 4 appears
  // twice as deleted, once for the refused attempt and once for the one that went through.
  EXPECT_EQ(g_recordedEdits, (std::vector<std::string>{"node created 2", "node created 3", "before 1", "after 1",
                                                  "node created 4", "node deleted 4", "node deleted 4"}));
  // In recording mode the journal stays empty even though tracking is on.
  EXPECT_TRUE(journal().empty());
  chart::model::setEditRecorders(previous);
}

}  // namespace
