#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "formats/s57/cell_loader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_table.h"
#include "chart/model/load_verdict.h"
#include "formats/registry/load_library.h"
#include "platform/win/files.h"
#include "support/dictionary/dict_compiler.h"
#include "support/dictionary/dict_handle.h"
#include "support/geodesy/projection.h"
#include "support/dictionary/dict_tree.h"
#include "support/tool/tool_library.h"
#include "tests/common/test_paths.h"
#include "tests/formats/iso8211/iso8211_fixtures.h"
#include "tests/formats/message_capture.h"
#include "tests/formats/option_scope.h"
#include "tests/formats/s57/damaged_cells.h"
#include "tests/formats/s57/noaa_fixture.h"
#include "tests/formats/s57/s57_loading_fixture.h"

namespace {

using formats_test::S57Loading;

constexpr int kOptionCheckCrc = 18;
constexpr int kOptionIgnoreCatalogues = 21;

// The NOAA cell without catalogue: every feature of every class, every node,
// edge and sounding set as GDAL reads them (tests/data/s57/*_counts.txt).
// A cell cut short or with a damaged record is not loaded as if whole: the
// record that could not be read is reported with the file and its offset.
TEST_F(S57Loading, ACellThatEndsEarlyIsNotLoaded) {
  std::ifstream in(kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000", std::ios::binary);
  const std::string whole{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto folder = std::filesystem::temp_directory_path() / ("s57_cut_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"cut at a tenth", whole.substr(0, whole.size() / 10)},
      {"cut at nine tenths", whole.substr(0, whole.size() / 10 * 9)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = (folder / "US5WA22M.000").string();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    _chart_* chart = emptyChart(path);
    formats_test::MessageCapture capture;
    EXPECT_NE(S57_LoadCellFile(path.c_str(), &chart, &capture), 0);
    bool named = false;
    for (const std::string& text : capture.texts()) named = named || text.find("US5WA22M.000") != std::string::npos;
    EXPECT_TRUE(named);
    closeLoaded(chart);  // what the load made before it stopped
  }
  std::filesystem::remove_all(folder);
}

// A record whose length no longer says where the next one starts (its
// leader 7 bytes short, or bytes slipped into it) costs that record only:
// reading goes on with the next record, the load names the damaged record
// with its offset, every other record is read, and the chart is incomplete.
TEST_F(S57Loading, ARecordOfTheWrongLengthIsPassedOverAndTheRestRead) {
  const std::string whole = noaa_test::cellBytes();
  const std::vector<noaa_test::FileRecord> records = noaa_test::dataRecords(whole);
  const noaa_test::FileRecord& feature = noaa_test::nthWith(records, "FRID", 2000);
  std::string slipped = whole;
  slipped.insert(feature.fieldArea + 3, "99999");
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"a leader 7 bytes short", noaa_test::withRecordLength(whole, feature, -7)},
      {"5 bytes slipped into the record", slipped},
  };
  char place[40];
  std::snprintf(place, sizeof place, "DR starting at hex%08X", static_cast<unsigned>(feature.offset));
  iso8211_test::TempFolder folder;
  const std::string path = folder.file("US5WA22M.000");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    _chart_* chart = emptyChart(path);
    formats_test::MessageCapture capture;
    ASSERT_EQ(S57_LoadCellFile(path.c_str(), &chart, &capture), 0);
    EXPECT_EQ(ch_LoadVerdict(chart), kChLoadIncomplete);
    EXPECT_EQ(ch_FeatureCount(chart->featureTable), 4208 - 1);
    EXPECT_EQ(chart->topology.tables->edges.live + chart->topology.tables->nodes.live, 6837 + 951 + 5531);
    const std::vector<std::string> texts = capture.texts();
    const auto named = std::find_if(texts.begin(), texts.end(), [&place](const std::string& t) {
      return t.rfind(std::string("US5WA22M.000, ") + place, 0) == 0 && t.find("ERROR LL0031") != std::string::npos;
    });
    ASSERT_NE(named, texts.end());
    EXPECT_NE(std::find_if(named, texts.end(),
                           [](const std::string& t) { return t.find("reading goes on with the record at hex") != std::string::npos; }),
              texts.end());
    closeLoaded(chart);
  }
}

// Damage that leaves every record where it was: the load reports it (the
// file, and the record where there is one), keeps what it could read and
// marks the chart incomplete, so that no save puts it in a good file's place.
TEST_F(S57Loading, DamageThatKeepsTheRecordsInPlaceLeavesTheChartIncomplete) {
  iso8211_test::TempFolder folder;
  const std::string path = folder.file("US5WA22M.000");
  for (const noaa_test::DamagedCell& cell : noaa_test::damagedCells()) {
    SCOPED_TRACE(cell.damage);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << cell.bytes;
    _chart_* chart = emptyChart(path);
    formats_test::MessageCapture capture;
    ASSERT_EQ(S57_LoadCellFile(path.c_str(), &chart, &capture), 0);
    EXPECT_EQ(ch_LoadVerdict(chart), kChLoadIncomplete);
    const std::vector<int> codes = capture.codes();
    EXPECT_NE(std::find(codes.begin(), codes.end(), cell.reported), codes.end());
    const std::vector<std::string> texts = capture.texts();
    EXPECT_NE(std::find_if(texts.begin(), texts.end(),
                           [](const std::string& t) { return t.rfind("The chart is incomplete", 0) == 0; }),
              texts.end());
    if (cell.text) {
      EXPECT_NE(std::find_if(texts.begin(), texts.end(),
                             [&cell](const std::string& t) { return t.find(cell.text) != std::string::npos; }),
                texts.end())
          << cell.text;
    }
    closeLoaded(chart);
  }
}

// A coordinate changed by one byte shows in no record, only in the CRC
// that the exchange set's catalogue lists for the cell. The workbench reads
// cells without their catalogue (option 21) and still checks that CRC: the
// mismatch is reported naming the file, the cell loads, and it is marked
// incomplete.
TEST_F(S57Loading, ACellTheCatalogueListsWithAnotherCrcIsReportedAndIncomplete) {
  const formats_test::OptionScope noCatalogues(kOptionIgnoreCatalogues, 1);
  const formats_test::OptionScope checkCrc(kOptionCheckCrc, 1);
  iso8211_test::TempFolder folder;
  noaa_test::copyCell(folder, 0);
  const std::string path = folder.file("US5WA22M.000");
  for (const bool changed : {false, true}) {
    SCOPED_TRACE(changed ? "a coordinate changed" : "as listed");
    if (changed) {
      std::string bytes = noaa_test::cellBytes();
      const auto records = noaa_test::dataRecords(bytes);
      const noaa_test::FileRecord& point = noaa_test::nthWith(records, "SG2D", 50);
      bytes[point.at(*point.field("SG2D"), 2)] ^= 0x10;
      std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    _chart_* chart = emptyChart(path);
    formats_test::MessageCapture capture;
    ASSERT_EQ(S57_LoadCellFile(path.c_str(), &chart, &capture), 0);
    const std::vector<int> codes = capture.codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 413), changed ? 1 : 0);
    EXPECT_EQ(ch_LoadVerdict(chart) == kChLoadIncomplete, changed);
    if (changed) {
      const std::vector<std::string> texts = capture.texts();
      const auto line = std::find_if(texts.begin(), texts.end(),
                                     [](const std::string& t) { return t.find("ERROR LL0413") != std::string::npos; });
      ASSERT_NE(line, texts.end());
      EXPECT_EQ(line->rfind("US5WA22M.000 : ", 0), 0u) << *line;
      EXPECT_NE((line + 1)->find("US5WA22M.000: calculated "), std::string::npos) << *(line + 1);
    }
    closeLoaded(chart);
  }
}

