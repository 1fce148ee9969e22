// Reserving room for a bulk of objects and elements: rows appended with
// blocks of their own, every object keeping its attributes, and the
// reservation marks set and cleared.

#include "chart/model/chart_reserve.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_table.h"
#include "chart/model/topology.h"
#include "tests/chart/feature_fixture.h"

namespace {

using chart::test::AttrValue;

class ChartReserveTest : public chart::test::FeatureFixture {};

// Growth must be exact: 700 objects add 700 rows and 700 blocks, whatever the table held before,
// and live objects must come through with their own attribute data.
TEST_F(ChartReserveTest, RowsAndBlocksAreAppendedAndObjectsKeepTheirAttributes) {
  std::vector<std::int32_t> rows;
  // The loop index k goes into the first value byte, so the check after the reservation can tell
  // whether a row still holds its own attributes or those of another row.
  for (std::uint8_t k = 0; k < 5; ++k)
    rows.push_back(feature(chart::test::kBuoy, {AttrValue{chart::test::kCount, 6, {k, 0, 0, 0}}}));
  // One deleted row among live ones shows that a reservation neither revives nor drops rows. Five
  // objects less this one leave the 4 counted below.
  ch_DeleteFeature(chart, rows[1]);
  // Taken after the deletion and just before the call, so the differences below come from the
  // reservation alone.
  const std::int32_t rowsBefore = table->rowCount, blocksBefore = table->blockCount;
  const std::int32_t edgesBefore = chart->topology.tables->edges.capacity;

  ASSERT_EQ(ChartReserveCapacity(chart, 0, 5000, 10, 2, 700), 0);
  EXPECT_EQ(table->rowCount, rowsBefore + 700);
  EXPECT_EQ(table->blockCount, blocksBefore + 700);
  EXPECT_NE(table->flags & kChReservedRowsMark, 0u);
  EXPECT_NE(chart->topology.flags & kChTopoAppendOnly, 0u);
  // Only a lower bound is checked here, so the edge table may grow by more than the 5000 asked
  // for.
  EXPECT_GE(chart->topology.tables->edges.capacity, edgesBefore + 5000);
  EXPECT_EQ(ch_FeatureCount(table), 4);
  for (std::uint8_t k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    // Records are looked up by row number after the reservation, not through pointers kept from
    // before it, because growing may move the arrays.
    const ChFeature* record = at(rows[k]);
    if (k == 1) {
      EXPECT_FALSE(record->flags & kChFeatureLive);
      continue;
    }
    ASSERT_TRUE(record->flags & kChFeatureLive);
    // A record points into the block array. If that array moved while growing and the pointer
    // stayed as it was, it would fall outside blocks to blocks + blockCount.
    EXPECT_GE(record->block, table->blocks);
    EXPECT_LT(record->block, table->blocks + table->blockCount);
    std::uint8_t type = 0;
    const std::uint8_t* value = ch_FindAttrValue(record->block->list, chart::test::kCount, &type);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value[0], k);
  }
  // The appended rows start at the old row count. Each must be free and have no link list, or a
  // later object would inherit one.
  for (std::int32_t row = rowsBefore; row < table->rowCount; ++row) {
    ASSERT_FALSE(at(row)->flags & kChFeatureLive) << row;
    ASSERT_EQ(table->linkLists[row], nullptr);
  }

