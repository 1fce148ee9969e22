// The packaged-map export with no window document in the process: a script
// names a chart only the chart registry holds, the export lends it from
// there, the rules script reaches the export's working chart by its dataset
// handle, the package is written, and the script's handle names the chart
// the export ended with.

#include "export/package_export.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "appcore/chart_attachments.h"
#include "appcore/dataset_handles.h"
#include "bridge/application_proc.h"
#include "bridge/rule_script_hook.h"
#include "chart/model/feature_table.h"
#include "convert/conv_callbacks.h"
#include "presentation/graphdict/graph_dict.h"
#include "tests/common/test_paths.h"
#include "tests/export/kit/city_generator.h"
#include "tests/export/kit/export_kit.h"
#include "tests/script/core/test_proc.h"

namespace {

namespace fs = std::filesystem;
using script_test::ansiText;
using script_test::num;
using script_test::outcomeOf;
using script_test::Recording;

constexpr int kCityLevel = 24;
constexpr int kAttrLevel = 1703;
constexpr int kAttrRoadClass = 60407;

// The rules function the graphic library names: it reads its dataset by the
// handle it is given, which only works while that handle names an open chart.
constexpr char kRulesScript[] =
    "global style(ds, row, zero) { UseDataset(ds); name = \"\"; GetDatasetName(name); return \"#\" + name; }\n";

class PackageExportWithoutDocument : public export_kit::ExportKit {
 protected:
  void SetUp() override {
    ExportKit::SetUp();
    m_scratch = std::make_unique<kwtest::ScratchFolder>("package_export_bridge");
  }
  void TearDown() override {
    for (_chart_* chart : m_attached) delete ExchangeChartScript(chart, nullptr);
    ExportKit::TearDown();
    m_scratch.reset();
  }
  std::string file(const std::string& name) const { return (m_scratch->path() / name).string(); }

  // The kit's small city with its drawing library and rules script attached,
  // as the workbench attaches them to a chart it opens.
  _chart_* city() {
    _chart_* chart = workChart(export_kit::kCityPlanId, file("city.dcf"));
    const export_kit::GeneratedCity made = export_kit::GenerateCity(chart, cityPlan(), export_kit::CitySize::kSmall, 7);
    export_kit::ChartBuilder b(chart, cityPlan());
    for (ChFeature* r = ch_NextFeature(chart->featureTable, nullptr); r; r = ch_NextFeature(chart->featureTable, r))
      if ((r->flags & kChFeatureGeomKindMask) != 0) b.setInt(ch_FeatureRow(chart->featureTable, r), kAttrLevel, kCityLevel);
    for (const std::int32_t road : made.roads) b.setInt(road, kAttrRoadClass, 4);
    const std::string library = (kwtest::binaryDir() / "bin" / "GraphLibCity.shm").string();
    EXPECT_EQ(SetChartOutputObject(chart, GraphDict_Open(library.c_str(), 10000, nullptr)), nullptr);
    EXPECT_NE(GetChartOutputObject(chart), nullptr);
    std::unique_ptr<CtxProc> rules = m_scriptHost.NewInterpreter(nullptr);
    EXPECT_EQ(rules->CompileFile(file("rules.d"), kRulesScript), 0) << rules->Message();
    delete ExchangeChartScript(chart, rules.release());
    m_attached.push_back(chart);
    return chart;
  }
  std::string rulesDictionary() const { return (kwtest::binaryDir() / "bin" / "POICategories.shm").string(); }

  std::unique_ptr<kwtest::ScratchFolder> m_scratch;
  ApplicationProc m_scriptHost;
  std::vector<_chart_*> m_attached;
};

TEST_F(PackageExportWithoutDocument, AScriptExportsAChartOnlyTheRegistryHolds) {
  _chart_* chart = city();
  const auto handle = static_cast<int>(DatasetHandleOf(chart));
  Recording<ApplicationProc> script;
  script.SetErrorMode(1);
  ASSERT_EQ(script.GetDocument(), nullptr);
  const std::string package = file("city.qnm");
  EXPECT_EQ(outcomeOf(script, "chSavePolishAsQNM*8", {num(handle), ansiText(package), ansiText(rulesDictionary()),
                                                      ansiText("EN"), num(1252), num(0x40000), num(0), num(0)}),
            "int 1")
      << (script.written.empty() ? "" : script.written.back());
  EXPECT_EQ(std::system(("unzip -tqq '" + package + "' >/dev/null 2>&1").c_str()), 0);
  EXPECT_EQ(GetChartOutputObject(chart), nullptr) << "the export took the drawing library";

  // The script goes on with the chart the export ended with, which hears the
  // process's change callbacks again.
  _chart_* ended = ChartOfDatasetHandle(static_cast<std::uint32_t>(handle));
  ASSERT_NE(ended, nullptr);
  EXPECT_TRUE(ch_IsOpenChart(ended));
  EXPECT_TRUE(ch_SetChartObserved(ended, true));
  if (ended != chart) keep(ended);
}

TEST_F(PackageExportWithoutDocument, TheRulesScriptReachesTheWorkingChartByItsHandle) {
  _chart_* chart = city();
  const std::string name = chart->name;
  PackageExportRequest request;
  request.chart = chart;
  request.destination = file("hook.qnm");
  request.rulesPath = rulesDictionary();
  request.language = "EN";
  request.codePage = 1252;
  request.cellSize = 0x40000;
  request.gridInfRouter = 1;
  request.flags = 0x3;
  const std::uint32_t handle = DatasetHandleOf(chart);
  PackageExportHost host;
  host.job.scriptHook = ConvRuleScriptHook;
  std::string hookText;
  bool heardDuring = true;
  host.writePackage = [&](ConversionJob& job, PackageWrite& write) {
    heardDuring = ch_SetChartObserved(write.chart, false);
    char text[512] = "x";
    EXPECT_EQ(ConvRunScriptHook(job, "style", write.chart, 0, 1, text, sizeof text), 1);
    hookText = text;
    return WritePackage(job, write);
  };
  EXPECT_EQ(ExportPackage(request, host), 1);
  EXPECT_EQ(hookText, "#" + name);
  EXPECT_FALSE(heardDuring) << "the working chart hears no change callback";
  EXPECT_EQ(std::system(("unzip -tqq '" + request.destination + "' >/dev/null 2>&1").c_str()), 0);
  _chart_* ended = ChartOfDatasetHandle(handle);
  if (ended && ended != chart) keep(ended);
}

}  // namespace
