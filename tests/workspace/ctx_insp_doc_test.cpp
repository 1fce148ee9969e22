// The inspection document on the NOAA cell US5WA22M: opening holds the
// update files pending (in number order, up to the first missing one),
// stepping through them record by record, update by update and all at once
// leaves the cell as the four updates make it, and the message lists reach
// the message view.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_users.h"
#include "chart/model/element_edit.h"
#include "chart/updates/update_files.h"
#include "formats/dcf/dcf_file.h"
#include "tests/workspace/dictionary_versions.h"
#include "workspace/ctx_tree_view.h"
#include "presentation/draw/views.h"
#include "tests/workspace/inspection_fixture.h"
#include "tests/workspace/workspace_fixture.h"
#include "workspace/resource.h"

namespace {

using inspection_test::InspectionTest;

class InspectionDocument : public InspectionTest {
 protected:
  int updateItems() { return updates.Model().rowCount(updates.FindUpdateRecordItem(-1, -1)); }
  bool logHas(const std::string& text) {
    const auto& log = document.GetDatasetLoaderList()->messages;
    return std::any_of(log.begin(), log.end(), [&](const CtxResultMessager& m) { return m.text == text; });
  }
};

TEST_F(InspectionDocument, OpeningHoldsEveryUpdateFilePendingWithoutApplyingIt) {
  EXPECT_FALSE(enabled(kCmdStepUpdate));
  ASSERT_EQ(document.OnOpenDocument(copyCell({1, 2, 3, 4})), 1);
  _chart_* chart = document.GetActiveChart();
  ASSERT_NE(chart, nullptr);
  EXPECT_TRUE(document.AreUpdatesPending());
  EXPECT_EQ(ch_UpdateCount(chart), 4);
  EXPECT_EQ(document.GetChartCounter(), 1);
  EXPECT_EQ(document.GetChartPriority(chart), 1);
  // Nothing applied yet: the cell has the base cell's features.
  EXPECT_EQ(inspection_test::classCountsOf(chart->featureTable), noaa_test::classCounts("feature_counts.txt"));
  for (int command : {kCmdStepUpdate, kCmdApplyUpdate, kCmdApplyAllUpdates}) EXPECT_TRUE(enabled(command)) << command;
  // The update loader reported through the tool library's message slot into
  // the loader list, which the message view was given.
  const auto& loader = document.GetDatasetLoaderList()->messages;
  ASSERT_FALSE(loader.empty());
  EXPECT_TRUE(std::any_of(loader.begin(), loader.end(), [](const CtxResultMessager& m) {
    return m.text.find("Loading update number 1") != std::string::npos;
  }));
  ASSERT_EQ(text.lines.size(), loader.size());
  EXPECT_EQ(text.lines.front().text, loader.front().text);
  EXPECT_EQ(text.clears, 1);
  EXPECT_EQ(updateItems(), 4);
  EXPECT_EQ(document.GetNameStyle(), kNameStyleEdition3);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(InspectionDocument, UpdateNumbersPastTheFirstMissingFileAreNeverRead) {
  ASSERT_EQ(document.OnOpenDocument(copyCell({1, 2, 4})), 1);
  EXPECT_EQ(ch_UpdateCount(document.GetActiveChart()), 2);
  EXPECT_EQ(updateItems(), 2);
}

TEST_F(InspectionDocument, ACellWithoutUpdateFilesOpensWithNothingPending) {
  ASSERT_EQ(document.OnOpenDocument(copyCell({})), 1);
  EXPECT_FALSE(document.AreUpdatesPending());
  EXPECT_FALSE(enabled(kCmdApplyAllUpdates));
  EXPECT_FALSE(updates.FindUpdateRecordItem(-1, -1).isValid());
}

TEST_F(InspectionDocument, AFileThatIsNoChartFailsTheOpenWithItsMessage) {
  const std::string path = folder.file("nothing.000");
  EXPECT_EQ(document.OnOpenDocument(path), 0);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.front(), "Cannot load chart " + path);
  EXPECT_EQ(document.GetActiveChart(), nullptr);
}

TEST_F(InspectionDocument, StepsThenOneUpdateThenAllLeaveTheCellAsTheUpdatesMakeIt) {
  ASSERT_EQ(document.OnOpenDocument(copyCell({1, 2, 3, 4})), 1);
  _chart_* chart = document.GetActiveChart();
  for (int step = 0; step < 3; ++step) ASSERT_TRUE(document.OnCommand(kCmdStepUpdate));
  for (int record = 0; record < 3; ++record)
    EXPECT_EQ(updates.IsItemApplied(updates.FindUpdateRecordItem(1, record)), 1) << record;
  EXPECT_EQ(updates.IsItemApplied(updates.FindUpdateRecordItem(1, 3)), 0);
  EXPECT_TRUE(logHas("Start updating procedure"));
  EXPECT_TRUE(document.AreUpdatesPending());

  ASSERT_TRUE(document.OnCommand(kCmdApplyUpdate));
  EXPECT_EQ(updates.IsItemApplied(updates.FindUpdateRecordItem(1, -1)), 1);
  EXPECT_EQ(updates.IsItemApplied(updates.FindUpdateRecordItem(2, -1)), 0);
  EXPECT_TRUE(logHas("Finish updating procedure"));
  EXPECT_TRUE(document.AreUpdatesPending());

  ASSERT_TRUE(document.OnCommand(kCmdApplyAllUpdates));
  for (int number = 1; number <= 4; ++number)
    EXPECT_EQ(updates.IsItemApplied(updates.FindUpdateRecordItem(number, -1)), 1) << number;
  EXPECT_FALSE(document.AreUpdatesPending());
  EXPECT_FALSE(enabled(kCmdStepUpdate));
  EXPECT_EQ(inspection_test::classCountsOf(chart->featureTable), noaa_test::classCounts("applied_counts.txt"));
  // Lines that name an object are logged as links to it.
  const auto& log = document.GetDatasetLoaderList()->messages;
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const CtxResultMessager& m) {
    return !m.text.empty() && m.text.front() == '\x01' && m.kind >= 1 && m.index > 0;
  }));
  EXPECT_TRUE(boxes.empty()) << boxes.front();
}

