// The export's chart clean-ups: duplicate lines and areas merged, shared
// attribute blocks split, and the cell saver's tidy flags.

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "export/chart_edits/chart_cleanup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chart/algorithms/compaction.h"
#include "chart/model/attr_list.h"
#include "chart/model/feature_table.h"
#include "tests/export/kit/export_kit.h"

namespace {

using export_kit::ChartBuilder;

// Builds lines, areas and features over a small triangle, runs one clean-up on the chart, and
// checks which records are still live and where the features now point. MergeDuplicateLines and
// MergeDuplicateAreas keep the first of equal elements and move references to it, so the tests
// look at both the live flags and the references. RebuildAreaFeatureRefs is tested after a
// compaction, which is what makes rows share attribute blocks. The last two tests call the
// comparison functions and CellTidyFlags directly, without a chart.
class ChartCleanup : public export_kit::ExportKit {
 protected:
  void SetUp() override {
    ExportKit::SetUp();
    chart = workChart(export_kit::kPaperChartId, "cleanup.dcf");
    ASSERT_TRUE(chart);
    b = std::make_unique<ChartBuilder>(chart, paperChart());
    n1 = b->node(0, 0);
    n2 = b->node(1000, 0);
    n3 = b->node(500, 1000);
    // The three edges run n1 to n2, n2 to n3 and n3 to n1, so taken in this order they close a
    // ring.
    e1 = b->edge(n1, n2);
    e2 = b->edge(n2, n3);
    e3 = b->edge(n3, n1);
  }
  // Looks at whatever chart points to at the moment; the mode test replaces that pointer.
  ChElementTables& t() { return *chart->topology.tables; }
  bool lineLive(std::int32_t line) { return t().lines.records[line].flags & kChElemLive; }
  bool areaLive(std::int32_t area) { return t().areas.records[area].flags & kChElemLive; }
  ChElementRef geometry(std::int32_t row) { return ch_FeatureAt(chart->featureTable, row)->geomRef; }
  // Gives bare line indices in ring order. The other bits of a reference are dropped, so comparing
  // results says nothing about direction.
  std::vector<std::int32_t> rings(std::int32_t area) {
    std::vector<std::int32_t> out;
    const ChAreaRecord& record = t().areas.records[area];
    for (std::int32_t k = 0; k < record.refCount; ++k) out.push_back(chRefIndex(record.refs[k]));
    return out;
  }

