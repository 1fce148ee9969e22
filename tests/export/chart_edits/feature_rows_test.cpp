// Deleting many objects at once: the same rows, blocks and links as one
// ch_DeleteFeature after the other, and no element left unused.

#include "export/chart_edits/feature_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart/algorithms/compaction.h"
#include "chart/model/feature_bulk_writes.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "tests/export/kit/export_kit.h"

namespace {

using export_kit::ChartBuilder;

// Builds the same chart twice, deletes the same objects from one copy by single ch_DeleteFeature
// calls and from the other by one DeleteFeatureRows call, then compares the two feature tables.
// The row list is taken from the first copy and used for both, which works because both come from
// the same build steps. The first test passes use counts made beforehand and also inspects nodes,
// lines and edges. The second passes none and adds calls that must change nothing.
class FeatureRows : public export_kit::ExportKit {
 protected:
  static constexpr int kObjects = 3000;

  // Points (every tenth on the node of the one before), line objects on
  // edges of their own, attribute lists repeated so that compaction shares
  // their blocks, and peer links.
  _chart_* build(const std::string& name) {
    _chart_* chart = workChart(export_kit::kPaperChartId, name);
    ChartBuilder b(chart, paperChart());
    chart->featureTable->flags |= kChTableNoRowReuse;
    std::int32_t node = 0;
    for (int i = 0; i < kObjects; ++i) {
      std::int32_t row = 0;
      // Objects 99, 199 and so on become lines. Their end nodes lie at 7000 and 7100, away from
      // the points at 100, so a line shares no node with a point.
      if (i % 100 == 99) {
        const std::int32_t a = b.node(i, 7000), c = b.node(i, 7100);
        row = b.lineFeature(1652, b.line({b.edge(a, c)}));
      } else {
        // The node is kept when i is a multiple of ten, so object 10 sits on the node of object 9.
        // Deleting only one of the two must leave that node alive.
        if (i % 10 != 0 || node == 0) node = b.node(i * 3, 100);
        row = b.pointFeature(1651, node);
      }
      // Only seven texts occur, "#s0" to "#s6", so thousands of objects carry equal lists. Every
      // thirteenth object gets no text.
      if (i % 13 != 0) b.setText(row, 1655, "#s" + std::to_string(i % 7));
      if (i % 5 == 4) {
        EXPECT_EQ(ch_AddFeatureLink(row, row - 1, kChLinkPeer, chart->featureTable), 0);
      }
      if (i == 2) {  // a gap, so that compaction moves rows
        EXPECT_EQ(ch_DeleteFeature(chart, b.feature(1651, 0)), 0);
      }
    }
    // Compaction comes before the use counts because it changes which objects share a block.
    EXPECT_EQ(ch_Compact(chart, 0), 0);
    EXPECT_EQ(ch_BuildUseCountBlock(chart->featureTable), 1);
    return chart;
  }