TEST_F(InspectionDocument, AnUpdateIsCompleteAfterAStepPerRecord) {
  ASSERT_EQ(document.OnOpenDocument(copyCell({1, 2})), 1);
  const std::uint32_t records = ch_FindUpdate(document.GetActiveChart(), 1)->recordCount;
  ASSERT_GT(records, 1u);
  for (std::uint32_t step = 1; step <= records; ++step) {
    EXPECT_EQ(updates.IsItemApplied(updates.FindUpdateRecordItem(1, -1)), 0) << step;
    ASSERT_TRUE(document.OnCommand(kCmdStepUpdate));
  }
  EXPECT_EQ(updates.IsItemApplied(updates.FindUpdateRecordItem(1, -1)), 1);
  EXPECT_EQ(updates.IsItemApplied(updates.FindUpdateRecordItem(2, 0)), 0);
  EXPECT_TRUE(document.AreUpdatesPending());
  int applied = -1;
  EXPECT_EQ(updates.FindNextUpdateToApply(applied), ch_FindUpdate(document.GetActiveChart(), 2));
}

TEST_F(InspectionDocument, AStepTheEngineRefusesIsReportedAndLeavesTheTreeAsItWas) {
  ASSERT_EQ(document.OnOpenDocument(copyCell({1, 2})), 1);
  // The cell now claims to have applied update 3: update 1 no longer follows it.
  document.GetActiveChart()->topology.tables->lastUpdate = 3;
  ASSERT_TRUE(document.OnCommand(kCmdStepUpdate));
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), "Error applying updating");
  EXPECT_EQ(updates.IsItemApplied(updates.FindUpdateRecordItem(1, 0)), 0);
  EXPECT_TRUE(document.AreUpdatesPending());
}

