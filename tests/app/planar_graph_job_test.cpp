// Make Planar Graph on the charts a user has: the chart the main job leaves
// after its export (the sample extract, and the middle of Malta as a map
// maker copies the job) and the bundled S-57 cell. The split finishes, leaves no edge crossing another
// or itself, and adds fewer edges than the chart had. The job's script goes
// on with its chart after the export.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "appcore/shell/library_startup.h"
#include "chart/algorithms/edge_splitting.h"
#include "chart/geometry/edge_crossing.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_tables.h"
#include "formats/opener/chart_opener.h"
#include "formats/registry/load_library.h"
#include "platform/win/files.h"
#include "tests/app/app_fixture.h"
#include "tests/common/program_run.h"
#include "tests/common/widget_app.h"

namespace {

namespace fs = std::filesystem;
using app_test::readText;
using app_test::TempFolder;

std::vector<std::int32_t> connectedEdges(const ChTopology* topology) {
  std::vector<std::int32_t> edges;
  const ChEdgeGroup& group = topology->tables->edges;
  for (std::int32_t e = 1; e < group.count; ++e)
    if ((group.records[e].flags & kChElemLive) && (group.records[e].flags & kChEdgeConnected)) edges.push_back(e);
  return edges;
}

// Edges crossing themselves or another, pairs sorted by the left of their
// boxes so that only pairs that overlap across are searched.
std::int32_t contactsLeft(const ChTopology* topology) {
  std::vector<std::int32_t> edges = connectedEdges(topology);
  const ChEdgeRecord* records = topology->tables->edges.records;
  std::sort(edges.begin(), edges.end(), [&](std::int32_t a, std::int32_t b) { return records[a].box.xmin < records[b].box.xmin; });
  std::int32_t left = 0;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    std::int32_t pos = 0;
    _xy_ pt{};
    left += ch_FindEdgeSelfCrossing(topology, edges[i], &pos, &pt) == 2;
    const ChExtent& a = records[edges[i]].box;
    for (std::size_t j = i + 1; j < edges.size() && records[edges[j]].box.xmin <= a.xmax; ++j) {
      const ChExtent& b = records[edges[j]].box;
      if (b.ymin > a.ymax || a.ymin > b.ymax) continue;
      std::int32_t p1 = 0, p2 = 0;
      _xy_ q1{}, q2{};
      left += ch_FindEdgeCrossing(topology, edges[i], edges[j], &p1, &p2, &q1, &q2);
    }
  }
  return left;
}

// The whole-chart split of the file's chart: finished, nothing crossing,
// fewer new edges than it had.
void expectPlanarAfterSplit(const std::string& path) {
  _chart_* chart = Load_OpenChartFile(path.c_str());
  ASSERT_NE(chart, nullptr) << path;
  const auto input = static_cast<std::int64_t>(connectedEdges(&chart->topology).size());
  ASSERT_GT(input, 1000) << path;
  ChSplitWork work;
  EXPECT_EQ(ch_FullSplitCounted(chart, &work), kChSplitDone) << path;
  const auto output = static_cast<std::int64_t>(connectedEdges(&chart->topology).size());
  EXPECT_LE(output, 2 * input) << path;
  EXPECT_EQ(contactsLeft(&chart->topology), 0) << path;
  Load_CloseChart(chart);
}

// The README's main job, which after its export counts its chart's edges
// and objects, splits that chart (as it stands in the document, not read back
// from a file) into a planar graph and keeps it as a file; for Malta with
// its names and code page put in, for the sample extract as it comes.
std::string jobSplittingItsChart(const TempFolder& folder, const std::string& kept, bool malta) {
  const std::string job = folder.file("split_job.d");
  const std::string after = "  t = stepDone(\"export\", t);\\n"
                            "  puts(\"after the export: \" + chEdgeNum(chart) + \" edges, \" + chFeatureNum(chart) + "
                            "\" objects\");\\n"
                            "  outcome = chFullSplit(chart);\\n"
                            "  puts(\"split: \" + outcome + \" outcome, \" + chEdgeNum(chart) + \" edges\");\\n"
                            "  if (SaveDataset(chart, \"" + kept + "\", 0, 0) != 1) return 6;";
  const std::string toMalta =
      "-e 's/\"Liechtenstein\"/\"Malta\"/' -e 's/\"Vaduz\"/\"Valletta\"/' -e 's/codePage = 1252/codePage = 65001/' ";
  const std::string command = "sed " + (malta ? toMalta : std::string()) +
                              "-e 's|  t = stepDone(\"export\", t);|" + after + "|' " +
                              kwtest::shellQuote((kwtest::binaryDir() / "bin" / "main_job.d").string()) + " > " +
                              kwtest::shellQuote(job);
  return kwtest::shellExitCode(command) == 0 ? job : std::string();
}

