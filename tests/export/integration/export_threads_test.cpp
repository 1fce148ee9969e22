// The export writes its cells on several threads: the sample region gives
// the same package, the same lines, records and progress calls in the same
// order with one thread as with four, also when a cell cannot be written.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/conv_callbacks.h"
#include "convert/conversion_job.h"
#include "export/job/export_state.h"
#include "export/qnm_export.h"
#include "export/package_runtime/chart_memory.h"
#include "formats/registry/load_library.h"
#include "import/osm/osm_load.h"
#include "tests/export/package_runtime/zip_member_fixture.h"
#include "presentation/graphdict/graph_dict.h"
#include "support/dictionary/dict_compiler.h"
#include "tests/common/test_paths.h"
#include "tests/export/kit/export_kit.h"
#include "tests/export/package_runtime/runtime_test_files.h"
#include "tests/import/common/sample_data.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kThreadsBatchFlags = 0x5013;
constexpr int kThreadsGridInfRouter = 32;

// What the host heard, in order: printed lines (timings left out: they vary
// from run to run), message records and progress calls.
struct HeardExport {
  int result = -1;
  std::vector<std::string> heard;
};

// A failure a test provokes, armed just before the export.
struct Provoked {
  ExportFaultStep step = ExportFaultStep::kNone;
  int allocationsPassed = -1;  // the run-time writer's allocations served before one fails; -1: none fails
  int cellSize = 262144;       // smaller: layers are cut into zones
};

HeardExport exportSample(const fs::path& package, unsigned threads, std::uint32_t flags = kThreadsBatchFlags,
                         Provoked provoked = {}) {
  HeardExport run;
  ConversionJob job;
  job.exportThreads = threads;
  job.print = [&run](const char* line) {
    const std::string text = line;
    if (text.rfind("TP ", 0) != 0 && text.find("time") == std::string::npos &&
        text.find("0=") == std::string::npos)
      run.heard.push_back("print " + text);
    return 0;
  };
  job.report = [&run](const ConversionMessage& message) {
    run.heard.push_back("report " + std::to_string(static_cast<int>(message.code)) + " " + message.text);
  };
  job.progressStart = [&run](const char* caption, std::int32_t total) {
    run.heard.push_back("progress " + std::string(caption) + " " + std::to_string(total));
    return 1;
  };
  job.progressStep = [&run] {
    if (run.heard.empty() || run.heard.back().rfind("steps ", 0) != 0) run.heard.push_back("steps 0");
    run.heard.back() = "steps " + std::to_string(std::stoi(run.heard.back().substr(6)) + 1);
    return 1;
  };
  job.progressEnd = [&run] {
    run.heard.push_back("progress end");
    return 1;
  };
  job.today = [] { return CatalogueDate{14, 12, 2026}; };
  _chart_* chart = nullptr;
  if (LoadOSM(job, import_test::sampleOsm().c_str(), &chart, 100000, nullptr, nullptr, kOsmDefaultOptions, 0) != 1)
    return run;
  const std::string bin = (kwtest::binaryDir() / "bin").string();
  char message[DICT_ERROR_TEXT_SIZE] = "";
  GraphDict_t* library = GraphDict_Open((bin + "/GraphLibCity.shm").c_str(), GRAPHDICT_POINT_SCALE, message);
  DictTree* rules = Dict_CompileFile((bin + "/POICategories.shm").c_str(), message);
  job.failingExportStep = provoked.step;
  if (provoked.allocationsPassed >= 0) jChartMem_FailRequests(provoked.allocationsPassed, 1);
  if (library && rules)
    run.result = SaveQNM(job, chart, library, package.c_str(), &rules->root, "EN", 1252, provoked.cellSize, nullptr,
                         kThreadsGridInfRouter, flags);
  jChartMem_FailRequests(0, 0);
  if (rules) Dict_FreeTree(rules);
  if (library) GraphDict_Close(library);
  if (chart) Load_CloseChart(chart);
  return run;
}

bool samePackages(const fs::path& a, const fs::path& b) {
  const fs::path script = kwtest::testDataDir().parent_path().parent_path() / "tools" / "compare_packages";
  return std::system(("python3 '" + script.string() + "' '" + a.string() + "' '" + b.string() + "' >/dev/null").c_str()) ==
         0;
}

