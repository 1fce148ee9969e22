// The application built-ins that act on the main document's charts: graphic
// libraries attached, read and embedded, paper charts made with the
// document's library, and the OpenStreetMap finalisation of a chart.

#include <gtest/gtest.h>

#include <string>

#include "app/torvane_doc.h"
#include "appcore/chart_attachments.h"
#include "appcore/dataset_handles.h"
#include "tests/app/app_fixture.h"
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
  // Handles that name no chart of the document.
  EXPECT_EQ(outcomeOf(host, "chEmbedGraphLib*1", {num(dataset + 1000)}), "int 0");
  EXPECT_EQ(outcomeOf(host, "chGetGraphLibrary*1", {num(dataset + 1000)}), "int 0");
  EXPECT_NE(host.Message().find("illegal dataset handle"), std::string::npos) << host.Message();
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

TEST_F(ScriptTools, APaperChartWhoseLibraryFailsIsClosedAgain) {
  settings().writeString("Scripts", "GraphLibName", m_folder.file("missing.shm"));
  auto document = newDocument();
  ApplicationProc& host = document->ScriptHost();
  EXPECT_EQ(outcomeOf(host, "chCrtPaperChart*6",
                      {ansiText("Harbour"), num(25000), num(47), num(9), num(47), ansiText("W84")}),
            "int 0");
  EXPECT_EQ(chartCount(*document), 0);
}

TEST_F(ScriptTools, FinalizeOsmWorksOnAChartOfTheDocument) {
  auto document = newDocument();
  ApplicationProc& host = document->ScriptHost();
  const int dataset = addCityPlan(*document, "osm.dcf");
  InstallConverterCallbacks(nullptr);
  const std::string outcome = outcomeOf(
      host, "FinalizeOSM*8", {num(dataset), num(8), num(0), num(0), num(0), num(4), num(6), num(0)});
  EXPECT_EQ(outcome, "int 0") << host.Message();
  EXPECT_EQ(ConverterDocument(), document.get()) << "the converter reports to the document";
  InstallConverterCallbacks(nullptr);
}

}  // namespace
}  // namespace app
