// Opening charts by file type from the main document: the import dialogs of
// OpenStreetMap and Polish files, priorities below every chart, File > Open
// of several files, and the sheets a paper chart links to.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/drask_open_file_dlg.h"
#include "chart/model/attr_list.h"
#include "chart/model/element_edit.h"
#include "formats/dcf/dcf_file.h"
#include "formats/registry/chart_border.h"
#include "formats/registry/load_library.h"
#include "convert/work_chart.h"
#include "tests/app/chart_files_fixture.h"
#include "tests/app/work_chart_fixture.h"
#include "workspace/ctx_sheet_doc.h"

namespace app {
namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;

// Checks how a document opens charts, from plain DCF files through the OpenStreetMap and Polish
// imports to sheets linked from a paper chart. Each test prepares files or dialog answers first,
// then calls the document and reads back the returned chart, the active chart, the priorities and
// the recorded calls. The dialogs, import backends, file requests and message boxes are recorded
// by the fixture, so answers must be set before the call that uses them. Charts are written to
// disk and closed again before the document opens them.
class ChartOpeningTest : public app_test::ChartFilesTest {
 protected:
  // A DCF file of a city-plan chart at the origin, not open afterwards.
  std::string writeDcf(const std::string& name, double originLat = 47.1, double originLon = 9.5) {
    // The name may carry a subfolder, as in "charts/c.dcf"; that folder must exist already, since
    // nothing here creates it.
    const std::string path = m_folder.file(name);
    std::string error;
    _chart_* chart = ConvCreateWorkChart(originLat, originLon, 47, 10000, 1000, app_test::kCityPlan, 1, 0, 0, 0,
                                         path.c_str(), error);
    EXPECT_NE(chart, nullptr) << error;
    giveExtent(chart);
    EXPECT_EQ(Load_SaveChartDcf(chart, path.c_str()), 0);
    // Closing lets go of the chart, so a later OpenChartFile has to load it from the file just
    // written.
    Load_CloseChart(chart);
    return path;
  }
  // Two nodes span the chart: an empty chart has no extent of its own.
  static void giveExtent(_chart_* chart) {
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateNode(&chart->topology, &index, {0, 0}), 0);
    EXPECT_EQ(ch_CreateNode(&chart->topology, &index, {20000, 20000}), 0);
    // Must follow both nodes, because the border is fitted to what the topology holds at this
    // moment.
    ch_FitBorder(&chart->topology);
  }
  // Walks the document's own list: a null argument yields the first chart, a chart yields the one
  // after it, and null ends the walk.
  int chartCount() {
    int count = 0;
    for (_chart_* chart = document->GetNextChart(nullptr); chart; chart = document->GetNextChart(chart)) ++count;
    return count;
  }
};

TEST_F(ChartOpeningTest, TheFirstChartGetsTheTopPriorityAndAFileOpensOnce) {
  const std::string path = writeDcf("one.dcf");
  _chart_* chart = document->OpenChartFile(path);
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(document->GetChartPriority(chart), 0x3FFFFFFE);
  EXPECT_EQ(document->GetActiveChart(), chart);
  EXPECT_EQ(document->OpenChartFile(path), nullptr);
  std::string upper = path;
  // "one.dcf" is seven characters long, so only the file name changes case and the folder part
  // stays as it was.
  upper.replace(upper.size() - 7, 7, "ONE.DCF");
  EXPECT_EQ(document->OpenChartFile(upper), nullptr) << "names compare without case";
  EXPECT_EQ(chartCount(), 1);
  // Both refused opens must be silent. The streamed front() is evaluated only when the check
  // fails, so an empty list is never read.
  EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
}

TEST_F(ChartOpeningTest, OpenStreetMapFilesGoThroughTheirDialog) {
  dialogs.osm.scale = 25000;
  dialogs.osm.objectFlags = 0x1000;
  dialogs.osm.languagePrefix = "ru";
  dialogs.osm.inBorders = true;
  dialogs.osm.north = 60;
  dialogs.osm.west = 10;
  dialogs.osm.south = 50;
  dialogs.osm.east = 20;
  // The three names in this test, "A.XML", "b.osm" and "c.Osm", cover both endings and mixed
  // letter case; each has to reach the same import.
  _chart_* chart = document->OpenChartFile(m_folder.file("A.XML"));
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(dialogs.asked, std::vector<std::string>{"osm"});
  ASSERT_EQ(m_backends.osmCalls.size(), 1u);
  const auto& call = m_backends.osmCalls[0];
  EXPECT_EQ(call.scale, 25000.0);
  EXPECT_EQ(call.language, "ru");
  ASSERT_TRUE(call.withBounds);
  // The bounds are ordered north, west, south, east, so index 0 is 60 and index 3 is 20.
  EXPECT_EQ(call.bounds[0], 60.0);
  EXPECT_EQ(call.bounds[3], 20.0);
  // The dialog's 0x1000 combined with the added 0x40 gives 0x1040; the user's own flags must
  // survive the addition.
  EXPECT_EQ(call.options, 0x1040u) << "the workbench's reader flag is added";
  EXPECT_EQ(document->GetActiveChart(), chart);

  // Outside the borders switch neither borders nor an empty prefix are passed.
  dialogs.osm.inBorders = false;
  dialogs.osm.languagePrefix.clear();
  ASSERT_NE(document->OpenChartFile(m_folder.file("b.osm")), nullptr);
  EXPECT_FALSE(m_backends.osmCalls[1].withBounds);
  // The record shows the text "(null)" for a language that was not passed, which tells it apart
  // from an empty string handed on.
  EXPECT_EQ(m_backends.osmCalls[1].language, "(null)");

  dialogs.ok = false;
  EXPECT_EQ(document->OpenChartFile(m_folder.file("c.Osm")), nullptr);
  // The count stays at the two earlier imports: a cancelled dialog must stop before the backend is
  // called.
  EXPECT_EQ(m_backends.osmCalls.size(), 2u);
  EXPECT_TRUE(m_boxes.empty()) << "a cancelled dialog gives no message";
}

