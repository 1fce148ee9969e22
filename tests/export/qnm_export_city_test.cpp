// The kit city at its three sizes exported with the build's writers: a
// package that Info-ZIP accepts, the map reader opens with its layers and
// router cell, whose cells all load and whose members are all there.

#include "chart/model/detail/feature_rows.h"
#include "export/qnm_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "appcore/export_options.h"
#include "chart/model/feature_table.h"
#include "convert/attr_text.h"
#include "convert/attr_values.h"
#include "export/export_steps.h"
#include "export/job/export_state.h"
#include "export/package_runtime/zip_members.h"
#include "formats/registry/load_library.h"
#include "kwlib/workbench/cell/data_cell.h"
#include "kwlib/workbench/map/qnm_map.h"
#include "presentation/graphdict/graph_dict.h"
#include "support/dictionary/dict_compiler.h"
#include "tests/common/test_paths.h"
#include "tests/export/kit/city_generator.h"
#include "tests/export/kit/export_kit.h"
#include "tests/export/package_runtime/runtime_test_files.h"
#include "tests/export/package_runtime/zip_member_fixture.h"
#include "tests/export/search_package_kit.h"

namespace {

namespace fs = std::filesystem;
namespace wb = kwlib::workbench;

constexpr int kCityLevel = 24;


class QnmExportCity : public export_kit::ExportKit, public ::testing::WithParamInterface<export_kit::CitySize> {
 protected:
  void SetUp() override {
    ExportKit::SetUp();
    folder = runtime_test::scratchFolder() / ("city_" + std::to_string(static_cast<int>(GetParam())));
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override {
    ExportKit::TearDown();
  }

  // Every feature with geometry at the city's level; roads classed.
  _chart_* city() {
    _chart_* chart = workChart(export_kit::kCityPlanId, (folder / "city.dcf").string());
    const export_kit::GeneratedCity made = export_kit::GenerateCity(chart, cityPlan(), GetParam(), 11);
    export_kit::ChartBuilder b(chart, cityPlan());
    for (ChFeature* r = ch_NextFeature(chart->featureTable, nullptr); r; r = ch_NextFeature(chart->featureTable, r))
      if ((r->flags & kChFeatureGeomKindMask) != 0) b.setInt(ch_FeatureRow(chart->featureTable, r), 1703, kCityLevel);
    for (const std::int32_t road : made.roads) b.setInt(road, 60407, 4);
    streets = made.roads.size();
    return chart;
  }

  fs::path folder;
  std::size_t streets = 0;
};

TEST_P(QnmExportCity, BecomesAPackageTheMapReaderOpens) {
  _chart_* chart = city();
  const std::string package = (folder / "city.qnm").string();
  // The program's own library and rules, as the workbench loads them.
  const std::string bin = (kwtest::binaryDir() / "bin").string();
  GraphDict_t* library = GraphDict_Open((bin + "/GraphLibCity.shm").c_str(), 10000, nullptr);
  DictTree* rules = Dict_CompileFile((bin + "/POICategories.shm").c_str(), nullptr);
  ASSERT_NE(library, nullptr);
  ASSERT_NE(rules, nullptr);
  const ZipReplaceTally before = ZipReplaceTallySoFar(m_job);
  const int result =
      saveQnm(chart, library, package, &rules->root, 1252, 0x40000, 0x3);
  const ZipReplaceTally written{ZipReplaceTallySoFar(m_job).calls - before.calls,
                                ZipReplaceTallySoFar(m_job).bytes - before.bytes};
  Dict_FreeTree(rules);
  GraphDict_Close(library);
  ASSERT_EQ(result, 1)
      << ::testing::PrintToString(m_record.lines);
  for (const std::string& line : m_record.lines) EXPECT_NE(line.rfind("*** ", 0), 0u) << line;
  EXPECT_EQ(std::system(("unzip -tqq '" + package + "' >/dev/null 2>&1").c_str()), 0);
  // Members go into the package about once each; rewriting the archive for
  // every member would write about half the package per member.
  std::error_code ignored;
  const auto packageBytes = std::filesystem::file_size(package, ignored);
  EXPECT_GT(written.calls, 10u);
  EXPECT_LT(written.bytes, 3 * packageBytes);

  std::set<std::string> members;
  for (const auto& m : zipmembers::readArchive(package)) members.insert(m.name);
  for (const char* name : {"Catalog", "InfRouter.qnm", "city.nxi", "city.nch", "Router.ndx", "address", "city.ist",
                           "city.tnm"})
    EXPECT_TRUE(members.count(name)) << name << " in " << ::testing::PrintToString(members);

  wb::QnmMap map;
  ASSERT_EQ(map.Open(package.c_str(), nullptr, nullptr), 1);
  wb::QnmValue value;
  ASSERT_TRUE(map.GetValue(42, &value));
  EXPECT_EQ(std::string(value.text), "InfRouter.qnm");
  int cells = 0;
  for (const std::string& name : members) {
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".qnm") != 0) continue;
    wb::KwDataCell* cell = nullptr;
    EXPECT_GE(map.CellCache().GetCell(name.c_str(), &cell), 0) << name;
    auto* data = dynamic_cast<wb::CDataCell*>(cell);
    if (data == nullptr) continue;
    ++cells;
    std::uint32_t objects = 0;
    for (std::uint32_t r = 1; r < data->store().objectCount() + 1; ++r) objects += cell->IsObject(r) ? 1 : 0;
    EXPECT_GT(objects, 0u) << name;
  }
  EXPECT_GT(cells, 4) << "layers of roads, areas and POIs besides the buildings and the router";
  std::size_t roadLayers = 0;
  for (const std::string& name : members) roadLayers += name.find("ROADS") != std::string::npos;
  EXPECT_GT(roadLayers, 0u) << ::testing::PrintToString(members);
  EXPECT_FALSE(fs::exists(package + ".wrk"));

