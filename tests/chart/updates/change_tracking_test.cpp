// Tracking a chart: the tracking record, its coordinate factor, the
// duplicate kept as the baseline, and releasing both.

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/updates/change_tracking.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "chart/model/feature_links.h"
#include "chart/updates/change_recorders.h"
#include "chart/updates/update_application.h"
#include "chart/updates/update_files.h"
#include "chart/model/topology_form.h"
#include "chart/model/edit_recorders.h"
#include "chart/model/element_edit.h"
#include "support/tool/handler_chain.h"
#include "tests/chart/tracked_chart.h"

namespace {

// Drives change tracking on the fixture's chart, from the start of tracking to its release.
// Starting hangs a record on chart->topology.tracking and keeps a copy of the chart in it as the
// baseline, either open as duplicate or unopened as savedDuplicate. The open copy is counted by
// useCount, so some tests take a second use through ch_CreateDuplicate to read the count after
// tracking has closed its own, and pay that use back with ch_CloseChart. Where the topology is
// freed while tracking goes on, the order is detach, free, load, reattach.
class ChangeTrackingTest : public chart::test::TrackedChartFixture {};

TEST_F(ChangeTrackingTest, StartMakesTheRecordAndTheDuplicate) {
  ChTrackingRecord* record = ch_StartChangeTracking(chart);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(chart->topology.tracking, record);
  EXPECT_EQ(chart->topology.owner, chart);
  EXPECT_EQ(record->state, kChTrackingStarted);
  EXPECT_NE(chart->topology.flags & kChTopoRecordUpdates, 0u);
  EXPECT_EQ(ch_GetEditCallback(table, 1), ch_RecordFeatureEdit);
  EXPECT_EQ(record->coordinateFactor, 10000000);

  _chart_* duplicate = record->duplicate;
  ASSERT_NE(duplicate, nullptr);
  EXPECT_STREQ(duplicate->name, "~~~ duplicate2 of tracked");
  EXPECT_EQ(duplicate->useCount, 1);
  // The way back from the duplicate to its source is this handler: it sits on the duplicate's own
  // chain and its userData is the source chart.
  ToolChainNode* handler = Tool_ChainFind(duplicate->ownerChain, kChDuplicateHandlerName);
  ASSERT_NE(handler, nullptr);
  EXPECT_EQ(handler->priority, 40);
  EXPECT_EQ(handler->userData, chart);
  EXPECT_EQ(duplicate->projection->code, chart->projection->code);
  EXPECT_NE(duplicate->projectionFuncs, nullptr);
  ASSERT_NE(duplicate->featureTable, nullptr);
  EXPECT_EQ(duplicate->featureTable->flags, 0u);  // the format type is not copied
  EXPECT_EQ(duplicate->topology.tables->edition, 77);

  // The same duplicate again: one more use, no fresh copy.
  EXPECT_EQ(ch_CreateDuplicate(nullptr, chart), duplicate);
  EXPECT_EQ(duplicate->useCount, 2);
  // Pays back the second use, so the count falls from 2 to the one use the tracking record holds.
  EXPECT_EQ(ch_CloseChart(duplicate), 0);
}

TEST_F(ChangeTrackingTest, TrackingAgainRenewsTheDuplicateAndReusesTheRecord) {
  ChTrackingRecord* record = ch_StartChangeTracking(chart);
  // Good only until tracking starts again below, since the restart renews the duplicate; the
  // pointer is read once more before that and not afterwards.
  _chart_* first = record->duplicate;
  std::int32_t node = 0;
  ASSERT_EQ(ch_CreateNode(topology(), &node, _xy_{5, 5}), CH_OK);
  EXPECT_EQ(first->topology.tables->nodes.live, 0);
  // A value that starting would not compute, so that the return to 10000000 shows up.
  ch_SetTrackingFactor(chart, 3);
  EXPECT_EQ(ch_StartChangeTracking(chart), record);
  EXPECT_EQ(record->coordinateFactor, 10000000);  // reset
  // A different address would prove little, because freed memory can be handed out again. The node
  // count shows the renewal: 0 in the first duplicate, 1 in this one.
  ASSERT_NE(record->duplicate, nullptr);
  EXPECT_EQ(record->duplicate->topology.tables->nodes.live, 1);  // the new baseline
}

// A baseline kept unopened costs only its save: it is the chart as it was
// when kept, opened (once) when asked for, renewed unopened by an update
// that completes, and freed with the tracking or the topology.
TEST_F(ChangeTrackingTest, ABaselineKeptUnopenedIsTheChartAsItWasKept) {
  ChTrackingRecord* record = ch_StartChangeTracking(chart);
  // Swaps the open duplicate for a saved one; the record holds one or the other, as the null
  // checks on both fields show.
  ch_KeepBaselineSaved(chart);
  EXPECT_EQ(record->duplicate, nullptr);  // the open one was closed
  ASSERT_NE(record->savedDuplicate, nullptr);
  std::int32_t node = 0;
  ASSERT_EQ(ch_CreateNode(topology(), &node, _xy_{5, 5}), CH_OK);
  // Asking for the baseline opens the saved copy and empties savedDuplicate. The node made after
  // the save is missing from it, and a second request returns the same chart instead of opening
  // another.
  _chart_* baseline = ch_TrackingBaseline(chart);
  ASSERT_NE(baseline, nullptr);
  EXPECT_EQ(record->savedDuplicate, nullptr);
  EXPECT_EQ(baseline->topology.tables->nodes.live, 0);
  EXPECT_EQ(ch_TrackingBaseline(chart), baseline);

  ch_KeepBaselineSaved(chart);  // from the chart with its node
  ASSERT_EQ(ch_CreateNode(topology(), &node, _xy_{6, 6}), CH_OK);
  ChUpdateFile* blank = ch_NewHeldUpdate(chart);
  ASSERT_NE(blank, nullptr);
  // The update is accepted only with the number after lastUpdate and the chart's own edition, so
  // both are taken from the topology.
  blank->number = static_cast<std::uint16_t>(topology()->tables->lastUpdate + 1);
  blank->edition = static_cast<std::uint32_t>(topology()->tables->edition);
  ASSERT_NE(ch_AddUpdateRecord(chart, blank->number), nullptr);  // a blank update: it completes at once
  ASSERT_EQ(ch_ApplyUpdate(chart, blank, kChApplyStop), kChUpdateComplete);
  EXPECT_EQ(record->duplicate, nullptr);
  ASSERT_NE(record->savedDuplicate, nullptr);
  // The copy saved before the second node held one node. Finding two here shows that the finished
  // update saved the chart anew.
  EXPECT_EQ(ch_TrackingBaseline(chart)->topology.tables->nodes.live, 2);
  // Frees the record too, so from here on the baseline is asked for through the chart and not
  // through record.
  ch_DropTracking(chart);
  EXPECT_EQ(ch_TrackingBaseline(chart), nullptr);
}

TEST_F(ChangeTrackingTest, CoordinateFactorOnlyForScaledDegrees) {
  struct Case {
    const char* name;
    double latDivisor;
    std::uint32_t comf;
    bool projected;
    std::int32_t factor;
  };
  // One condition differs from the first row in each of the others: the divisor, comf, or the
  // projection. Failing one of them is enough for -1.
  const Case cases[] = {
      {"scaled degrees", 1.0, 10000000, false, 10000000},
      {"divisor 2", 2.0, 10000000, false, -1},
      {"other COMF", 1.0, 1000, false, -1},
      {"projected", 1.0, 10000000, true, -1},
  };
  for (const Case& c : cases) {
    if (c.projected) {
      // Only the code is changed. The rest of the projection is still what the row before set with
      // divisor 1, so this row must come after one that passes through Geod_InitNoProjection.
      chart->projection->code = kGeodCodeSg;
    } else {
      Geod_InitNoProjection(0.9, 0.2, 10000000, c.latDivisor, 10000000, 1, 1e7, 1, "W84", chart->projection);
    }
    table->datasetParams->comf = c.comf;
    // The chart stays tracked from row to row; each start computes the factor again on the record
    // that is already there.
    ASSERT_NE(ch_StartChangeTracking(chart), nullptr);
    EXPECT_EQ(chart->topology.tracking->coordinateFactor, c.factor) << c.name;
  }
  // -1 is the factor the projected row left on the record, and without a chart the answer is 0.
  EXPECT_EQ(ch_SetTrackingFactor(chart, 5), -1);
  EXPECT_EQ(ch_SetTrackingFactor(nullptr, 5), 0);
}

TEST_F(ChangeTrackingTest, DuplicateKeepsDeletedRowsWithoutBlock) {
  const std::int32_t kept = feature(chart::test::kBuoy);
  const std::int32_t gone = feature(chart::test::kBuoy);
  const std::int32_t slave = feature(chart::test::kBuoy);
  // The link can be read from both ends: kept names the other feature as its slave, and the copy
  // is asked from the slave's side, where the role is master.
  ASSERT_EQ(ch_AddFeatureLink(kept, slave, kChLinkSlave, table), 0);
  *ch_FeatureIdSlot(table, kept) = ChFeatureId{550, 9, 1, 0};
  // Deleted before tracking starts, so the copy has to deal with a free row in the middle of the
  // table.
  ASSERT_EQ(ch_DeleteFeature(chart, gone), 0);
  ASSERT_NE(ch_StartChangeTracking(chart), nullptr);
  ChFeatureTable* copy = chart->topology.tracking->duplicate->featureTable;
  // Free rows are copied as well, so a row number means the same feature in the chart and in the
  // duplicate. Three rows were made and one deleted, which leaves two features.
  ASSERT_EQ(copy->rowCount, table->rowCount);
  EXPECT_EQ(ch_FeatureCount(copy), 2);
  EXPECT_EQ(copy->records[gone].block, nullptr);
  // Attribute blocks, link lists and dataset parameters are separate copies, so later edits of the
  // chart do not reach the baseline. The dictionary is the exception: both tables point to the
  // same one.
  EXPECT_NE(copy->records[kept].block, table->records[kept].block);
  EXPECT_EQ(ch_GetFeatureCode(&copy->records[kept]), chart::test::kBuoy);
  EXPECT_EQ(copy->ids[kept], (ChFeatureId{550, 9, 1, 0}));
  EXPECT_EQ(ch_GetLinkRole(slave, kept, 0, copy), kChLinkMaster);
  EXPECT_NE(copy->linkLists[kept], table->linkLists[kept]);
  EXPECT_EQ(ch_ChartDictionary(copy, 0), dictionary);
  EXPECT_NE(copy->datasetParams, table->datasetParams);
  EXPECT_STREQ(copy->datasetParams->updn, "0");
}

TEST_F(ChangeTrackingTest, FreeingATrackedTopologyClosesItsDuplicate) {
  ChTrackingRecord* record = ch_StartChangeTracking(chart);
  _chart_* duplicate = record->duplicate;
  // Without this use, freeing the topology would close the duplicate for good and its count could
  // not be read.
  ASSERT_EQ(ch_CreateDuplicate(nullptr, chart), duplicate);  // a second use
  ch_FreeTopology(&chart->topology);
  EXPECT_EQ(duplicate->useCount, 1);  // one use closed
  EXPECT_EQ(chart->topology.tracking, nullptr);
  EXPECT_EQ(ch_CloseChart(duplicate), 0);  // the last close frees it
  ch_FreeTopology(nullptr);
}

TEST_F(ChangeTrackingTest, DropTrackingEndsTrackingAndHeldUpdates) {
  ASSERT_NE(ch_StartChangeTracking(chart), nullptr);
  std::int32_t node = 0;
  ASSERT_EQ(ch_CreateNode(topology(), &node, _xy_{5, 5}), CH_OK);
  ChUpdateFile* held = ch_NewHeldUpdate(chart);
  // The number has to be set first, because ch_AddUpdateRecord finds the update by it.
  held->number = 1;
  ASSERT_NE(ch_AddUpdateRecord(chart, 1), nullptr);
  ch_DropTracking(chart);
  EXPECT_EQ(chart->topology.tracking, nullptr);
  EXPECT_EQ(chart->topology.flags & kChTopoRecordUpdates, 0u);
  EXPECT_EQ(table->heldUpdateCount, 0);
  EXPECT_EQ(table->heldUpdates, nullptr);
  // Untracked, edits write nothing and still work.
  ASSERT_EQ(ch_CreateNode(topology(), &node, _xy_{6, 6}), CH_OK);
}

TEST_F(ChangeTrackingTest, ChartWithoutFeatureTableIsNotTracked) {
  ChFeatureTable* own = chart->featureTable;
  chart->featureTable = nullptr;
  EXPECT_EQ(ch_StartChangeTracking(chart), nullptr);
  // Put back so that the chart has its table again when the fixture takes it down.
  chart->featureTable = own;
  EXPECT_EQ(ch_StartChangeTracking(nullptr), nullptr);
}

TEST_F(ChangeTrackingTest, FailedFillClosesTheHalfFilledDuplicate) {
  const GeodProjection record{};
  _chart_* empty = ch_CreateChart("empty source", &record, 0);  // no topology to copy
  EXPECT_EQ(ch_CreateDuplicate("copy of nothing", empty), nullptr);
  // The registry holds no chart of that name afterwards.
  ToolRegFolder* folder = Tool_RegOpenFolder(nullptr, kChChartFolder, 0);
  // Looks the name up under the folder's lock; a null answer means that the failed copy left no
  // entry behind.
  EXPECT_EQ(Tool_RegLockEntry(folder, "copy of nothing", 0), nullptr);
  Tool_RegUnlockFolder(folder, 0);
  Tool_HeapDestroy(empty->heap);
}

TEST_F(ChangeTrackingTest, HandlerAnswersByMessage) {
  EXPECT_EQ(ch_DuplicateHandler(nullptr, chart, TOOL_CHAIN_JOIN, 0, nullptr), 0);
  EXPECT_EQ(ch_DuplicateHandler(nullptr, chart, TOOL_CHAIN_LEAVE, 0, nullptr), 0);
  // A message that is neither join nor leave gets an error, not 0.
  EXPECT_EQ(ch_DuplicateHandler(nullptr, chart, 1234, 0, nullptr), kChErrLoadFailed);
}

// An undo step frees the topology and loads it again from a saved block: the
// chart stays tracked, with the same baseline and its applied updates.
TEST_F(ChangeTrackingTest, TrackingOutlivesAReloadOfTheTopology) {
  ChTrackingRecord* record = ch_StartChangeTracking(chart);
  ASSERT_NE(record, nullptr);
  _chart_* duplicate = record->duplicate;
  // Starting tracking would give 10000000 here, so a 5 after the reload can only have been carried
  // over.
  ch_SetTrackingFactor(chart, 5);
  const char payload[] = "record bytes";
  // One block for node and payload: the 13 bytes of text, ending zero included, follow directly
  // behind the node. It lies on the element heap and so does not outlive the topology.
  void* block = Tool_HeapAllocFlags(topology()->elementHeap, sizeof(ChAppliedUpdate) + sizeof payload,
                                    TOOL_HEAP_ZERO_MEMORY);
  auto* applied = new (block) ChAppliedUpdate{};
  applied->number = 3;
  applied->payload = reinterpret_cast<std::uint8_t*>(applied + 1);
  applied->payloadLength = sizeof payload;
  std::memcpy(applied->payload, payload, sizeof payload);
  record->appliedUpdates = applied;
  std::size_t length = 0;
  std::uint8_t* saved = ch_SaveTopology(topology(), &length);
  ASSERT_NE(saved, nullptr);

  ChTrackingCarry carry;
  // Must come before the topology is freed. ch_FreeTopology closes the duplicate of a topology
  // that is still tracked, and the baseline would be lost.
  ch_DetachTracking(chart, carry);
  ch_FreeTopology(topology());
  EXPECT_EQ(duplicate->useCount, 1) << "the baseline stays open while the topology is away";
  ASSERT_EQ(ch_LoadTopology(topology(), saved, length, nullptr, 0), 0);
  Tool_HeapFree(Tool_ProcessHeap(), saved);
  ASSERT_EQ(ch_ReattachTracking(chart, carry), CH_OK);

  // Read from the chart again, because the old record went away with the topology it belonged to.
  const ChTrackingRecord* again = chart->topology.tracking;
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->duplicate, duplicate);
  EXPECT_EQ(again->state, kChTrackingStarted);
  EXPECT_EQ(again->coordinateFactor, 5);
  EXPECT_NE(chart->topology.flags & kChTopoRecordUpdates, 0u);
  EXPECT_EQ(chart->topology.owner, chart);
  ASSERT_NE(again->appliedUpdates, nullptr);
  EXPECT_EQ(again->appliedUpdates->number, 3);
  EXPECT_EQ(again->appliedUpdates->next, nullptr);
  ASSERT_EQ(again->appliedUpdates->payloadLength, sizeof payload);
  EXPECT_STREQ(reinterpret_cast<const char*>(again->appliedUpdates->payload), payload);
  // Copying the node byte for byte would leave payload pointing into the freed heap; the pointer
  // has to be set anew to the bytes behind the new node.
  EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(again->appliedUpdates->payload),
            reinterpret_cast<const std::uint8_t*>(again->appliedUpdates + 1))
      << "the payload lives behind its node on the new heap";
  ch_DropTracking(chart);
}