// The number after the label in the log, or -1.
std::int64_t numberAfter(const std::string& lines, const std::string& label) {
  const std::size_t at = lines.find(label);
  return at == std::string::npos ? -1 : std::atoll(lines.c_str() + at + label.size());
}

// Runs the job on the extract without a display: the chart it has after its
// export (more than fewestEdges edges) splits, with at most twice its edges,
// and the kept chart has no crossing left.
void expectJobChartPlanar(const TempFolder& folder, const std::string& osm, bool malta, int fewestEdges) {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(name);
  setenv("XDG_CONFIG_HOME", folder.file("config").c_str(), 1);
  const std::string kept = folder.file("split.dcf");
  const std::string job = jobSplittingItsChart(folder, kept, malta);
  ASSERT_FALSE(job.empty());
  const std::string log = folder.file("main_job.log");
  const auto run = kwtest::runProgram("Halvern", {"-script:" + job, "-srcpath:" + osm, "-log:" + log});
  unsetenv("XDG_CONFIG_HOME");
  const std::string lines = readText(log);
  ASSERT_EQ(run.exitCode, 0) << run.output << lines;
  // The script's chart is the one the export gave back to the document.
  const std::int64_t input = numberAfter(lines, "after the export: ");
  EXPECT_GT(input, fewestEdges) << lines;
  EXPECT_EQ(lines.find(">> stack:"), std::string::npos) << "no script error: " << lines;
  EXPECT_EQ(numberAfter(lines, "split: "), kChSplitDone) << lines;
  const std::int64_t output = numberAfter(lines, " outcome, ");
  EXPECT_GE(output, input) << lines;
  EXPECT_LE(output, 2 * input) << lines;
  ASSERT_TRUE(fs::exists(kept));
  _chart_* chart = Load_OpenChartFile(kept.c_str());
  ASSERT_NE(chart, nullptr) << kept;
  EXPECT_EQ(contactsLeft(&chart->topology), 0);
  Load_CloseChart(chart);
}

// The charts are opened in this process, with the program folder's
// dictionaries, as the workbench opens them.
class PlanarGraph : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The library's start-up reads the fonts, which takes an application.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ASSERT_NO_FATAL_FAILURE(kwtest::StartLibrary("test_app_program", s_startup));
  }
  static void TearDownTestSuite() { kwtest::StopLibrary(s_startup); }
  static inline std::unique_ptr<appcore::LibraryStartup> s_startup;
};

TEST_F(PlanarGraph, TheChartTheMainJobLeavesSplitsIntoAPlanarGraph) {
  TempFolder folder;
  const std::string osm = folder.file("malta.osm");
  ASSERT_EQ(kwtest::shellExitCode("bzip2 -dc " +
                                  kwtest::shellQuote(
                                      (kwtest::testDataDir() / "osm" / "malta-2018-08-27-centre.osm.bz2").string()) +
                                  " > " + kwtest::shellQuote(osm)),
            0);
  expectJobChartPlanar(folder, osm, true, 10000);
}

// The sample extract's chart comes back from the export without its user
// lists; a split that could not rewrite its edge once doubled it, and the
// doubled edges crossed themselves for ever.
TEST_F(PlanarGraph, TheChartTheJobLeavesForTheSampleSplitsIntoAPlanarGraph) {
  TempFolder folder;
  const std::string osm = folder.file("liechtenstein.osm");
  ASSERT_TRUE(app_test::UnpackSampleExtract(osm));
  expectJobChartPlanar(folder, osm, false, 5000);
}

TEST_F(PlanarGraph, TheBundledCellSplitsIntoAPlanarGraph) {
  expectPlanarAfterSplit((kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000").string());
}

}  // namespace
