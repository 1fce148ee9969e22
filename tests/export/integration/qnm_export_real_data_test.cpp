// The sample region imported as a user imports it and exported with the
// program's graphic library and rules: a package without errors that
// Info-ZIP accepts, whose cells all load in the map reader, whose address
// search finds the residential streets, and that the quality checker passes
// with only the errors this input cannot avoid.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "convert/attr_text.h"
#include "convert/attr_values.h"
#include "convert/conv_text.h"
#include "export/export_steps.h"
#include "export/job/export_state.h"
#include "export/qnm_export.h"
#include "formats/registry/load_library.h"
#include "import/osm/osm_load.h"
#include "kwlib/workbench/cell/data_cell.h"
#include "kwlib/workbench/map/qnm_map.h"
#include "presentation/graphdict/graph_dict.h"
#include "support/dictionary/dict_compiler.h"
#include "tests/common/program_run.h"
#include "tests/common/quality_report.h"
#include "tests/common/test_paths.h"
#include "tests/export/kit/export_kit.h"
#include "tests/export/package_runtime/runtime_test_files.h"
#include "tests/export/package_runtime/zip_member_fixture.h"
#include "tests/export/search_package_kit.h"
#include "tests/import/common/sample_data.h"

namespace {

namespace fs = std::filesystem;
namespace wb = kwlib::workbench;

constexpr std::uint32_t kBatchFlags = 0x5013;
constexpr int kGridInfRouter = 32;
constexpr std::uint32_t kUtf8CodePage = 65001;


class QnmExportRealData : public export_kit::ExportKit {
 protected:
  void SetUp() override {
    ExportKit::SetUp();
    folder = runtime_test::scratchFolder() / "liechtenstein";
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override {
    ExportKit::TearDown();
  }

  fs::path folder;
};

TEST_F(QnmExportRealData, TheSampleRegionBecomesACheckedPackage) {
  const auto& osm = import_test::sampleOsm();
  ASSERT_FALSE(osm.empty());
  _chart_* chart = nullptr;
  ASSERT_EQ(LoadOSM(m_job, osm.c_str(), &chart, 100000, nullptr, nullptr, kOsmDefaultOptions, 0), 1);
  keep(chart);
  const std::string bin = (kwtest::binaryDir() / "bin").string();
  char message[DICT_ERROR_TEXT_SIZE] = "";
  GraphDict_t* library = GraphDict_Open((bin + "/GraphLibCity.shm").c_str(), GRAPHDICT_POINT_SCALE, message);
  ASSERT_NE(library, nullptr) << message;
  DictTree* rules = Dict_CompileFile((bin + "/POICategories.shm").c_str(), message);
  ASSERT_NE(rules, nullptr) << message;
  const std::string package = (folder / "liechtenstein.qnm").string();
  const int result = saveQnm(chart, library, package, &rules->root, 1252, 262144, kBatchFlags, kGridInfRouter);
  Dict_FreeTree(rules);
  GraphDict_Close(library);
  ASSERT_EQ(result, 1) << ::testing::PrintToString(m_record.lines);
  for (const std::string& line : m_record.lines) EXPECT_NE(line.rfind("*** ", 0), 0u) << line;
  EXPECT_EQ(std::system(("unzip -tqq '" + package + "' >/dev/null 2>&1").c_str()), 0);

  // Every cell member loads in the map reader and holds objects.
  std::set<std::string> members;
  for (const auto& m : zipmembers::readArchive(package)) members.insert(m.name);
  for (const char* name : {"Catalog", "InfRouter.qnm", "Router.ndx", "liechtenstein.ist",
                           "liechtenstein.tnm", "liechtenstein.nxi", "liechtenstein.nch"})
    EXPECT_TRUE(members.count(name)) << name;
  wb::QnmMap map;
  ASSERT_EQ(map.Open(package.c_str(), nullptr, nullptr), 1);
  int cells = 0;
  for (const std::string& name : members) {
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".qnm") != 0) continue;
    wb::KwDataCell* cell = nullptr;
    EXPECT_GE(map.CellCache().GetCell(name.c_str(), &cell), 0) << name;
    if (dynamic_cast<wb::CDataCell*>(cell) != nullptr) ++cells;
  }
  EXPECT_GT(cells, 20);

  // The residential streets of the extract are found by their names.
  std::string ist;
  for (const auto& m : zipmembers::readArchive(package))
    if (m.name == "liechtenstein.ist") ist = m.content;
  searchkit::LoadedSearch search(ist);
  ASSERT_TRUE(search.loaded);
  std::ifstream streets(kwtest::testDataDir() / "qc" / "liechtenstein-residential-streets.txt");
  int names = 0, missing = 0;
  std::string firstMissing;
  for (std::string name; std::getline(streets, name);) {
    if (name.empty()) continue;
    ++names;
    const std::u16string wanted = ConvTextToUtf16(name, kUtf8CodePage);
    bool found = false;
    for (const std::u16string& hit : search.names(wanted)) found = found || hit.find(wanted) != std::u16string::npos;
    if (!found && missing++ == 0) firstMissing = name;
  }
  EXPECT_GT(names, 400);
  EXPECT_EQ(missing, 0) << "e.g. " << firstMissing;

  // The quality checker passes; its errors are the expected ones.
  const auto check = kwtest::runProgram("QNM_QC", {"MapFile=" + package});
  EXPECT_EQ(check.exitCode, 0) << check.output;
  std::vector<std::string> reported;
  double routerKilometres = -1;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() == ".txt" || entry.path().extension() == ".log") {
      const std::string bytes = runtime_test::readFile(entry.path().string());
      for (std::string& line : kwtest::reportErrorLines(bytes)) reported.push_back(line);
      routerKilometres = std::max(routerKilometres, kwtest::mainRouterKilometres(bytes));
    }
  }
  // The extract's highway ways measure about 970 km, node to node.
  EXPECT_GT(routerKilometres, 850);
  EXPECT_LT(routerKilometres, 1000);
  // A bare export lacks what the main job adds (the map description, POI
  // categories, thinned roads, an additional router of excluded roads): the
  // errors of those come on top of the main job's list.
  std::vector<std::string> expected = kwtest::sampleExpectedErrorPatterns();
  for (const char* pattern : {"Error! Catalog does not contain neither '#overviewMap:' nor '#searchGlobalTowns:'",
                              "Error! Catalog has a record with empty value '#subversion:'",
                              "Error! File 'liechtenstein.*' is not referenced in catalog",
                              "Error! Map does not contain any poi files", "Error! Map does not contain Additional infrouter",
                              "Error! In file 'InfRouter.qnm' the object * has the edges * with too equal points *"})
    expected.push_back(pattern);
  EXPECT_FALSE(reported.empty()) << "the report was read";
  for (const std::string& line : reported) EXPECT_TRUE(kwtest::matchesAnyPattern(expected, line)) << "unexpected: " << line;
}

}  // namespace
