// Feature edit copies: begin, change, commit and cancel.

#include "chart/model/detail/element_rows.h"
#include "chart/model/feature_edit.h"

#include <gtest/gtest.h>

#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/change_log.h"
#include "chart/model/feature_links.h"
#include "support/tool/host_callbacks.h"
#include "tests/chart/feature_fixture.h"

namespace {

using chart::test::listBytes;
using chart::test::packedList;
using chart::test::text;

// One call of the edit callback as the test saw it. The pointers stay untyped because what the
// second one points to depends on the operation: a pre-edit copy, the chart or null.
struct EditCall {
  std::uint32_t operation;
  void* first;
  void* second;
  // Stays -1 for operations that do not hand over a pre-edit copy.
  std::int32_t preEditAttrCount;  // of the pre-edit copy, while the call runs
};
// The callbacks are plain function pointers without a context argument, so their records live in
// globals, which the fixture clears before each test.
std::vector<EditCall> g_editCalls;
int recordEdit(std::uint32_t operation, void* first, void* second) {
  std::int32_t count = -1;
  // The second pointer is treated as an edit copy only when the modified bit is set, since for a
  // deletion it is the chart. The count is read during the call because the copy is not kept for
  // later.
  if (operation & kChEditModified) count = ch_GetFeatureAttrCount(&static_cast<ChFeatureEdit*>(second)->record);
  g_editCalls.push_back({operation, first, second, count});
  return 0;
}

std::vector<std::uint32_t> g_featureOperations;
void recordOperation(ChFeatureTable*, std::int32_t, std::uint32_t operation) { g_featureOperations.push_back(operation); }

// A result other than 0 tells the library that the host does not allow the change.
int refuseEveryChange(void*, int, int) { return 1; }

class FeatureEditTest : public chart::test::FeatureFixture {
 protected:
  // The edit callback is registered with the table, while the feature callback takes no table, so
  // its earlier value is kept and restored in the destructor.
  FeatureEditTest() {
    g_editCalls.clear();
    g_featureOperations.clear();
    m_previous = ch_SetFeatureCallback(recordOperation);
    ch_SetEditCallback(table, 1, recordEdit);
  }
  ~FeatureEditTest() override {
    ch_SetFeatureCallback(m_previous);
    // Clears the slot that one of the tests fills with a refusing callback; if it stayed,
    // deletions in later tests would be refused as well.
    Tool_SetCallback(TOOL_SLOT_OBJECT_CHANGE, nullptr);
  }
  ChFeatureCallback m_previous;
};

TEST_F(FeatureEditTest, CommitWithoutChangesKeepsEverything) {
  const std::int32_t row = feature(chart::test::kBuoy, {{116, 8, text("pier")}});
  ChAttrBlock* block = at(row)->block;
  ChAttrList* list = block->list;
  // Creating the feature may already have been reported, so the record is emptied to leave just
  // what the commit adds.
  g_featureOperations.clear();
  ChFeatureEdit* edit = ch_BeginFeatureEdit(chart, nullptr, row);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->row, row);
  // The copied record points at the block stored inside the edit itself. Functions that take a
  // feature record therefore work on the copy and leave the table's block alone.
  EXPECT_EQ(edit->record.block, &edit->block);
  EXPECT_NE(edit->block.list, list);  // a private copy
  EXPECT_EQ(listBytes(edit->block.list), listBytes(list));
  EXPECT_EQ(edit->dictionary, dictionary);
  EXPECT_EQ(edit->userValue, ch_GetFeatureUserValue(table, row));

  // The commit takes the address of the pointer and sets it to null on success, because the edit
  // has ended and must not be used again.
  ASSERT_EQ(ch_CommitFeatureEdit(&edit), 0);
  EXPECT_EQ(edit, nullptr);
  EXPECT_EQ(at(row)->block, block);
  EXPECT_EQ(block->list, list);
  EXPECT_TRUE(g_editCalls.empty());  // flags 0: the callback is not told
  // The feature callback is told even when nothing was changed, with operation 0.
  EXPECT_EQ(g_featureOperations, std::vector<std::uint32_t>{0});
}