  // Ending the reservation clears both marks and numbers the objects.
  ASSERT_EQ(ChartReserveCapacity(chart, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(table->flags & kChReservedRowsMark, 0u);
  EXPECT_EQ(chart->topology.flags & kChTopoAppendOnly, 0u);
  // Ending the reservation does not give rows back: the 700 stay in the table.
  EXPECT_EQ(table->rowCount, rowsBefore + 700);
}

TEST_F(ChartReserveTest, ANegativeObjectCountEndsTheReservationLikeZero) {
  const std::int32_t row = feature(chart::test::kBuoy, {});
  ASSERT_EQ(ChartReserveCapacity(chart, 0, 0, 0, 0, 10), 0);
  ASSERT_NE(table->flags & kChReservedRowsMark, 0u);
  // The two -1 values act differently. As object count the last one ends the reservation, while
  // the one for elements is simply not 0 and so sets the append-only flag.
  ASSERT_EQ(ChartReserveCapacity(chart, 0, -1, 0, 0, -1), 0);
  EXPECT_EQ(table->flags & kChReservedRowsMark, 0u);
  // The number given is the row plus 1, so the object in row 3 would be found under 4.
  EXPECT_EQ(ch_FindFeatureByUserValue(table, static_cast<std::uint32_t>(row) + 1), at(row)) << "numbered";
  EXPECT_NE(chart->topology.flags & kChTopoAppendOnly, 0u) << "any element count that is not 0 sets the flag";
}

TEST_F(ChartReserveTest, NothingToReserveInAndBadCounts) {
  // Zero objects is a valid request and returns 0; a negative count or a null chart returns 1.
  EXPECT_EQ(ChartReserveObjects(chart, 0), 0);
  EXPECT_EQ(ChartReserveObjects(chart, -1), 1);
  EXPECT_EQ(ChartReserveObjects(nullptr, 5), 1);
  EXPECT_EQ(ChartReserveCapacity(nullptr, 1, 1, 1, 1, 1), 1);
  const std::int32_t rowsBefore = table->rowCount;
  // Added to a positive row count, INT32_MAX would overflow 32 bits. The request must be refused
  // before the table is touched, hence the unchanged row count.
  EXPECT_EQ(ChartReserveObjects(chart, INT32_MAX), 1);
  EXPECT_EQ(table->rowCount, rowsBefore);
}

// Pages made ahead reach both of the chart's heaps while wanted, and only
// then: none before, none when not wanted, none once it has ended.
TEST_F(ChartReserveTest, PagesAreMadeAheadForBothHeapsOnlyWhileWanted) {
  // Chunks taken ahead can only be counted where the heap carves small blocks out of chunks
  // itself.
  if (!platform::win::heapCarvesSmallBlocks()) GTEST_SKIP() << "every block is malloc's own";
  ToolHeap* heaps[] = {chart->topology.elementHeap, table->heap};
  // With one heap behind both pointers the two counters would be the same and the test would prove
  // nothing about the second.
  ASSERT_NE(heaps[0], heaps[1]);
  // Small blocks in bursts with pauses, so that made chunks are ready when
  // a heap comes for them.
  const auto fill = [&](bool waitForChunks) {
    // A full run is 400 bursts of 200 blocks of 48 bytes, 3,840,000 bytes per heap. No block is
    // freed, so the heaps keep needing new room.
    for (int burst = 0; burst < 400; ++burst) {
      for (ToolHeap* heap : heaps)
        for (int k = 0; k < 200; ++k) ASSERT_NE(Tool_HeapAlloc(heap, 48), nullptr);
      // Without waiting, the bursts run through with no pause and no early end, so a count of zero
      // is not due to too little allocation.
      if (!waitForChunks) continue;
      // Waiting ends as soon as both heaps have taken two chunks. If that never happens the loop
      // runs out and the expectations after it fail.
      if (platform::win::heapChunksTakenAhead(heaps[0]) >= 2 && platform::win::heapChunksTakenAhead(heaps[1]) >= 2)
        return;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  };
  const auto taken = [&] {
    return std::pair{platform::win::heapChunksTakenAhead(heaps[0]), platform::win::heapChunksTakenAhead(heaps[1])};
  };
  {
    // The object works by its lifetime, so the allocations have to happen inside these braces.
    const ChartPagesAhead notWanted(chart, false);
    fill(false);
  }
  // Covers two cases at once: allocations made before this point and those made while the object
  // said not wanted.
  ASSERT_EQ(taken(), std::pair(std::size_t{0}, std::size_t{0}));
  {
    const ChartPagesAhead wanted(chart, true);
    fill(true);
  }
  const auto whileWanted = taken();
  EXPECT_GE(whileWanted.first, 2u);
  EXPECT_GE(whileWanted.second, 2u);
  // The object is gone here, so another full run of allocations must leave both counters exactly
  // where they were.
  fill(false);
  EXPECT_EQ(taken(), whileWanted);
}

}  // namespace