TEST_F(ChangeTrackingTest, AReloadThatFailedEndsTrackingAndClosesTheBaseline) {
  ChTrackingRecord* record = ch_StartChangeTracking(chart);
  ASSERT_NE(record, nullptr);
  _chart_* duplicate = record->duplicate;
  ASSERT_EQ(ch_CreateDuplicate(nullptr, chart), duplicate);  // a second use, to watch the count
  ChTrackingCarry carry;
  ch_DetachTracking(chart, carry);
  ch_FreeTopology(topology());
  // No topology was loaded in between, so there is nothing to hang the record on. The carried use
  // is closed all the same, which takes the count from 2 to 1.
  EXPECT_EQ(ch_ReattachTracking(chart, carry), CH_NO_MEMORY);
  EXPECT_EQ(chart->topology.tracking, nullptr);
  EXPECT_EQ(duplicate->useCount, 1) << "the carried use is closed";
  EXPECT_EQ(ch_CloseChart(duplicate), 0);

  // Detaching an untracked chart leaves the carry empty, and reattaching an empty carry succeeds
  // even though the topology is still gone.
  ChTrackingCarry none;
  ch_DetachTracking(chart, none);
  EXPECT_FALSE(none.present);
  EXPECT_EQ(ch_ReattachTracking(chart, none), CH_OK);
}

}  // namespace