// The byte of DSID that holds PRSP: after RCNM, RCID, EXPP and INTU, the
// three texts DSNM, EDTN and UPDN, the two dates and STED.
std::size_t prspAt(const std::string& bytes, const noaa_test::FileRecord& description) {
  std::size_t at = description.at(*description.field("DSID"), 7);
  for (int text = 0; text < 3; ++text) at = bytes.find('\x1f', at) + 1;
  return at + 8 + 8 + 4;
}

// A cell of another product (an inland ENC: PRSP 10) whose own dictionary
// is not loaded: the log names the dictionary and the product, the cell is
// read with the edition 3 object catalogue, and a class the catalogue does
// not know is reported and left out, which leaves the chart incomplete.
TEST_F(S57Loading, AnotherProductIsReadWithTheEdition3Catalogue) {
  std::string bytes = noaa_test::cellBytes();
  const std::vector<noaa_test::FileRecord> records = noaa_test::dataRecords(bytes);
  bytes[prspAt(bytes, noaa_test::nthWith(records, "DSID", 0))] = 10;
  const noaa_test::FileRecord& feature = noaa_test::nthWith(records, "FRID", 10);
  const std::size_t objl = feature.at(*feature.field("FRID"), 7);
  bytes[objl] = static_cast<char>(17050 & 0xFF);  // an inland class
  bytes[objl + 1] = static_cast<char>(17050 >> 8);
  iso8211_test::TempFolder folder;
  const std::string path = folder.file("US5WA22M.000");
  std::ofstream(path, std::ios::binary) << bytes;

  _chart_* chart = emptyChart(path);
  formats_test::MessageCapture capture;
  ASSERT_EQ(S57_LoadCellFile(path.c_str(), &chart, &capture), 0);
  const std::vector<std::string> texts = capture.texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(),
                      "No dictionary of version 303 is loaded for the data set's product (PRSP 010, edition 2.0, "
                      "S-57 03.1)"),
            texts.end());
  const std::vector<int> codes = capture.codes();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 55), 1);
  EXPECT_EQ(Dict_GetVersion(ch_ChartDictionary(chart->featureTable, 0)), 33);
  EXPECT_EQ(ch_FeatureCount(chart->featureTable), 4208 - 1);
  EXPECT_EQ(ch_LoadVerdict(chart), kChLoadIncomplete);
  closeLoaded(chart);
}