TEST_F(FeatureEditTest, EditingOneOfTwoSharersSplitsTheBlock) {
  const std::int32_t a = feature(chart::test::kBuoy, {{116, 8, text("same")}});
  const std::int32_t b = feature(chart::test::kBuoy);
  ChAttrBlock* shared = at(a)->block;
  *at(b)->block = ChAttrBlock{};
  // Row b now stands on the same block as row a, as two features with equal attributes may.
  at(b)->block = shared;
  ChFeatureEdit* edit = ch_BeginFeatureEdit(chart, nullptr, b);
  ASSERT_EQ(ch_EditSetAttr(&edit->record, 116, text("own").data(), dictionary, table, kChSetReplace), 0);
  // ch_EditSetAttr is given just the record inside the edit, so the flag that announces an
  // attribute change is raised by hand.
  edit->flags |= kChEditAttributes;
  ASSERT_EQ(ch_CommitFeatureEdit(&edit), 0);
  // The commit must give b a block of its own. Writing the new list into the shared one would have
  // renamed a as well.
  EXPECT_NE(at(b)->block, at(a)->block);
  EXPECT_EQ(at(b)->block->classCode, chart::test::kBuoy);
  EXPECT_EQ(listBytes(ch_GetFeatureAttrList(at(a))), packedList({{116, 8, text("same")}}));
  EXPECT_EQ(listBytes(ch_GetFeatureAttrList(at(b))), packedList({{116, 8, text("own")}}));

  // The modification reaches the callback with the pre-edit copy readable.
  ASSERT_EQ(g_editCalls.size(), 1u);
  EXPECT_EQ(g_editCalls[0].operation, kChEditAttributes | kChEditModified);
  // The callback still sees the one attribute that the feature had before the edit.
  EXPECT_EQ(g_editCalls[0].preEditAttrCount, 1);
}

TEST_F(FeatureEditTest, IdenticalListsKeepTheSharedBlock) {
  const std::int32_t a = feature(chart::test::kBuoy, {{116, 8, text("same")}});
  const std::int32_t b = feature(chart::test::kBuoy);
  ChAttrBlock* shared = at(a)->block;
  at(b)->block = shared;
  ChFeatureEdit* edit = ch_BeginFeatureEdit(chart, nullptr, b);
  // The flag claims an attribute change, but the list is the same. The commit goes by the content
  // and does not split the block without need.
  edit->flags |= kChEditAttributes;
  ASSERT_EQ(ch_CommitFeatureEdit(&edit), 0);
  EXPECT_EQ(at(b)->block, shared);
  EXPECT_EQ(at(a)->block, shared);
}

TEST_F(FeatureEditTest, NewThenCancelLeavesNoFeature) {
  const ChFeatureId id{550, 7, 1, 0};
  ChFeatureEdit* edit = ch_NewFeatureEdit(chart, &id, chart::test::kBuoy, dictionary);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->flags, kChEditCreated);
  EXPECT_EQ(edit->id, id);
  EXPECT_EQ(ch_GetFeatureTG(&edit->record), 2);
  // The row exists from the moment the edit begins, not from the commit. That is why cancelling
  // has to delete it again.
  EXPECT_EQ(ch_FeatureCount(table), 1);
  ASSERT_EQ(ch_CancelFeatureEdit(&edit), 0);
  EXPECT_EQ(edit, nullptr);
  EXPECT_EQ(ch_FeatureCount(table), 0);
  // The pointer is already null here; cancelling again is reported as 1 and does nothing else.
  EXPECT_EQ(ch_CancelFeatureEdit(&edit), 1);
  EXPECT_EQ(ch_NewFeatureEdit(chart, nullptr, chart::test::kBuoy, dictionary), nullptr);
}