TEST_F(InspectionDocument, ADcfChartOpensUnchangedWithUpdatesPendingWhenItHasAnEdition) {
  for (const std::int32_t edition : {0, 4711}) {
    _chart_* made = emptyChart(folder.file("own.dcf"));
    made->featureTable = ch_CreateFeatureTable();
    ch_AddChartDictionary(made->featureTable, ch_DictionaryById(33));
    std::int32_t node = 0;
    ASSERT_EQ(ch_CreateNode(&made->topology, &node, {10, 10}), 0);
    made->topology.tables->edition = edition;
    ASSERT_EQ(Load_SaveChartDcf(made, folder.file("own.dcf").c_str()), 0);
    closeLoaded(made);
    CtxInspDoc own;
    ASSERT_EQ(own.OpenChartDocument(folder.file("own.dcf")), 1) << edition;
    EXPECT_EQ(ChartFormatType(own.GetActiveChart()), 10u);
    EXPECT_EQ(own.AreUpdatesPending(), edition != 0) << edition;
    EXPECT_FALSE(own.IsModified()) << "an unchanged chart opens unchanged";
    own.OnCloseDocument();
    // Opened as the document's chart, its update files are looked for: none.
    CtxInspDoc opened;
    ASSERT_EQ(opened.OnOpenDocument(folder.file("own.dcf")), 1) << edition;
    EXPECT_FALSE(opened.AreUpdatesPending());
    EXPECT_FALSE(opened.IsModified());
    opened.OnCloseDocument();
  }
}

TEST_F(InspectionDocument, ADamagedUpdateFileStopsTheLoadingWithAWarning) {
  const std::string path = copyCell({1});
  std::ofstream(folder.file("US5WA22M.002"), std::ios::binary) << "not an update file";
  ASSERT_EQ(document.OnOpenDocument(path), 1);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.front(), "Error loading updating");
  // What was loaded before stays, and is pending.
  EXPECT_EQ(ch_UpdateCount(document.GetActiveChart()), 1);
  EXPECT_TRUE(document.AreUpdatesPending());
}

TEST_F(InspectionDocument, StepCommandsWithoutAnUpdateTreeDoNothing) {
  updates.SetDocument(nullptr);
  ASSERT_EQ(document.OnOpenDocument(copyCell({1})), 1);
  document.OnCommand(kCmdApplyAllUpdates);
  EXPECT_TRUE(document.AreUpdatesPending());
  EXPECT_EQ(inspection_test::classCountsOf(document.GetActiveChart()->featureTable),
            noaa_test::classCounts("feature_counts.txt"));
}

TEST_F(InspectionDocument, ShowingAListClearsTheViewOnlyWhenAsked) {
  CtxMessageList list;
  CtxReportMessage(&list, 5, "first", 1, 7, 0);
  CtxReportMessage(&list, -3, "second", -1, -1, 0);
  document.ShowMessages(list, false);
  document.ShowMessages(list, false);
  EXPECT_EQ(text.lines.size(), 4u);
  EXPECT_EQ(text.clears, 0);
  ASSERT_TRUE(document.OnCommand(kCmdShowTestOutput));  // the test list is empty
  EXPECT_EQ(text.clears, 1);
  EXPECT_TRUE(text.lines.empty());
}

TEST_F(InspectionDocument, TheNameStyleFollowsTheNewestDictionaryAndIsKept) {
  struct Case {
    int version;
    int style;
  };
  for (const Case c : {Case{2, 0x20}, Case{3, 0x40}, Case{13, 0x40}, Case{33, 0x40}, Case{23, 0}, Case{64003, 0}}) {
    CtxInspDoc inspection;
    ASSERT_EQ(inspection.CreateDefaultView(), 1);
    DictHandle* dictionary = workspace_test::catalogueOfVersion(c.version);
    ASSERT_NE(dictionary, nullptr);
    // The document closes the chart; the chain frees what the test gives it.
    _chart_* chart = Load_OpenChart("names", nullptr, 0, workspace_test::freesChartContentOnClose());
    ASSERT_EQ(ch_InitEmptyTopology(&chart->topology, 0, 0, 0, 0, 0, 0, kChHasCrossRefs | kChHasIdAttrs), 0);
    chart->featureTable = ch_CreateFeatureTable();
    ch_AddChartDictionary(chart->featureTable, dictionary);
    ASSERT_EQ(inspection.AddChart(chart, nullptr), 1);
    inspection.SetActiveChart(chart);
    EXPECT_EQ(inspection.GetNameStyle(), c.style) << c.version;
    // Computed once: a newer dictionary later changes nothing.
    DictHandle* newer = workspace_test::catalogueOfVersion(c.version == 2 ? 3 : 2);
    ch_AddChartDictionary(chart->featureTable, newer);
    EXPECT_EQ(inspection.GetNameStyle(), c.style) << c.version;
    inspection.OnCloseDocument();
    Dict_Close(newer);
    Dict_Close(dictionary);
  }
  CtxInspDoc empty;
  EXPECT_EQ(empty.GetNameStyle(), 0);
}

