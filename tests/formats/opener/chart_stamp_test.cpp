// Stamping a chart as the base of a series of updates and unstamping it.

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "formats/opener/chart_stamp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "chart/model/dataset_params.h"
#include "chart/model/element_ids.h"
#include "chart/model/element_users.h"
#include "chart/model/feature_table.h"
#include "chart/model/load_verdict.h"
#include "formats/load_errors.h"
#include "formats/s57/cell_loader.h"
#include "tests/formats/dcf/dcf_fixture.h"
#include "tests/formats/message_capture.h"
#include "tests/formats/s57/noaa_fixture.h"
#include "tests/formats/s57/s57_loading_fixture.h"

namespace {

using formats_test::S57Loading;

// Swaps only the bits under kChFormatTypeMask and keeps the other flags of the feature table. The
// given type must lie inside that mask, since it is ORed in unmasked. A type of 0 leaves the chart
// with neither format, which the first refusal case relies on.
void setFormat(_chart_* chart, std::uint32_t type) {
  chart->featureTable->flags = (chart->featureTable->flags & ~kChFormatTypeMask) | type;
}

class ChartStamp : public dcf_test::DcfTest {};

TEST_F(ChartStamp, RefusalsLeaveTheChartAlone) {
  struct Case {
    const char* what;
    std::uint32_t type;
    bool withParams;
    int result;
  };
  const Case cases[] = {
      {"a chart neither DCF nor S-57", 0, true, 3},
      {"a DCF chart without parameter record", kChFormatOwn, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    _chart_* chart = sampleChart(file("refused.dcf"));
    setFormat(chart, c.type);
    // The pointer is cleared right after the record is freed, so that neither the stamp nor the
    // close meets a dangling record.
    if (!c.withParams) {
      chart::model::freeDatasetParams(chart->featureTable->datasetParams);
      chart->featureTable->datasetParams = nullptr;
    }
    EXPECT_EQ(ch_Stamp(chart), c.result);
    // A refused stamp must leave no trace in memory or on disk: the edition stays 0 and no ".upd"
    // file appears beside the chart.
    EXPECT_EQ(chart->topology.tables->edition, 0);
    EXPECT_FALSE(std::filesystem::exists(file("refused.dcf.upd")));
    EXPECT_EQ(ch_Unstamp(chart), -1);  // never stamped
    closeLoaded(chart);
  }
}

TEST_F(ChartStamp, ADcfChartStampedAndUnstamped) {
  _chart_* chart = sampleChart(file("stamped.dcf"));
  setFormat(chart, kChFormatOwn);
  ASSERT_EQ(ch_Stamp(chart), 0);
  EXPECT_NE(chart->topology.tables->edition, 0);
  EXPECT_NE(chart->topology.flags & kChTopoRecordUpdates, 0u);
  EXPECT_TRUE(std::filesystem::exists(file("stamped.dcf")));
  ASSERT_TRUE(std::filesystem::exists(file("stamped.dcf.upd")));
  // The length 16 has to be given because the literal starts with a zero byte: without it the
  // string would end there and be empty. Read as little-endian 32-bit words, the expected bytes
  // are 0, 1, 0 and 12.
  EXPECT_EQ(dcf_test::readWholeFile(file("stamped.dcf.upd")), std::string("\0\0\0\0\1\0\0\0\0\0\0\0\x0c\0\0\0", 16));
  // Every live feature carries an identifier and every node a record name.
  ChFeatureTable* table = chart->featureTable;
  for (ChFeature* f = ch_NextFeature(table, nullptr); f; f = ch_NextFeature(table, f)) {
    const ChFeatureId* id = ch_GetFeatureId(table, ch_FeatureRow(table, f));
    ASSERT_TRUE(id);
    // One nonzero part is enough, as an identifier may well hold zeros in the others.
    EXPECT_TRUE(id->agency || id->number || id->subdivision);
  }
  // The walk starts at 1, so record 0 is not checked, and records without the live flag are passed
  // over.
  for (std::int32_t n = 1; n < chart->topology.tables->nodes.count; ++n) {
    if (!(chart->topology.tables->nodes.records[n].flags & kChElemLive)) continue;
    // Zeroed afresh for each node, so that bytes left from the node before cannot satisfy the
    // check on the first byte.
    std::uint8_t id[kChElementIdSize] = {};
    ASSERT_EQ(ch_GetElementId(&chart->topology, kChKindNode, n, id), CH_OK);
    EXPECT_TRUE(id[0] == 110 || id[0] == 120) << n;
  }

  // Plants a numbered file beside the chart, so that the unstamp has to remove it along with the
  // ".upd" file while the base itself stays. The temporary stream is closed at the end of this
  // statement, before the unstamp runs.
  std::ofstream(file("stamped.dcf.001")) << "x";
  ASSERT_EQ(ch_Unstamp(chart), 0);
  EXPECT_EQ(chart->topology.tables->edition, 0);
  EXPECT_FALSE(std::filesystem::exists(file("stamped.dcf.upd")));
  EXPECT_FALSE(std::filesystem::exists(file("stamped.dcf.001")));
  EXPECT_TRUE(std::filesystem::exists(file("stamped.dcf")));
  closeLoaded(chart);
}

TEST_F(S57Loading, AnS57ChartStampedIsWrittenAsItsCell) {
  iso8211_test::TempFolder folder;
  noaa_test::copyCell(folder, -1);
  const std::string path = folder.file("US5WA22M.000");
  _chart_* chart = emptyChart(path);
  formats_test::MessageCapture capture;
  ASSERT_EQ(S57_LoadCellFile(path.c_str(), &chart, &capture), 0);
  // The file time is the evidence that the stamp wrote the cell, so it is read after the load and
  // just before the stamp.
  const auto before = std::filesystem::last_write_time(path);
  ASSERT_EQ(ch_Stamp(chart), 0);
  EXPECT_EQ(chart->topology.tables->edition, -1);
  EXPECT_NE(std::filesystem::last_write_time(path), before);  // written again
  ASSERT_EQ(ch_Unstamp(chart), 0);
  EXPECT_EQ(chart->topology.tables->edition, 0);

  // A chart loaded incomplete is written over its cell by neither.
  ch_NoteLoadVerdict(chart, kChLoadIncomplete);
  // Read after the successful unstamp, which may itself write the cell. From here on the time must
  // not move, so one comparison at the end covers both refused calls.
  const auto unstamped = std::filesystem::last_write_time(path);
  EXPECT_EQ(ch_Stamp(chart), LOAD_ERR_INCOMPLETE_CHART);
  EXPECT_EQ(chart->topology.tables->edition, 0);
  chart->featureTable->datasetParams->isdt = 20240101;  // an S-57 chart's edition: its issue date
  // The answer must be the incomplete-chart error, not the -1 that a never stamped chart gives in
  // the first test.
  EXPECT_EQ(ch_Unstamp(chart), LOAD_ERR_INCOMPLETE_CHART);
  EXPECT_EQ(std::filesystem::last_write_time(path), unstamped);
  closeLoaded(chart);
}

}  // namespace