  // Every street of the router is found in the address search.
  std::string ist;
  for (const auto& m : zipmembers::readArchive(package))
    if (m.name == "city.ist") ist = m.content;
  searchkit::LoadedSearch search(ist);
  ASSERT_TRUE(search.loaded);
  const int blocks = static_cast<int>(GetParam());
  for (int k = 1; k <= blocks + 1; ++k) {
    for (const char* kind : {"Street ", "Avenue "}) {
      const std::u16string name = ConvTextToUtf16(kind + std::to_string(k), 1252);
      const std::vector<std::u16string> hits = search.names(name);
      EXPECT_NE(std::find(hits.begin(), hits.end(), name), hits.end()) << kind << k;
    }
  }
}

// The export owns its working chart: with a job that has no slot at all and
// a chart no document holds, it saves the chart, closes it and goes on with
// its own copies, and hands the last one back under the chart's name, the
// only chart of that name left open.
using QnmExportOwnChart = QnmExportCity;

TEST_P(QnmExportOwnChart, AChartNoDocumentHoldsIsExportedWithAnEmptyJob) {
  const std::string bin = (kwtest::binaryDir() / "bin").string();
  GraphDict_t* library = GraphDict_Open((bin + "/GraphLibCity.shm").c_str(), 10000, nullptr);
  DictTree* rules = Dict_CompileFile((bin + "/POICategories.shm").c_str(), nullptr);
  ASSERT_NE(library, nullptr);
  ASSERT_NE(rules, nullptr);
  // Without and with swapping (the layers reopen the chart after each).
  for (const std::uint32_t flags : {0x3u, 0x3u | export_options::kSwap}) {
    SCOPED_TRACE(flags);
    _chart_* chart = city();
    const std::string name = chart->name;
    const std::int32_t features = ch_FeatureCount(chart->featureTable);
    handOver(chart);
    const std::string package = (folder / "empty_job.qnm").string();
    ConversionJob job;
    ASSERT_EQ(SaveQNM(job, chart, library, package.c_str(), &rules->root, "EN", 1252, 0x40000, nullptr, 1, flags), 1);
    ASSERT_NE(chart, nullptr);
    EXPECT_GE(job.workChartCloses, 1) << "the buildings left through a round trip";
    EXPECT_EQ(std::string(chart->name), name);
    _chart_* named = Load_OpenChart(name.c_str(), nullptr, 0, nullptr);
    EXPECT_EQ(named, chart) << "the chart given is closed, its copy took its name";
    Load_CloseChart(named);
    EXPECT_EQ(chart->useCount, 1) << "the caller's reference alone";
    EXPECT_LT(ch_FeatureCount(chart->featureTable), features);
    Load_CloseChart(chart);
    EXPECT_EQ(std::system(("unzip -tqq '" + package + "' >/dev/null 2>&1").c_str()), 0);
  }
  Dict_FreeTree(rules);
  GraphDict_Close(library);
}

INSTANTIATE_TEST_SUITE_P(Sizes, QnmExportCity,
                         ::testing::Values(export_kit::CitySize::kSmall, export_kit::CitySize::kMedium,
                                           export_kit::CitySize::kLarge));
INSTANTIATE_TEST_SUITE_P(Small, QnmExportOwnChart, ::testing::Values(export_kit::CitySize::kSmall));

}  // namespace
