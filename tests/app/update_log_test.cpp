// The NOAA cell US5WA22M opened by the main document: its four update files
// are applied record by record with a log on the console, and the chart
// holds the features GDAL gives with the updates applied.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/torvane_doc.h"
#include "chart/model/detail/element_rows.h"
#include "platform/ui/message_box.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_table.h"
#include "chart/model/load_verdict.h"
#include "support/dictionary/dict_compiler.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_tree.h"
#include "support/tool/host_callbacks.h"
#include "support/tool/options.h"
#include "tests/app/app_fixture.h"
#include "tests/formats/s57/noaa_fixture.h"

namespace app {
namespace {

using app_test::AppTest;
using app_test::TempFolder;

std::map<std::string, int> classCountsOf(ChFeatureTable* table) {
  std::map<std::string, int> counts;
  const DictHandle* dictionary = ch_ChartDictionary(table, 0);
  for (const ChFeature* f = ch_NextFeature(table, nullptr); f; f = ch_NextFeature(table, f))
    ++counts[Dict_GetItemAcronym(Dict_ObjectItemByCode(ch_GetFeatureCode(f), dictionary), dictionary)];
  return counts;
}

class UpdateLogTest : public AppTest {
 protected:
  static void SetUpTestSuite() {
    AppTest::SetUpTestSuite();
    // Edition 3.1 cells ask for the catalogue as dictionary version 33.
    const std::string source = app_test::readText((kwtest::s57CatalogueSource()).string());
    std::string edition31 = source;
    edition31.replace(edition31.find("int4 version 3;"), 15, "int4 version 33;");
    char error[DICT_ERROR_TEXT_SIZE] = "";
    DictTree* tree = Dict_CompileText(edition31.c_str(), error);
    ASSERT_TRUE(tree) << error;
    std::snprintf(tree->title, sizeof tree->title, "%s", "S57_3Eng33");
    s_dictionary = Dict_OpenTree(tree, nullptr);
    ASSERT_TRUE(s_dictionary);
    ASSERT_TRUE(ch_AddDictionary(s_dictionary));
  }
  static inline DictHandle* s_dictionary = nullptr;

  // Copies the base cell and the numbered updates into the folder; the path of the base cell.
  std::string copyCell(const std::vector<int>& updates) {
    const std::filesystem::path cell = kwtest::testDataDir() / "s57" / "US5WA22M";
    std::filesystem::copy_file(cell / "US5WA22M.000", m_folder.path() / "US5WA22M.000");
    for (int n : updates) {
      const std::string name = "US5WA22M.00" + std::to_string(n);
      std::filesystem::copy_file(cell / name, m_folder.path() / name);
    }
    return m_folder.file("US5WA22M.000");
  }

  void TearDown() override {
    m_document.reset();  // before the test's settings go
    AppTest::TearDown();
  }

  // The cell opened by a new document whose console lines go to m_console.
  _chart_* open(const std::string& path) {
    m_document = std::make_unique<TorvaneDoc>();
    m_document->SetConsole([this](const std::string& line) { m_console.push_back(line); });
    EXPECT_EQ(m_document->OnNewDocument(), 1);
    return m_document->OpenChartFile(path);
  }

