// The inspection document's file commands on the NOAA cell: update files
// chosen by the user load in number order, an exchange set is written with
// its catalogue (or not at all), and a further chart comes beside the first.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "chart/updates/update_files.h"
#include "formats/s57catalog/s57_catalog.h"
#include "platform/ui/file_dialog.h"
#include "support/tool/options.h"
#include "tests/workspace/inspection_fixture.h"
#include "workspace/ctx_tree_view.h"
#include "workspace/resource.h"

namespace {

using inspection_test::InspectionTest;

class InspectionFiles : public InspectionTest {
 protected:
  void SetUp() override {
    InspectionTest::SetUp();
    m_savedDialogs = platform::ui::setFileDialogPresenter([this](const platform::ui::FileDialogRequest& request) {
      requests.push_back(request);
      platform::ui::FileDialogAnswer answer;
      answer.result = answerPaths.empty() ? platform::ui::kFileDialogCancel : platform::ui::kFileDialogOk;
      answer.paths = answerPaths;
      answer.filterIndex = answerFilter;
      return answer;
    });
    m_savedCopyUpdates = Tool_GetOption(19);
    m_savedReadme = Tool_GetOption(20);
  }
  void TearDown() override {
    Tool_SetOption(19, m_savedCopyUpdates);
    Tool_SetOption(20, m_savedReadme);
    platform::ui::setFileDialogPresenter(m_savedDialogs);
    InspectionTest::TearDown();
  }
  std::string copyUpdate(int number) {
    const std::string name = "US5WA22M.00" + std::to_string(number);
    std::filesystem::copy_file(kwtest::testDataDir() / "s57" / "US5WA22M" / name, folder.path() / name);
    return folder.file(name);
  }
  static std::vector<std::string> catalogFiles(const std::string& cell) {
    std::vector<std::string> files;
    S57Catalog* catalog = S57Cat_Read(cell.c_str());
    if (!catalog) return files;
    for (const S57CatalogEntry& entry : catalog->files) files.push_back(entry.file);
    S57Cat_Free(catalog);
    return files;
  }

  std::vector<platform::ui::FileDialogRequest> requests;
  std::vector<std::string> answerPaths;
  int answerFilter = 1;

 private:
  platform::ui::FileDialogPresenter m_savedDialogs;
  int m_savedCopyUpdates = 0;
  int m_savedReadme = 0;
};

TEST_F(InspectionFiles, ChosenUpdatesLoadFromTheNextNumberOnAndTheRestIsLeft) {
  ASSERT_EQ(document.OnOpenDocument(copyCell({})), 1);
  EXPECT_FALSE(document.AreUpdatesPending());
  EXPECT_TRUE(enabled(kCmdLoadUpdates));
  answerPaths = {copyUpdate(2), copyUpdate(1), copyUpdate(4)};
  const int clears = text.clears;
  ASSERT_TRUE(document.OnCommand(kCmdLoadUpdates));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].multiSelect);
  EXPECT_EQ(requests[0].filter.substr(0, 27), "S57 Update   (*.###)|*.0??;");
  _chart_* chart = document.GetActiveChart();
  EXPECT_EQ(ch_UpdateCount(chart), 2);
  EXPECT_NE(ch_FindUpdate(chart, 1), nullptr);
  EXPECT_NE(ch_FindUpdate(chart, 2), nullptr);
  EXPECT_TRUE(document.AreUpdatesPending());
  EXPECT_EQ(updates.Model().rowCount(updates.FindUpdateRecordItem(-1, -1)), 2);
  // The update loader's messages were shown, the view emptied first.
  EXPECT_FALSE(document.GetUpdateLoaderList()->messages.empty());
  EXPECT_EQ(text.clears, clears + 1);
  EXPECT_EQ(text.lines.size(), document.GetUpdateLoaderList()->messages.size());
  // A changed chart takes no updates.
  document.SetModifiedFlag(true);
  EXPECT_FALSE(enabled(kCmdLoadUpdates));
}

TEST_F(InspectionFiles, ACancelledChoiceLoadsAndShowsNothing) {
  ASSERT_EQ(document.OnOpenDocument(copyCell({})), 1);
  const std::size_t shown = text.lines.size();
  ASSERT_TRUE(document.OnCommand(kCmdLoadUpdates));
  EXPECT_EQ(ch_UpdateCount(document.GetActiveChart()), 0);
  EXPECT_EQ(text.lines.size(), shown);
}

