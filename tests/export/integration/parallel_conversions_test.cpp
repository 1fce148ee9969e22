// Two conversions on two threads at once, each under a conversion job of its
// own: an OpenStreetMap import and an export each give the packages the same
// conversions give one after the other, and each job hears only its own
// conversion.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "convert/conv_callbacks.h"
#include "convert/conversion_job.h"
#include "export/qnm_export.h"
#include "import/osm/osm_load.h"
#include "presentation/graphdict/graph_dict.h"
#include "support/dictionary/dict_compiler.h"
#include "tests/common/test_paths.h"
#include "tests/export/kit/export_kit.h"
#include "tests/export/package_runtime/runtime_test_files.h"

namespace {

namespace fs = std::filesystem;

// Generates two small OpenStreetMap towns, converts each one alone and then both at once on two
// threads, and compares the results. Each conversion runs under a ConversionJob local to its
// function and writes its results only into its own JobConversion, so the threads need no lock
// between them here. The packages must match, and the lines heard show whether output strayed from
// one job to the other.
constexpr std::uint32_t kJobBatchFlags = 0x5013;
constexpr int kJobGridInfRouter = 32;

// A small town: named residential streets on a grid, a town node and cafés.
std::string jobGridTown(int size) {
  // Streets run along the rows and columns of a size by size grid, giving 12 ways for size 6 and
  // 16 for size 8.
  std::string nodes, ways;
  // Node ids run from 1 to size * size; with size 6, row 1 and column 2 give 9. The square has to
  // stay below 9000, where the ids of the town and the cafés begin.
  const auto id = [size](int row, int column) { return row * size + column + 1; };
  for (int row = 0; row < size; ++row)
    for (int column = 0; column < size; ++column)
      nodes += "<node id='" + std::to_string(id(row, column)) + "' lat='" + std::to_string(47.1 + row * 0.002) +
               "' lon='" + std::to_string(9.5 + column * 0.002) + "'/>\n";
  nodes += "<node id='9000' lat='47.104' lon='9.504'><tag k='place' v='town'/><tag k='name' v='Gridtown'/></node>\n";
  // The cafés lie at longitude 9.5013, between the first two grid columns at 9.500 and 9.502, so
  // none falls on a crossing.
  for (int k = 0; k < 3; ++k)
    nodes += "<node id='" + std::to_string(9001 + k) + "' lat='" + std::to_string(47.1011 + k * 0.002) +
             "' lon='9.5013'><tag k='amenity' v='cafe'/><tag k='name' v='Cafe " + std::to_string(k) + "'/></node>\n";
  int way = 100;
  for (int line = 0; line < size; ++line) {
    for (const bool across : {true, false}) {
      ways += "<way id='" + std::to_string(way++) + "'>";
      for (int k = 0; k < size; ++k)
        ways += "<nd ref='" + std::to_string(across ? id(line, k) : id(k, line)) + "'/>";
      ways += std::string("<tag k='highway' v='residential'/><tag k='name' v='") + (across ? "East" : "North") +
              " Street " + std::to_string(line) + "'/></way>\n";
    }
  }
  return "<?xml version='1.0' encoding='UTF-8'?>\n<osm version='0.6'>\n" + nodes + ways + "</osm>\n";
}

// Both results start at 0, so a step that was never reached reads as not succeeded.
struct JobConversion {
  fs::path osm;
  fs::path package;
  int loaded = 0;
  int exported = 0;
  std::vector<std::string> lines;
};

// Imports the file and exports the chart under a job of its own.
void runConversion(JobConversion* c) {
  ConversionJob job;
  job.print = [c](const char* line) {
    c->lines.emplace_back(line);
    return 0;
  };
  // A fixed date keeps the day of the run out of the comparison.
  job.today = [] { return CatalogueDate{14, 12, 2026}; };
  _chart_* chart = nullptr;
  // Holds a reference to the pointer, so it sees the chart that LoadOSM stores later and closes it
  // on every way out, including the early return. Being declared after the job, it is destroyed
  // first, while the job still exists.
  struct ClosedAtEnd {
    _chart_*& chart;
    ~ClosedAtEnd() {
      if (chart) Load_CloseChart(chart);
    }
  } closedAtEnd{chart};
  c->loaded = LoadOSM(job, c->osm.c_str(), &chart, 100000, nullptr, nullptr, kOsmDefaultOptions, 0);
  if (c->loaded != 1) return;
  const std::string bin = (kwtest::binaryDir() / "bin").string();
  char message[DICT_ERROR_TEXT_SIZE] = "";
  GraphDict_t* library = GraphDict_Open((bin + "/GraphLibCity.shm").c_str(), GRAPHDICT_POINT_SCALE, message);
  DictTree* rules = Dict_CompileFile((bin + "/POICategories.shm").c_str(), message);
  // If either file fails to open, the export is skipped and exported stays 0. Whichever one did
  // open is still released below.
  if (library && rules)
    c->exported = SaveQNM(job, chart, library, c->package.c_str(), &rules->root, "EN", 1252, 262144, nullptr,
                          kJobGridInfRouter, kJobBatchFlags);
  if (rules) Dict_FreeTree(rules);
  if (library) GraphDict_Close(library);
}

// Runs the comparison script, found relative to the test data folder; exit status 0 counts as
// equal.
bool sameJobPackages(const fs::path& a, const fs::path& b) {
  const fs::path script = kwtest::testDataDir().parent_path().parent_path() / "tools" / "compare_packages";
  return std::system(("python3 '" + script.string() + "' '" + a.string() + "' '" + b.string() + "'").c_str()) == 0;
}

class ParallelConversions : public export_kit::ExportKit {};

TEST_F(ParallelConversions, TwoJobsOnTwoThreadsGiveThePackagesOfOneAfterTheOther) {
  const fs::path folder = runtime_test::scratchFolder() / "parallel_conversions";
  fs::remove_all(folder);
  // Sized once and never resized, because the threads hold pointers to the elements.
  std::vector<JobConversion> alone(2), together(2);
  for (int k = 0; k < 2; ++k) {
    const fs::path town = folder / ("town" + std::to_string(k));
    fs::create_directories(town / "alone");
    fs::create_directories(town / "together");
    // The grids differ in size, so a mix-up between the jobs would show in the packages. The
    // temporary stream closes at the end of the statement, so the file is complete before it is
    // imported.
    std::ofstream(town / "map.osm") << jobGridTown(k == 0 ? 6 : 8);
    alone[k].osm = together[k].osm = town / "map.osm";
    // Both packages are called map.qnm and differ only in their folder, so the file name itself
    // causes no difference.
    alone[k].package = town / "alone" / "map.qnm";
    together[k].package = town / "together" / "map.qnm";
  }
  // The runs on their own finish before the threads start, so they can serve as the reference.
  for (JobConversion& c : alone) runConversion(&c);
  std::thread first(runConversion, &together[0]), second(runConversion, &together[1]);
  first.join();
  second.join();

  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    ASSERT_EQ(alone[k].loaded, 1) << ::testing::PrintToString(alone[k].lines);
    ASSERT_EQ(alone[k].exported, 1) << ::testing::PrintToString(alone[k].lines);
    // This also covers the import, since runConversion exports only after loading gave 1.
    ASSERT_EQ(together[k].exported, 1) << ::testing::PrintToString(together[k].lines);
    EXPECT_TRUE(sameJobPackages(alone[k].package, together[k].package));
    // Each job heard its own conversion: its loading line names its file,
    // and it heard as many lines as the same conversion alone.
    const std::string loading = together[k].osm.string() + " -- OSM loading time";
    int own = 0;
    // Adds 1 for each line that begins with this job's own file path and the loading text. A total
    // of 0 or 2 would mean a line went missing or came twice.
    for (const std::string& line : together[k].lines) own += line.rfind(loading, 0) == 0;
    EXPECT_EQ(own, 1) << ::testing::PrintToString(together[k].lines);
    // Only the number of lines is compared, since lines with timings can differ in text between
    // runs.
    EXPECT_EQ(together[k].lines.size(), alone[k].lines.size());
  }
  EXPECT_TRUE(m_record.lines.empty()) << "nothing reached the test's own job";
}

}  // namespace