TEST_F(InspectionDocument, SpatialsStillMarkedForDeletionAreListedNineAtMostAndUnmarked) {
  ASSERT_EQ(document.OnOpenDocument(copyCell({})), 1);
  ChTopology* topology = &document.GetActiveChart()->topology;
  ChElementTables& t = *topology->tables;
  std::vector<std::int32_t> marked;
  for (std::int32_t n = t.nodes.count - 1; n >= 1 && marked.size() < 8; --n)
    if (t.nodes.records[n].flags & kChNodeLive) marked.push_back(n);
  for (std::int32_t e = t.edges.count - 1; e >= 1 && marked.size() < 11; --e)
    if (t.edges.records[e].flags & kChElemLive) {
      t.edges.records[e].flags |= kChElemMarked;
      marked.push_back(-e);
    }
  for (std::int32_t n : marked)
    if (n > 0) t.nodes.records[n].flags |= kChNodeMarked;
  const std::string text = document.ReportUndeletableSpatials(topology, 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], text);
  EXPECT_EQ(text.rfind("Spatials cannot be really deleted:\r\n", 0), 0u);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 11);  // heading, nine names, "..."
  EXPECT_EQ(text.substr(text.size() - 5), "...\r\n");
  for (std::int32_t n : marked) {
    if (n > 0) EXPECT_FALSE(t.nodes.records[n].flags & kChNodeMarked);
    else EXPECT_FALSE(t.edges.records[-n].flags & kChElemMarked);
  }
  EXPECT_EQ(document.ReportUndeletableSpatials(topology, 0), "");
  EXPECT_EQ(boxes.size(), 1u);
}

// A dataset tree that counts what the document asks of it.
class CountingTree : public CtxTreeView {
 public:
  void ReexpandItems() override { ++reexpanded; }
  void CollapseAll() override { ++collapsed; }
  int reexpanded = 0;
  int collapsed = 0;
};

TEST_F(InspectionDocument, APresentTreeIsReexpandedAndCollapsedOnRequest) {
  document.RefreshTree();  // no tree: nothing happens
  CountingTree tree;
  tree.SetDocument(&document);
  document.RefreshTree();
  EXPECT_EQ(tree.reexpanded, 1);
  ASSERT_TRUE(document.OnCommand(kCmdCollapseTree));
  EXPECT_EQ(tree.collapsed, 1);
  tree.SetDocument(nullptr);
}

TEST_F(InspectionDocument, TheDisplaySwitchesOfTheActiveChartFlipWithTheirChecks) {
  const auto checked = [this](int command) {
    platform::ui::CommandState state;
    document.OnUpdateCommand(command, state);
    return state.checked;
  };
  EXPECT_FALSE(enabled(kCmdShowEdition2Objects));
  ASSERT_EQ(document.OnOpenDocument(copyCell({})), 1);
  ViewChartEntry* entry = document.FindChartEntry(nullptr);
  ASSERT_NE(entry, nullptr);
  for (int command : {kCmdShowEdition2Objects, kCmdShowEncObjects}) {
    EXPECT_TRUE(enabled(command));
    EXPECT_TRUE(checked(command));
    ASSERT_TRUE(document.OnCommand(command));
    EXPECT_FALSE(checked(command));
  }
  EXPECT_EQ(entry->presentation.edition2, 0);
  EXPECT_EQ(entry->presentation.edition3, 0);
  ASSERT_TRUE(document.OnCommand(kCmdShowEncObjects));
  EXPECT_EQ(entry->presentation.edition3, 1);
  EXPECT_EQ(entry->presentation.edition2, 0);
}