TEST_F(FeatureEditTest, NewFeatureCommitTellsTheCallbackItWasCreated) {
  const ChFeatureId id{550, 8, 1, 0};
  ChFeatureEdit* edit = ch_NewFeatureEdit(chart, &id, chart::test::kBuoy, dictionary);
  // The row is noted first, because the commit sets the edit pointer to null.
  const std::int32_t row = edit->row;
  ASSERT_EQ(ch_CommitFeatureEdit(&edit), 0);
  ASSERT_EQ(g_editCalls.size(), 1u);
  EXPECT_EQ(g_editCalls[0].operation, kChEditCreated);
  // A feature that has just been created has no earlier state, so no pre-edit copy is passed.
  EXPECT_EQ(g_editCalls[0].second, nullptr);
  EXPECT_EQ(ch_IsRowFree(table, row), 0);
  EXPECT_EQ(*ch_GetFeatureId(table, row), id);
  EXPECT_EQ(g_featureOperations.back(), kChEditCreated);
}

TEST_F(FeatureEditTest, DeleteOnCommit) {
  const std::int32_t row = feature(chart::test::kBuoy);
  *ch_FeatureIdSlot(table, row) = ChFeatureId{550, 9, 0, 0};
  ChFeatureEdit* edit = ch_BeginFeatureEdit(chart, nullptr, row);
  edit->flags |= kChEditDelete;
  ASSERT_EQ(ch_CommitFeatureEdit(&edit), 0);
  EXPECT_EQ(edit, nullptr);
  EXPECT_EQ(ch_IsRowFree(table, row), 1);
  ASSERT_EQ(g_editCalls.size(), 1u);
  // A deletion is reported as operation 2, with the chart as second argument in place of a
  // pre-edit copy.
  EXPECT_EQ(g_editCalls[0].operation, 2u);
  EXPECT_EQ(g_editCalls[0].second, chart);
}

TEST_F(FeatureEditTest, DeleteRefusedByTheHostEndsTheEditAndSaysSo) {
  const std::int32_t row = feature(chart::test::kBuoy);
  ChFeatureEdit* edit = ch_BeginFeatureEdit(chart, nullptr, row);
  edit->flags |= kChEditDelete;
  Tool_SetCallback(TOOL_SLOT_OBJECT_CHANGE, reinterpret_cast<ToolCallback>(refuseEveryChange));
  // A refused deletion fails with -1 but still ends the edit and nulls the pointer, so the caller
  // has nothing left to cancel. The feature itself stays.
  EXPECT_EQ(ch_CommitFeatureEdit(&edit), -1);
  EXPECT_EQ(edit, nullptr);
  EXPECT_EQ(ch_IsRowFree(table, row), 0);
}

TEST_F(FeatureEditTest, DeleteWithSlaves) {
  const std::int32_t master = feature(chart::test::kBuoy);
  const std::int32_t slave = feature(chart::test::kBuoy);
  ASSERT_EQ(ch_AddFeatureLink(master, slave, kChLinkSlave, table), 0);
  ChFeatureEdit* edit = ch_BeginFeatureEdit(chart, nullptr, master);
  edit->flags |= kChEditDelete | kChEditDeleteSlaves;
  ASSERT_EQ(ch_CommitFeatureEdit(&edit), 0);
  EXPECT_EQ(ch_FeatureCount(table), 0);
  // The master and its slave go in one commit, and the callback hears of both.
  EXPECT_EQ(g_editCalls.size(), 2u);  // each deletion is told
}

TEST_F(FeatureEditTest, LinksChangedInTheCopyAppearOnBothSidesAtCommit) {
  const std::int32_t a = feature(chart::test::kBuoy);
  const std::int32_t b = feature(chart::test::kBuoy);
  const std::int32_t c = feature(chart::test::kBuoy);
  // This link exists before the edit begins, so the copy starts with it and the test can also
  // check a removal.
  ASSERT_EQ(ch_AddFeatureLink(a, c, kChLinkPeer, table), 0);
  ChFeatureEdit* edit = ch_BeginFeatureEdit(chart, nullptr, a);
  ASSERT_EQ(ch_EditAddLink(edit, b, kChLinkSlave), 0);
  EXPECT_EQ(edit->flags, kChEditLinks);
  EXPECT_EQ(ch_GetFeatureLinkCount(at(b)), 0);  // only the copy changed
  ASSERT_EQ(ch_EditRemoveLink(edit, c, kChLinkPeer), 0);
  // The results differ by cause: 1 when the row exists but has no such link in the copy, -1 when
  // the row itself does not exist.
  EXPECT_EQ(ch_EditRemoveLink(edit, c, kChLinkPeer), 1);
  EXPECT_EQ(ch_EditRemoveLink(edit, 900, kChLinkPeer), -1);
  EXPECT_EQ(ch_EditAddLink(edit, a, kChLinkSlave), 1);  // to itself
  EXPECT_EQ(ch_EditAddLink(edit, 900, kChLinkSlave), 1);
  ASSERT_EQ(ch_CommitFeatureEdit(&edit), 0);
  // One change in the copy has written both lists: a holds b with role 2, and b holds a with the
  // opposite role 4.
  EXPECT_EQ(ch_GetLinkRole(b, a, 0, table), 4);
  EXPECT_EQ(ch_GetLinkRole(a, b, 0, table), 2);
  EXPECT_EQ(ch_GetFeatureLinkCount(at(a)), 1);
  EXPECT_EQ(ch_GetFeatureLinkCount(at(c)), 0);
  // The feature callback does not see the links bit.
  EXPECT_EQ(g_featureOperations.back(), 0u);
}

