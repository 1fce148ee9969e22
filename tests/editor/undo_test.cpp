// Undo and redo by chart snapshots over the real engine.

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/chart_digests.h"
#include "chart/model/dataset_params.h"
#include "chart/model/element_edit.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/updates/change_tracking.h"
#include "editor/undo_scope.h"
#include "formats/opener/chart_opener.h"
#include "formats/registry/load_library.h"
#include "tests/editor/editor_harness.h"

namespace editor_test {
namespace {

// The editor document with its own undo lists (only the harness's other hooks).
class UndoDoc : public UndoListDoc {
 protected:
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

  // The fingerprint leaves out identifiers, links and user values: they are
  // compared here row by row.
  std::string chartState() {
    std::ostringstream out;
    out << ch_ChartFingerprint(chart);
    ChFeatureTable* table = chart->featureTable;
    for (std::int32_t row = 0; row < table->rowCount; ++row) {
      if (ch_IsRowFree(table, row)) continue;
      // Field by field: the identifier record has padding bytes.
      const ChFeatureId& id = table->ids[row];
      out << " | " << row << " id " << id.agency << ' ' << id.number << ' ' << id.subdivision << ' ' << id.extra;
      out << " user " << ch_GetFeatureUserValue(table, row) << " links";
      for (std::uint32_t i = 0; table->linkLists[row] && i < table->records[row].linkCount; ++i) {
        out << ' ' << table->linkLists[row][i];
      }
    }
    return out.str();
  }

  // Each edit recorded as one undo step; states, when given, gets the
  // chart's state after each (its start already in it).
  void recordEdits(int edits, const std::function<void()>& edit, std::vector<std::string>* states = nullptr) {
    for (int i = 0; i < edits; ++i) {
      ASSERT_EQ(undo->push(), 1);
      edit();
      undo->drop();
      if (states) states->push_back(chartState());
    }
  }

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
    switch (random() % 7) {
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
      case 4: {
        // A closed edge and an area of it, with an area feature.
        std::int32_t n = 0, e = 0, area = 0;
        const std::int32_t x = coordinate(random), y = coordinate(random);
        ch_CreateNode(topo, &n, {x, y});
        const std::vector<_xy_> inner{{x + 50, y}, {x + 50, y + 50}, {x, y + 50}};
        if (ch_CreateEdge(topo, &e, n, n, 3, inner.data(), nullptr) != CH_OK) break;
        const ChElementRef ring = chMakeRef(e, kChKindEdge);
        if (ch_CreateArea(topo, &area, 1, &ring) != CH_OK) break;
        if (ChFeature* f = ch_CreateFeature(1653, table, nullptr)) {
          const ChElementRef geometry = chMakeRef(area, kChKindArea);
          ch_SetFeatureGeometry(f, 1, &geometry, chart);
        }
        break;
      }
      case 5:
        if (ChFeature* f = ch_NextFeature(table, nullptr)) setInform(f, std::to_string(random() % 1000));
        break;
      default: {
        ChFeature* f = ch_NextFeature(table, nullptr);
        if (f) ch_DeleteFeature(chart, ch_FeatureRow(table, f));
        break;
      }
    }
  }

  void setInform(ChFeature* f, const std::string& text) {
    ChFeatureTable* table = chart->featureTable;
    ASSERT_EQ(ch_EditSetAttr(f, 102, text.c_str(), ch_ChartDictionary(table, ch_GetFeatureDictIndex(f)), table,
                             kChSetReplace),
              0);
  }
  std::string inform(std::int32_t row) {
    std::uint8_t type = 0;
    ChFeature* f = ch_FeatureAt(chart->featureTable, row);
    const std::uint8_t* data = f->block ? ch_FindAttrValue(f->block->list, 102, &type) : nullptr;
    return data ? reinterpret_cast<const char*>(data) : "<none>";
  }

