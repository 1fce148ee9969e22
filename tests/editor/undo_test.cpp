// Undo and redo by chart snapshots over the real engine.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "chart/model/chart_digests.h"
#include "chart/model/element_edit.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "tests/editor/editor_harness.h"

namespace editor_test {
namespace {

// The editor document with its own undo lists (only the harness's other hooks).
class UndoDoc : public HarnessDoc {
 protected:
  int PushUndo() override { return DraskEditorDoc::PushUndo(); }
  void DropUnchangedUndo() override { DraskEditorDoc::DropUnchangedUndo(); }
  bool HasUndo() const override { return DraskEditorDoc::HasUndo(); }
  bool HasRedo() const override { return DraskEditorDoc::HasRedo(); }

 public:
  int push() { return PushUndo(); }
  void drop() { DropUnchangedUndo(); }
};

class UndoTest : public EditorTest {
 protected:
  std::unique_ptr<HarnessDoc> makeDocument() override { return std::make_unique<UndoDoc>(); }
  void SetUp() override {
    EditorTest::SetUp();
    undo = static_cast<UndoDoc*>(doc.get());
  }

  std::uint32_t fingerprintOfChart() { return ch_ChartFingerprint(chart); }

  // Isolated nodes in bulk (appended: no search for a free slot).
  void addNodes(int count) {
    const std::uint32_t flags = chart->topology.flags;
    chart->topology.flags |= kChTopoAppendOnly;
    for (int i = 0; i < count; ++i) ASSERT_EQ(ch_CreateNode(&chart->topology, nullptr, {i % 1000, i / 1000}), CH_OK);
    chart->topology.flags = flags;
  }

  // One random edit through the engine: nodes, edges, lines, features,
  // attributes, links, deletions.
  void randomEdit(std::mt19937& random) {
    ChTopology* topo = &chart->topology;
    ChFeatureTable* table = chart->featureTable;
    std::uniform_int_distribution<int> coordinate(100, 9000);
    switch (random() % 5) {
      case 0: {
        std::int32_t n = 0;
        ch_CreateNode(topo, &n, {coordinate(random), coordinate(random)});
        break;
      }
      case 1: {
        std::int32_t a = 0, b = 0, e = 0, l = 0;
        ch_CreateNode(topo, &a, {coordinate(random), coordinate(random)});
        ch_CreateNode(topo, &b, {coordinate(random), coordinate(random)});
        if (ch_CreateEdge(topo, &e, a, b, 0, nullptr, nullptr) != CH_OK) break;
        const ChElementRef ref = chMakeRef(e, kChKindEdge);
        if (ch_CreateLine(topo, &l, 1, &ref) != CH_OK) break;
        if (ChFeature* f = ch_CreateFeature(1652, table, nullptr)) {
          const ChElementRef geometry = chMakeRef(l, kChKindLine);
          ch_SetFeatureGeometry(f, 1, &geometry, chart);
        }
        break;
      }
      case 2:
        ch_CreateFeature(static_cast<std::uint16_t>(1651 + random() % 5), table, nullptr);
        break;
      case 3: {
        std::vector<std::int32_t> rows;
        for (ChFeature* f = ch_NextFeature(table, nullptr); f; f = ch_NextFeature(table, f))
          rows.push_back(ch_FeatureRow(table, f));
        if (rows.size() >= 2) ch_AddFeatureLink(rows[0], rows.back(), kChLinkPeer, table);
        else if (!rows.empty()) ch_SetFeatureUserValue(ch_FeatureAt(table, rows[0]), table, random());
        break;
      }
      default: {
        ChFeature* f = ch_NextFeature(table, nullptr);
        if (f) ch_DeleteFeature(chart, ch_FeatureRow(table, f));
        break;
      }
    }
  }

