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

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void putLe(std::string& bytes, std::size_t at, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i) & 0xFF);
}

std::uint32_t leAt(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

// The NOAA cell with one point feature made a cartographic symbol ($CSYMB):
// its OBJL (FRID bytes 7 and 8), and DSSI's counts of cartographic (NOCR,
// byte 7) and geo (NOGR, byte 11) features to match.
std::string withCartographicSymbol(const DictHandle* dictionary) {
  std::string bytes = noaa_test::cellBytes();
  const std::vector<noaa_test::FileRecord> records = noaa_test::dataRecords(bytes);
  const noaa_test::FileRecord& point = noaa_test::nthPoint(bytes, records, 10);
  const auto code = static_cast<std::uint32_t>(Dict_GetItemCode(Dict_FindObjectByAcronym("$CSYMB", dictionary), dictionary));
  putLe(bytes, point.at(*point.field("FRID"), 7), code, 2);
  const noaa_test::FileRecord& description = noaa_test::nthWith(records, "DSSI", 0);
  const std::size_t counts = description.at(*description.field("DSSI"), 7);
  putLe(bytes, counts, leAt(bytes, counts) + 1, 4);
  putLe(bytes, counts + 4, leAt(bytes, counts + 4) - 1, 4);
  return bytes;
}

int classCount(const _chart_* chart, const char* acronym) {
  const DictHandle* dictionary = ch_ChartDictionary(chart->featureTable, 0);
  const auto code = Dict_GetItemCode(Dict_FindObjectByAcronym(acronym, dictionary), dictionary);
  int count = 0;
  for (const ChFeature* f = ch_NextFeature(chart->featureTable, nullptr); f; f = ch_NextFeature(chart->featureTable, f)) {
    count += ch_GetFeatureCode(f) == code ? 1 : 0;
  }
  return count;
}

// An ENC carries no cartographic objects, so a cell is written without them
// unless option 12 asks for them. Left out, they are counted in the log,
// and the cell does not take the place of an existing file; asked for, they
// are written and read back.
TEST_F(S57Loading, CartographicObjectsAreWrittenByChoiceAndTheirLossReplacesNoFile) {
  const DictHandle* s57 = nullptr;
  for (int i = 0; DictHandle* d = ch_DictionaryAt(i); ++i) {
    if (Dict_GetVersion(d) == 33) s57 = d;
  }
  ASSERT_TRUE(s57);
  iso8211_test::TempFolder folder;
  iso8211_test::TempFolder other;
  const std::string cell = folder.file("US5WA22M.000");
  const std::string bytes = withCartographicSymbol(s57);
  std::ofstream(cell, std::ios::binary) << bytes;
  _chart_* chart = emptyChart(cell);
  formats_test::MessageCapture capture;
  ASSERT_EQ(S57_LoadCellFile(cell.c_str(), &chart, &capture), 0);
  ASSERT_NE(ch_LoadVerdict(chart), kChLoadIncomplete);
  ASSERT_EQ(classCount(chart, "$CSYMB"), 1);

  struct Case {
    int option;
    int leftOut;
    int replaced;  // Load_SaveChart over the cell's own file
  };
  for (const Case& c : {Case{0, 1, LOAD_ERR_OBJECTS_LEFT_OUT}, Case{1, 0, 0}}) {
    SCOPED_TRACE(c.option);
    const formats_test::OptionScope cartographic(kOptionCartographic, c.option);
    EXPECT_EQ(S57_CartographicLeftOut(chart), c.leftOut);
    EXPECT_EQ(Load_SaveChart(chart, cell.c_str()), c.replaced);
    if (c.replaced != 0) {
      EXPECT_EQ(fileBytes(cell), bytes);
    }
    capture.clear();
    const std::string fresh = other.file("US5WA22M.000");
    std::filesystem::remove(fresh);
    ASSERT_EQ(Load_SaveChart(chart, fresh.c_str()), 0);
    const std::vector<std::string> texts = capture.texts();
    const bool said = std::find(texts.begin(), texts.end(),
                                "1 cartographic object not written: option 12 (Write cartographic objects) is off") != texts.end();
    EXPECT_EQ(said, c.leftOut == 1);
    _chart_* again = emptyChart(fresh);
    ASSERT_EQ(S57_LoadCellFile(fresh.c_str(), &again, &capture), 0);
    EXPECT_NE(ch_LoadVerdict(again), kChLoadIncomplete);
    EXPECT_EQ(classCount(again, "$CSYMB"), 1 - c.leftOut);
    EXPECT_EQ(ch_FeatureCount(again->featureTable), ch_FeatureCount(chart->featureTable) - c.leftOut);
    closeLoaded(again);
  }
  closeLoaded(chart);
}

}  // namespace
