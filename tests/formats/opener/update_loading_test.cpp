// Applying the update files of an open S-57 chart: the NOAA cell with its
// four updates gives the features GDAL gives with the updates applied.

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "formats/opener/update_loading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstring>
#include <map>
#include <vector>

#include "chart/model/chart_dictionaries.h"
#include "chart/model/chart_digests.h"
#include "chart/model/element_attr_block.h"
#include "chart/model/feature_table.h"
#include "chart/model/load_verdict.h"
#include "chart/model/topology.h"
#include "chart/model/topology_form.h"
#include "chart/updates/change_tracking.h"
#include "chart/updates/update_application.h"
#include "chart/updates/update_files.h"
#include "formats/registry/load_library.h"
#include "formats/s57/cell_loader.h"
#include "formats/s57export/cell_writer.h"
#include "formats/s57catalog/s57_catalog.h"
#include "support/dictionary/dict_handle.h"
#include "tests/formats/iso8211/iso8211_fixtures.h"
#include "tests/formats/message_capture.h"
#include "tests/formats/option_scope.h"
#include "tests/formats/s57/damaged_cells.h"
#include "tests/formats/s57/noaa_fixture.h"
#include "tests/formats/s57/s57_loading_fixture.h"

namespace {

using formats_test::S57Loading;

constexpr int kOptionWriteCatalogue = 4;
constexpr int kOptionWriteUpdates = 19;
constexpr int kOptionIgnoreCatalogues = 21;
constexpr std::size_t kFridVersionByte = 9;  // RCNM, RCID, PRIM, GRUP, OBJL, then RVER

std::map<std::string, int> classCountsOf(ChFeatureTable* table) {
  std::map<std::string, int> counts;
  const DictHandle* dictionary = ch_ChartDictionary(table, 0);
  for (const ChFeature* f = ch_NextFeature(table, nullptr); f; f = ch_NextFeature(table, f)) {
    ++counts[Dict_GetItemAcronym(Dict_ObjectItemByCode(ch_GetFeatureCode(f), dictionary), dictionary)];
  }
  return counts;
}

// A saved block of the chart: its topology or its element identifiers and
// attributes, as bytes.
std::vector<std::uint8_t> savedBytes(_chart_* chart, std::uint8_t* (*save)(ChTopology*, std::size_t*)) {
  std::size_t length = 0;
  std::uint8_t* block = save(&chart->topology, &length);
  if (!block) return {};
  std::vector<std::uint8_t> bytes(block, block + length);
  Tool_HeapFree(Tool_ProcessHeap(), block);
  return bytes;
}

void expectSameChart(_chart_* chart, _chart_* expected) {
  EXPECT_EQ(savedBytes(chart, ch_SaveTopology), savedBytes(expected, ch_SaveTopology));
  EXPECT_EQ(savedBytes(chart, ch_SaveElementAttrs), savedBytes(expected, ch_SaveElementAttrs));
  EXPECT_EQ(ch_ChartFingerprint(chart), ch_ChartFingerprint(expected));
  EXPECT_EQ(chart->topology.flags, expected->topology.flags);
  const ChFeatureTable* table = chart->featureTable;
  const ChFeatureTable* wanted = expected->featureTable;
  ASSERT_EQ(table->rowCount, wanted->rowCount);
  EXPECT_EQ(table->liveCount, wanted->liveCount);
  EXPECT_EQ(table->blockCount, wanted->blockCount);
  for (std::int32_t row = 0; row < table->rowCount; ++row) {
    ASSERT_EQ(table->ids[row], wanted->ids[row]) << row;
    ASSERT_EQ(table->userValues[row], wanted->userValues[row]) << row;
    ASSERT_EQ(table->records[row].flags, wanted->records[row].flags) << row;
    ASSERT_EQ(table->records[row].linkCount, wanted->records[row].linkCount) << row;
  }
}

// Update 1's last object change (a modification in the NOAA update) aimed
// at a feature that is not there, after its earlier records (a node
// deleted, a node inserted, an object modified).
void breakLastObjectChange(ChUpdateFile* update) {
  for (std::uint32_t i = update->recordCount; i-- > 0;) {
    ChUpdateRecord& record = update->updateRecords[i];
    if (record.kind != 64 || record.instruction == 1) continue;
    record.recordNumber = 0x7FFFFFF0;
    std::memset(&record.featureId, 0xEE, sizeof record.featureId);
    return;
  }
  ADD_FAILURE() << "update 1 changes no object";
}

// The NOAA cell loaded from a copy of its files, its four updates held, not
// yet applied.
class NoaaUpdateLoading : public S57Loading {
 protected:
  _chart_* loadCellWithHeldUpdates() {
    noaa_test::copyCell(m_folder);
    _chart_* chart = emptyChart(cellPath());
    EXPECT_EQ(S57_LoadCellFile(cellPath().c_str(), &chart, &m_capture), 0);
    return chart;
  }
  std::string cellPath() const { return m_folder.file("US5WA22M.000"); }