class ExportThreads : public export_kit::ExportKit {
 protected:
  void SetUp() override {
    ExportKit::SetUp();
    folder = runtime_test::scratchFolder() / "export_threads";
    fs::remove_all(folder);
    for (const char* run : {"one", "four"}) fs::create_directories(folder / run);
  }
  fs::path folder;
};

TEST_F(ExportThreads, OneThreadAndFourGiveTheSamePackageAndTellTheSame) {
  // The multi-level export (layers grouped by priority band, each timed),
  // small cells (layers cut many times on the workers), and
  // the batch export, whose package names the cells below.
  const struct {
    std::uint32_t flags;
    int cellSize;
  } exports[] = {{kThreadsBatchFlags | 0x400u, 262144}, {kThreadsBatchFlags, 16384}, {kThreadsBatchFlags, 262144}};
  for (const auto& e : exports) {
    SCOPED_TRACE(e.cellSize);
    SCOPED_TRACE(e.flags);
    Provoked none;
    none.cellSize = e.cellSize;
    const HeardExport one = exportSample(folder / "one" / "sample.qnm", 1, e.flags, none);
    const HeardExport four = exportSample(folder / "four" / "sample.qnm", 4, e.flags, none);
    ASSERT_EQ(one.result, 1) << ::testing::PrintToString(one.heard);
    EXPECT_EQ(four.result, 1);
    EXPECT_EQ(four.heard, one.heard);
    EXPECT_TRUE(samePackages(folder / "one" / "sample.qnm", folder / "four" / "sample.qnm"));
  }

  // A file that cannot be written (a folder stands in its place in the
  // working folder): a layer's cell member, a building cell's member, the
  // router's, the route indexes. The
  // same failure, reported at the same place, and the same
  // outcome with any number of threads.
  std::vector<std::string> cells, buildingCells;
  for (const auto& member : zipmembers::readArchive((folder / "one" / "sample.qnm").string()))
    if (member.name.size() > 6 && std::isdigit(static_cast<unsigned char>(member.name[0])))
      (member.name.find("BUILDS") == std::string::npos ? cells : buildingCells).push_back(member.name);
  ASSERT_GT(cells.size(), 10u);
  ASSERT_GT(buildingCells.size(), 1u);
  const struct {
    std::string blocked;  // relative to the package's folder
    const char* told;
  } cases[] = {
      {"sample.qnm.wrk/" + cells[cells.size() / 2], "cannot save"},
      {"sample.qnm.wrk/" + buildingCells[buildingCells.size() / 2], "cannot save"},
      {"sample.qnm.wrk/InfRouter.qnm", "cannot save"},
      {"sample.qnm.wrk/sample.nxi", "cannot save"},
      // Made beside the layers with four threads, at the end with one.
      {"sample.qnm.wrk/Router.ndx", "cannot create Router.ndx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blocked);
    HeardExport runs[2];
    for (int k = 0; k < 2; ++k) {
      // The same paths in both runs: the messages name them.
      const fs::path package = folder / "blocked" / "sample.qnm";
      fs::remove_all(package.parent_path());
      fs::create_directories(package.parent_path() / c.blocked);
      runs[k] = exportSample(package, k == 0 ? 1 : 4);
    }
    EXPECT_EQ(runs[0].result, 0);
    EXPECT_EQ(runs[1].result, 0);
    bool told = false;
    for (const std::string& line : runs[0].heard) told = told || line.find(c.told) != std::string::npos;
    EXPECT_TRUE(told) << ::testing::PrintToString(runs[0].heard);
    EXPECT_EQ(runs[1].heard, runs[0].heard);
  }

  // A failure a test provokes in a step the workers run (a zone that cannot
  // be cut, an allocation of the run-time writer) falls where it falls in
  // the serial run, whatever the threads asked for.
  const Provoked provoked[] = {{ExportFaultStep::kZoneExtraction, -1, 16384}, {ExportFaultStep::kNone, 500}};
  for (const Provoked& p : provoked) {
    SCOPED_TRACE(p.allocationsPassed);
    HeardExport runs[2];
    for (int k = 0; k < 2; ++k) {
      const fs::path package = folder / "provoked" / "sample.qnm";
      fs::remove_all(package.parent_path());
      fs::create_directories(package.parent_path());
      runs[k] = exportSample(package, k == 0 ? 1 : 4, kThreadsBatchFlags, p);
    }
    EXPECT_EQ(runs[0].result, 0);
    EXPECT_EQ(runs[1].result, runs[0].result);
    EXPECT_EQ(runs[1].heard, runs[0].heard);
  }
}

}  // namespace
