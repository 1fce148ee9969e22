// GDAL's ogrinfo reads the cell we write from the NOAA cell with the source
// cell's feature counts per object class.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "formats/s57/cell_loader.h"
#include "formats/s57export/cell_writer.h"
#include "formats/s57catalog/s57_catalog.h"
#include "chart/updates/update_files.h"
#include "support/tool/options.h"
#include "tests/formats/iso8211/iso8211_fixtures.h"
#include "tests/formats/message_capture.h"
#include "tests/formats/s57/noaa_fixture.h"
#include "tests/formats/s57/s57_loading_fixture.h"

namespace {

using formats_test::S57Loading;

constexpr int kOptionUpdates = 19;

std::string commandOutput(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return {};
  std::string out;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
  return out;
}

// "Layer name: X" followed by "Feature Count: N" in ogrinfo's summary.
std::map<std::string, int> layerCounts(const std::string& summary) {
  std::map<std::string, int> counts;
  std::string layer;
  std::size_t at = 0;
  while (at < summary.size()) {
    const std::size_t end = summary.find('\n', at);
    const std::string line = summary.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? summary.size() : end + 1;
    if (line.rfind("Layer name: ", 0) == 0) layer = line.substr(12);
    if (line.rfind("Feature Count: ", 0) == 0 && !layer.empty()) counts[layer] = std::stoi(line.substr(15));
  }
  return counts;
}

TEST_F(S57Loading, GdalReadsTheWrittenCellAsTheSource) {
  if (std::system("ogrinfo --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
  const std::string source = (kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000").string();
  _chart_* chart = emptyChart(source);
  formats_test::MessageCapture capture;
  ASSERT_EQ(S57_LoadCellFile(source.c_str(), &chart, &capture), 0);
  iso8211_test::TempFolder folder;
  const std::string written = folder.file("US5WA22M.000");
  ASSERT_EQ(S57_ExportChart(chart, written.c_str(), 0), 0);
  closeLoaded(chart);

  std::map<std::string, int> counts =
      layerCounts(commandOutput("OGR_S57_OPTIONS=LNAM_REFS=ON ogrinfo -ro -so -al '" + written + "' 2>/dev/null"));
  const std::map<std::string, int> dataset = {{"DSID", counts["DSID"]}};
  counts.erase("DSID");
  EXPECT_EQ(dataset.at("DSID"), 1);
  EXPECT_EQ(counts, noaa_test::classCounts("feature_counts.txt"));

  // The description as written: EXPP 1, SOMF 10, NOFA 0.
  const std::string dsid = commandOutput("ogrinfo -ro -al '" + written + "' DSID 2>/dev/null");
  EXPECT_NE(dsid.find("DSID_EXPP (Integer) = 1"), std::string::npos);
  EXPECT_NE(dsid.find("DSPM_SOMF (Integer) = 10"), std::string::npos);
  EXPECT_NE(dsid.find("DSSI_NOFA (Integer) = 0"), std::string::npos);
}

// Our base cell and our update files, applied by GDAL, give the features
// GDAL gives for the NOAA cell with its own updates.
TEST_F(S57Loading, GdalAppliesOurUpdatesAsTheOriginalOnes) {
  if (std::system("ogrinfo --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
  iso8211_test::TempFolder original;
  noaa_test::copyCell(original);

  _chart_* chart = emptyChart(original.file("US5WA22M.000"));
  formats_test::MessageCapture capture;
  ASSERT_EQ(S57_LoadCellFile(original.file("US5WA22M.000").c_str(), &chart, &capture), 0);
  ASSERT_EQ(ch_UpdateCount(chart), 4);
  iso8211_test::TempFolder written;
  const int updates = Tool_SetOption(kOptionUpdates, 1);
  ASSERT_EQ(S57_ExportChart(chart, written.file("US5WA22M.000").c_str(), 0), 0);
  Tool_SetOption(kOptionUpdates, updates);
  closeLoaded(chart);
  for (int n = 1; n <= 4; ++n) EXPECT_TRUE(std::filesystem::exists(written.file("US5WA22M.00" + std::to_string(n))));

  const std::string apply = "OGR_S57_OPTIONS=UPDATES=APPLY,LNAM_REFS=ON ogrinfo -ro -so -al '";
  std::map<std::string, int> ours = layerCounts(commandOutput(apply + written.file("US5WA22M.000") + "' 2>/dev/null"));
  std::map<std::string, int> theirs = layerCounts(commandOutput(apply + original.file("US5WA22M.000") + "' 2>/dev/null"));
  ours.erase("DSID");
  theirs.erase("DSID");
  EXPECT_FALSE(theirs.empty());
  EXPECT_EQ(ours, theirs);
}

}  // namespace
