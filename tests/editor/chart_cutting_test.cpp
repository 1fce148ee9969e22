// Cut Hole and Cut Margins as a cartographer uses them (an area drawn with
// clicks and accepted with a right click cuts the chart's features), and
// the chart-wide repair commands.

#include <gtest/gtest.h>

#include "chart/model/detail/feature_rows.h"
#include "editor/editor_settings.h"
#include "tests/editor/edge_input_fixture.h"

namespace editor_test {
namespace {

// Drives area cuts and chart repairs through menu commands and mouse clicks, then reads the
// feature and topology tables to see what survived. A test places point features, builds the
// indexes, issues a command and, for a cut, draws the same square cutter; features are remembered
// by row number and looked up again afterwards. The edit settings are shared by the whole program,
// so teardown resets them, and tests that loop over cases rerun TearDown() and SetUp() by hand to
// give each case a fresh chart.
class ChartCuttingTest : public EdgeInputTest {
 protected:
  void TearDown() override {
    // Without this a cut switch or hierarchy setting left on by one test would change the next
    // one.
    editor::ResetSettings();
    EdgeInputTest::TearDown();
  }
  // A point feature of the class at the chart point, carrying 0xFFFE when guarded.
  std::int32_t pointFeature(int classCode, std::int32_t x, std::int32_t y, bool guarded = false) {
    ChFeature* record = ch_CreateFeature(static_cast<std::uint16_t>(classCode), chart->featureTable, nullptr);
    EXPECT_NE(record, nullptr);
    if (guarded) {
      const std::uint8_t list[] = {10, 0, 0, 0, 1, 0, 0xFE, 0xFF, kChAttrEnum, 1};
      // The local array ends with this scope, so the record gets a copy allocated on the feature
      // table's own heap.
      record->block->list = static_cast<ChAttrList*>(Tool_HeapMemDup(chart->featureTable->heap, list, sizeof list));
    }
    const ChElementRef geometry = chMakeRef(node(x, y), kChKindNode);
    EXPECT_EQ(ch_SetFeatureGeometry(record, 1, &geometry, chart), 0);
    return ch_FeatureRow(chart->featureTable, record);
  }
  bool liveFeature(std::int32_t row) {
    // The free check comes first, so flags are read only from a row that is in use; a freed row
    // and a row without the live flag both count as gone.
    return !ch_IsRowFree(chart->featureTable, row) && (ch_FeatureAt(chart->featureTable, row)->flags & kChFeatureLive);
  }
  // The cutter: a square from (1000,1000) to (5000,5000), accepted.
  void drawCutterAndAccept() {
    clickAt(100, 100);
    clickAt(500, 100);
    clickAt(500, 500);
    clickAt(100, 500);
    // Repeating the first corner closes the ring. View units are a tenth of chart units, so view
    // 100 is chart 1000.
    clickAt(100, 100);
    moveTo(300, 300);
    rightClick(300, 300);
  }
};

TEST_F(ChartCuttingTest, CuttingKeepsOrRemovesPointsByTheSideAndNeverTouchesTheGuardedOnes) {
  struct Case {
    const char* what;
    int classCode;
    std::int32_t x, y;
    bool guarded;
    // For an unguarded feature of an ordinary class the two are opposites: the hole removes what
    // is inside, the margins what is outside. Both true means that neither cut may remove it.
    bool keptByHole, keptByMargins;
  } cases[] = {
      {"inside", 1651, 3000, 3000, false, false, true},
      {"outside", 1651, 8000, 8000, false, true, false},
      {"guarded inside", 1651, 3000, 3500, true, true, true},
      {"guarded outside", 1651, 8000, 7000, true, true, true},
      {"inset chart outside", 1661, 7000, 8000, false, true, true},
      {"source zone outside", 1659, 7000, 7000, false, true, true},  // "FoundHierarchy" is off
      {"zone of sources outside", 1660, 6000, 8000, false, true, true},
  };
  for (const int cutCommand : {32798, 32799}) {
    TearDown();
    SetUp();
    // Has to follow SetUp(), because the TearDown() just above resets the settings.
    editor::Settings().foundHierarchy = false;
    // Filled in the order of the cases, so rows[i] belongs to cases[i] in the check below.
    std::vector<std::int32_t> rows;
    for (const Case& c : cases) rows.push_back(pointFeature(c.classCode, c.x, c.y, c.guarded));
    ASSERT_EQ(ch_BuildIndexes(chart), 0);
    command(cutCommand);
    // The command turns on one switch and leaves the other off; accepting the area must clear both
    // again.
    EXPECT_EQ(editor::Settings().holeCut, cutCommand == 32798);
    EXPECT_EQ(editor::Settings().cutAround, cutCommand == 32799);
    drawCutterAndAccept();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const bool expected = cutCommand == 32798 ? cases[i].keptByHole : cases[i].keptByMargins;
      EXPECT_EQ(liveFeature(rows[i]), expected) << cases[i].what << " by " << cutCommand;
    }
    // The chart holds nothing but points besides the cutter, so zero live areas and lines shows
    // that the cutter was fully removed.
    EXPECT_EQ(tables()->areas.live, 0) << "the cutter goes";
    EXPECT_EQ(tables()->lines.live, 0) << "with its ring";
    EXPECT_FALSE(editor::Settings().holeCut || editor::Settings().cutAround);
    EXPECT_EQ(doc->GetEditMode(), 0);
    EXPECT_TRUE(doc->IsModified());
  }
}

TEST_F(ChartCuttingTest, SourceZonesAreCutWhenTheHierarchyIsFound) {
  const std::int32_t zone = pointFeature(1659, 8000, 8000);
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  // With this setting on, a class 1659 zone loses the protection it has in the table above, and
  // the margins cut at (8000,8000) removes it.
  editor::Settings().foundHierarchy = true;
  command(32799);
  drawCutterAndAccept();
  EXPECT_FALSE(liveFeature(zone));
}

TEST_F(ChartCuttingTest, ACutWithoutAnAreaStillClearsTheSwitchesAndLeavesTheMode) {
  const std::int32_t outside = pointFeature(1651, 8000, 8000);
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  command(32799);
  ASSERT_EQ(doc->GetEditMode(), 542);
  // The point at (8000,8000) would fall to a margins cut, so its survival shows that accepting
  // with no area cuts nothing.
  rightClick(300, 300);  // nothing drawn
  EXPECT_TRUE(liveFeature(outside));
  EXPECT_FALSE(editor::Settings().holeCut || editor::Settings().cutAround);
  EXPECT_EQ(doc->GetEditMode(), 0);
}

TEST_F(ChartCuttingTest, AnAreaAcceptedWithoutACutSwitchStays) {
  const std::int32_t outside = pointFeature(1651, 8000, 8000);
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  // Starts the same area drawing, mode 542, with both cut switches off; the accepted square is
  // then kept and the mode stays on for another area.
  command(551);
  drawCutterAndAccept();
  EXPECT_TRUE(liveFeature(outside));
  EXPECT_EQ(tables()->areas.live, 1);
  EXPECT_EQ(doc->GetEditMode(), 542);
}

// ---- Repairs ------------------------------------------------------------------------------------

TEST_F(ChartCuttingTest, RepairsMarkTheChartAsTheyShouldAndAlwaysPresentItAgain) {
  struct Case {
    int id;
    bool marks;
  } cases[] = {{902, true}, {903, false}, {904, false}, {905, true}, {906, true}, {907, true}};
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    edge(node(1000, 1000), node(3000, 1000));  // nothing crosses
    ASSERT_EQ(ch_BuildIndexes(chart), 0);
    // Clears the flag after the chart is built, so what IsModified() says below comes from the
    // command alone.
    doc->SetModifiedFlag(false);
    // Taken just before the command, because only the increase of one matters and not the total so
    // far.
    const int presentations = input->presentations;
    EXPECT_TRUE(update(c.id).enabled) << c.id;
    command(c.id);
    EXPECT_EQ(doc->IsModified(), c.marks) << c.id;
    EXPECT_EQ(input->presentations, presentations + 1) << c.id;
  }
}

// The edges cross at (3000,3000), where neither has a node. Four end nodes plus the new one make
// 5, and two edges cut in half make 4.
TEST_F(ChartCuttingTest, SplittingAllCrossingsMakesNodesWhereEdgesCross) {
  edge(node(1000, 3000), node(5000, 3000));
  edge(node(3000, 1000), node(3000, 5000));
  ASSERT_EQ(ch_BuildIndexes(chart), 0);
  command(906);
  EXPECT_EQ(liveCount(tables()->edges), 4);
  EXPECT_EQ(liveCount(tables()->nodes), 5);
}

TEST_F(ChartCuttingTest, RepairsAndCutsWaitWhileAModeIsOn) {
  // Any active edit mode would do here; this one merely has to be on when the commands are asked
  // for their state.
  command(563);
  for (const int id : {902, 905, 906, 907, 32798, 32799}) EXPECT_FALSE(update(id).enabled) << id;
}

}  // namespace
}  // namespace editor_test
