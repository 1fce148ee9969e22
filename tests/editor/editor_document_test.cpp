// The editor document's own state: queried-object sets and their cache,
// the active chart, the modified flag, chart iteration and the settings.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "editor/queried_filter.h"
#include "tests/editor/editor_harness.h"
#include "tests/workspace/workspace_fixture.h"
#include "workspace/resource.h"

namespace editor_test {
namespace {

using editor::Filter;

TEST(QueriedFilter, ReferencesFollowTheirByteOrder) {
  // Rows 1 and 256 as references: 0x140 and 0x10040. Their bytes, kind
  // first then the row from its lowest byte, put 256 (00 01) before 1 (01 00).
  EXPECT_TRUE(editor::referenceBefore(editor::makeReference(64, 256), editor::makeReference(64, 1)));
  EXPECT_FALSE(editor::referenceBefore(editor::makeReference(64, 1), editor::makeReference(64, 256)));
  EXPECT_TRUE(editor::referenceBefore(editor::makeReference(4, 9), editor::makeReference(64, 0)));

  Filter set;
  EXPECT_TRUE(set.Contains(64, 5)) << "a set not in use holds everything";
  const std::int32_t rows[] = {1, 256, 7, 65536};
  set.AddMany(64, 4, rows);
  EXPECT_TRUE(set.inUse);
  EXPECT_TRUE(std::is_sorted(set.references.begin(), set.references.end(), editor::referenceBefore));
  for (const std::int32_t row : rows) EXPECT_TRUE(set.Contains(64, row)) << row;
  EXPECT_FALSE(set.Contains(64, 2));
  EXPECT_FALSE(set.Contains(4, 1)) << "another kind";
  set.Remove(64, 256);
  set.Remove(64, 3);
  EXPECT_FALSE(set.Contains(64, 256));
  EXPECT_EQ(set.references.size(), 3u);
}

TEST_F(EditorTest, QueriedSetsKeepTheScriptsRows) {
  doc->AddRemoveQueried(0, {5, 3, 5, 300});
  EXPECT_EQ(doc->QueriedRows(0), (std::vector<std::int32_t>{3, 5, 300}));
  EXPECT_TRUE(doc->QueriedSet(0).inUse);
  EXPECT_EQ(doc->QueriedSet(0).references.front() & 0xFF, 64u);
  doc->AddRemoveQueried(0, {5, 9});
  EXPECT_EQ(doc->QueriedRows(0), (std::vector<std::int32_t>{3, 9, 300}));
  doc->AddRemoveQueried(0, {3, 9, 300});
  EXPECT_FALSE(doc->QueriedSet(0).inUse);
  EXPECT_TRUE(doc->QueriedRows(9).empty());
}

TEST_F(EditorTest, QueriedSetOfARowAndItsCache) {
  EXPECT_EQ(doc->GetQueriedSetOf(4), -1);
  for (int i = 0; i < 4; ++i) ASSERT_NE(ch_CreateFeature(1651, chart->featureTable, nullptr), nullptr);
  doc->AddRemoveQueried(1, {2});
  doc->AddRemoveQueried(4, {2, 3});
  doc->AddRemoveQueried(6, {1});
  EXPECT_EQ(doc->GetQueriedSetOf(2), -1) << "no set has a colour: nothing to show";
  doc->QueriedSet(1).colour = 0x0000FF;
  doc->QueriedSet(4).colour = 0x00FF00;
  doc->ResetQueriedSetCache(-1);
  EXPECT_EQ(doc->GetQueriedSetOf(2), 0x0000FF) << "the lower-numbered set wins";
  EXPECT_EQ(doc->GetQueriedSetOf(3), 0x00FF00);
  EXPECT_EQ(doc->GetQueriedSetOf(1), -1) << "a set without colour is skipped";
  doc->ResetQueriedSetCache(3);
  EXPECT_EQ(doc->GetQueriedSetOf(3), -1) << "the row's entry went, the cache stays";
  EXPECT_EQ(doc->GetQueriedSetOf(2), 0x0000FF);
  doc->QueriedSet(1).colour = -1;
  doc->ResetQueriedSetCache(100000);  // any value outside frees the cache
  EXPECT_EQ(doc->GetQueriedSetOf(2), 0x00FF00);
}

TEST_F(EditorTest, ChoosingTheActiveChartAgainStillEmptiesTheEditingState) {
  doc->AddRemoveQueried(2, {1});
  command(521);
  ASSERT_NE(doc->GetEditChart(), nullptr);
  command(521);
  doc->SetActiveChart(chart);
  EXPECT_FALSE(doc->QueriedSet(2).inUse);
  EXPECT_EQ(doc->GetEditChart(), nullptr);
  EXPECT_EQ(doc->GetActiveChart(), chart);
}

TEST_F(EditorTest, ChartIterationSkipsTheEditChart) {
  command(521);
  _chart_* edit = doc->GetEditChart();
  ASSERT_NE(edit, nullptr);
  // Registered as the main document does; the document takes over the
  // reference it is given, so it gets one of its own, not the editor's.
  ASSERT_EQ(Load_OpenChart(edit->name, nullptr, 0, nullptr), edit);
  ASSERT_EQ(doc->AddChart(edit, nullptr), 1);
  std::vector<_chart_*> seen;
  for (_chart_* c = doc->GetNextChart(nullptr); c; c = doc->GetNextChart(c)) seen.push_back(c);
  EXPECT_EQ(seen, std::vector<_chart_*>{chart});
  doc->RemoveChart(edit);
}

TEST_F(EditorTest, ModifiedFlagAnnouncesTheActiveChart) {
  workspace_test::TestSheetView view;
  view.SetDocument(doc.get());
  doc->SetModifiedFlag(true);
  EXPECT_TRUE(doc->IsModified());
  ASSERT_EQ(view.hints, std::vector<std::int64_t>{kHintActiveChartChanged});
  doc->SetModifiedFlag(true);  // no change: nothing sent
  EXPECT_EQ(view.hints.size(), 1u);

  doc->SetActiveChart(nullptr);
  doc->SetModifiedFlag(false);
  EXPECT_FALSE(doc->IsModified()) << "clearing needs no chart";
  EXPECT_EQ(view.hints.size(), 2u);
  doc->SetModifiedFlag(true);
  EXPECT_FALSE(doc->IsModified()) << "setting does";
  view.SetDocument(nullptr);
}

TEST_F(EditorTest, SettingsStartWithTheirInitialValues) {
  editor::Settings().fullTopology = true;
  editor::Settings().objectLabelFlags = 1;
  HarnessDoc another;
  EXPECT_EQ(editor::Settings().objectLabelFlags, 0x80000E8Bu);
  EXPECT_FALSE(editor::Settings().fullTopology);
  EXPECT_EQ(editor::Settings().backupMaxNum, 16);
  EXPECT_TRUE(editor::Settings().mapBorder);
  EXPECT_TRUE(editor::Settings().promptCursor);
}

}  // namespace
}  // namespace editor_test
