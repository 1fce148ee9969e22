// Deleting many features at once.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "chart/model/chart_digests.h"
#include "chart/model/element_edit.h"
#include "chart/model/feature_bulk_writes.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "support/tool/host_callbacks.h"
#include "tests/chart/feature_fixture.h"
#include "tests/chart/model/table_copy_fixture.h"

namespace {

using chart::test::kBuoy;
using chart::test::kContour;
using chart::test::kLand;
using chart::test::kName;
using chart::test::text;

// Both callbacks write into this one list, so the order between host questions and feature notices
// can be checked. They are plain functions without access to the test object, hence the globals.
std::vector<std::string> g_calls;
// The row the host will not release; -1 matches no row, so everything is allowed.
int g_refusedRow = -1;

// A return of 1 refuses the change and 0 allows it. The entry gives the operation before the row.
int askChange(void*, int operation, int row) {
  g_calls.push_back("ask " + std::to_string(operation) + " " + std::to_string(row));
  return row == g_refusedRow ? 1 : 0;
}
// Here the row comes before the operation, the other way round from the "ask" entries.
void featureCall(ChFeatureTable*, std::int32_t row, std::uint32_t operation) {
  g_calls.push_back("feature " + std::to_string(row) + " " + std::to_string(operation));
}

// Rows 0-6: a point on a node, a contour on a line, land on an area, two
// buoys sharing one block, a buoy the host refuses to let go, a kept buoy;
// links 0 -> 6 (slave), 6 <-> 3 (peer), 1 -> 2 (peer).
class BulkDeleteTest : public chart::test::FeatureFixture {
 protected:
  // The globals outlive each test, so they are reset before the callbacks go in and before fill()
  // makes its first change.
  BulkDeleteTest() {
    g_calls.clear();
    g_refusedRow = -1;
    m_previousCallback = ch_SetFeatureCallback(featureCall);
    Tool_SetCallback(TOOL_SLOT_OBJECT_CHANGE, reinterpret_cast<ToolCallback>(askChange));
    fill(chart);
  }
  // Callbacks are global as well; left in place they would go on logging during later tests.
  ~BulkDeleteTest() override {
    ch_SetFeatureCallback(m_previousCallback);
    Tool_SetCallback(TOOL_SLOT_OBJECT_CHANGE, nullptr);
  }