  iso8211_test::TempFolder m_folder;
  formats_test::MessageCapture m_capture;
};

// A record that does not fit the chart is passed over: the rest of its
// update and the updates after it still go in, the run's baseline is the
// chart as the run left it, and the chart is marked incomplete.
TEST_F(NoaaUpdateLoading, ABrokenRecordIsPassedOverAndTheRunGoesOn) {
  _chart_* chart = loadCellWithHeldUpdates();
  ASSERT_EQ(ch_UpdateCount(chart), 4);
  ChUpdateFile* first = ch_FindUpdate(chart, 1);
  ASSERT_TRUE(first);
  breakLastObjectChange(first);

  EXPECT_EQ(Load_ApplyUpdateFiles(chart, nullptr), 0);
  EXPECT_EQ(chart->topology.tables->lastUpdate, 4);
  EXPECT_EQ(classCountsOf(chart->featureTable), noaa_test::classCounts("applied_counts.txt"));
  EXPECT_EQ(ch_LoadVerdict(chart), kChLoadIncomplete);
  ASSERT_TRUE(chart->topology.tracking);
  _chart_* baseline = ch_TrackingBaseline(chart);
  ASSERT_TRUE(baseline);
  EXPECT_EQ(baseline->useCount, 1);
  EXPECT_EQ(savedBytes(baseline, ch_SaveTopology), savedBytes(chart, ch_SaveTopology));
  EXPECT_EQ(ch_ChartFingerprint(baseline), ch_ChartFingerprint(chart));
  closeLoaded(chart);
}

// An update that cannot start (here: made for another edition) puts none of
// its records in, nor those of the updates after it: the baseline stays the
// chart from before the run.
TEST_F(NoaaUpdateLoading, AFirstUpdateThatCannotStartKeepsTheChartBeforeTheRunAsBaseline) {
  _chart_* chart = loadCellWithHeldUpdates();
  ASSERT_EQ(ch_UpdateCount(chart), 4);
  ChUpdateFile* first = ch_FindUpdate(chart, 1);
  ASSERT_TRUE(first);
  chart->topology.tables->edition = static_cast<std::int32_t>(first->edition);
  first->edition += 1;
  ch_StartChangeTracking(chart);
  _chart_* before = ch_CreateDuplicate("the chart before the run", chart);
  ASSERT_TRUE(before);

  EXPECT_EQ(Load_ApplyUpdateFiles(chart, nullptr), kChUpdateEditionMismatch);
  EXPECT_EQ(ch_LoadVerdict(chart), kChLoadIncomplete);
  ASSERT_TRUE(chart->topology.tracking);
  _chart_* baseline = ch_TrackingBaseline(chart);
  ASSERT_TRUE(baseline);
  EXPECT_EQ(baseline->useCount, 1);
  expectSameChart(baseline, before);
  EXPECT_EQ(ch_ChartFingerprint(chart), ch_ChartFingerprint(before));
  ch_CloseChart(before);
  closeLoaded(chart);
}

bool anyLineIs(const std::vector<std::string>& texts, const std::string& wanted) {
  return std::find(texts.begin(), texts.end(), wanted) != texts.end();
}

// A hand-made update set, read as the workbench reads one (no catalogue,
// the files found beside the cell): update 2 holds a record that does not
// fit the chart (a modification claiming the wrong record version) and
// update 3 is missing. Updates 1 and 2 go in without that record; 4 does
// not, and the log names the missing file and the one not applied.
TEST_F(NoaaUpdateLoading, AHandMadeSetAppliesWhatItCanAndNamesTheRest) {
  const formats_test::OptionScope noCatalogues(kOptionIgnoreCatalogues, 1);
  noaa_test::copyCell(m_folder, -1);
  std::ifstream in(m_folder.file("US5WA22M.002"), std::ios::binary);
  std::string second{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto secondRecords = noaa_test::dataRecords(second);
  const noaa_test::FileRecord& modify = noaa_test::nthWith(secondRecords, "FRID", 0);
  second[modify.at(*modify.field("FRID"), kFridVersionByte)] = 5;
  std::ofstream(m_folder.file("US5WA22M.002"), std::ios::binary | std::ios::trunc) << second;
  std::filesystem::remove(m_folder.file("US5WA22M.003"));

  _chart_* chart = emptyChart(cellPath());
  ASSERT_EQ(S57_LoadCellFile(cellPath().c_str(), &chart, &m_capture), 0);
  EXPECT_EQ(Load_LoadChartUpdates(chart, nullptr, &m_capture), 0);
  EXPECT_TRUE(anyLineIs(m_capture.texts(), "Update file US5WA22M.003 is missing: US5WA22M.004 is not applied"));
  EXPECT_EQ(Load_ApplyUpdateFiles(chart, nullptr), 0);
  EXPECT_EQ(chart->topology.tables->lastUpdate, 2);
  EXPECT_EQ(ch_LoadVerdict(chart), kChLoadIncomplete);

  // The same classes as the first two updates alone give, read whole.
  iso8211_test::TempFolder whole;
  noaa_test::copyCell(whole, -1);
  for (const char* later : {"US5WA22M.003", "US5WA22M.004"}) std::filesystem::remove(whole.file(later));
  _chart_* expected = emptyChart(whole.file("US5WA22M.000"));
  ASSERT_EQ(S57_LoadCellFile(whole.file("US5WA22M.000").c_str(), &expected, nullptr), 0);
  EXPECT_EQ(Load_ApplyUpdateFiles(expected, nullptr), 0);
  EXPECT_EQ(ch_LoadVerdict(expected), kChLoadComplete);
  EXPECT_EQ(classCountsOf(chart->featureTable), classCountsOf(expected->featureTable));
  closeLoaded(expected);
  closeLoaded(chart);
}

// An update file cut short is not read at all; the updates before it are
// held and apply, the ones after it do not, and the log names both.
TEST_F(NoaaUpdateLoading, AnUpdateFileCutShortEndsTheUpdatesAtIt) {
  noaa_test::copyCell(m_folder);
  std::filesystem::resize_file(m_folder.file("US5WA22M.003"), 3000);
  _chart_* chart = emptyChart(cellPath());
  ASSERT_EQ(S57_LoadCellFile(cellPath().c_str(), &chart, &m_capture), 0);
  EXPECT_TRUE(anyLineIs(m_capture.texts(),
                        "Update file US5WA22M.003 cannot be read whole: it and US5WA22M.004 are not applied"));
  EXPECT_EQ(ch_UpdateCount(chart), 2);
  EXPECT_EQ(ch_LoadVerdict(chart), kChLoadIncomplete);
  // The reader's failure is the answer, and the updates before it are in.
  EXPECT_EQ(Load_ApplyUpdateFiles(chart, nullptr), 1);
  EXPECT_EQ(chart->topology.tables->lastUpdate, 2);
  closeLoaded(chart);
}

// Saved with its held updates, a chart whose update 1 held a record that
// did not fit writes the base with all four updates in (UPDN 4) and no
// update file: none of them is left half applied, so none follows the base
// out of sequence.
TEST_F(NoaaUpdateLoading, ASavedChartWritesNoUpdateItHasAppliedAlready) {
  _chart_* chart = loadCellWithHeldUpdates();
  breakLastObjectChange(ch_FindUpdate(chart, 1));
  ASSERT_EQ(Load_ApplyUpdateFiles(chart, nullptr), 0);
  iso8211_test::TempFolder written;
  {
    const formats_test::OptionScope catalogue(kOptionWriteCatalogue, 1);
    const formats_test::OptionScope updates(kOptionWriteUpdates, 1);
    ASSERT_EQ(S57_ExportChart(chart, written.file("US5WA22M.000").c_str(), 0), 0);
  }
  for (int number = 1; number <= 4; ++number) {
    EXPECT_FALSE(std::filesystem::exists(written.file("US5WA22M.00" + std::to_string(number)))) << number;
  }
  _chart_* again = emptyChart(written.file("US5WA22M.000"));
  ASSERT_EQ(S57_LoadCellFile(written.file("US5WA22M.000").c_str(), &again, nullptr), 0);
  EXPECT_STREQ(again->featureTable->datasetParams->updn, "4");
  EXPECT_EQ(ch_UpdateCount(again), 0);
  EXPECT_EQ(classCountsOf(again->featureTable), classCountsOf(chart->featureTable));
  closeLoaded(again);
  closeLoaded(chart);
}

TEST_F(NoaaUpdateLoading, TheNoaaUpdatesAppliedAsGdalAppliesThem) {
  _chart_* chart = loadCellWithHeldUpdates();
  ASSERT_EQ(ch_UpdateCount(chart), 4);
  const std::string path = cellPath();
  EXPECT_EQ(classCountsOf(chart->featureTable), noaa_test::classCounts("feature_counts.txt"));  // held, not applied

  // A chart opened twice is left alone.
  _chart_* second = Load_OpenChart(path.c_str(), nullptr, 0, nullptr);
  ASSERT_EQ(second, chart);
  EXPECT_EQ(Load_ApplyUpdateFiles(chart, nullptr), 0);
  EXPECT_EQ(classCountsOf(chart->featureTable), noaa_test::classCounts("feature_counts.txt"));
  Load_CloseChart(second);

  EXPECT_EQ(Load_ApplyUpdateFiles(chart, nullptr), 0);
  EXPECT_EQ(classCountsOf(chart->featureTable), noaa_test::classCounts("applied_counts.txt"));
  // The baseline of later edits is the chart with every update in, saved
  // once when the run ended and no chart made of it until it is asked for.
  ASSERT_TRUE(chart->topology.tracking);
  EXPECT_EQ(chart->topology.tracking->duplicate, nullptr);
  EXPECT_NE(chart->topology.tracking->savedDuplicate, nullptr);
  _chart_* baseline = ch_TrackingBaseline(chart);
  ASSERT_TRUE(baseline);
  EXPECT_EQ(baseline->useCount, 1);
  EXPECT_EQ(classCountsOf(baseline->featureTable), noaa_test::classCounts("applied_counts.txt"));
  EXPECT_EQ(baseline->topology.tables->edges.live, chart->topology.tables->edges.live);
  EXPECT_EQ(baseline->topology.tables->nodes.live, chart->topology.tables->nodes.live);
  closeLoaded(chart);
}

// The update file with its feature records moved before its vector records:
// its new features come before the nodes and edges they stand on.
std::string featuresBeforeVectors(const std::string& bytes) {
  const std::vector<noaa_test::FileRecord> records = noaa_test::dataRecords(bytes);
  std::string head = bytes.substr(0, records.front().offset);
  std::string features;
  std::string vectors;
  for (const noaa_test::FileRecord& record : records) {
    const std::string whole = bytes.substr(record.offset, record.length);
    (record.field("FRID") ? features : record.field("VRID") ? vectors : head) += whole;
  }
  return head + features + vectors;
}

// A producer may write an update's features before the nodes and edges they
// use, later in the same file: the update applies whole all the same, as
// with its records in the exchange format's order.
TEST_F(NoaaUpdateLoading, FeaturesWrittenBeforeTheirNodesApplyWhole) {
  const formats_test::OptionScope noCatalogues(kOptionIgnoreCatalogues, 1);
  iso8211_test::TempFolder inOrder;
  noaa_test::copyCell(inOrder, -1);
  noaa_test::copyCell(m_folder, -1);
  std::ifstream in(m_folder.file("US5WA22M.003"), std::ios::binary);
  const std::string third{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::string reordered = featuresBeforeVectors(third);
  ASSERT_NE(reordered, third);
  std::ofstream(m_folder.file("US5WA22M.003"), std::ios::binary | std::ios::trunc) << reordered;

  _chart_* chart = emptyChart(cellPath());
  ASSERT_EQ(S57_LoadCellFile(cellPath().c_str(), &chart, &m_capture), 0);
  EXPECT_EQ(Load_ApplyUpdateFiles(chart, nullptr), 0);
  EXPECT_EQ(chart->topology.tables->lastUpdate, 4);
  EXPECT_EQ(ch_LoadVerdict(chart), kChLoadComplete);
  EXPECT_EQ(classCountsOf(chart->featureTable), noaa_test::classCounts("applied_counts.txt"));

  _chart_* expected = emptyChart(inOrder.file("US5WA22M.000"));
  ASSERT_EQ(S57_LoadCellFile(inOrder.file("US5WA22M.000").c_str(), &expected, nullptr), 0);
  EXPECT_EQ(Load_ApplyUpdateFiles(expected, nullptr), 0);
  expectSameChart(chart, expected);
  closeLoaded(expected);
  closeLoaded(chart);
}

}  // namespace
