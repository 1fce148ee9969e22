// Large removals in swap mode: the deletion is cut into chunks of 200000
// rows with a round trip of the chart after each chunk but the last.

#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_table.h"
#include "convert/conv_callbacks.h"
#include "convert/work_chart.h"
#include "export/job/export_state.h"
#include "export/layers/chart_reduction.h"
#include "formats/opener/chart_opener.h"
#include "formats/registry/load_library.h"
#include "support/tool/tool_heap.h"
#include "tests/export/kit/export_kit.h"
#include "tests/export/package_runtime/runtime_test_files.h"

namespace {

namespace fs = std::filesystem;

// Fills a chart with up to 451000 objects, removes all but 1000 through RemoveFeaturesAndReload,
// and checks the number of chart closes and the surviving rows. Each test gets an emptied scratch
// folder for the chart's files and a heap of its own, which is destroyed before the base class
// tears down.
class ChunkedReduction : public export_kit::ExportKit {
 protected:
  void SetUp() override {
    ExportKit::SetUp();
    ResetExportState(m_job);
    folder = runtime_test::scratchFolder() / "reduction_chunks";
    fs::remove_all(folder);
    fs::create_directories(folder);
    heap = Tool_HeapCreate(0, 0);
  }
  void TearDown() override {
    Tool_HeapDestroy(heap);
    ExportKit::TearDown();
  }

  fs::path folder;
  ToolHeap* heap = nullptr;
};

TEST_F(ChunkedReduction, RowsAreDeletedInChunksWithARoundTripAfterEachButTheLast) {
  const struct {
    std::int32_t deleted;
    std::uint32_t flags;
    int roundTrips;
  } cases[] = {{450000, 0x800, 3}, {200000, 0x800, 1}, {450000, 0, 1}};
  constexpr std::int32_t kKept = 1000;
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.deleted << " flags " << k.flags);
    // The close count is compared as an absolute number, so every case starts from a reset state.
    ResetExportState(m_job);
    _chart_* chart = workChart(export_kit::kCityPlanId, (folder / "map").string());
    ASSERT_NE(chart, nullptr);
    const std::int32_t total = k.deleted + kKept;
    ASSERT_EQ(ReserveObjectRows(chart->featureTable, total), 1);
    for (std::int32_t r = 0; r < total; ++r) ASSERT_NE(ConvNewObject(chart->featureTable, 18004), nullptr);
    // The kept objects are spread among the deleted ones.
    std::vector<std::int32_t> rows;
    // With 451000 rows the step is 451, so rows 7, 458, 909 and so on stay, one in each stretch of
    // 451.
    for (std::int32_t r = 0; r < total; ++r)
      if (r % (total / kKept) != 7 || r / (total / kKept) >= kKept) rows.push_back(r);
    ASSERT_EQ(static_cast<std::int32_t>(rows.size()), k.deleted);
    handOver(chart);
    // The returned chart replaces the one passed in, and the test closes it itself at the end of
    // the case.
    chart = RemoveFeaturesAndReload(m_job, chart, folder.string().c_str(), heap, k.deleted, rows.data(), k.flags,
                                    "Clearing");
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(m_job.workChartCloses, k.roundTrips);
    EXPECT_EQ(ch_FeatureCount(chart->featureTable), kKept);
    for (std::int32_t n = 0; n < kKept; ++n) {
      // Survivors are looked up at their old row numbers, so neither the deletion nor the reloads
      // may renumber rows.
      const ChFeature* record = ch_FeatureAt(chart->featureTable, n * (total / kKept) + 7);
      ASSERT_TRUE(record && (record->flags & kChFeatureLive)) << n;
    }
    if (k.roundTrips > 1) {
      EXPECT_GT(ExportPhaseTime(m_job, kPhaseCloseReopen), 0);
    }
    // The intermediate chart file must not remain in the folder.
    EXPECT_FALSE(fs::exists(folder / "____~~~src.dcf"));
    Load_CloseChart(chart);
  }
}

}  // namespace