  _chart_* chart = nullptr;
  std::unique_ptr<ChartBuilder> b;
  std::int32_t n1 = 0, n2 = 0, n3 = 0, e1 = 0, e2 = 0, e3 = 0;
};

TEST_F(ChartCleanup, OnlyLinesOfTheSameEdgesInTheSameOrderAndDirectionMerge) {
  const std::int32_t first = b->line({e1, e2});
  const std::int32_t same = b->line({e1, e2});
  const std::int32_t otherOrder = b->line({e2, e1});
  const std::int32_t reversed = b->line({e1, -e2});
  // The only user of the duplicate. Once the area has moved to the first line, nothing holds the
  // duplicate and it can be deleted even in mode 1.
  const std::int32_t area = b->area({same});
  ASSERT_EQ(MergeDuplicateLines(chart, 1), 0);
  EXPECT_TRUE(lineLive(first));
  EXPECT_FALSE(lineLive(same));
  EXPECT_TRUE(lineLive(otherOrder));
  EXPECT_TRUE(lineLive(reversed));
  EXPECT_EQ(rings(area), std::vector<std::int32_t>{first});
}

TEST_F(ChartCleanup, ModeOneLeavesFeaturesOnTheirLinesModeZeroMovesThem) {
  for (int mode : {1, 0}) {
    // Merging changes the chart, so each mode gets a new one. The fixture's pointer is replaced so
    // that lineLive, rings and geometry read it; b still belongs to the chart from SetUp, hence
    // the separate builder c.
    chart = workChart(export_kit::kPaperChartId, "mode" + std::to_string(mode) + ".dcf");
    ChartBuilder c(chart, paperChart());
    const std::int32_t a = c.node(0, 0), d = c.node(1000, 0), e = c.node(500, 1000);
    const std::vector<std::int32_t> ring = {c.edge(a, d), c.edge(d, e), c.edge(e, a)};
    const std::int32_t survivor = c.line(ring);
    const std::int32_t duplicate = c.line(ring);
    const std::int32_t area = c.area({duplicate});
    const std::int32_t onLine = c.lineFeature(1652, duplicate);
    ASSERT_EQ(MergeDuplicateLines(chart, mode), 0) << mode;
    EXPECT_EQ(rings(area), std::vector<std::int32_t>{survivor}) << mode;
    if (mode == 1) {
      // The area has moved, but the feature stays on the duplicate in mode 1, and a line with a
      // feature on it must not be deleted.
      EXPECT_TRUE(lineLive(duplicate));
      EXPECT_EQ(chRefIndex(geometry(onLine)), duplicate);
    } else {
      EXPECT_FALSE(lineLive(duplicate));
      EXPECT_EQ(chRefIndex(geometry(onLine)), survivor);
      EXPECT_EQ(geometry(onLine) & 0x0F, kChKindLine);
    }
  }
}

TEST_F(ChartCleanup, AChartWithAnEditionIsLeftAlone) {
  const std::int32_t first = b->line({e1, e2});
  const std::int32_t same = b->line({e1, e2});
  chart->featureTable->flags = (chart->featureTable->flags & ~kChFormatTypeMask) | kChFormatOwn;
  t().edition = 4;
  // With its own format type and an edition set, the chart is refused with the result 3, and two
  // lines that would otherwise merge both stay.
  EXPECT_EQ(MergeDuplicateLines(chart, 0), 3);
  EXPECT_TRUE(lineLive(first));
  EXPECT_TRUE(lineLive(same));
}

TEST_F(ChartCleanup, SingleEdgeFeaturesGetALineOfTheirEdge) {
  // The feature refers to the edge itself, with no line between them.
  const std::int32_t onEdge = b->feature(1652, chMakeRef(e2, kChKindEdge));
  const std::int32_t lines = t().lines.live;
  ASSERT_EQ(MergeDuplicateLines(chart, 1), 0);
  const ChElementRef ref = geometry(onEdge);
  ASSERT_EQ(ref & 0x0F, kChKindLine);
  const ChLineRecord& line = t().lines.records[chRefIndex(ref)];
  ASSERT_EQ(line.refCount, 1);
  EXPECT_EQ(chRefIndex(line.refs[0]), e2);
  // Exactly one line was added, and the edge was reused, as the check above shows.
  EXPECT_EQ(t().lines.live, lines + 1);
}

TEST_F(ChartCleanup, AreasOfTheSameRingsMergeWhateverTheOrderOfTheirHoles) {
  const std::int32_t outer = b->line({e1, e2, e3});
  std::vector<std::int32_t> holes;
  for (int k = 0; k < 2; ++k) {
    // The holes start at 300 and 500 and are 100 wide, so they do not touch.
    const std::int32_t x = 300 + 200 * k;
    const std::int32_t a = b->node(x, 100), c = b->node(x + 100, 100), d = b->node(x + 50, 200);
    holes.push_back(b->line({b->edge(a, c), b->edge(c, d), b->edge(d, a)}));
  }
  const std::int32_t first = b->area({outer, holes[0], holes[1]});
  const std::int32_t swapped = b->area({outer, holes[1], holes[0]});
  // The same three lines, but with a hole in first place. The first ring is the outer one, so its
  // position counts and this area must not merge.
  const std::int32_t otherOuter = b->area({holes[0], outer, holes[1]});
  const std::int32_t onSwapped = b->areaFeature(1653, swapped);
  const std::int32_t onOther = b->areaFeature(1653, otherOuter);
  ASSERT_EQ(MergeDuplicateAreas(chart), 0);
  EXPECT_TRUE(areaLive(first));
  EXPECT_FALSE(areaLive(swapped));
  EXPECT_TRUE(areaLive(otherOuter));
  // The whole reference is compared, so the kind bits must be right as well as the index.
  EXPECT_EQ(geometry(onSwapped), chMakeRef(first, kChKindArea));
  EXPECT_EQ(geometry(onOther), chMakeRef(otherOuter, kChKindArea));
  // The shared rings stay with the survivor.
  EXPECT_TRUE(lineLive(outer));
  EXPECT_TRUE(lineLive(holes[1]));
}

TEST_F(ChartCleanup, FeaturesSharingABlockGetBlocksOfTheirOwn) {
  // A deleted row among them, so that compaction moves rows and merges
  // their identical blocks.
  std::vector<std::int32_t> rows;
  std::int32_t gap = -1;
  for (int k = 0; k < 3; ++k) {
    rows.push_back(b->pointFeature(1651, b->node(10 * k, 5)));
    b->setText(rows.back(), 1655, "#r0 w10");
    // Puts the unwanted row between the first and the second, so that its removal makes the later
    // rows move up.
    if (k == 0) gap = b->pointFeature(1651, b->node(999, 999));
  }
  ASSERT_EQ(ch_DeleteFeature(chart, gap), 0);
  ASSERT_EQ(ch_Compact(chart, 0), 0);
  // The three kept rows were 0, 2 and 3; after compaction they are 0, 1 and 2.
  rows = {0, 1, 2};
  ChFeatureTable* table = chart->featureTable;
  ASSERT_EQ(ch_FeatureAt(table, rows[0])->block, ch_FeatureAt(table, rows[1])->block);
  // Fewer blocks than rows confirms that there is sharing to undo before the call under test.
  ASSERT_LT(table->blockCount, table->rowCount);
  // Whatever the name suggests, the effect checked here is on attribute blocks, and the rows are
  // point features.
  RebuildAreaFeatureRefs(table, chart->heap);
  EXPECT_EQ(table->blockCount, table->rowCount);
  EXPECT_NE(ch_FeatureAt(table, rows[0])->block, ch_FeatureAt(table, rows[1])->block);
  EXPECT_NE(ch_FeatureAt(table, rows[1])->block, ch_FeatureAt(table, rows[2])->block);
  // Writing to the middle row shows whether its block is really its own: a shared one would change
  // the text of its neighbours too.
  b->setText(rows[1], 1655, "#r1");
  const auto text = [&](std::int32_t row) {
    return std::string(reinterpret_cast<const char*>(
        ch_GetFeatureAttr(ch_FeatureAt(table, row), 1655, paperChart(), nullptr, nullptr)));
  };
  EXPECT_EQ(text(rows[0]), "#r0 w10");
  EXPECT_EQ(text(rows[1]), "#r1");
  EXPECT_EQ(text(rows[2]), "#r0 w10");
  // A null table must be accepted; the test passes if the call simply returns.
  RebuildAreaFeatureRefs(nullptr, chart->heap);
}

TEST(ChartCleanupOrders, EdgeAndRingLists) {
  const ChElementRef a[] = {chMakeRef(3, 0), chMakeRef(5, 0x10)};
  const ChElementRef c[] = {chMakeRef(3, 0), chMakeRef(5, 0)};
  const ChElementRef d[] = {chMakeRef(3, 0)};
  // An absent list has count 0 and a null pointer. It sorts before a list with edges and equals
  // itself.
  const LineEdgeList absent{7, 0, nullptr}, la{1, 2, a}, lc{2, 2, c}, ld{3, 1, d};
  EXPECT_LT(CompareLineEdgeLists(&absent, &ld), 0);
  EXPECT_EQ(CompareLineEdgeLists(&absent, &absent), 0);
  EXPECT_LT(CompareLineEdgeLists(&ld, &la), 0);  // by count
  // Both lists have the indices 3 and 5. Only the 0x10 in the second reference of la differs, and
  // it puts la after lc.
  EXPECT_GT(CompareLineEdgeLists(&la, &lc), 0);  // the bits 0x70 after the index
  EXPECT_EQ(CompareLineEdgeLists(&la, &la), 0);
  // Ring references as little-endian bytes: 0x0100 sorts before 0x0001.
  const ChElementRef r1[] = {0x0100}, r2[] = {0x0001};
  const AreaRingList x{1, 1, r1}, y{2, 1, r2};
  // 0x0100 is stored as the bytes 00 01 and 0x0001 as 01 00, so the first byte already decides,
  // against the order of the numbers.
  EXPECT_LT(CompareAreaRingLists(&x, &y), 0);
  const AreaRingList longer{3, 2, a};
  EXPECT_LT(CompareAreaRingLists(&x, &longer), 0);
}

TEST(ChartCleanupOrders, CellTidyFlags) {
  // Types 0 to 3 are translated into tidy bits; 4, 5 and 99 come back unchanged.
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {{0, 48}, {1, 49}, {2, 31}, {3, 79}, {4, 4}, {5, 5}, {99, 99}};
  for (const auto& [type, bits] : cases) EXPECT_EQ(CellTidyFlags(type), bits) << type;
}

}  // namespace
