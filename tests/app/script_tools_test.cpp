// The application built-ins that act on the main document's charts: graphic
// libraries attached, read and embedded, paper charts made with the
// document's library, and the OpenStreetMap finalisation of a chart.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/torvane_doc.h"
#include "appcore/chart_attachments.h"
#include "appcore/dataset_handles.h"
#include "chart/model/chart_reserve.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_table.h"
#include "chart/model/topology.h"
#include "formats/opener/chart_saver.h"
#include "formats/registry/load_library.h"
#include "platform/ui/message_box.h"
#include "support/dictionary/dict_tree.h"
#include "support/geodesy/projection_slots.h"
#include "tests/app/app_fixture.h"
#include "tests/app/work_chart_fixture.h"
#include "tests/export/update/update_file_writer.h"
#include "platform/ui/qt_support.h"
#include "tests/script/core/test_proc.h"

namespace app {
namespace {

using app_test::AppTest;
using script_test::ansiText;
using script_test::num;
using script_test::outcomeOf;

class ScriptTools : public AppTest {
 protected:
  std::unique_ptr<TorvaneDoc> newDocument() {
    settings().writeInt("Settings", "EditAll", 0);
    auto document = std::make_unique<TorvaneDoc>();
    document->SetConsole([](const std::string&) {});
    EXPECT_EQ(document->OnNewDocument(), 1);
    document->ScriptHost().SetErrorMode(1);
    return document;
  }
  // A city plan chart added to the document: its dataset handle.
  int addCityPlan(TorvaneDoc& document, const std::string& name) {
    _chart_* chart = app_test::makeCityPlanChart(m_folder.file(name));
    EXPECT_EQ(document.AddChart(chart, nullptr), 1);
    return static_cast<int>(DatasetHandleOf(chart));
  }
  static int chartCount(TorvaneDoc& document) {
    int count = 0;
    for (_chart_* chart = document.GetNextChart(nullptr); chart; chart = document.GetNextChart(chart)) ++count;
    return count;
  }
};

TEST_F(ScriptTools, GraphicLibrariesAreAttachedReadAndEmbedded) {
  auto document = newDocument();
  ApplicationProc& host = document->ScriptHost();
  const int dataset = addCityPlan(*document, "city.dcf");
  _chart_* chart = ChartOfDatasetHandle(static_cast<std::uint32_t>(dataset));
  const std::string handle = "int " + std::to_string(dataset);

  EXPECT_EQ(outcomeOf(host, "chSetGraphLibrary*2", {num(dataset), ansiText("GraphLibCity")}), handle);
  EXPECT_NE(GetChartOutputObject(chart), nullptr);
  EXPECT_EQ(outcomeOf(host, "chGetGraphLibrary*1", {num(dataset)}), handle);
  // The library's values by path.
  auto values = [&](const char* path) {
    const std::string outcome = outcomeOf(host, "GetGraphLibValues*2", {num(dataset), ansiText(path)});
    std::vector<std::string> texts;
    const int array = outcome.rfind("int ", 0) == 0 ? std::stoi(outcome.substr(4)) : 0;
    if (array == 0) texts.push_back("none");
    for (int k = 1; k <= host.ArrayCount(array); ++k) texts.push_back(host.ArrayItem(array, k).ToCString());
    return texts;
  };
  EXPECT_EQ(values("colors.water.rgb"), (std::vector<std::string>{"170", "211", "223"}));
  EXPECT_EQ(values("fonts.label.name"), std::vector<std::string>{"Arial"});
  EXPECT_EQ(values("fonts.label.height"), std::vector<std::string>{"8"});
  const std::vector<std::string> fonts = values("fonts");
  ASSERT_GE(fonts.size(), 5u);
  EXPECT_NE(std::find(fonts.begin(), fonts.end(), "label"), fonts.end());
  const std::vector<std::string> keys = values("#fonts");
  ASSERT_EQ(keys.size(), fonts.size());
  char hex[16];
  std::snprintf(hex, sizeof hex, "[0x%X]", Dict_NameKey(fonts[0].c_str()));
  EXPECT_EQ(keys[0], hex) << "list elements by key";
  EXPECT_EQ(values(("fonts." + keys[0] + ".name").c_str()), values(("fonts." + fonts[0] + ".name").c_str()))
      << "a step by key";
  EXPECT_EQ(values("colors.nothing"), std::vector<std::string>{"none"});
  EXPECT_EQ(values("fonts.label.name.more"), std::vector<std::string>{"none"}) << "a text is no list";

  document->SetActiveChart(chart);
  EXPECT_EQ(outcomeOf(host, "UseDataset*1", {num(dataset)}).rfind("int", 0), 0u);
  EXPECT_EQ(outcomeOf(host, "chGetGraphLibrary*1", {num(0)}), handle) << "0 names the active dataset";
  EXPECT_EQ(outcomeOf(host, "chEmbedGraphLib*1", {num(dataset)}), "int 1");
  EXPECT_EQ(outcomeOf(host, "chEmbedGraphLib*2", {num(dataset), num(0)}), "int 1");

  // An empty name only removes the library; nothing is left to embed.
  EXPECT_EQ(outcomeOf(host, "chSetGraphLibrary*2", {num(dataset), ansiText("")}), "int 0");
  EXPECT_EQ(GetChartOutputObject(chart), nullptr);
  EXPECT_EQ(outcomeOf(host, "chGetGraphLibrary*1", {num(dataset)}), "int 0");
  EXPECT_EQ(outcomeOf(host, "chEmbedGraphLib*1", {num(dataset)}), "int 0");
  EXPECT_EQ(values("fonts"), std::vector<std::string>{"none"}) << "no library";
  // Handles that name no chart of the document.
  EXPECT_EQ(outcomeOf(host, "chEmbedGraphLib*1", {num(dataset + 1000)}), "int 0");
  EXPECT_EQ(outcomeOf(host, "chGetGraphLibrary*1", {num(dataset + 1000)}), "int 0");
  EXPECT_NE(host.Message().find("illegal dataset handle"), std::string::npos) << host.Message();
}

TEST_F(ScriptTools, ABrokenLibraryIsShownToTheUserAndGivesNothing) {
  auto document = newDocument();
  ApplicationProc& host = document->ScriptHost();
  host.SetErrorMode(0);
  const int dataset = addCityPlan(*document, "city.dcf");
  const std::string broken = m_folder.file("broken.shm");
  std::ofstream(broken, std::ios::binary) << "not a library";
  std::vector<std::string> boxes;
  const auto previous = platform::ui::setMessageBoxPresenter([&](const platform::ui::MessageBoxRequest& request) {
    boxes.push_back(request.text);
    return platform::ui::kIdOk;
  });
  EXPECT_EQ(outcomeOf(host, "chSetGraphLibrary*2", {num(dataset), ansiText(broken)}), "int 0");
  platform::ui::setMessageBoxPresenter(previous);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("Error loading " + broken + ":", 0), 0u) << boxes[0];
  EXPECT_EQ(GetChartOutputObject(ChartOfDatasetHandle(static_cast<std::uint32_t>(dataset))), nullptr);
}

TEST_F(ScriptTools, PaperChartsGetTheirEndingAndTheDocumentsLibrary) {
  auto document = newDocument();
  ApplicationProc& host = document->ScriptHost();
  struct Case {
    const char* name;
    const char* datasetName;
  };
  const Case cases[] = {
      {"Harbour", "Harbour.pc.dcf"},
      {"Approach.pc", "Approach.pc.dcf"},
      {"COAST.PC.DCF", "COAST.PC.DCF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string outcome = outcomeOf(
        host, "chCrtPaperChart*6", {ansiText(c.name), num(25000), num(47), num(9), num(47), ansiText("W84")});
    ASSERT_EQ(outcome.rfind("int ", 0), 0u) << outcome;
    const int dataset = std::stoi(outcome.substr(4));
    ASSERT_NE(dataset, 0) << host.Message();
    EXPECT_EQ(outcomeOf(host, "GetDataset*1", {ansiText(c.datasetName)}), outcome);
    EXPECT_NE(GetChartOutputObject(ChartOfDatasetHandle(static_cast<std::uint32_t>(dataset))), nullptr);
  }
  EXPECT_EQ(chartCount(*document), 3);
}

TEST_F(ScriptTools, APaperChartOverAGeographicCellIsMercatorFromItsCorner) {
  auto document = newDocument();
  ApplicationProc& host = document->ScriptHost();
  const std::string cell = (kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000").string();
  const std::string loaded = outcomeOf(host, "LoadDataset*1", {ansiText(cell)});
  ASSERT_EQ(loaded.rfind("int ", 0), 0u) << loaded;
  const int source = std::stoi(loaded.substr(4));
  ASSERT_NE(source, 0) << host.Message();
  const GeodProjection& from = *ChartOfDatasetHandle(static_cast<std::uint32_t>(source))->projection;
  ASSERT_EQ(from.code, kGeodCodeSd);

  const std::string made = outcomeOf(host, "chCrtPaperChart*2", {ansiText("Cell"), num(source)});
  ASSERT_EQ(made.rfind("int ", 0), 0u) << made;
  const int paper = std::stoi(made.substr(4));
  ASSERT_NE(paper, 0) << host.Message();
  const GeodProjection& to = *ChartOfDatasetHandle(static_cast<std::uint32_t>(paper))->projection;
  const double south = std::min(from.geoBounds[0], from.geoBounds[2]);
  const double north = std::max(from.geoBounds[0], from.geoBounds[2]);
  EXPECT_EQ(to.code, kGeodCodeRm);
  EXPECT_DOUBLE_EQ(to.centreLat, south);
  EXPECT_DOUBLE_EQ(to.centreLon, from.geoBounds[1]);
  EXPECT_DOUBLE_EQ(to.params.f64(geod_slot::kMercatorMainLatitude), (south + north) / 2);
  EXPECT_EQ(outcomeOf(host, "chCrtPaperChart*2", {ansiText("Cell"), num(source)}), "int 0") << "the name is taken";
}

// "LoadDataset*1" opens a chart file as the window's open does; the same
// file again gives nothing, and nobody is shown a message.
TEST_F(ScriptTools, AChartFileIsLoadedOnce) {
  auto document = newDocument();
  ApplicationProc& host = document->ScriptHost();
  const std::string path = m_folder.file("loaded.dcf");
  _chart_* made = app_test::makeCityPlanChart(path);
  ASSERT_EQ(Load_SaveChart(made, path.c_str()), 0);
  Load_CloseChart(made);
  std::vector<std::string> boxes;
  const auto previous = platform::ui::setMessageBoxPresenter([&](const platform::ui::MessageBoxRequest& request) {
    boxes.push_back(request.text);
    return platform::ui::kIdOk;
  });
  const std::string first = outcomeOf(host, "LoadDataset*1", {ansiText(path)});
  const std::string second = outcomeOf(host, "LoadDataset*1", {ansiText(path)});
  platform::ui::setMessageBoxPresenter(previous);
  ASSERT_EQ(first.rfind("int ", 0), 0u) << first;
  const auto handle = static_cast<std::uint32_t>(std::stoi(first.substr(4)));
  ASSERT_NE(handle, 0u) << host.Message();
  EXPECT_EQ(document->GetNextChart(nullptr), ChartOfDatasetHandle(handle));
  EXPECT_EQ(chartCount(*document), 1);
  EXPECT_EQ(second, "int 0");
  EXPECT_TRUE(boxes.empty()) << boxes.front();
}

TEST_F(ScriptTools, APaperChartWhoseLibraryFailsIsClosedAgain) {
  settings().writeString("Scripts", "GraphLibName", m_folder.file("missing.shm"));
  auto document = newDocument();
  ApplicationProc& host = document->ScriptHost();
  EXPECT_EQ(outcomeOf(host, "chCrtPaperChart*6",
                      {ansiText("Harbour"), num(25000), num(47), num(9), num(47), ansiText("W84")}),
            "int 0");
  EXPECT_EQ(chartCount(*document), 0);
}

TEST_F(ScriptTools, FinalizeOsmWorksOnAChartOfTheDocumentUnderTheWaitCursor) {
  auto document = newDocument();
  ApplicationProc& host = document->ScriptHost();
  const int dataset = addCityPlan(*document, "osm.dcf");
  std::vector<bool> cursor;
  auto previous = platform::ui::setWaitCursorObserver([&cursor](bool begun) { cursor.push_back(begun); });
  const std::string outcome = outcomeOf(
      host, "FinalizeOSM*8", {num(dataset), num(8), num(0), num(0), num(0), num(4), num(6), num(0)});
  platform::ui::setWaitCursorObserver(std::move(previous));
  EXPECT_EQ(outcome, "int 0") << host.Message();
  EXPECT_EQ(cursor, (std::vector<bool>{true, false}));
}

TEST_F(ScriptTools, ScaleLevelsAreSeparatedForAChartOfTheDocumentOnly) {
  auto document = newDocument();
  ApplicationProc& host = document->ScriptHost();
  const int dataset = addCityPlan(*document, "levels.dcf");
  std::vector<std::string> console;
  document->SetConsole([&console](const std::string& line) { console.push_back(line); });
  const auto reported = [&console] {
    for (const std::string& line : console)
      if (line.find("does not contain proper objects") != std::string::npos) return true;
    return false;
  };
  EXPECT_EQ(outcomeOf(host, "chSeparateQNMScaleLevels*2", {num(dataset), num(0)}), "int 3")
      << "a chart without objects has nothing to separate";
  EXPECT_TRUE(reported()) << "the separation reports to the document";

  console.clear();
  EXPECT_EQ(outcomeOf(host, "chSeparateQNMScaleLevels*2", {num(dataset + 1000), num(0)}), "int -1");
  EXPECT_NE(host.Message().find("illegal dataset handle"), std::string::npos) << host.Message();
  EXPECT_FALSE(reported()) << "nothing runs for a handle of no chart";
}

TEST_F(ScriptTools, TrafficUpdatesReachTheDocumentsChartsAndMessages) {
  auto document = newDocument();
  std::vector<std::string> console;
  document->SetConsole([&](const std::string& line) { console.push_back(line); });
  ApplicationProc& host = document->ScriptHost();
  const int streets = addCityPlan(*document, "streets.dcf");
  _chart_* routerChart = app_test::makeWorkChart(m_folder.file("router.dcf"));
  ASSERT_NE(routerChart, nullptr);
  ASSERT_EQ(document->AddChart(routerChart, nullptr), 1);
  const int router = static_cast<int>(DatasetHandleOf(routerChart));
  const std::string update = m_folder.file("update.bin");
  const std::vector<std::uint8_t> bytes = updatefixture::UpdateFileWriter{}.bytes();
  std::ofstream(update, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  auto printed = [&](const std::string& line) {
    return std::find(console.begin(), console.end(), line) != console.end();
  };

  // A street chart without streets stops before the file is read.
  EXPECT_EQ(outcomeOf(host, "LoadTrafficUpdate*4", {num(streets), num(router), num(0), ansiText(update)}), "int 0");
  EXPECT_TRUE(printed("*** chart " + m_folder.file("streets.dcf") + " has no streets")) << console.size();

  const std::string street = outcomeOf(host, "chCrtFeature*2", {num(streets), num(60160)});
  ASSERT_EQ(street.rfind("int ", 0), 0u) << street;
  EXPECT_EQ(outcomeOf(host, "chSetAttrValue*4", {num(streets), num(std::stoi(street.substr(4))), num(1703), num(1)}),
            "int 1");
  console.clear();
  EXPECT_EQ(outcomeOf(host, "LoadTrafficUpdate*5", {num(streets), num(router), num(0), ansiText(update), num(0xFF)}),
            "int 1");
  EXPECT_TRUE(printed("Update format: 3")) << "the update's log goes to the document";

  struct Case {
    const char* what;
    int streets, router, subRouter;
    const char* message;
  };
  const Case cases[] = {
      {"streets of no chart", streets + 1000, router, 0, "illegal dataset handle"},
      {"a router of no chart", streets, router + 1000, 0, "illegal dataset handle"},
      {"a sub-router of no chart", streets, router, router + 1000, "illegal dataset handle"},
      {"a street chart as router", streets, streets, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    console.clear();
    EXPECT_EQ(outcomeOf(host, "LoadTrafficUpdate*4", {num(c.streets), num(c.router), num(c.subRouter), ansiText(update)}),
              "int 0");
    EXPECT_NE(host.Message().find(c.message), std::string::npos) << host.Message();
  }
  EXPECT_TRUE(printed("*** chart " + m_folder.file("streets.dcf") + " has wrong dictionary (only 1650 required)"));
}

TEST_F(ScriptTools, TrafficUpdatesQueryTheTouchedStreetsOfTheActiveStreetChart) {
  auto document = newDocument();
  std::vector<std::string> console;
  document->SetConsole([&](const std::string& line) { console.push_back(line); });
  ApplicationProc& host = document->ScriptHost();
  auto call = [&](const char* name, std::initializer_list<kwxVariant> args) {
    const std::string outcome = outcomeOf(host, name, args);
    EXPECT_EQ(outcome.rfind("int ", 0), 0u) << name << ": " << outcome;
    return outcome.rfind("int ", 0) == 0 ? std::stoi(outcome.substr(4)) : -999;
  };
  const int streets = addCityPlan(*document, "streets.dcf");
  _chart_* routerChart = app_test::makeWorkChart(m_folder.file("router.dcf"));
  ASSERT_NE(routerChart, nullptr);
  ASSERT_EQ(document->AddChart(routerChart, nullptr), 1);
  const int router = static_cast<int>(DatasetHandleOf(routerChart));
  // One street over an edge, and the router's edge of the same geometry.
  auto edgeOf = [&](int dataset) {
    return call("chCrtEdge*3", {num(dataset), num(call("chCrtNode*3", {num(dataset), num(0), num(0)})),
                                num(call("chCrtNode*3", {num(dataset), num(1000), num(0)}))});
  };
  const int streetEdge = edgeOf(streets);
  const int routerEdge = edgeOf(router);
  const int line = call("chCrtLine*1", {num(streets)});
  ASSERT_EQ(call("chIncLine*5", {num(streets), num(line), num(1), num(streetEdge), num(0)}), 1);
  const int street = call("chCrtFeature*2", {num(streets), num(60160)});
  ASSERT_EQ(call("chSetFeatureLine*3", {num(streets), num(street), num(line)}), 1) << host.Message();
  ASSERT_EQ(call("chSetAttrValue*4", {num(streets), num(street), num(1703), num(1)}), 1);

  updatefixture::UpdateFileWriter file;
  file.speeds = {static_cast<std::uint32_t>(routerEdge) << 8 | 60};
  const std::string update = m_folder.file("speeds.bin");
  const std::vector<std::uint8_t> bytes = file.bytes();
  std::ofstream(update, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));

  // While the router is active the street rows would mark its features.
  document->SetActiveChart(routerChart);
  EXPECT_EQ(call("LoadTrafficUpdate*5", {num(streets), num(router), num(0), ansiText(update), num(1)}), 1);
  EXPECT_FALSE(document->HasQueried(0));
  const auto speedLine = std::find_if(console.begin(), console.end(),
                                      [](const std::string& l) { return l.rfind("60km/h [", 0) == 0; });
  ASSERT_NE(speedLine, console.end());
  EXPECT_NE(speedLine->find(" -- "), std::string::npos) << "the router edge's position: " << *speedLine;

  document->SetActiveChart(ChartOfDatasetHandle(static_cast<std::uint32_t>(streets)));
  EXPECT_EQ(call("LoadTrafficUpdate*4", {num(streets), num(router), num(0), ansiText(update)}), 1);
  EXPECT_EQ(document->QueriedRows(0), std::vector<std::int32_t>{street - 1}) << "the touched street, by its row";
}

}  // namespace
}  // namespace app

namespace app {
namespace {

// Highlights, the chart tree and queried sets through the main document.
class ScriptMarks : public ScriptTools {
 protected:
  int call(const char* name, std::initializer_list<kwxVariant> args) {
    const std::string outcome = outcomeOf(host(), name, args);
    EXPECT_EQ(outcome.rfind("int ", 0), 0u) << name << ": " << outcome;
    return outcome.rfind("int ", 0) == 0 ? std::stoi(outcome.substr(4)) : -999;
  }
  ApplicationProc& host() { return document->ScriptHost(); }
  void SetUp() override {
    ScriptTools::SetUp();
    document = newDocument();
    dataset = addCityPlan(*document, "marks.dcf");
    document->SetActiveChart(ChartOfDatasetHandle(static_cast<std::uint32_t>(dataset)));
    nodeA = call("chCrtNode*3", {num(dataset), num(10), num(10)});
    nodeB = call("chCrtNode*3", {num(dataset), num(200), num(50)});
    edge = call("chCrtEdge*3", {num(dataset), num(nodeA), num(nodeB)});
    feature = call("chCrtFeature*2", {num(dataset), num(kFeatureClass)});
    other = call("chCrtFeature*2", {num(dataset), num(kFeatureClass)});
    ASSERT_GT(edge, 0);
    ASSERT_GT(other, 0) << host().Message();
  }
  static std::string readLibrary() {
    std::ifstream in(kwtest::testDataDir() / "export" / "kit_graphlib.shm", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static constexpr int kFeatureClass = 60160;  // a road of the city plan
  std::unique_ptr<TorvaneDoc> document;
  int dataset = 0, nodeA = 0, nodeB = 0, edge = 0, feature = 0, other = 0;
};

TEST_F(ScriptMarks, HighlightsToggleAndKeepKindsApart) {
  EXPECT_EQ(call("chHighlightEdge*2", {num(dataset), num(edge)}), 1);
  EXPECT_EQ(call("chHighlightVertex*3", {num(dataset), num(edge), num(2)}), 1);
  EXPECT_EQ(call("chHighlightFeature*2", {num(dataset), num(feature)}), 1);
  EXPECT_EQ(call("chIsEdgeHighlighted*2", {num(dataset), num(edge)}), 1);
  EXPECT_EQ(call("chIsVertexHighlighted*3", {num(dataset), num(edge), num(2)}), 1);
  EXPECT_EQ(call("chIsVertexHighlighted*3", {num(dataset), num(edge), num(1)}), 0);
  EXPECT_EQ(call("chIsObjectHighlighted*2", {num(dataset), num(feature)}), 1) << "the same as a feature";
  EXPECT_EQ(call("chIsFeatureHighlighted*2", {num(dataset), num(other)}), 0);
  ASSERT_EQ(document->Highlights().size(), 3u);
  EXPECT_EQ(document->Highlights()[2].number, feature - 1) << "a feature is kept by its row";

  // A second call takes the edge out; its vertex stays.
  EXPECT_EQ(call("chHighlightEdge*2", {num(dataset), num(edge)}), 1);
  EXPECT_EQ(call("chIsEdgeHighlighted*2", {num(dataset), num(edge)}), 0);
  EXPECT_EQ(call("chIsVertexHighlighted*3", {num(dataset), num(edge), num(2)}), 1);

  // Bad arguments are reported and give 0.
  struct Case {
    const char* builtin;
    int dataset, number;
    const char* message;
  };
  const Case cases[] = {
      {"chHighlightNode*2", dataset, 99, "illegal node: 99"},
      {"chHighlightEdge*2", dataset, 0, "illegal edge: 0"},
      {"chIsAreaHighlighted*2", dataset, 1, "illegal ares: 1"},
      {"chHighlightLine*2", dataset, 1, "illegal line: 1"},
      {"chHighlightObject*2", dataset, 77, "illegal feature handle: 77"},
      {"chOverviewEdge*2", dataset + 1000, edge, "illegal dataset handle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.builtin);
    EXPECT_EQ(call(c.builtin, {num(c.dataset), num(c.number)}), 0);
    EXPECT_NE(host().Message().find(c.message), std::string::npos) << host().Message();
  }

  // Without views nothing is shown and no tree selects.
  EXPECT_EQ(call("chOverviewEdge*2", {num(dataset), num(edge)}), 0);
  EXPECT_EQ(call("ShowEdgeInTree*1", {num(edge)}), 0);

  EXPECT_EQ(call("chHighlightOff*1", {num(dataset)}), 0);
  EXPECT_TRUE(document->Highlights().empty());
  // A chart that leaves the document takes its entries along.
  EXPECT_EQ(call("chHighlightNode*2", {num(dataset), num(nodeA)}), 1);
  document->RemoveChart(ChartOfDatasetHandle(static_cast<std::uint32_t>(dataset)));
  EXPECT_TRUE(document->Highlights().empty());
}

TEST_F(ScriptMarks, QueriedSetsOfTheActiveChart) {
  EXPECT_EQ(call("QueryFeature*2", {num(feature), num(7)}), 1);
  EXPECT_EQ(call("IsFeatureQueried*2", {num(feature), num(7)}), 1);
  EXPECT_EQ(call("IsFeatureQueried*1", {num(feature)}), 0) << "set 0 is another set";
  EXPECT_EQ(call("QueryFeature*2", {num(feature), num(8)}), 0);
  EXPECT_EQ(call("QueryFeature*2", {num(feature), num(-1)}), 0);

  // One array: a feature named twice joins once; a number of no feature stays out.
  const int array = host().NewArray();
  for (const int value : {other, other, feature, 4711}) host().ArrayAppend(array, num(value));
  EXPECT_EQ(call("QueryFeatures*2", {num(array), num(0)}), 1);
  EXPECT_EQ(document->QueriedRows(0), (std::vector<std::int32_t>{feature - 1, other - 1}));
  EXPECT_EQ(call("QueryFeature*1", {num(feature)}), 1);  // toggled out again
  EXPECT_EQ(document->QueriedRows(0), (std::vector<std::int32_t>{other - 1}));

  EXPECT_EQ(call("SetQueriedPresentation*1", {num(5)}), 0);
  EXPECT_EQ(call("SetQueriedPresentation*1", {num(0)}), 1);

  EXPECT_EQ(call("ClearQuery*0", {}), 1);
  EXPECT_EQ(call("IsFeatureQueried*1", {num(other)}), 0);
  EXPECT_EQ(call("ClearQuery*1", {num(9)}), 0);
  EXPECT_EQ(call("IsFeatureQueried*2", {num(feature), num(7)}), 1);

  // The sets belong to the chart that was active; without one the query is refused.
  document->SetActiveChart(nullptr);
  EXPECT_EQ(call("QueryFeature*2", {num(feature), num(7)}), 0);
  EXPECT_NE(host().Message().find("illegal dataset handle: 0"), std::string::npos) << host().Message();
  document->SetActiveChart(ChartOfDatasetHandle(static_cast<std::uint32_t>(dataset)));
  EXPECT_EQ(call("IsFeatureQueried*2", {num(feature), num(7)}), 0);
}

TEST_F(ScriptMarks, GeometryOfASquareBuiltFromItsEdges) {
  // A square of four edges beside the first edge, and a diagonal inside it.
  const int corners[4] = {call("chCrtNode*3", {num(dataset), num(1000), num(1000)}),
                          call("chCrtNode*3", {num(dataset), num(2000), num(1000)}),
                          call("chCrtNode*3", {num(dataset), num(2000), num(2000)}),
                          call("chCrtNode*3", {num(dataset), num(1000), num(2000)})};
  const int sides = host().NewArray();
  int side = 0;
  for (int k = 0; k < 4; ++k) {
    side = call("chCrtEdge*3", {num(dataset), num(corners[k]), num(corners[(k + 1) % 4])});
    host().ArrayAppend(sides, num(side));
  }
  const int inner = call("chCrtNode*3", {num(dataset), num(1500), num(1500)});
  const int spoke = call("chCrtEdge*3", {num(dataset), num(corners[0]), num(inner)});

  const int areas = call("chCrtAreasOfEdges*2", {num(dataset), num(sides)});
  ASSERT_GT(areas, 0) << host().Message();
  ASSERT_EQ(host().ArrayCount(areas), 1);
  const int area = host().ArrayItem(areas, 1).ToInt();
  EXPECT_EQ(call("chSetFeatureArea*3", {num(dataset), num(feature), num(area)}), 1) << host().Message();

  EXPECT_EQ(call("IsEdgeCrossArea*3", {num(dataset), num(feature), num(spoke)}), 1) << "inside";
  EXPECT_EQ(call("IsEdgeCrossArea*3", {num(dataset), num(feature), num(side)}), -1) << "on the outer ring";
  EXPECT_EQ(call("IsEdgeCrossArea*3", {num(dataset), num(feature), num(edge)}), 0) << "outside";
  EXPECT_EQ(call("IsEdgeCrossArea*3", {num(dataset), num(other), num(spoke)}), 0) << "no area";
  EXPECT_EQ(call("TestGeometry*1", {num(dataset)}), 0);
  EXPECT_EQ(call("chIsAreaHighlighted*2", {num(dataset), num(area)}), 0);

  // Failures.
  EXPECT_EQ(call("TestGeometry*1", {num(dataset + 1000)}), 1);
  EXPECT_EQ(call("chCrtAreasOfEdges*2", {num(dataset), num(host().NewArray())}), 0);
  const int bad = host().NewArray();
  host().ArrayAppend(bad, num(side));
  host().ArrayAppend(bad, num(999));
  EXPECT_EQ(call("chCrtAreasOfEdges*2", {num(dataset), num(bad)}), 0);
  EXPECT_NE(host().Message().find("illegal edge: 999"), std::string::npos) << host().Message();
  EXPECT_EQ(call("chSetMapEntryExit*4", {num(dataset), num(other), num(10), num(10)}), -2) << "no outline";
  EXPECT_EQ(call("chSetMapEntryExit*4", {num(dataset + 1000), num(feature), num(10), num(10)}), -3);
  EXPECT_NE(host().Message().find("illegal dataset handle"), std::string::npos) << host().Message();
  EXPECT_EQ(call("chShrinkChart*1", {num(dataset)}), 0);
  EXPECT_EQ(call("chFullSplit*1", {num(dataset)}), 0);
  EXPECT_EQ(call("chSplitAttrs*1", {num(dataset)}), 0);
  EXPECT_EQ(call("chReassembleArea*2", {num(dataset), num(area)}), 1);
  EXPECT_EQ(call("TestGeometry*1", {num(dataset)}), 0);
}

TEST_F(ScriptMarks, RoomIsReservedForBulkLoadingAndReleased) {
  _chart_* chart = ChartOfDatasetHandle(static_cast<std::uint32_t>(dataset));
  const std::int32_t rows = chart->featureTable->rowCount;
  const std::int32_t nodes = chart->topology.tables->nodes.count;
  EXPECT_EQ(call("chPrealloc*6", {num(dataset), num(5000), num(0), num(0), num(0), num(40)}), 0);
  EXPECT_GE(chart->topology.tables->nodes.capacity, nodes + 5000);
  EXPECT_EQ(chart->featureTable->rowCount, rows + 40);
  EXPECT_EQ(ch_FeatureCount(chart->featureTable), 2) << "reserved rows are free";
  EXPECT_NE(chart->featureTable->flags & kChReservedRowsMark, 0u);
  EXPECT_NE(chart->topology.flags & kChTopoAppendOnly, 0u);

  EXPECT_EQ(call("chPrealloc*1", {num(dataset)}), 0);
  EXPECT_EQ(chart->featureTable->flags & kChReservedRowsMark, 0u);
  EXPECT_EQ(chart->topology.flags & kChTopoAppendOnly, 0u);
  EXPECT_EQ(ch_FindFeatureByUserValue(chart->featureTable, static_cast<std::uint32_t>(other)),
            ch_FeatureAt(chart->featureTable, other - 1))
      << "features numbered by row + 1";

  EXPECT_EQ(call("chPrealloc*6", {num(dataset + 1000), num(1), num(1), num(1), num(1), num(1)}), 0);
  EXPECT_NE(host().Message().find("illegal dataset handle"), std::string::npos) << host().Message();
  EXPECT_EQ(chart->featureTable->rowCount, rows + 40) << "nothing reserved for a handle of no chart";
}

TEST_F(ScriptMarks, RubberSheetingMovesEveryPointByTheNearestControlVector) {
  const int reference = addCityPlan(*document, "reference.dcf");
  const int from = call("chCrtNode*3", {num(reference), num(500), num(500)});
  const int to = call("chCrtNode*3", {num(reference), num(600), num(450)});
  ASSERT_GT(call("chCrtEdge*3", {num(reference), num(from), num(to)}), 0);
  _chart_* chart = ChartOfDatasetHandle(static_cast<std::uint32_t>(dataset));
  const ChNodeRecord before = chart->topology.tables->nodes.records[nodeB];

  EXPECT_EQ(call("RecalcGeometry*3", {num(dataset), num(reference), num(4)}), 0);
  const ChNodeRecord after = chart->topology.tables->nodes.records[nodeB];
  // The same projection on both sides: the displacement (100, -50), give or
  // take the rounding of the round trip through degrees.
  EXPECT_NEAR(after.x - before.x, 100, 1);
  EXPECT_NEAR(after.y - before.y, -50, 1);
  EXPECT_EQ(call("RecalcGeometry*3", {num(dataset), num(reference), num(0)}), -1);
}

TEST_F(ScriptMarks, GeneralisationReportsItsCountsOrLeavesTheVariables) {
  // A zig-zag edge whose inner vertices lie within the tolerance.
  ASSERT_EQ(call("chIncEdge*5", {num(dataset), num(edge), num(2), num(100), num(31)}), 3) << host().Message();
  ASSERT_EQ(call("chIncEdge*5", {num(dataset), num(edge), num(3), num(150), num(39)}), 4) << host().Message();
  host().SetVariable("b", num(-7));
  host().SetVariable("a", num(-7));
  const int edges = host().NewArray();
  host().ArrayAppend(edges, num(edge));
  auto generalise = [&](int kind, int array, double tolerance) {
    host().PushValue(num(dataset));
    host().PushValue(num(kind));
    host().PushValue(num(array));
    script_test::pushVariable(host(), "b");
    script_test::pushVariable(host(), "a");
    kwxVariant t;
    t.InitDouble(tolerance);
    host().PushValue(t);
    EXPECT_EQ(host().CallBuiltin(host().LookupBuiltin("chGeneralizePerpDist*6")), 0);
    return host().ValueStack().Pop().value.ToInt();
  };
  EXPECT_EQ(generalise(1, edges, 50), -1) << "kind 1 names no edges";
  EXPECT_EQ(host().VariableValue("b")->ToInt(), -7);
  EXPECT_EQ(generalise(2, edges, 50), 1);
  EXPECT_EQ(host().VariableValue("b")->ToInt(), 4);
  EXPECT_EQ(host().VariableValue("a")->ToInt(), 2);
}

TEST_F(ScriptMarks, TheEditChartChangesThroughLoadToEditor) {
  const int second = addCityPlan(*document, "second.dcf");
  EXPECT_EQ(call("GetEditDataset*0", {}), dataset);
  EXPECT_EQ(call("LoadToEditor*1", {num(second)}), dataset) << "the chart active before";
  EXPECT_EQ(call("GetEditDataset*0", {}), second);
  EXPECT_EQ(call("Load2Editor*1", {num(second)}), 0) << "already the edit chart";
  EXPECT_EQ(call("LoadToEditor*1", {num(second + 1000)}), 0);
  EXPECT_NE(host().Message().find("illegal dataset handle"), std::string::npos) << host().Message();
  EXPECT_EQ(call("GetEditDataset*0", {}), second);
  EXPECT_EQ(call("LoadToEditor*1", {num(0)}), second);
  EXPECT_EQ(call("GetEditDataset*0", {}), 0);
}

TEST_F(ScriptMarks, PolishMapsNeedASchemeThatLoads) {
  EXPECT_EQ(call("chLoadPolish*4", {ansiText(m_folder.file("town.mp")), ansiText(m_folder.file("none.shm")), num(0),
                                    num(0)}),
            0);
}

TEST_F(ScriptMarks, APaperChartOverAnotherDataset) {
  const int paper = call("chCrtPaperChart*2", {ansiText("Sheet"), num(dataset)});
  ASSERT_GT(paper, 0) << host().Message();
  EXPECT_EQ(call("GetDataset*1", {ansiText("Sheet.pc.dcf")}), paper);
  EXPECT_EQ(call("GetCurDataset*0", {}), paper) << "the new paper chart is the active dataset";
  _chart_* chart = ChartOfDatasetHandle(static_cast<std::uint32_t>(paper));
  _chart_* source = ChartOfDatasetHandle(static_cast<std::uint32_t>(dataset));
  EXPECT_NE(GetChartOutputObject(chart), nullptr);
  EXPECT_TRUE(DraskEditorDoc::IsPCChart(chart));
  EXPECT_EQ(chart->projection->code, source->projection->code);
  EXPECT_EQ(chart->projection->unitsPerMm, 100.0);
  EXPECT_LT(document->GetChartPriority(chart), document->GetChartPriority(source)) << "below the others";

  EXPECT_EQ(call("chCrtPaperChart*2", {ansiText("sheet.PC"), num(dataset)}), 0);
  EXPECT_NE(host().Message().find("dataset 'sheet.PC.dcf' already exists"), std::string::npos) << host().Message();
  EXPECT_EQ(call("chCrtPaperChart*2", {ansiText("Other"), num(dataset + 1000)}), 0);
}

TEST_F(ScriptMarks, CompactingAndSavingAChart) {
  _chart_* chart = ChartOfDatasetHandle(static_cast<std::uint32_t>(dataset));
  ASSERT_EQ(call("chDelFeature*2", {num(dataset), num(feature)}), 1) << host().Message();
  const std::int32_t rows = chart->featureTable->rowCount;
  document->SetModifiedFlag(false);
  EXPECT_EQ(call("chCompact*2", {num(dataset), num(0)}), 0);
  EXPECT_LT(chart->featureTable->rowCount, rows);
  EXPECT_EQ(chart->featureTable->rowCount, 1) << "the one live feature is left";
  EXPECT_TRUE(document->IsModified());

  const std::string kept = m_folder.file("kept.dcf");
  EXPECT_EQ(call("SavePC*2", {num(dataset), ansiText(kept)}), 1) << host().Message();
  EXPECT_TRUE(std::filesystem::exists(kept));
  // Never into the program's scratch folder, whatever the case of its name.
  const std::string scratch = (platform::win::programFolder() / "TMP" / "x.dcf").string();
  EXPECT_EQ(call("SavePC*2", {num(dataset), ansiText(scratch)}), 0);
  EXPECT_FALSE(std::filesystem::exists(scratch));
}

TEST_F(ScriptMarks, Shift360MovesTransverseAndMercatorProjections) {
  const int utm = call("chCrtUTMDataset*10", {ansiText("utm"), num(app_test::kCityPlan), num(10000), num(47), num(9),
                                              num(9), num(6), num(500000), ansiText("W84"), num(1000)});
  ASSERT_GT(utm, 0) << host().Message();
  const GeodProjection before = *ChartOfDatasetHandle(static_cast<std::uint32_t>(utm))->projection;
  EXPECT_EQ(call("Shift360*1", {num(utm)}), 1);
  const GeodProjection& after = *ChartOfDatasetHandle(static_cast<std::uint32_t>(utm))->projection;
  EXPECT_EQ(after.code, before.code);
  EXPECT_NEAR(after.centreLon, before.centreLon - 6.283185307179586, 1e-12);
  EXPECT_NEAR(after.params.f64(geod_slot::kTmCentralMeridian),
              before.params.f64(geod_slot::kTmCentralMeridian) - 6.283185307179586, 1e-12);
  EXPECT_NEAR(after.params.f64(geod_slot::kTmFalseEasting), before.params.f64(geod_slot::kTmFalseEasting), 1e-6);
  EXPECT_EQ(call("Shift360*1", {num(utm)}), 1) << "back again";
  EXPECT_NEAR(after.centreLon, before.centreLon, 1e-12);

  const GeodProjection& mercator = *ChartOfDatasetHandle(static_cast<std::uint32_t>(dataset))->projection;
  ASSERT_EQ(mercator.code, kGeodCodeRm);
  const double mainLatitude = mercator.params.f64(geod_slot::kMercatorMainLatitude);
  const double centre = mercator.centreLon;
  EXPECT_EQ(call("Shift360*1", {num(dataset)}), 1);
  EXPECT_NEAR(mercator.centreLon, centre - 6.283185307179586, 1e-12);
  EXPECT_NEAR(mercator.params.f64(geod_slot::kMercatorMainLatitude), mainLatitude, 1e-12);

  // Any other projection stays as it is.
  const std::string dictionary = (platform::win::programFolder() / "city_plan.dic").string();
  const int plain = call("CreateDataset*3", {ansiText("plain"), ansiText(dictionary), num(10000)});
  ASSERT_GT(plain, 0) << host().Message();
  const GeodProjection kept = *ChartOfDatasetHandle(static_cast<std::uint32_t>(plain))->projection;
  EXPECT_EQ(call("Shift360*1", {num(plain)}), 0);
  EXPECT_EQ(ChartOfDatasetHandle(static_cast<std::uint32_t>(plain))->projection->centreLon, kept.centreLon);
  EXPECT_EQ(call("Shift360*1", {num(dataset + 1000)}), 0);
}

TEST_F(ScriptMarks, AStyleOfTheLibrarySetsTheFeaturesAttributes) {
  // The kit's library with a list of road styles among its style lists.
  std::string library = readLibrary();
  const std::size_t styles = library.find("styles {\n");
  ASSERT_NE(styles, std::string::npos);
  library.insert(styles + 9, "  ROADS {\n    slow { int4 SPEED 30; }\n    fast { int4 SPEED 90; int4 NOSUCH 1; }\n  }\n");
  const std::string path = m_folder.file("styled.shm");
  std::ofstream(path) << library;
  ASSERT_EQ(call("chSetGraphLibrary*2", {num(dataset), ansiText(path)}), dataset) << host().Message();

  _chart_* chart = ChartOfDatasetHandle(static_cast<std::uint32_t>(dataset));
  auto speed = [&](int handle) {
    kwxVariant out;
    host().GetAttrTextOf(chart, handle, 60407, out);
    return out.ToCString();
  };
  EXPECT_EQ(call("chSetFeatureStyle*3", {num(dataset), num(feature), ansiText("fast")}), 1);
  EXPECT_EQ(speed(feature), "90");
  EXPECT_EQ(call("chSetFeatureStyle*3", {num(dataset), num(other), ansiText("slow")}), 1);
  EXPECT_EQ(speed(other), "30");
  EXPECT_EQ(call("chSetFeatureStyle*3", {num(dataset), num(feature), ansiText("Fast")}), 0) << "names count exactly";
  EXPECT_EQ(speed(feature), "90");
  EXPECT_EQ(call("chSetFeatureStyle*3", {num(dataset), num(99), ansiText("fast")}), 0);
  call("chSetGraphLibrary*2", {num(dataset), ansiText("")});
  EXPECT_EQ(call("chSetFeatureStyle*3", {num(dataset), num(feature), ansiText("slow")}), 0) << "no library";
}

TEST_F(ScriptMarks, TextExtentsWithTheLibrarysFontMeasure) {
  host().SetVariable("w", num(-1));
  host().SetVariable("h", num(-1));
  auto measure = [&](std::u16string_view text, const char* face, const char* builtin = "GetTextExtent2*7") {
    host().PushValue(script_test::txt(text));
    host().PushValue(ansiText(face));
    host().PushValue(num(10));
    host().PushValue(num(0));
    host().PushValue(num(0));
    script_test::pushVariable(host(), "w");
    script_test::pushVariable(host(), "h");
    EXPECT_EQ(host().CallBuiltin(host().LookupBuiltin(builtin)), 0);
    return host().ValueStack().Pop().value.ToInt();
  };
  ASSERT_EQ(measure(u"W", "Liberation Sans"), 1);
  const double one = host().VariableValue("w")->ToDouble();
  EXPECT_GT(one, 0);
  EXPECT_GT(host().VariableValue("h")->ToDouble(), 0);
  ASSERT_EQ(measure(u"WW", "Liberation Sans"), 1);
  EXPECT_NEAR(host().VariableValue("w")->ToDouble(), 2 * one, 1e-6) << "advances add up";
  ASSERT_EQ(measure(u"", "Liberation Sans"), 1);
  EXPECT_EQ(host().VariableValue("w")->ToDouble(), 0);

  // A screen font of 10 pixels: hundredths of a millimetre at the screen's resolution.
  ASSERT_EQ(measure(u"W", "Liberation Sans", "GetTextExtent*7"), 1);
  const double screenOne = host().VariableValue("w")->ToDouble();
  EXPECT_GT(screenOne, 0);
  EXPECT_GT(host().VariableValue("h")->ToDouble(), 0);
  ASSERT_EQ(measure(u"WWWW", "Liberation Sans", "GetTextExtent*7"), 1);
  EXPECT_NEAR(host().VariableValue("w")->ToDouble(), 4 * screenOne, 4 * 26.5) << "within a pixel a character";
}

// The tile cache goes into the test's folder; no host is set, so no tile
// is fetched from anywhere.
TEST_F(ScriptTools, WebMapSteersTheDocumentsBackdropAndAnswersThePreviousProvider) {
  platform::win::setProgramFolderForTesting(m_folder.path());
  auto document = newDocument();
  ApplicationProc& host = document->ScriptHost();
  const struct {
    const char* command;
    const char* outcome;
    int provider;
  } steps[] = {{"osm", "text ", 1}, {"esri", "text osm", 12}, {"getstate", "text esri", 12}, {"esri", "text esri", 0}};
  for (const auto& step : steps) {
    EXPECT_EQ(outcomeOf(host, "WebMap*1", {ansiText(step.command)}), step.outcome) << step.command;
    EXPECT_EQ(document->GetTileProvider(), step.provider) << step.command;
  }
  document->OnCloseDocument();
  platform::win::setProgramFolderForTesting(kwtest::binaryDir() / "bin");
}

}  // namespace
}  // namespace app