TEST_F(ChartOpeningTest, PolishFilesGoThroughTheirDialogAndTheRules) {
  // The temporary stream closes at the end of the statement, so the rules are fully on disk before
  // they are read.
  std::ofstream(m_folder.file("broken.shm")) << "this { is not a scheme\n";
  dialogs.polish.rulesPath = m_folder.file("broken.shm");
  EXPECT_EQ(document->OpenChartFile(m_folder.file("roads.mp")), nullptr);
  ASSERT_EQ(m_boxes.size(), 1u);
  // rfind with position 0 matches only at the start of the message, so the parser's own text after
  // the blank line can vary.
  EXPECT_EQ(m_boxes[0].rfind("Error loading " + m_folder.file("broken.shm") + ":\n\n", 0), 0u) << m_boxes[0];
  // The rules are loaded before the import starts, so a broken rules file must keep the backend
  // from being called at all.
  EXPECT_TRUE(m_backends.polishPaths.empty());

  _chart_* existing = document->OpenChartFile(writeDcf("base.dcf"));
  ASSERT_NE(existing, nullptr);
  const std::int32_t lowest = document->GetChartPriority(existing);
  // Starting without an active chart shows that the one found active further down was set by the
  // import itself.
  document->SetActiveChart(nullptr);
  std::ofstream(m_folder.file("rules.shm")) << "string graphlib \"GraphLibCity\";\n";
  dialogs.polish.rulesPath = m_folder.file("rules.shm");
  dialogs.polish.scale = 20000;
  dialogs.polish.options = 0x80;
  m_backends.polishCharts = 3;
  _chart_* first = document->OpenChartFile(m_folder.file("roads.MP"));
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(m_backends.polishFlags.size(), 1u);
  // The dialog's 0x80 with the reader flag 0x40 added gives 0xC0, the same addition as for
  // OpenStreetMap files.
  EXPECT_EQ(m_backends.polishFlags[0], 0xC0u);
  EXPECT_EQ(m_backends.polishScales[0], 20000.0);
  // Three charts come from the one Polish file, plus the base chart opened before it.
  EXPECT_EQ(chartCount(), 4);
  EXPECT_EQ(document->GetActiveChart(), first) << "only the first becomes active";
  // Each comes in below the one before, all below the chart that was there
  // (the drawing library renumbers the charts above as it inserts).
  std::vector<std::int32_t> priorities{document->GetChartPriority(existing)};
  for (_chart_* chart = document->GetNextChart(nullptr); chart; chart = document->GetNextChart(chart))
    if (chart != existing) priorities.push_back(document->GetChartPriority(chart));
  ASSERT_EQ(priorities.size(), 4u);
  // Sorted when read backwards means the list never rises, and no equal neighbours means it falls
  // strictly: 40, 30, 20, 10 would pass, while 40, 30, 30, 10 would not.
  EXPECT_TRUE(std::is_sorted(priorities.rbegin(), priorities.rend()) &&
              std::adjacent_find(priorities.begin(), priorities.end()) == priorities.end())
      << ::testing::PrintToString(priorities);
  // Renumbering may raise the existing chart but must not push it below its earlier priority.
  EXPECT_GE(priorities[0], lowest);
}