  UndoDoc* undo = nullptr;
};

TEST_F(UndoTest, UndoingAllGivesTheStartAndRedoingAllTheEnd) {
  std::mt19937 random(7);
  std::vector<std::uint32_t> states{fingerprintOfChart()};
  for (int i = 0; i < 12; ++i) {
    ASSERT_EQ(undo->push(), 1);
    randomEdit(random);
    undo->drop();
    states.push_back(fingerprintOfChart());
  }
  while (doc->UndoCount() > 0) ASSERT_EQ(doc->Undo(), 1);
  EXPECT_EQ(fingerprintOfChart(), states.front());
  while (doc->RedoCount() > 0) ASSERT_EQ(doc->Redo(), 1);
  EXPECT_EQ(fingerprintOfChart(), states.back());
  ASSERT_EQ(doc->Undo(), 1);
  ASSERT_GT(doc->RedoCount(), 0u);
  undo->push();
  EXPECT_EQ(doc->RedoCount(), 0u) << "a new edit after Undo empties the redo list";
}

TEST_F(UndoTest, AnEditThatChangesNothingLeavesTheList) {
  undo->push();
  ch_CreateFeature(1651, chart->featureTable, nullptr);
  undo->drop();
  ASSERT_EQ(doc->UndoCount(), 1u);
  EXPECT_TRUE(doc->IsModified());
  undo->push();
  undo->drop();
  EXPECT_EQ(doc->UndoCount(), 1u);
}

TEST_F(UndoTest, ConfiguredDepthBoundsTheList) {
  const struct {
    int depth;
    std::size_t kept;
  } cases[] = {{16, 17}, {1, 2}};
  for (const auto& c : cases) {
    editor::Settings().backupMaxNum = c.depth;
    doc->ClearUndoLists();
    for (int i = 0; i < 20; ++i) {
      undo->push();
      ch_CreateFeature(1651, chart->featureTable, nullptr);
    }
    EXPECT_EQ(doc->UndoCount(), c.kept) << c.depth;
  }
}

// Automatic depth counts live features and node, edge, contour and area
// records: an edit that creates and deletes a feature changes the chart
// without changing the count.
TEST_F(UndoTest, AutomaticDepthFollowsTheChartsSize) {
  editor::Settings().backupMaxNum = 0;
  const auto pushEdits = [&](int edits) {
    for (int i = 0; i < edits; ++i) {
      ASSERT_EQ(undo->push(), 1);
      ChFeature* f = ch_CreateFeature(1651, chart->featureTable, nullptr);
      ASSERT_NE(f, nullptr);
      ch_DeleteFeature(chart, ch_FeatureRow(chart->featureTable, f));
    }
  };
  pushEdits(20);
  EXPECT_EQ(doc->UndoCount(), 11u) << "an empty chart: depth 10";

  doc->ClearUndoLists();
  addNodes(100000);
  pushEdits(3);
  EXPECT_EQ(doc->UndoCount(), 1u) << "100000 counted objects: depth 0";

  addNodes(1);
  doc->ClearUndoLists();
  pushEdits(2);
  EXPECT_EQ(doc->UndoCount(), 0u) << "100001 counted objects: no snapshots";
  editor::Settings().backupMaxNum = 16;
}

// Without a pre-edit snapshot the modified flag follows the change counters,
// so an edit is never left unflagged.
TEST_F(UndoTest, AChangeWithoutSnapshotStillMarksTheDocument) {
  editor::Settings().backupMaxNum = 0;
  addNodes(100001);
  doc->NoteChartSaved();
  doc->SetModifiedFlag(false);
  undo->push();
  undo->drop();
  EXPECT_FALSE(doc->IsModified()) << "nothing changed";
  undo->push();
  ch_CreateFeature(1651, chart->featureTable, nullptr);
  undo->drop();
  EXPECT_EQ(doc->UndoCount(), 0u);
  EXPECT_TRUE(doc->IsModified());
  editor::Settings().backupMaxNum = 16;
}

TEST_F(UndoTest, UndoIsRefusedInAModeAndEnabledOnlyWithoutOne) {
  undo->push();
  ch_CreateFeature(1651, chart->featureTable, nullptr);
  undo->drop();
  platform::ui::CommandState state;
  doc->OnUpdateUndo(state);
  EXPECT_TRUE(state.enabled);
  command(600);
  EXPECT_EQ(doc->Undo(), 0);
}

}  // namespace
}  // namespace editor_test