TEST_F(FeatureEditTest, GeometryMovesAtCommit) {
  const std::int32_t first = node(1, 1);
  const std::int32_t second = node(2, 2);
  const std::int32_t row = feature(chart::test::kBuoy);
  const ChElementRef start = chMakeRef(first, kChKindNode);
  ASSERT_EQ(ch_SetFeatureGeometry(at(row), 1, &start, chart), 0);
  ChFeatureEdit* edit = ch_BeginFeatureEdit(chart, nullptr, row);
  const ChElementRef moved = chMakeRef(second, kChKindNode);
  ASSERT_EQ(ch_EditPutGeomRef(edit, &moved), 0);
  const ChElementRef bad = chMakeRef(second, 16);
  // Kind 16 is not accepted. The refusal leaves the reference put in just before, which is the one
  // the commit then uses.
  EXPECT_EQ(ch_EditPutGeomRef(edit, &bad), -1);
  ASSERT_EQ(ch_CommitFeatureEdit(&edit), 0);
  const ChNodeGroup& nodes = chart->topology.tables->nodes;
  // The use is taken off the first node and entered at the second, so each node's user list agrees
  // with the feature's reference.
  EXPECT_EQ(nodes.crossRefs[first].featureUserCount, 0);
  ASSERT_EQ(nodes.crossRefs[second].featureUserCount, 1);
  EXPECT_EQ(nodes.crossRefs[second].featureUsers[0], static_cast<std::uint32_t>(row));
  EXPECT_EQ(at(row)->geomRef, moved);

  edit = ch_BeginFeatureEdit(chart, nullptr, row);
  // Clearing works on a matching reference. `start` is no longer the feature's geometry, so it
  // yields 1 and the copy keeps what it has.
  EXPECT_EQ(ch_EditClearGeometry(edit, &start), 1);
  ASSERT_EQ(ch_EditClearGeometry(edit, &moved), 0);
  ASSERT_EQ(ch_CommitFeatureEdit(&edit), 0);
  EXPECT_EQ(ch_GetFeatureGeomKind(at(row)), 0);
  EXPECT_EQ(nodes.crossRefs[second].featureUserCount, 0);
}

TEST_F(FeatureEditTest, EdgeReferenceInACopyIsALine) {
  const std::int32_t row = feature(chart::test::kBuoy);
  ChFeatureEdit* edit = ch_BeginFeatureEdit(chart, nullptr, row);
  // The test creates no edge, so the kind reported for the copy comes from the bits of the
  // reference: plain edge gives 2, 3D edge gives 1.
  const ChElementRef edge = chMakeRef(1, kChKindEdge);
  ASSERT_EQ(ch_EditPutGeomRef(edit, &edge), 0);
  EXPECT_EQ(ch_GetFeatureGeomKind(&edit->record), 2);
  const ChElementRef threeD = chMakeRef(1, kChKind3DEdge);
  ASSERT_EQ(ch_EditPutGeomRef(edit, &threeD), 0);
  EXPECT_EQ(ch_GetFeatureGeomKind(&edit->record), 1);
  ch_CancelFeatureEdit(&edit);
}

