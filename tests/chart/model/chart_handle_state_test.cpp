// Capturing and restoring what a chart handle holds beside its topology and
// features, across a reload of the topology from its stored form.

#include "chart/model/chart_handle_state.h"

#include <gtest/gtest.h>

#include "chart/model/chart_handle.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/element_edit.h"
#include "chart/model/topology_form.h"
#include "platform/win/heap.h"

namespace {

// Holds a chart with an empty topology and one node. Creating the node matters: the restore test
// needs a modification counter that is not 0.
class HandleStateTest : public ::testing::Test {
 protected:
  HandleStateTest() {
    const GeodProjection record{};
    chart = ch_CreateChart("state", &record, 0);
    EXPECT_EQ(ch_InitEmptyTopology(&chart->topology, 0, 0, 0, 0, 0, 0, kChHasCrossRefs), CH_OK);
    std::int32_t node = 0;
    EXPECT_EQ(ch_CreateNode(&chart->topology, &node, {3, 4}), CH_OK);
  }
  // The topology goes first, because it is reached through the chart and the heap is taken from
  // the chart as well.
  ~HandleStateTest() override {
    ch_FreeTopology(&chart->topology);
    Tool_HeapDestroy(chart->heap);
  }

  void setSecondProjection(double scale) {
    // Allocated on the chart's own heap, where a restore that replaces the record may free it.
    auto* record = static_cast<GeodProjection*>(Tool_HeapAlloc(chart->heap, sizeof(GeodProjection)));
    *record = GeodProjection{};
    record->scale = scale;
    chart->secondProjection = record;
  }

  // What the stored form brings back: a fresh topology from its block.
  void reloadTopology() {
    std::size_t length = 0;
    std::uint8_t* block = ch_SaveTopology(&chart->topology, &length);
    ASSERT_NE(block, nullptr);
    // The old tables are released only after the block has been saved, since the block is the only
    // source for the load. It belongs to the process heap and is freed once loaded.
    ch_FreeTopology(&chart->topology);
    ASSERT_EQ(ch_LoadTopology(&chart->topology, block, length, nullptr, 0), CH_OK);
    Tool_HeapFree(Tool_ProcessHeap(), block);
  }

  _chart_* chart;
};

TEST_F(HandleStateTest, RestoreBringsBackWhatAReloadLoses) {
  setSecondProjection(25000.0);
  // Of these three flags, only the first two are expected under the mask after the restore.
  chart->topology.flags |= kChTopoAppendOnly | kChTopoRingConvention | kChTopoReportTouches;
  const std::uint32_t counter = chart->topology.tables->modifications;
  ASSERT_NE(counter, 0u);
  ChHandleState state;
  ASSERT_EQ(ch_CaptureHandleState(chart, &state), 0);

  GeodProjection* before = chart->secondProjection;
  // Changes the live record after the capture. Getting 25000 back later proves that the state
  // holds its own copy and not the pointer.
  before->scale = 1.0;
  chart->topology.flags = (chart->topology.flags & ~kChUnstoredTopologyFlags) | kChTopoRecordUpdates;
  reloadTopology();
  // Shows that the reload really lost the counter, so the check after the restore means something.
  EXPECT_NE(chart->topology.tables->modifications, counter);

  ASSERT_EQ(ch_RestoreHandleState(chart, state), 0);
  EXPECT_EQ(chart->topology.flags & kChUnstoredTopologyFlags, kChTopoAppendOnly | kChTopoRingConvention);
  EXPECT_EQ(chart->topology.tables->modifications, counter);
  ASSERT_NE(chart->secondProjection, nullptr);
  EXPECT_EQ(chart->secondProjection->scale, 25000.0);
  // A fresh copy on the chart heap, so that a later restore may free it.
  EXPECT_NE(platform::win::heapSize(chart->heap, chart->secondProjection), SIZE_MAX);
  // A second restore from the same state must work too: the first one does not use the state up.
  EXPECT_EQ(ch_RestoreHandleState(chart, state), 0);
  EXPECT_EQ(chart->secondProjection->scale, 25000.0);
}

TEST_F(HandleStateTest, NoSecondProjectionRestoresNone) {
  ChHandleState state;
  ASSERT_EQ(ch_CaptureHandleState(chart, &state), 0);
  EXPECT_FALSE(state.hasSecondProjection);
  // The record is added after the capture, so the restore has to remove it and not merely leave
  // the field alone.
  setSecondProjection(5.0);
  ASSERT_EQ(ch_RestoreHandleState(chart, state), 0);
  EXPECT_EQ(chart->secondProjection, nullptr);
  EXPECT_EQ(ch_CaptureHandleState(nullptr, &state), kChErrNullHandle);
  EXPECT_EQ(ch_CaptureHandleState(chart, nullptr), kChErrNullHandle);
  EXPECT_EQ(ch_RestoreHandleState(nullptr, state), kChErrNullHandle);
}

}  // namespace