  // Takes every third row in ascending order. If rows follow creation order, the linked pairs 3-4,
  // 8-9 and 13-14 lose their first, their second and neither object, so links are tested from both
  // ends.
  static std::vector<std::int32_t> doomedRows(const _chart_* chart) {
    std::vector<std::int32_t> rows;
    for (std::int32_t row = 0; row < chart->featureTable->rowCount; row += 3) rows.push_back(row);
    return rows;
  }
};

TEST_F(FeatureRows, BulkDeletionLeavesWhatSingleDeletionsLeave) {
  _chart_* single = build("single.dcf");
  _chart_* bulk = build("bulk.dcf");
  const std::vector<std::int32_t> rows = doomedRows(single);
  // Single deletions run from the highest row down, while the bulk call gets the ascending list.
  // The free-row and free-block hints compared below must still agree.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) ASSERT_EQ(ch_DeleteFeature(single, *it), 0);
  std::uint32_t* counts = chart::model::countBlockUsers(bulk->heap, bulk->featureTable);
  ASSERT_TRUE(counts);
  // Set to zero here so that only the bulk deletion is counted: one progress step for each listed
  // row.
  m_record.steps = 0;
  DeleteFeatureRows(m_job, static_cast<std::int32_t>(rows.size()), bulk, rows.data(), counts);
  EXPECT_EQ(m_record.steps, static_cast<int>(rows.size()));
  // The counts came from the chart's heap and still belong to the caller after the deletion.
  Tool_HeapFree(bulk->heap, counts);

  const ChFeatureTable& a = *single->featureTable;
  const ChFeatureTable& b = *bulk->featureTable;
  // These two must stop the test on a difference, because the loops below index both tables by the
  // counts of the first.
  ASSERT_EQ(a.rowCount, b.rowCount);
  ASSERT_EQ(a.blockCount, b.blockCount);
  EXPECT_EQ(a.liveCount, b.liveCount);
  EXPECT_EQ(a.freeRowHint, b.freeRowHint);
  EXPECT_EQ(a.freeBlockHint, b.freeBlockHint);
  for (std::int32_t row = 0; row < a.rowCount; ++row) {
    const ChFeature& ra = a.records[row];
    const ChFeature& rb = b.records[row];
    ASSERT_EQ(ra.flags, rb.flags) << row;
    ASSERT_EQ(ra.linkCount, rb.linkCount) << row;
    for (std::uint32_t k = 0; k < ra.linkCount; ++k) ASSERT_EQ(a.linkLists[row][k], b.linkLists[row][k]) << row;
    // Each table has its own block array, so blocks are compared by index, with -1 for an object
    // without a block.
    ASSERT_EQ(ra.block ? ra.block - a.blocks : -1, rb.block ? rb.block - b.blocks : -1) << row;
  }
  for (std::int32_t k = 0; k < a.blockCount; ++k) {
    ASSERT_EQ(a.blocks[k].classCode, b.blocks[k].classCode) << k;
    ASSERT_EQ(a.blocks[k].list == nullptr, b.blocks[k].list == nullptr) << k;
    const std::uint32_t* ca = chart::model::storedUseCount(&a, &a.blocks[k]);
    const std::uint32_t* cb = chart::model::storedUseCount(&b, &b.blocks[k]);
    // A block may have no stored count. Both sides must agree on that before the values are read.
    ASSERT_EQ(ca == nullptr, cb == nullptr) << k;
    if (ca) {
      ASSERT_EQ(*ca, *cb) << k;
    }
  }

  // The deleted objects took their elements along where nothing else used them.
  const ChElementTables& t = *bulk->topology.tables;
  for (std::int32_t n = 1; n < t.nodes.count; ++n) {
    if (!(t.nodes.records[n].flags & kChNodeLive)) continue;
    const ChCrossRef& users = t.nodes.crossRefs[n];
    // A node may be held by an object directly or by an element, so either kind of user justifies
    // it.
    EXPECT_GT(users.featureUserCount + users.elementUserCount, 0) << "node " << n;
  }
  for (std::int32_t l = 1; l < t.lines.count; ++l) {
    if (t.lines.records[l].flags & kChElemLive) {
      EXPECT_GT(t.lines.crossRefs[l].featureUserCount, 0) << "line " << l;
    }
  }
  for (std::int32_t e = 1; e < t.edges.count; ++e) {
    if (t.edges.records[e].flags & kChElemLive) {
      EXPECT_GT(t.edges.crossRefs[e].elementUserCount, 0) << "edge " << e;
    }
  }
  // Both charts started equal, so a lower live count shows that the bulk call removed elements
  // which the single deletions left behind.
  EXPECT_LT(t.nodes.live, single->topology.tables->nodes.live);
  EXPECT_LT(t.lines.live, single->topology.tables->lines.live);
}

TEST_F(FeatureRows, WithoutCountsEachBlockIsCountedWhenNeeded) {
  _chart_* single = build("single2.dcf");
  _chart_* bulk = build("bulk2.dcf");
  // Neighbouring rows this time: if rows follow creation order, the linked pairs 8-9 and 13-14 and
  // the shared node of 9 and 10 lose both partners.
  const std::vector<std::int32_t> rows = {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) ASSERT_EQ(ch_DeleteFeature(single, *it), 0);
  DeleteFeatureRows(m_job, static_cast<std::int32_t>(rows.size()), bulk, rows.data(), nullptr);
  for (std::int32_t k = 0; k < single->featureTable->blockCount; ++k)
    ASSERT_EQ(single->featureTable->blocks[k].classCode, bulk->featureTable->blocks[k].classCode) << k;
  EXPECT_EQ(single->featureTable->liveCount, bulk->featureTable->liveCount);
  // Rows already free and a null list change nothing.
  DeleteFeatureRows(m_job, static_cast<std::int32_t>(rows.size()), bulk, rows.data(), nullptr);
  EXPECT_EQ(single->featureTable->liveCount, bulk->featureTable->liveCount);
  // A null row list gives 0 even with a count of 3, and a null heap gives no counts.
  EXPECT_EQ(DeleteFeatureRows(m_job, 3, bulk, nullptr, nullptr), 0);
  EXPECT_EQ(chart::model::countBlockUsers(nullptr, bulk->featureTable), nullptr);
}

}  // namespace