TEST_F(S57Loading, TheNoaaCellLoadsAsGdalReadsIt) {
  const std::string path = (kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000").string();
  _chart_* chart = emptyChart(path);
  formats_test::MessageCapture capture;
  ASSERT_EQ(S57_LoadCellFile(path.c_str(), &chart, &capture), 0);
  ASSERT_TRUE(chart->featureTable);
  const ChFeatureTable* table = chart->featureTable;
  const DictHandle* dictionary = ch_ChartDictionary(table, 0);
  ASSERT_TRUE(dictionary);
  EXPECT_EQ(Dict_GetVersion(dictionary), 33);

  // Only the missing catalogue is reported.
  EXPECT_EQ(capture.codes(), std::vector<int>{88});
  // The cell's closing line, then the blank line before the updates (none here).
  const std::vector<std::string> texts = capture.texts();
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[texts.size() - 2], std::string(67, '='));
  EXPECT_EQ(texts.back(), " ");

  std::map<std::string, int> classes;
  for (const ChFeature* f = ch_NextFeature(const_cast<ChFeatureTable*>(table), nullptr); f;
       f = ch_NextFeature(const_cast<ChFeatureTable*>(table), f)) {
    ++classes[Dict_GetItemAcronym(Dict_ObjectItemByCode(ch_GetFeatureCode(f), dictionary), dictionary)];
  }
  EXPECT_EQ(classes, noaa_test::classCounts("feature_counts.txt"));
  EXPECT_EQ(ch_FeatureCount(table), 4208);

  int soundingSets = 0;
  for (std::int32_t e = 1; e < chart->topology.tables->edges.count; ++e) {
    const std::uint16_t flags = chart->topology.tables->edges.records[e].flags;
    if ((flags & kChElemLive) && (flags & kChEdge3D)) ++soundingSets;
  }
  EXPECT_EQ(chart->topology.tables->edges.live - soundingSets, 6837);
  EXPECT_EQ(chart->topology.tables->nodes.live + soundingSets, 951 + 5531);
  const ChDatasetParams& params = *table->datasetParams;
  EXPECT_EQ(params.recordCounts[4], 951u);  // restored after the read
  EXPECT_EQ(table->flags & kChFormatTypeMask, kChFormatS57);
  EXPECT_EQ(chart->projection->code, kGeodCodeSd);
  EXPECT_NEAR(chart->projection->geoBounds[0] / 0.0174532925199433, 47.3, 0.3);  // the first coordinate
  EXPECT_EQ(chart->topology.tables->lastUpdate, 0);
  EXPECT_EQ(ch_LoadVerdict(chart), kChLoadWithWarnings);  // whole, with the missing catalogue reported

  // A chart point is the cell's coordinate pair: 1/COMF degree.
  double lat = 0, lon = 0;
  ASSERT_EQ(S57_ChartToGeo(chart, _xy_{-1225000000, 473000000}, &lat, &lon), 0);
  EXPECT_NEAR(lat / 0.0174532925199433, 47.3, 1e-9);
  EXPECT_NEAR(lon / 0.0174532925199433, -122.5, 1e-9);
  _xy_ back{};
  ASSERT_EQ(S57_GeoToChart(chart, &back, lat, lon), 0);
  EXPECT_EQ(back, (_xy_{-1225000000, 473000000}));
  closeLoaded(chart);
}

}  // namespace