TEST_F(ChartOpeningTest, FileOpenOpensTheChosenFilesInOrderAndRemembersTheirFolder) {
  const fs::path folder = m_folder.path() / "charts";
  fs::create_directories(folder);
  std::vector<std::string> paths;
  // The names are deliberately out of alphabetical order, so comparing the recent-file list with
  // this one shows that the chosen order is kept.
  for (const char* name : {"c.dcf", "a.dcf", "b.dcf"}) paths.push_back(writeDcf("charts/" + std::string(name)));
  std::vector<std::string> listed;
  document->SetRecentFileSink([&](const std::string& path) { listed.push_back(path); });
  answerFileDialog(paths, 4);
  // The dialog must be offered this index 2, while the answer comes back with 4; different numbers
  // show which of the two is remembered.
  DraskOpenFileDlg::RememberedFilterIndex() = 2;
  document->OnFileOpen();

  ASSERT_EQ(m_fileRequests.size(), 1u);
  EXPECT_TRUE(m_fileRequests[0].open);
  EXPECT_TRUE(m_fileRequests[0].multiSelect);
  EXPECT_EQ(m_fileRequests[0].filterIndex, 2);
  EXPECT_EQ(m_fileRequests[0].filter, kOpenChartFilter);
  EXPECT_EQ(DraskOpenFileDlg::RememberedFilterIndex(), 4);
  EXPECT_EQ(listed, paths);
  std::vector<std::string> names;
  for (_chart_* chart = document->GetNextChart(nullptr); chart; chart = document->GetNextChart(chart))
    names.push_back(fs::path(chart->name).filename().string());
  // Sorted because the document's chart order is not what is checked here, only that all three
  // files were opened.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.dcf", "b.dcf", "c.dcf"}));
  EXPECT_EQ(document->Settings().recentFileOpenPath, folder.string()) << "the folder itself, not its parent";

  // The next dialog starts there; a cancelled one changes nothing.
  document->OnFileOpen();
  ASSERT_EQ(m_fileRequests.size(), 2u);
  EXPECT_EQ(m_fileRequests[1].folder, folder.string());
  EXPECT_EQ(m_fileRequests[1].filterIndex, 4);
  EXPECT_EQ(DraskOpenFileDlg::RememberedFilterIndex(), 4);
  // The remembered index is static and outlives the document, so it is put back for whatever runs
  // next.
  DraskOpenFileDlg::RememberedFilterIndex() = 1;
}

TEST_F(ChartOpeningTest, LinkedSheetsWidenTheExtentOrAreOfferedForLoading) {
  const std::string near = writeDcf("near.dcf", 47.3, 9.7);
  const std::string far = writeDcf("far.dcf", 46.5, 8.5);
  _chart_* paper = app_test::makeWorkChart(m_folder.file("sheet.pc.dcf"));
  ASSERT_NE(paper, nullptr);
  giveExtent(paper);
  ChFeatureTable* table = paper->featureTable;
  DictHandle* dictionary = ch_ChartDictionary(table, 0);
  for (const char* link : {"near.dcf", "far.dcf"}) {
    ChFeature* inset = ch_CreateFeature(1661, table, dictionary);
    ASSERT_NE(inset, nullptr);
    // The links are bare file names, while the charts themselves are opened by full path; the
    // document has to match the two.
    ASSERT_EQ(ch_EditSetAttr(inset, 1655, link, dictionary, table, kChSetReplace), 0);
  }
  ASSERT_EQ(document->AddChart(paper, nullptr), 1);
  document->SetActiveChart(paper);
  ASSERT_NE(document->OpenChartFile(near), nullptr);
  // The extent call takes no chart and works from the active one. Opening near.dcf may have
  // changed that, so the paper chart is made active again.
  document->SetActiveChart(paper);

  double own[4] = {};
  ASSERT_EQ(Load_GetChartGeoBorder(paper, own), 0);
  double rect[4] = {};
  EXPECT_EQ(document->AddLinkedChartsToExtent(rect, false), 0) << "far.dcf is not loaded and nobody may be asked";
  EXPECT_TRUE(m_boxes.empty());

  m_answers = {ui::kIdCancel};
  // Cancel gives up the whole request and returns 0, whereas No below leaves out just the one
  // sheet and still returns 1.
  EXPECT_EQ(document->AddLinkedChartsToExtent(rect, true), 0);
  ASSERT_EQ(m_boxes.size(), 1u);
  // near.dcf is already open, so the only question is about the other sheet.
  EXPECT_EQ(m_boxes[0], "far.dcf is not loaded. Load it now?");

  m_answers = {ui::kIdNo};
  EXPECT_EQ(document->AddLinkedChartsToExtent(rect, true), 1);
  double nearBorder[4] = {};
  _chart_* nearChart = document->GetNextChart(paper);
  ASSERT_NE(nearChart, nullptr);
  ASSERT_EQ(Load_GetChartGeoBorder(nearChart, nearBorder), 0);
  // The expected edges combine the paper chart's own border with that of the loaded sheet, so the
  // call must take in the active chart as well as its links.
  EXPECT_DOUBLE_EQ(rect[0], std::max(own[0], nearBorder[0])) << "north grows by the loaded sheet";
  EXPECT_DOUBLE_EQ(rect[3], std::max(own[3], nearBorder[3]));
  EXPECT_DOUBLE_EQ(rect[2], std::min(own[2], nearBorder[2]));
  EXPECT_EQ(chartCount(), 2) << "No skips the sheet";

  m_answers = {ui::kIdYes};
  EXPECT_EQ(document->AddLinkedChartsToExtent(rect, true), 1);
  EXPECT_EQ(chartCount(), 3);
  EXPECT_LT(rect[2], nearBorder[2]) << "the sheet loaded now reaches further south";
}

}  // namespace
}  // namespace app
