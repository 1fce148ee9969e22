// Saving by extension: DCF files, S-57 cells for ".000", refusals.

#include "formats/opener/chart_saver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_table.h"
#include "formats/load_errors.h"
#include "chart/model/load_verdict.h"
#include "formats/s57/cell_loader.h"
#include "formats/s57export/cell_writer.h"
#include "support/dictionary/dict_handle.h"
#include "support/tool/options.h"
#include "tests/formats/iso8211/iso8211_fixtures.h"
#include "tests/formats/message_capture.h"
#include "tests/formats/option_scope.h"
#include "tests/formats/s57/damaged_cells.h"
#include "tests/formats/s57/s57_loading_fixture.h"

namespace {

using formats_test::S57Loading;

constexpr int kOptionUsageBand = 10;
constexpr int kOptionAgency = 3;
constexpr int kOptionCartographic = 12;

TEST_F(S57Loading, SavingByExtension) {
  EXPECT_EQ(Load_SaveChart(nullptr, "x.dcf"), LOAD_ERR_NULL);
  const std::string source = (kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000").string();
  _chart_* chart = emptyChart(source);
  formats_test::MessageCapture capture;
  ASSERT_EQ(S57_LoadCellFile(source.c_str(), &chart, &capture), 0);
  iso8211_test::TempFolder folder;

  EXPECT_EQ(Load_SaveChart(chart, folder.file("chart.tif").c_str()), LOAD_ERR_NOT_SUPPORTED);
  EXPECT_EQ(Load_SaveChart(chart, folder.file("chart.dcf").c_str()), 0);
  EXPECT_TRUE(std::filesystem::exists(folder.file("chart.dcf")));
  EXPECT_EQ(Load_SaveChart(chart, folder.file("chart").c_str()), 0);  // no extension: DCF, ".dcf" appended
  EXPECT_TRUE(std::filesystem::exists(folder.file("chart.dcf")));
  EXPECT_FALSE(std::filesystem::exists(folder.file("chart.000")));

  // ".000": usage band and agency from the file name during the export only.
  const int usage = Tool_SetOption(kOptionUsageBand, 1);
  const int agency = Tool_SetOption(kOptionAgency, 7);
  ASSERT_EQ(Load_SaveChart(chart, folder.file("US3AB001.000").c_str()), 0);
  EXPECT_TRUE(std::filesystem::exists(folder.file("US3AB001.000")));
  EXPECT_EQ(chart->featureTable->datasetParams->intu, 3);
  EXPECT_EQ(chart->featureTable->datasetParams->agen, ch_AgencyCode("US"));
  EXPECT_EQ(Tool_GetOption(kOptionUsageBand), 1);
  EXPECT_EQ(Tool_GetOption(kOptionAgency), 7);
  // A cell keeps the agency it was read with whatever the name; a chart
  // without one takes the name's, and from a name without a producer's
  // letters the agency option.
  ASSERT_EQ(Load_SaveChart(chart, folder.file("ZZ2AB001.000").c_str()), 0);
  EXPECT_EQ(chart->featureTable->datasetParams->intu, 2);
  EXPECT_EQ(chart->featureTable->datasetParams->agen, ch_AgencyCode("US"));
  chart->featureTable->datasetParams->agen = 0;
  ASSERT_EQ(Load_SaveChart(chart, folder.file("ZZ2AB001.000").c_str()), 0);
  EXPECT_EQ(chart->featureTable->datasetParams->agen, 7);
  Tool_SetOption(kOptionUsageBand, usage);
  Tool_SetOption(kOptionAgency, agency);
  closeLoaded(chart);
}

}  // namespace
