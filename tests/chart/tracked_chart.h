/*
 * Gives each test an open chart and closes it again afterwards. SetUp puts fillTrackedChart into a
 * handler chain, and opening the chart through that chain builds the topology, feature table and
 * parameters; the last-close message takes them down. Tests then create features and compare the
 * bytes that journalOf cuts from the tracking journal. Tracking is not started here, so a derived
 * fixture or a test does that before it expects bytes.
 */
#pragma once
// Test helper: a chart in the registry (so it can have a duplicate) with a
// topology that keeps identifier tables and cross-references, a feature
// table on the small test dictionary, and dataset parameters at update 0.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "chart/model/chart_handle.h"
#include "chart/model/dataset_params.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_table.h"
#include "chart/updates/change_tracking.h"
#include "support/geodesy/geographic_grid.h"
#include "support/tool/object_store.h"
#include "support/tool/tool_library.h"
#include "tests/chart/feature_fixture.h"

namespace chart::test {

// Loads a chart the way a loader of the chart exchange formats does.
inline int fillTrackedChart(void* context, void*, int argument, int, int*) {
  // The first open builds the chart and the last close frees it; other messages change nothing and
  // are answered with 0 as well.
  if (argument != kChMessageFirstOpen) {
    if (argument == kChMessageLastClose) {
      auto* chart = static_cast<_chart_*>(context);
      ch_DestroyFeatureTable(chart->featureTable);
      chart->featureTable = nullptr;
      ch_FreeTopology(&chart->topology);
    }
    return 0;
  }
  auto* chart = static_cast<_chart_*>(context);
  EXPECT_EQ(ch_InitEmptyTopology(&chart->topology, 0, 0, 0, 0, 0, 0, kChHasCrossRefs | kChHasIdAttrs), CH_OK);
  chart->featureTable = ch_CreateFeatureTable();
  chart->featureTable->flags = kChFormatOwn;
  chart->featureTable->datasetParams = chart::model::newDatasetParams();
  chart->featureTable->datasetParams->updn = Tool_HeapStrDup(Tool_ProcessHeap(), "0");
  chart->featureTable->datasetParams->comf = 10000000;
  chart->topology.tables->edition = 77;
  return 0;
}

class TrackedChartFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Tool_InitLibrary(), 1);
    ASSERT_EQ(Tool_RegCreateFolder(nullptr, kChChartFolder, nullptr), 0);
    dictionary = openDictionaryText(kMiniDictionarySource, "mini");
    GeodProjection record;
    Geod_InitNoProjection(0.9, 0.2, 10000000, 1, 10000000, 1, 1e7, 1, "W84", &record);
    ToolHandlerChain* chain = Tool_ChainCreate(nullptr);
    Tool_ChainAdd(chain, "loader", fillTrackedChart, nullptr, 10);
    chart = ch_OpenChart(chain, &record, "tracked", 0);
    ASSERT_NE(chart, nullptr);
    // The loader creates the table during the open, so the pointer can be taken only now.
    table = chart->featureTable;
  }
  void TearDown() override {
    // GoogleTest runs TearDown even after a failed ASSERT in SetUp, so there may be no chart to
    // close.
    if (chart) ch_CloseChart(chart);
    Dict_Close(dictionary);
    Tool_RegRemoveFolder(nullptr, kChChartFolder);
    Tool_ReleaseLibrary();
  }

  ChTopology* topology() { return &chart->topology; }

  std::int32_t feature(std::uint16_t classCode) {
    ChFeature* record = ch_CreateFeature(classCode, table, dictionary);
    return ch_FeatureRow(table, record);
  }

  // The journal bytes the action appends.
  std::vector<std::uint8_t> journalOf(const std::function<void()>& action) {
    // A chart without tracking counts as length 0. The record is fetched again after the action,
    // which may itself start or drop tracking. With 100 bytes before and 122 after, the last 22
    // are returned.
    const ChTrackingRecord* record = chart->topology.tracking;
    const std::uint32_t before = record ? record->journalLength : 0;
    action();
    record = chart->topology.tracking;
    if (!record || record->journalLength <= before) return {};
    return std::vector<std::uint8_t>(record->journal + before, record->journal + record->journalLength);
  }

  _chart_* chart = nullptr;
  ChFeatureTable* table = nullptr;
  DictHandle* dictionary = nullptr;
};

}  // namespace chart::test