  // Takes the chart as a parameter so that a second chart can be given exactly the same contents.
  // It returns void because the ASSERT checks inside require it.
  void fill(_chart_* target) {
    ChTopology* topo = &target->topology;
    ChFeatureTable* t = target->featureTable;
    auto make = [&](std::uint16_t classCode, const std::string& name) {
      ChFeature* record = ch_CreateFeature(classCode, t, dictionary);
      const std::vector<std::uint8_t> bytes = chart::test::packedList({{kName, 8, text(name)}});
      // The list is copied into the table's own heap, because that is the heap it is freed from
      // later.
      record->block->list = static_cast<ChAttrList*>(Tool_HeapMemDup(t->heap, bytes.data(), bytes.size()));
      return ch_FeatureRow(t, record);
    };
    // The order here fixes the row numbers 0 to 6 that the tests and the links use.
    for (const auto& [classCode, name] : std::vector<std::pair<std::uint16_t, std::string>>{
             {kBuoy, "point"}, {kContour, "contour"}, {kLand, "land"}, {kBuoy, "a"}, {kBuoy, "b"},
             {kBuoy, "refused"}, {kBuoy, "kept"}}) {
      make(classCode, name);
    }
    // Row 4 moves onto row 3's block. Its own list is freed first, since clearing the block would
    // lose the pointer; block 4 is then empty and block 3 has two users.
    ChFeature* fourth = ch_FeatureAt(t, 4);
    Tool_HeapFree(t->heap, fourth->block->list);
    *fourth->block = ChAttrBlock{};
    fourth->block = ch_FeatureAt(t, 3)->block;

    std::int32_t n[4] = {};
    const _xy_ points[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    for (int i = 0; i < 4; ++i) ASSERT_EQ(ch_CreateNode(topo, &n[i], points[i]), CH_OK);
    std::int32_t e[4] = {};
    // The index wraps round, so the fourth edge runs from the last node back to the first and
    // closes the ring.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(ch_CreateEdge(topo, &e[i], n[i], n[(i + 1) % 4], 0, nullptr, nullptr), CH_OK);
    std::int32_t open = 0, ring = 0, area = 0;
    const ChElementRef openRefs[] = {chMakeRef(e[0], kChKindEdge)};
    const ChElementRef ringRefs[] = {chMakeRef(e[0], kChKindEdge), chMakeRef(e[1], kChKindEdge),
                                     chMakeRef(e[2], kChKindEdge), chMakeRef(e[3], kChKindEdge)};
    // The open line and the ring share the first edge, so there are two lines in all.
    ASSERT_EQ(ch_CreateLine(topo, &open, 1, openRefs), CH_OK);
    ASSERT_EQ(ch_CreateLine(topo, &ring, 4, ringRefs), CH_OK);
    const ChElementRef areaRefs[] = {chMakeRef(ring, 0)};
    ASSERT_EQ(ch_CreateArea(topo, &area, 1, areaRefs), CH_OK);
    const ChElementRef geometry[] = {chMakeRef(n[0], kChKindNode), chMakeRef(open, kChKindLine),
                                     chMakeRef(area, kChKindArea)};
    for (int row = 0; row < 3; ++row) ASSERT_EQ(ch_SetFeatureGeometry(ch_FeatureAt(t, row), 1, &geometry[row], target), 0);
    ASSERT_EQ(ch_AddFeatureLink(0, 6, kChLinkSlave, t), 0);
    ASSERT_EQ(ch_AddFeatureLink(6, 3, kChLinkPeer, t), 0);
    ASSERT_EQ(ch_AddFeatureLink(1, 2, kChLinkPeer, t), 0);
    // Built last, after the sharing and the links, so that it starts with two users for block 3.
    ASSERT_EQ(ch_BuildUseCountBlock(t), 1);
  }

  ChFeatureCallback m_previousCallback;
};

// Covers point, line and area geometry, links, a shared block and a refusal in one call, then
// checks each table that a deletion has to keep in step.
TEST_F(BulkDeleteTest, DeletesInTheOrderOfItsSteps) {
  g_refusedRow = 5;
  const std::uint32_t counter = table->changeCounter;
  const std::int32_t rows[] = {0, 1, 2, 3, 5};
  g_calls.clear();
  // Five rows are asked for and row 5 is refused. The result counts the rows really deleted, and
  // one refusal does not stop the rest.
  EXPECT_EQ(ch_DeleteFeaturesBulk(chart, 5, rows), 4);
  // The counter goes up by one for the whole call, not once per row.
  EXPECT_EQ(table->changeCounter, counter + 1);
  // Of seven rows four are gone; 4, 5 and 6 remain.
  EXPECT_EQ(table->liveCount, 3);

  // The host first, then the feature callback, then the detachments.
  ASSERT_GE(g_calls.size(), 3u);
  EXPECT_EQ(g_calls[0], "ask 64 0");
  EXPECT_EQ(g_calls[1], "feature 0 2");
  EXPECT_EQ(g_calls[2], "feature 0 32");
  EXPECT_EQ(g_calls.back(), "ask 64 5");  // refused: nothing else happens to it

  for (const std::int32_t row : {0, 1, 2, 3}) {
    EXPECT_EQ(ch_IsRowFree(table, row), 1) << row;
    EXPECT_FALSE(ch_FeatureIdIsSet(&table->ids[row]));
  }
  EXPECT_EQ(ch_IsRowFree(table, 5), 0);
  EXPECT_EQ(ch_GetFeatureLinkCount(at(6)), 0);  // both of its links went with their partners
  const ChElementTables& t = *chart->topology.tables;
  // Starts at 1 because slot 0 holds no element.
  for (std::int32_t i = 1; i < t.nodes.count; ++i) EXPECT_EQ(t.nodes.crossRefs[i].featureUserCount, 0);
  for (std::int32_t i = 1; i < t.lines.count; ++i) EXPECT_EQ(t.lines.crossRefs[i].featureUserCount, 0);
  for (std::int32_t i = 1; i < t.areas.count; ++i) EXPECT_EQ(t.areas.crossRefs[i].featureUserCount, 0);
  EXPECT_EQ(t.lines.live, 2);  // line and area geometry is the caller's to delete

  // "-B-" follows the live users; the sole user's blocks are free.
  const auto* counts = static_cast<const std::uint32_t*>(ch_GetBlock(table, "-B-"));
  ASSERT_NE(counts, nullptr);
  const std::vector<std::uint32_t> users = chart::test::blockUsers(table);
  // The stored counts are compared with a fresh count over the rows; block 3 must have gone from
  // two users to one.
  for (std::int32_t i = 0; i < table->blockCount; ++i) EXPECT_EQ(counts[i], users[static_cast<std::size_t>(i)]) << i;
  EXPECT_EQ(table->blocks[0].classCode, 0);
  EXPECT_EQ(table->blocks[0].list, nullptr);
  EXPECT_EQ(table->blocks[3].classCode, kBuoy);  // row 4 still uses it
  // Both hints must point no higher than the lowest free entry, which is 0 after this deletion.
  EXPECT_EQ(table->freeRowHint, 0);
  EXPECT_EQ(table->freeBlockHint, 0);
}

// A twin chart is emptied row by row with ch_DeleteFeature, and both charts must end with the same
// fingerprint and the same rows.
TEST_F(BulkDeleteTest, EndsLikeDeletingOneByOne) {
  g_refusedRow = 5;
  const GeodProjection record{};
  _chart_* other = ch_CreateChart("other", &record, 0);
  ASSERT_EQ(ch_InitEmptyTopology(&other->topology, 0, 0, 0, 0, 0, 0, kChHasCrossRefs | kChHasIdAttrs), CH_OK);
  other->featureTable = ch_CreateFeatureTable();
  fill(other);
  // The charts must match at the start, or the comparison at the end would say nothing about the
  // deletion.
  ASSERT_EQ(ch_ChartFingerprint(chart), ch_ChartFingerprint(other));

  const std::int32_t rows[] = {4, 0, 2, 5, 3, 3, 900};
  // Rows 4, 0, 2 and 3 go, which makes 4; row 5 is refused, the second 3 is already free and 900
  // is beyond the table. Rows 4 and 3 together also take the last users of the shared block.
  EXPECT_EQ(ch_DeleteFeaturesBulk(chart, 7, rows), 4);  // repeated, refused and absent rows are skipped
  // The host callback looks at the row number alone, so row 5 is refused in this chart too.
  for (const std::int32_t row : rows) ch_DeleteFeature(other, row);
  EXPECT_EQ(ch_ChartFingerprint(chart), ch_ChartFingerprint(other));
  EXPECT_EQ(chart::test::pictureOf(table).rows, chart::test::pictureOf(other->featureTable).rows);

  // The second chart was made in the test and is released here by hand, its heap last, since the
  // table and topology are reached through it until then.
  ch_DestroyFeatureTable(other->featureTable);
  ch_FreeTopology(&other->topology);
  Tool_HeapDestroy(other->heap);
}

// A null list is an error as long as the count is not 0; with a count of 0 there is nothing to
// read and the result is 0, not -1.
TEST_F(BulkDeleteTest, BadArgumentsDeleteNothing) {
  const std::int32_t live = table->liveCount;
  EXPECT_EQ(ch_DeleteFeaturesBulk(nullptr, 1, nullptr), -1);
  EXPECT_EQ(ch_DeleteFeaturesBulk(chart, 2, nullptr), -1);
  EXPECT_EQ(ch_DeleteFeaturesBulk(chart, -1, nullptr), -1);
  EXPECT_EQ(ch_DeleteFeaturesBulk(chart, 0, nullptr), 0);
  EXPECT_EQ(table->liveCount, live);
}

// The writers' deletion asks no host and sends no deletion notice (a
// refusing host cannot stop it); the caller's counts and "-B-" follow.
TEST_F(BulkDeleteTest, QuietDeletionAsksNobodyAndKeepsTheCountsTrue) {
  // The host would refuse row 3, so its deletion below shows that the host was not asked.
  g_refusedRow = 3;
  // The array comes from the chart's heap and belongs to the caller, who frees it further down.
  std::uint32_t* counts = chart::model::countBlockUsers(chart->heap, table);
  ASSERT_NE(counts, nullptr);
  EXPECT_EQ(counts[3], 2u);  // rows 3 and 4
  g_calls.clear();
  // The second 0 and the 900 must change nothing. Counting block 0 down twice would wrap its
  // unsigned count from 0 to a huge number.
  for (const std::int32_t row : {3, 0, 0, 900}) chart::model::deleteRowQuietly(chart, row, counts);
  // Other feature calls, such as those for detachments, may still appear; just the host questions
  // and the deletion notice, operation 2, are ruled out.
  for (const std::string& call : g_calls) {
    EXPECT_NE(call.rfind("ask", 0), 0u) << call;
    EXPECT_NE(call, "feature 3 2");
    EXPECT_NE(call, "feature 0 2");
  }
  EXPECT_EQ(table->liveCount, 5);
  EXPECT_EQ(ch_IsRowFree(table, 3), 1);
  EXPECT_EQ(ch_IsRowFree(table, 0), 1);
  EXPECT_EQ(ch_GetFeatureLinkCount(at(6)), 0);  // both partners went
  // Slot 1 is the first node made in fill(), the one row 0 had as its geometry.
  EXPECT_EQ(chart->topology.tables->nodes.crossRefs[1].featureUserCount, 0);

  EXPECT_EQ(counts[3], 1u);
  EXPECT_EQ(table->blocks[3].classCode, kBuoy);  // row 4 keeps it
  EXPECT_EQ(counts[0], 0u);
  EXPECT_EQ(table->blocks[0].classCode, 0);
  EXPECT_EQ(table->blocks[0].list, nullptr);
  EXPECT_EQ(table->freeRowHint, 0);
  EXPECT_EQ(table->freeBlockHint, 0);
  const auto* stored = static_cast<const std::uint32_t*>(ch_GetBlock(table, "-B-"));
  ASSERT_NE(stored, nullptr);
  // The caller's array and the stored block are separate copies, and both must go down from 2 to
  // 1.
  EXPECT_EQ(stored[3], 1u);
  Tool_HeapFree(chart->heap, counts);

  // Without counts the block's users are counted: the last user frees it.
  chart::model::deleteRowQuietly(chart, 4, nullptr);
  EXPECT_EQ(table->blocks[3].classCode, 0);
  EXPECT_EQ(chart::model::countBlockUsers(nullptr, table), nullptr);
}

}  // namespace