  std::unique_ptr<TorvaneDoc> m_document;
  std::vector<std::string> m_console;
};

TEST_F(UpdateLogTest, EveryUpdateIsAppliedWithItsLog) {
  const std::string path = copyCell({1, 2, 3, 4});
  _chart_* chart = open(path);
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(m_document->GetActiveChart(), chart);
  std::vector<std::string> heads;
  for (const std::string& line : m_console)
    if (line.rfind("Update #", 0) == 0 || line.rfind("End of Update #", 0) == 0) heads.push_back(line);
  std::vector<std::string> expected;
  for (int n = 1; n <= 4; ++n) {
    expected.push_back("Update #" + std::to_string(n) + " of <" + std::string(chart->name) + ">");
    expected.push_back("End of Update #" + std::to_string(n));
  }
  EXPECT_EQ(heads, expected);
  EXPECT_GT(m_console.size(), heads.size());  // the records' descriptions
  EXPECT_EQ(classCountsOf(chart->featureTable), noaa_test::classCounts("applied_counts.txt"));
  // What the reader and the updates did is no change the user made.
  EXPECT_EQ(chart->featureTable->changeCounter, 0u);
  EXPECT_EQ(chart->topology.tables->modifications, 0u);
  EXPECT_FALSE(m_document->IsModified());
  // The four updates are one run: its baseline is saved once at its end, not
  // copied after each update, and no chart is made of it until asked for.
  ASSERT_NE(chart->topology.tracking, nullptr);
  EXPECT_EQ(chart->topology.tracking->duplicate, nullptr);
  EXPECT_NE(chart->topology.tracking->savedDuplicate, nullptr);
  // A file opened once is not opened again.
  EXPECT_EQ(m_document->OpenChartFile(path), nullptr);
}

// A message view that keeps what the document shows it.
class ShownMessages : public CtxTextView {
 public:
  void Clear() override { lines.clear(); }
  void AddMessage(int, const std::string& text, int, int, int) override { lines.push_back(text); }
  bool SaveToFile(const std::string&) override { return false; }
  std::vector<std::string> lines;
};

TEST_F(UpdateLogTest, TheLoadersReportIntoTheLoaderListWhichTheMessageViewShows) {
  const ToolCallback slot = Tool_SetCallback(TOOL_SLOT_MESSAGE, reinterpret_cast<ToolCallback>(&CtxReportMessage));
  ShownMessages view;
  m_document = std::make_unique<TorvaneDoc>();
  m_document->SetTextViewSource([&view]() -> CtxTextView* { return &view; });
  ASSERT_EQ(m_document->OnNewDocument(), 1);
  ASSERT_NE(m_document->OpenChartFile(copyCell({1, 2})), nullptr);
  const std::vector<CtxResultMessager>& loaded = m_document->GetDatasetLoaderList()->messages;
  ASSERT_FALSE(loaded.empty());
  EXPECT_TRUE(std::any_of(loaded.begin(), loaded.end(), [](const CtxResultMessager& m) {
    return m.text.find("Loading update number 2") != std::string::npos;
  }));
  ASSERT_EQ(view.lines.size(), loaded.size());
  for (std::size_t i = 0; i < loaded.size(); ++i) EXPECT_EQ(view.lines[i], loaded[i].text);
  m_document.reset();
  Tool_SetCallback(TOOL_SLOT_MESSAGE, slot);
}

TEST_F(UpdateLogTest, AMissingUpdateFileEndsTheChainBeforeIt) {
  _chart_* chart = open(copyCell({1, 2, 4}));
  ASSERT_NE(chart, nullptr);
  std::vector<std::string> ends;
  for (const std::string& line : m_console)
    if (line.rfind("End of Update #", 0) == 0) ends.push_back(line);
  EXPECT_EQ(ends, (std::vector<std::string>{"End of Update #1", "End of Update #2"}));
  EXPECT_EQ(ch_LoadVerdict(chart), kChLoadIncomplete);  // update 4 is there, and not in the chart
}

TEST_F(UpdateLogTest, WithoutIdentifierAttributesTheCellOpensWithoutItsUpdates) {
  const std::string path = copyCell({1, 2, 3, 4});
  settings().writeInt("Settings", "S57IDAttrs", 0);
  _chart_* chart = open(path);
  ASSERT_NE(chart, nullptr);
  for (const std::string& line : m_console) EXPECT_NE(line.rfind("Update #", 0), 0u) << line;
  EXPECT_EQ(classCountsOf(chart->featureTable), noaa_test::classCounts("feature_counts.txt"));
  Tool_SetOption(29, 1);
}

TEST_F(UpdateLogTest, AFailedUpdateApplicationIsShownAndKeepsTheChart) {
  const std::string path = copyCell({});
  _chart_* chart = open(path);
  ASSERT_NE(chart, nullptr);
  // A damaged first update file beside the cell.
  std::ofstream(m_folder.file("US5WA22M.001"), std::ios::binary) << "not an update";
  std::vector<std::string> shown;
  const auto previous = platform::ui::setMessageBoxPresenter([&](const platform::ui::MessageBoxRequest& request) {
    shown.push_back(request.text);
    return platform::ui::kIdOk;
  });
  EXPECT_EQ(m_document->CtxSheetDoc::ApplyUpdates(chart, nullptr), 0);
  platform::ui::setMessageBoxPresenter(previous);
  EXPECT_EQ(shown, (std::vector<std::string>{"Error applying update"}));
  EXPECT_TRUE(m_document->HasChart(chart));
}

}  // namespace
}  // namespace app
