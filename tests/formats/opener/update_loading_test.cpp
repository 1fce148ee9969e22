// Applying the update files of an open S-57 chart: the NOAA cell with its
// four updates gives the features GDAL gives with the updates applied.

#include "formats/opener/update_loading.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_table.h"
#include "chart/model/topology.h"
#include "chart/updates/update_files.h"
#include "formats/registry/load_library.h"
#include "formats/s57/cell_loader.h"
#include "formats/s57catalog/s57_catalog.h"
#include "support/dictionary/dict_handle.h"
#include "tests/formats/iso8211/iso8211_fixtures.h"
#include "tests/formats/message_capture.h"
#include "tests/formats/s57/noaa_fixture.h"
#include "tests/formats/s57/s57_loading_fixture.h"

namespace {

using formats_test::S57Loading;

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
  noaa_test::copyCell(folder);

  const std::string path = folder.file("US5WA22M.000");
  _chart_* chart = emptyChart(path);
  formats_test::MessageCapture capture;
  ASSERT_EQ(S57_LoadCellFile(path.c_str(), &chart, &capture), 0);
  ASSERT_EQ(ch_UpdateCount(chart), 4);
  EXPECT_EQ(classCountsOf(chart->featureTable), noaa_test::classCounts("feature_counts.txt"));  // held, not applied

  // A chart opened twice is left alone.
  _chart_* second = Load_OpenChart(path.c_str(), nullptr, 0, nullptr);
  ASSERT_EQ(second, chart);
  EXPECT_EQ(Load_ApplyUpdateFiles(chart, nullptr), 0);
  EXPECT_EQ(classCountsOf(chart->featureTable), noaa_test::classCounts("feature_counts.txt"));
  Load_CloseChart(second);

  EXPECT_EQ(Load_ApplyUpdateFiles(chart, nullptr), 0);
  EXPECT_EQ(classCountsOf(chart->featureTable), noaa_test::classCounts("applied_counts.txt"));
  // The baseline of later edits is the chart with every update in, made once.
  ASSERT_TRUE(chart->topology.tracking);
  _chart_* baseline = chart->topology.tracking->duplicate;
  ASSERT_TRUE(baseline);
  EXPECT_EQ(baseline->useCount, 1);
  EXPECT_EQ(classCountsOf(baseline->featureTable), noaa_test::classCounts("applied_counts.txt"));
  EXPECT_EQ(baseline->topology.tables->edges.live, chart->topology.tables->edges.live);
  EXPECT_EQ(baseline->topology.tables->nodes.live, chart->topology.tables->nodes.live);
  closeLoaded(chart);
}

}  // namespace