  UndoDoc* undo = nullptr;
};

TEST_F(UndoTest, UndoingAllGivesTheStartAndRedoingAllTheEnd) {
  std::mt19937 random(7);
  std::vector<std::string> states{chartState()};
  ASSERT_NO_FATAL_FAILURE(recordEdits(16, [&] { randomEdit(random); }, &states));
  // Each Undo steps back one distinct state (edits that changed nothing
  // left no record), each Redo forward again.
  while (doc->UndoCount() > 0) ASSERT_EQ(doc->Undo(), 1);
  EXPECT_EQ(chartState(), states.front());
  while (doc->RedoCount() > 0) ASSERT_EQ(doc->Redo(), 1);
  EXPECT_EQ(chartState(), states.back());
  ASSERT_EQ(doc->Undo(), 1);
  ASSERT_GT(doc->RedoCount(), 0u);
  undo->push();
  EXPECT_EQ(doc->RedoCount(), 0u) << "a new edit after Undo empties the redo list";
}

// Undo and Redo reload the topology; a chart whose edits are being recorded
// for an update stays so, and what it recorded follows the chart back.
TEST_F(UndoTest, ATrackedChartStaysTrackedThroughUndoAndRedo) {
  ASSERT_NE(ch_StartChangeTracking(chart), nullptr);
  const ChTrackingRecord before = *chart->topology.tracking;
  const std::int32_t heldBefore = chart->featureTable->heldUpdateCount;
  std::mt19937 random(11);
  ASSERT_NO_FATAL_FAILURE(recordEdits(6, [&] { randomEdit(random); }));
  ASSERT_GT(doc->UndoCount(), 0u);
  while (doc->UndoCount() > 0) ASSERT_EQ(doc->Undo(), 1);
  for (int step = 0; step < 2; ++step) {
    const ChTrackingRecord* tracking = chart->topology.tracking;
    ASSERT_NE(tracking, nullptr) << (step ? "after Redo" : "after Undo");
    EXPECT_EQ(tracking->state, before.state);
    EXPECT_EQ(tracking->duplicate, before.duplicate);
    EXPECT_EQ(tracking->coordinateFactor, before.coordinateFactor);
    EXPECT_NE(chart->topology.flags & kChTopoRecordUpdates, 0u);
    if (step == 0) {
      EXPECT_EQ(chart->featureTable->heldUpdateCount, heldBefore) << "undone edits leave nothing recorded";
      while (doc->RedoCount() > 0) ASSERT_EQ(doc->Redo(), 1);
    }
  }
  ch_DropTracking(chart);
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

// A scope is one step of the list: an unchanged chart leaves none, a scope
// left without closing closes as it ends, and a step left open stays until
// something closes it.
TEST_F(UndoTest, AScopeIsOneStepAndAnUnchangedOneLeavesNone) {
  {
    editor::UndoScope step(*doc, "Nothing");
    EXPECT_TRUE(step.kept());
    EXPECT_TRUE(step.added());
    step.close();
  }
  EXPECT_EQ(doc->UndoCount(), 0u);
  EXPECT_FALSE(doc->IsModified());
  {
    editor::UndoScope step(*doc, "Add feature");
    ch_CreateFeature(1651, chart->featureTable, nullptr);
  }
  EXPECT_EQ(doc->UndoCount(), 1u);
  EXPECT_TRUE(doc->IsModified());
  editor::UndoScope(*doc, "Left open").leaveOpen();
  EXPECT_EQ(doc->UndoCount(), 2u) << "open: not compared with the chart yet";
  editor::UndoScope::CloseModeStep(*doc);
  EXPECT_EQ(doc->UndoCount(), 1u);
  doc->SetActiveChart(nullptr);
  {
    editor::UndoScope step(*doc, "No chart");
    EXPECT_FALSE(step.kept());
    step.closeIfKept();
  }
  doc->SetActiveChart(chart);
}

// Records of an attribute-only edit keep no topology, and older records hold
// deltas against their newer neighbours instead of whole tables.
TEST_F(UndoTest, CompactionKeepsWhatDiffers) {
  std::int32_t n = 0;
  ASSERT_EQ(ch_CreateNode(&chart->topology, &n, {500, 500}), CH_OK);
  ChFeature* f = ch_CreateFeature(1651, chart->featureTable, nullptr);
  ASSERT_NE(f, nullptr);
  const ChElementRef point = chMakeRef(n, kChKindNode);
  ASSERT_EQ(ch_SetFeatureGeometry(f, 1, &point, chart), 0);
  const std::int32_t row = ch_FeatureRow(chart->featureTable, f);
  const std::int32_t nodes = chart->topology.tables->nodes.live;
  for (const char* text : {"one", "two", "three"}) {
    undo->push();
    setInform(ch_FeatureAt(chart->featureTable, row), text);
    undo->drop();
  }
  ASSERT_EQ(doc->UndoCount(), 3u);
  EXPECT_FALSE(doc->UndoRecord(0).HasTopology()) << "the head's topology equals the chart's";
  EXPECT_TRUE(doc->UndoRecord(0).HasFeatureTable());
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_FALSE(doc->UndoRecord(i).HasFeatureTable()) << i;
    EXPECT_FALSE(doc->UndoRecord(i).FeatureDelta().empty()) << i;
  }
  ASSERT_EQ(doc->Undo(), 1);
  EXPECT_EQ(inform(row), "two");
  EXPECT_EQ(chart->topology.tables->nodes.live, nodes);
  ASSERT_EQ(doc->Undo(), 1);
  ASSERT_EQ(doc->Undo(), 1);
  EXPECT_EQ(inform(row), "<none>");
  EXPECT_EQ(chart->topology.tables->nodes.live, nodes);
  ASSERT_EQ(doc->Redo(), 1);
  EXPECT_EQ(inform(row), "one");
}

// An older record keeps its whole table when no delta can carry the way
// back: more than 1 MiB of attribute lists, or another dataset record.
TEST_F(UndoTest, AnOlderRecordKeepsItsWholeTableWhenNoDeltaCanCarryIt) {
  const std::int32_t first = ch_FeatureRow(chart->featureTable, ch_CreateFeature(1651, chart->featureTable, nullptr));
  const std::int32_t second = ch_FeatureRow(chart->featureTable, ch_CreateFeature(1651, chart->featureTable, nullptr));
  const std::string big(600 * 1024, 'a');
  const auto setBoth = [&](char fill) {
    undo->push();
    for (const std::int32_t row : {first, second})
      setInform(ch_FeatureAt(chart->featureTable, row), std::string(big.size(), fill));
    undo->drop();
  };
  setBoth('a');
  setBoth('b');
  setBoth('c');
  ASSERT_EQ(doc->UndoCount(), 3u);
  EXPECT_TRUE(doc->UndoRecord(1).HasFeatureTable()) << "two lists of 600 KiB back to 'a'";
  EXPECT_TRUE(doc->UndoRecord(1).FeatureDelta().empty());
  EXPECT_FALSE(doc->UndoRecord(2).HasFeatureTable()) << "back to no list at all is small";
  EXPECT_FALSE(doc->UndoRecord(2).FeatureDelta().empty());
  ASSERT_EQ(doc->Undo(), 1);
  ASSERT_EQ(doc->Undo(), 1);
  EXPECT_EQ(inform(first).substr(0, 3), "aaa");
  EXPECT_EQ(inform(second).size(), big.size());
  ASSERT_EQ(doc->Undo(), 1);
  EXPECT_EQ(inform(first), "<none>");

  // The dataset record changed by an edit: the older record cannot be a delta.
  doc->ClearUndoLists();
  ASSERT_NE(chart->featureTable->datasetParams, nullptr);
  const std::uint32_t kept = chart->featureTable->datasetParams->cscl;
  undo->push();
  chart->featureTable->datasetParams->cscl = kept + 1000;
  ++chart->featureTable->changeCounter;
  undo->drop();
  undo->push();
  setInform(ch_FeatureAt(chart->featureTable, first), "after");
  undo->drop();
  ASSERT_EQ(doc->UndoCount(), 2u);
  EXPECT_TRUE(doc->UndoRecord(1).HasFeatureTable());
  ASSERT_EQ(doc->Undo(), 1);
  ASSERT_EQ(doc->Undo(), 1);
  EXPECT_EQ(chart->featureTable->datasetParams->cscl, kept);
}

// A record whose stored topology cannot be read says so and leaves lists
// that still work: the state before the Undo is one Redo away.
TEST_F(UndoTest, ADamagedRecordIsReportedAndTheListsStaySound) {
  std::vector<platform::ui::MessageBoxRequest> shown;
  const auto previous = platform::ui::setMessageBoxPresenter([&](const platform::ui::MessageBoxRequest& request) {
    shown.push_back(request);
    return platform::ui::defaultAnswer(request.style);
  });
  std::int32_t n = 0;
  undo->push();
  ASSERT_EQ(ch_CreateNode(&chart->topology, &n, {500, 500}), CH_OK);
  undo->drop();
  const std::string edited = chartState();
  ASSERT_EQ(doc->UndoCount(), 1u);
  std::vector<std::uint8_t>& stored = doc->UndoRecord(0).StoredTopology();
  ASSERT_GT(stored.size(), 16u);
  stored.resize(stored.size() / 2);

  EXPECT_EQ(doc->Undo(), 0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Operation failure. Dataset is damaged! Close it without saving!");
  EXPECT_EQ(shown[0].style & platform::ui::kIconError, platform::ui::kIconError);
  EXPECT_EQ(doc->UndoCount(), 0u);
  ASSERT_EQ(doc->RedoCount(), 1u);
  ASSERT_EQ(doc->Redo(), 1);
  EXPECT_EQ(chartState(), edited);
  EXPECT_EQ(doc->UndoCount(), 1u);
  platform::ui::setMessageBoxPresenter(previous);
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

// In edge input Undo takes back the edge being drawn one vertex at a time;
// at two vertices the edge goes with the line using it, and input goes on
// from its begin node.
TEST_F(UndoTest, UndoInEdgeInputTakesBackTheEdgeInProgress) {
  command(521);
  ASSERT_EQ(doc->GetEditMode(), 521);
  _chart_* edit = doc->GetEditChart() ? doc->GetEditChart() : doc->PrepareEditChart(chart);
  ASSERT_NE(edit, nullptr);
  ChTopology* topo = &edit->topology;
  std::int32_t p = 0, q = 0, e = 0, l = 0;
  ASSERT_EQ(ch_CreateNode(topo, &p, {100, 100}), CH_OK);
  ASSERT_EQ(ch_CreateNode(topo, &q, {300, 100}), CH_OK);
  const std::vector<_xy_> inner{{200, 150}};
  ASSERT_EQ(ch_CreateEdge(topo, &e, p, q, 1, inner.data(), nullptr), CH_OK);
  const ChElementRef ref = chMakeRef(e, kChKindEdge);
  ASSERT_EQ(ch_CreateLine(topo, &l, 1, &ref), CH_OK);
  doc->SetEdgeInProgress(e);
  EXPECT_TRUE(update(723).enabled);
  EXPECT_FALSE(update(724).enabled);

  command(723);
  ASSERT_TRUE(topo->tables->edges.records[e].flags & kChElemLive);
  EXPECT_EQ(topo->tables->edges.records[e].vertexCount, 2);
  EXPECT_EQ(doc->GetEdgeInProgress(), e);

  command(723);
  EXPECT_FALSE(topo->tables->edges.records[e].flags & kChElemLive);
  EXPECT_FALSE(topo->tables->lines.records[l].flags & kChElemLive);
  EXPECT_EQ(doc->GetStartNode(), p);
  EXPECT_EQ(doc->GetEdgeInProgress(), 0);
  command(723);
  EXPECT_EQ(doc->GetEditMode(), 0) << "no edge in progress: Undo leaves the mode";
}

// Ctrl+Z in a mode leaves the mode, then takes back the last edit; the
// document's own undo step stays refused while a mode runs.
TEST_F(UndoTest, UndoInAModeLeavesTheModeAndUndoes) {
  undo->push();
  const std::int32_t row = ch_FeatureRow(chart->featureTable, ch_CreateFeature(1651, chart->featureTable, nullptr));
  undo->drop();
  command(600);
  ASSERT_EQ(doc->GetEditMode(), 600);
  EXPECT_EQ(doc->Undo(), 0);
  EXPECT_TRUE(update(723).enabled);
  command(723);
  EXPECT_EQ(doc->GetEditMode(), 0);
  EXPECT_TRUE(ch_IsRowFree(chart->featureTable, row)) << "the feature made before the mode is undone";
  EXPECT_TRUE(update(724).enabled);
}

}  // namespace
}  // namespace editor_test

namespace editor_test {
namespace {

// The same property over a freshly loaded S-57 cell: its soundings, its
// connected edges and its features as the reader made them.
class UndoCellTest : public UndoTest {
 protected:
  // Where two (long) chart states part, with some text of each.
  static std::string firstDifference(const std::string& a, const std::string& b) {
    if (a == b) return "";
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    const std::size_t from = at > 40 ? at - 40 : 0;
    return "at " + std::to_string(at) + ": " + a.substr(from, 120) + "\n   vs " + b.substr(from, 120);
  }