TEST_F(InspectionDocument, ARasterWithoutFeatureTableOpensWithUpdatesPendingButNothingToApply) {
  const std::filesystem::path raster = kwtest::testDataDir() / "geotiff" / "utm33n.tif";
  ASSERT_EQ(document.OnOpenDocument(raster.string()), 1);
  EXPECT_EQ(document.GetActiveChart()->featureTable, nullptr);
  EXPECT_TRUE(document.AreUpdatesPending());
  EXPECT_FALSE(enabled(kCmdStepUpdate));
  EXPECT_FALSE(enabled(kCmdSaveTreeText));
  EXPECT_FALSE(enabled(kCmdWriteExchangeSet));
}

// Charts of types 1 and 5 come without node and edge tables of their own
// and with free edge ends: opening gives every free end a node. Other types
// keep their edges as they are, and without held updates nothing is pending.
TEST_F(InspectionDocument, ChartsOfTypesOneAndFiveGetTheirFreeEdgeEndsConnected) {
  const struct {
    std::uint32_t type;
    bool connected;
  } cases[] = {{1, true}, {5, true}, {7, false}};
  for (const auto& c : cases) {
    // A chart registered under a name the opener takes from the registry.
    const std::string name = folder.file("legacy" + std::to_string(c.type) + ".c93");
    _chart_* made = emptyChart(name);
    made->featureTable = ch_CreateFeatureTable();
    ch_AddChartDictionary(made->featureTable, ch_DictionaryById(33));
    made->featureTable->flags = (made->featureTable->flags & ~kChFormatTypeMask) | c.type;
    std::int32_t from = 0, to = 0, edge = 0;
    ASSERT_EQ(ch_CreateNode(&made->topology, &from, {10, 10}), 0);
    ASSERT_EQ(ch_CreateNode(&made->topology, &to, {90, 10}), 0);
    const _xy_ middle{50, 40};
    ASSERT_EQ(ch_CreateEdge(&made->topology, &edge, from, to, 1, &middle, nullptr), 0);
    made->topology.tables->edges.records[edge].endNode = 0;  // the end left free
    {
      CtxInspDoc own;
      ASSERT_EQ(own.OpenChartDocument(name), 1) << c.type;
      ASSERT_EQ(own.GetActiveChart(), made) << c.type;
      EXPECT_EQ(ChartFormatType(made), c.type);
      EXPECT_EQ(made->topology.tables->edges.records[edge].endNode != 0, c.connected) << c.type;
      EXPECT_FALSE(own.AreUpdatesPending()) << c.type;
      own.OnCloseDocument();
    }
    closeLoaded(made);
  }
}

TEST(ReportMessage, KeepsTheVertexOnlyForVerticesAndIgnoresANullList) {
  CtxReportMessage(nullptr, 1, "lost", 1, 1, 1);  // no list: nothing happens
  struct Case {
    int kind;
    int extra;
    int stored;
  };
  const Case cases[] = {{258, 4, 4}, {2, 4, 0}, {8, 2, 0}, {-1, 9, 0}, {128, 3, 0}, {0, 1, 0}};
  CtxMessageList list;
  for (const Case& c : cases) CtxReportMessage(&list, 1004, "x", c.kind, 11, c.extra);
  ASSERT_EQ(list.messages.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const CtxResultMessager& m = list.messages[i];
    EXPECT_EQ(m.extra, cases[i].stored) << cases[i].kind;
    EXPECT_EQ(m.kind, cases[i].kind);
    EXPECT_EQ(m.index, 11);
    EXPECT_EQ(m.code, 1004);
    EXPECT_EQ(m.text, "x");
  }
  const CtxResultMessager fresh;
  EXPECT_EQ(fresh.kind, 0);
  EXPECT_EQ(fresh.index, -1);
}

}  // namespace