TEST_F(InspectionFiles, AnExchangeSetHoldsTheCellItsUpdatesAndTheReadme) {
  ASSERT_EQ(document.OnOpenDocument(copyCell({1, 2})), 1);
  EXPECT_TRUE(enabled(kCmdWriteExchangeSet));
  iso8211_test::TempFolder target;
  Tool_SetOption(19, 1);
  Tool_SetOption(20, 1);
  answerPaths = {target.file("CATALOG.030")};
  ASSERT_TRUE(document.OnCommand(kCmdWriteExchangeSet));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_FALSE(requests[0].open);
  EXPECT_EQ(requests[0].fileName, "CATALOG.030");
  for (const char* name : {"US5WA22M.000", "US5WA22M.001", "US5WA22M.002", "CATALOG.030", "README.TXT"})
    EXPECT_TRUE(std::filesystem::exists(target.path() / name)) << name;
  std::vector<std::string> files = catalogFiles(target.file("US5WA22M.000"));
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"CATALOG.030", "README.TXT", "US5WA22M.000", "US5WA22M.001",
                                             "US5WA22M.002"}));
}

TEST_F(InspectionFiles, ACellAlreadyInTheFolderIsNeitherCopiedNorGivenItsUpdates) {
  ASSERT_EQ(document.OnOpenDocument(copyCell({1})), 1);
  Tool_SetOption(19, 1);
  Tool_SetOption(20, 0);
  ASSERT_TRUE(document.WriteExchangeSet(folder.file("CATALOG.030")));
  EXPECT_EQ(catalogFiles(folder.file("US5WA22M.000")), (std::vector<std::string>{"CATALOG.030", "US5WA22M.000"}));
}

TEST_F(InspectionFiles, ACatalogueNotNamedInCapitalsOrAStoppedCopyWritesNoCatalogue) {
  ASSERT_EQ(document.OnOpenDocument(copyCell({1, 2})), 1);
  iso8211_test::TempFolder target;
  EXPECT_FALSE(document.WriteExchangeSet(target.file("catalog.030")));
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), "Catalog file name must be CATALOG.030");
  EXPECT_TRUE(std::filesystem::is_empty(target.path()));

  // An update file gone since opening stops the set before its catalogue.
  std::filesystem::remove(folder.path() / "US5WA22M.002");
  Tool_SetOption(19, 1);
  EXPECT_FALSE(document.WriteExchangeSet(target.file("CATALOG.030")));
  // The cause, then the command's end: the set was not written.
  ASSERT_GE(boxes.size(), 2u);
  EXPECT_EQ(boxes[boxes.size() - 2], "Cannot copy updates for " + folder.file("US5WA22M.000"));
  EXPECT_EQ(boxes.back(), "The exchange set " + target.file("CATALOG.030") + " was not written.");
  EXPECT_FALSE(std::filesystem::exists(target.path() / "CATALOG.030"));

  // A cell that cannot be copied shows the system's reason under "Copy file error".
  iso8211_test::TempFolder blocked;
  std::filesystem::create_directory(blocked.path() / "US5WA22M.000");
  const std::size_t before = boxes.size();
  EXPECT_FALSE(document.WriteExchangeSet(blocked.file("CATALOG.030")));
  ASSERT_EQ(boxes.size(), before + 2);
  EXPECT_EQ(captions[captions.size() - 2], "Copy file error");
  EXPECT_FALSE(boxes[boxes.size() - 2].empty()) << "the system's text";
  EXPECT_EQ(boxes.back(), "The exchange set " + blocked.file("CATALOG.030") + " was not written.");
  EXPECT_FALSE(std::filesystem::exists(blocked.path() / "CATALOG.030"));
}