TEST_F(FeatureEditTest, ClassChangeIsRefused) {
  const std::int32_t row = feature(chart::test::kBuoy);
  ChFeatureEdit* edit = ch_BeginFeatureEdit(chart, nullptr, row);
  edit->block.classCode = chart::test::kContour;
  // A class change in the copy makes the commit fail before anything is written. Unlike a refused
  // deletion, this leaves the edit open, so it has to be cancelled below.
  EXPECT_EQ(ch_CommitFeatureEdit(&edit), -1);
  ASSERT_NE(edit, nullptr);  // the caller still owns it
  EXPECT_EQ(ch_GetFeatureCode(at(row)), chart::test::kBuoy);
  EXPECT_EQ(ch_CancelFeatureEdit(&edit), 0);
}

TEST_F(FeatureEditTest, BeginByIdentifierAndFailures) {
  // This feature takes the first row, so the wanted one is not row 0. The call below passes 0
  // together with an identifier and must go by the identifier.
  feature(chart::test::kBuoy);
  const std::int32_t row = feature(chart::test::kBuoy);
  const ChFeatureId id{1, 2, 3, 4};
  *ch_FeatureIdSlot(table, row) = id;
  ChFeatureEdit* edit = ch_BeginFeatureEdit(chart, &id, 0);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->row, row);
  ch_CancelFeatureEdit(&edit);
  const ChFeatureId unknown{9, 9, 9, 9};
  EXPECT_EQ(ch_BeginFeatureEdit(chart, &unknown, 0), nullptr);
  EXPECT_EQ(ch_BeginFeatureEdit(nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(ch_BeginFeatureEdit(chart, nullptr, 500), nullptr);
  EXPECT_EQ(ch_BeginFeatureEdit(chart, nullptr, 7), nullptr);  // a free row has no block
}

TEST_F(FeatureEditTest, LoggedCommitLogsTheRowAndRestoresTheCallback) {
  const std::int32_t row = feature(chart::test::kBuoy);
  // The log has to be started before the commit, as entries go to a running log.
  ch_StartChangeLog(&chart->topology);
  ChFeatureEdit* edit = ch_BeginFeatureEdit(chart, nullptr, row);
  edit->flags |= kChEditAttributes;
  ASSERT_EQ(ch_CommitFeatureEditLogged(&edit), 0);
  // After the logged commit the table must have the caller's own callback again, or later edits
  // would no longer be reported to it.
  EXPECT_EQ(ch_GetEditCallback(table, 1), recordEdit);
  const ChElementTables& t = *chart->topology.tables;
  ASSERT_EQ(t.changeLogCount, 1);
  // An entry holds the row above the low eight bits and 64 below them; row 5 would give 5 * 256 +
  // 64 = 1344.
  EXPECT_EQ(t.changeLog[0], static_cast<std::uint32_t>(row) << 8 | 64);
}

TEST_F(FeatureEditTest, EditCopiesAreAcceptedAsRecords) {
  const std::int32_t row = feature(chart::test::kBuoy);
  const std::int32_t other = feature(chart::test::kBuoy);
  ChFeatureEdit* edit = ch_BeginFeatureEdit(chart, nullptr, row);
  ASSERT_EQ(ch_EditAddLink(edit, other, kChLinkSlave), 0);
  EXPECT_EQ(ch_GetFeatureCode(&edit->record), chart::test::kBuoy);
  EXPECT_EQ(ch_GetFeatureLinkCount(&edit->record), 1);
  const std::uint32_t* links = ch_GetFeatureLinks(&edit->record, table);
  ASSERT_NE(links, nullptr);
  // Link words are packed in the same way, with the row shifted by eight and the role in the low
  // byte. For row 1 as slave the word is 258.
  EXPECT_EQ(links[0], static_cast<std::uint32_t>(other) << 8 | 2);
  // The cycle check takes the row number and the record separately, so links that exist just in
  // the copy can be tested before they are committed.
  EXPECT_EQ(ch_HasLinkCycle(row, &edit->record, table), 0);
  ch_CancelFeatureEdit(&edit);
}

}  // namespace