  void SetUp() override {
    UndoTest::SetUp();
    const std::string path = (kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000").string();
    _chart_* cell = Load_OpenChartFile(path.c_str());
    ASSERT_NE(cell, nullptr);
    ASSERT_EQ(doc->AddChart(cell, nullptr), 1);
    doc->SetActiveChart(cell);
    chart = cell;
  }

  _xy_ inside(std::mt19937& random) {
    const ChTopology& t = chart->topology;
    std::uniform_real_distribution<double> share(0.1, 0.9);
    return {static_cast<std::int32_t>(t.xmin + share(random) * (static_cast<double>(t.xmax) - t.xmin)),
            static_cast<std::int32_t>(t.ymin + share(random) * (static_cast<double>(t.ymax) - t.ymin))};
  }

  std::int32_t liveRow(std::mt19937& random) {
    ChFeatureTable* table = chart->featureTable;
    for (int tries = 0; tries < 100; ++tries) {
      const auto row = static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(table->rowCount));
      if (!ch_IsRowFree(table, row)) return row;
    }
    return -1;
  }

  // An edit a cartographer makes on a cell: soundings and nodes added, a
  // connected edge's inner point moved, features deleted, user values and links.
  void cellEdit(std::mt19937& random) {
    ChTopology* topo = &chart->topology;
    ChFeatureTable* table = chart->featureTable;
    switch (random() % 6) {
      case 0: {
        const _xy_ point = inside(random);
        const std::int32_t depth = static_cast<std::int32_t>(random() % 5000);
        ch_CreateEdge3D(topo, nullptr, 1, &point, &depth);
        break;
      }
      case 1:
        ch_CreateNode(topo, nullptr, inside(random));
        break;
      case 2: {
        const ChEdgeGroup& edges = topo->tables->edges;
        for (std::int32_t e = 1 + static_cast<std::int32_t>(random() % edges.count); e < edges.count; ++e) {
          const ChEdgeRecord& record = edges.records[e];
          if (!(record.flags & kChElemLive) || (record.flags & kChEdge3D) || record.vertexCount < 3) continue;
          std::vector<_xy_> inner(record.vertices + 1, record.vertices + record.vertexCount - 1);
          inner[0].x += 7;
          ch_SetEdgeGeometry(topo, e, -1, -1, static_cast<std::int32_t>(inner.size()), inner.data(), nullptr);
          break;
        }
        break;
      }
      case 3: {
        const std::int32_t row = liveRow(random);
        if (row >= 0) ch_DeleteFeature(chart, row);
        break;
      }
      case 4: {
        const std::int32_t row = liveRow(random);
        if (row >= 0) ch_SetFeatureUserValue(ch_FeatureAt(table, row), table, random());
        break;
      }
      default: {
        const std::int32_t a = liveRow(random), b = liveRow(random);
        if (a >= 0 && b >= 0 && a != b) ch_AddFeatureLink(a, b, kChLinkPeer, table);
        break;
      }
    }
  }
};

TEST_F(UndoCellTest, UndoingAllGivesTheLoadedCellAndRedoingAllTheEnd) {
  std::mt19937 random(3);
  std::vector<std::string> states{chartState()};
  ASSERT_NO_FATAL_FAILURE(recordEdits(12, [&] { cellEdit(random); }, &states));
  ASSERT_GT(doc->UndoCount(), 6u);
  while (doc->UndoCount() > 0) ASSERT_EQ(doc->Undo(), 1);
  EXPECT_EQ(firstDifference(chartState(), states.front()), "") << "the cell as loaded";
  while (doc->RedoCount() > 0) ASSERT_EQ(doc->Redo(), 1);
  EXPECT_EQ(firstDifference(chartState(), states.back()), "");
}

}  // namespace
}  // namespace editor_test