TEST_F(InspectionFiles, TheLogAndTheTreeTextGoWhereTheUserSays) {
  ASSERT_EQ(document.OnOpenDocument(copyCell({})), 1);
  answerPaths = {folder.file("run.log")};
  ASSERT_TRUE(document.OnCommand(kCmdSaveLog));
  EXPECT_EQ(requests.back().defaultExtension, "log");
  EXPECT_EQ(text.saved, (std::vector<std::string>{folder.file("run.log")}));

  EXPECT_TRUE(enabled(kCmdSaveTreeText));
  CtxTreeView tree;
  tree.SetDocument(&document);
  tree.ShowChart(document.GetActiveChart(), ctx_tree::kShowInitial);
  answerPaths = {folder.file("tree.txt")};
  ASSERT_TRUE(document.OnCommand(kCmdSaveTreeText));
  EXPECT_EQ(requests.back().fileName, folder.file("US5WA22M.txt"));
  EXPECT_EQ(requests.back().defaultExtension, "txt");
  std::ifstream written(folder.file("tree.txt"), std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  EXPECT_GT(content.size(), 1000u);
  tree.SetDocument(nullptr);
  EXPECT_EQ(CtxInspDoc::TreeTextFileName("chart"), "txt");
  EXPECT_EQ(CtxInspDoc::TreeTextFileName("a.b/cell.000"), "a.b/cell.txt");
}

TEST_F(InspectionFiles, AChartAlreadyInTheDocumentIsNotOpenedAgain) {
  const std::string path = copyCell({});
  ASSERT_EQ(document.OnOpenDocument(path), 1);
  _chart_* chart = document.GetActiveChart();
  EXPECT_EQ(document.LoadBackgroundChart(path, 2), chart);
  int charts = 0;
  for (_chart_* each = document.GetNextChart(nullptr); each; each = document.GetNextChart(each)) ++charts;
  EXPECT_EQ(charts, 1);
  EXPECT_EQ(document.GetChartCounter(), 1);
  EXPECT_EQ(document.LoadBackgroundChart(folder.file("missing.000"), 2), nullptr);
  EXPECT_EQ(boxes.back(), "Cannot load file " + folder.file("missing.000"));
}

TEST_F(InspectionFiles, TheUpdateTreeFollowsTheActiveChart) {
  ASSERT_EQ(document.OnOpenDocument(copyCell({1, 2})), 1);
  _chart_* cell = document.GetActiveChart();
  _chart_* raster = document.LoadBackgroundChart((kwtest::testDataDir() / "geotiff" / "utm33n.tif").string(), 5);
  ASSERT_NE(raster, nullptr);
  EXPECT_EQ(document.GetActiveChart(), cell);
  EXPECT_EQ(document.SetActiveChart(cell), nullptr);  // already active
  EXPECT_EQ(updates.Model().rowCount(updates.FindUpdateRecordItem(-1, -1)), 2);
  EXPECT_EQ(document.SetActiveChart(raster), cell);
  EXPECT_FALSE(updates.FindUpdateRecordItem(-1, -1).isValid());
  document.SetActiveChart(cell);
  EXPECT_EQ(updates.Model().rowCount(updates.FindUpdateRecordItem(-1, -1)), 2);
}

// The "S57 Charts" and "DX90 Cell" filters choose the cell reader for their
// one load; the reader chosen before is back afterwards.
TEST_F(InspectionFiles, TheCellFiltersChooseTheReaderForOneLoadOnly) {
  ASSERT_EQ(document.OnOpenDocument(copyCell({})), 1);
  iso8211_test::TempFolder other;
  std::filesystem::copy_file(kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000", other.path() / "US5WA22M.000");
  constexpr int kS57Charts = 2, kDx90Cell = 4;
  const int saved = Tool_SetOption(11, 2);  // the DX90 reader chosen beforehand
  _chart_* cell = document.LoadBackgroundChart(other.file("US5WA22M.000"), kS57Charts);
  ASSERT_NE(cell, nullptr) << "read as an edition 3 cell";
  EXPECT_EQ(ChartFormatType(cell), 3u);
  EXPECT_EQ(Tool_GetOption(11), 2);
  Tool_SetOption(11, 3);
  iso8211_test::TempFolder third;
  std::filesystem::copy_file(kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000", third.path() / "US5WA22M.000");
  _chart_* dx90 = document.LoadBackgroundChart(third.file("US5WA22M.000"), kDx90Cell);
  // The DX90 reader does not take an edition 3 cell.
  EXPECT_EQ(dx90, nullptr);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), "Cannot load file " + third.file("US5WA22M.000"));
  EXPECT_EQ(Tool_GetOption(11), 3);
  Tool_SetOption(11, saved);
}

TEST_F(InspectionFiles, ARasterOfAnotherProjectionThanALoadedRasterIsRefused) {
  ASSERT_EQ(document.OnOpenDocument(copyCell({})), 1);
  const std::filesystem::path rasters = kwtest::testDataDir() / "geotiff";
  answerPaths = {(rasters / "utm33n.tif").string()};
  answerFilter = 5;
  ASSERT_TRUE(document.OnCommand(kCmdLoadBackgroundChart));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Screen projection has been changed according to\nprojection of the raster chart.");
  EXPECT_EQ(document.GetChartCounter(), 2);
  // The dialog offers the filter chosen last time.
  answerPaths = {(rasters / "utm33s.tif").string()};
  ASSERT_TRUE(document.OnCommand(kCmdLoadBackgroundChart));
  EXPECT_EQ(requests.back().filterIndex, 5);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].substr(0, 48), "The chart you want to load cannot be transformed");
  EXPECT_EQ(document.GetChartCounter(), 2);
}

}  // namespace
