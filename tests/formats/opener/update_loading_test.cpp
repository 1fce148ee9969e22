// Applying the update files of an open S-57 chart: the NOAA cell with its
// four updates gives the features GDAL gives with the updates applied.

#include "formats/opener/update_loading.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_table.h"
#include "chart/updates/update_files.h"
#include "formats/registry/load_library.h"
#include "formats/s57/cell_loader.h"
#include "formats/s57catalog/s57_catalog.h"
#include "support/dictionary/dict_handle.h"
#include "tests/formats/iso8211/iso8211_fixtures.h"
#include "tests/formats/message_capture.h"
#include "tests/formats/s57/s57_loading_fixture.h"

namespace {

using formats_test::S57Loading;

std::map<std::string, int> countsOf(const char* fixture) {
  std::ifstream in(kwtest::testDataDir() / "s57" / fixture);
  std::map<std::string, int> counts;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t blank = line.find(' ');
    counts[line.substr(0, blank)] = std::stoi(line.substr(blank + 1));
  }
  return counts;
}

std::map<std::string, int> classCountsOf(ChFeatureTable* table) {
  std::map<std::string, int> counts;
  const DictHandle* dictionary = ch_ChartDictionary(table, 0);
  for (const ChFeature* f = ch_NextFeature(table, nullptr); f; f = ch_NextFeature(table, f)) {
    ++counts[Dict_GetItemAcronym(Dict_ObjectItemByCode(ch_GetFeatureCode(f), dictionary), dictionary)];
  }
  return counts;
}

TEST_F(S57Loading, TheNoaaUpdatesAppliedAsGdalAppliesThem) {
  iso8211_test::TempFolder folder;
  for (int n = 0; n <= 4; ++n) {
    const std::string name = "US5WA22M.00" + std::to_string(n);
    std::filesystem::copy_file(kwtest::testDataDir() / "s57" / "US5WA22M" / name, folder.file(name));
  }
  S57Catalog* catalog = S57Cat_CreateExchangeSet31(folder.file("CATALOG.031").c_str());
  ASSERT_TRUE(catalog);
  const double bounds[4] = {0.82, -2.14, 0.83, -2.13};
  ASSERT_EQ(S57Cat_AddFile(catalog, folder.file("US5WA22M.000").c_str(), S57CAT_FILE_CELL, nullptr, bounds), 0);
  for (int n = 1; n <= 4; ++n) {
    ASSERT_EQ(S57Cat_AddFile(catalog, folder.file("US5WA22M.00" + std::to_string(n)).c_str(), S57CAT_FILE_DATA, nullptr, nullptr), 0);
  }
  ASSERT_EQ(S57Cat_Write(catalog), 0);
  S57Cat_Free(catalog);

  const std::string path = folder.file("US5WA22M.000");
  _chart_* chart = emptyChart(path);
  formats_test::MessageCapture capture;
  ASSERT_EQ(S57_LoadCellFile(path.c_str(), &chart, &capture), 0);
  ASSERT_EQ(ch_UpdateCount(chart), 4);
  EXPECT_EQ(classCountsOf(chart->featureTable), countsOf("feature_counts.txt"));  // held, not applied

  // A chart opened twice is left alone.
  _chart_* second = Load_OpenChart(path.c_str(), nullptr, 0, nullptr);
  ASSERT_EQ(second, chart);
  EXPECT_EQ(Load_ApplyUpdateFiles(chart, nullptr), 0);
  EXPECT_EQ(classCountsOf(chart->featureTable), countsOf("feature_counts.txt"));
  Load_CloseChart(second);

  EXPECT_EQ(Load_ApplyUpdateFiles(chart, nullptr), 0);
  EXPECT_EQ(classCountsOf(chart->featureTable), countsOf("applied_counts.txt"));
  closeLoaded(chart);
}

}  // namespace
