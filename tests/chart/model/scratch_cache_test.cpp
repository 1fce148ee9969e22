/*
 * Checks the per-topology cache of scratch blocks through its slots and the heap behind it. A
 * slot's state is 0 when empty, the block size when the block is free, and the negated size while
 * it is lent. Freeing a cached block only turns the sign, so a later request can get the same
 * block.
 */
#include "chart/model/scratch_cache.h"

#include <gtest/gtest.h>

#include "tests/chart/topology_builder.h"

namespace {

using chart::test::TopologyBuilder;

TEST(ScratchCache, LendsGranulesAndReusesFreedBlocks) {
  TopologyBuilder topo;
  ChTopology* t = topo.get();
  void* block = ch_TempAlloc(t, 1024);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(t->scratch[kChScratchSlots - 1].state, -2048);  // the last empty slot, one granule more
  EXPECT_EQ(platform::win::heapSize(t->elementHeap, block), 2048u);
  ch_TempFree(t, block);
  EXPECT_EQ(t->scratch[kChScratchSlots - 1].state, 2048);
  EXPECT_EQ(ch_TempAlloc(t, 1500), block);  // the same block again
  EXPECT_EQ(t->scratch[kChScratchSlots - 1].state, -2048);
  ch_TempFree(t, block);
}

TEST(ScratchCache, PicksTheSmallestSurplusAndRecyclesTooSmallBlocks) {
  TopologyBuilder topo;
  ChTopology* t = topo.get();
  void* big = ch_TempAlloc(t, 5000);     // 5120
  void* small = ch_TempAlloc(t, 2000);   // 2048
  void* medium = ch_TempAlloc(t, 3000);  // 3072
  ch_TempFree(t, big);
  ch_TempFree(t, small);
  ch_TempFree(t, medium);
  // Both 3072 and 5120 can hold 2500 bytes; the smaller is lent.
  EXPECT_EQ(ch_TempAlloc(t, 2500), medium);
  EXPECT_EQ(ch_TempAlloc(t, 100), small);
  ch_TempFree(t, small);
  // Too large for every free block: the too-small free block's slot is recycled.
  void* larger = ch_TempAlloc(t, 9000);
  ASSERT_NE(larger, nullptr);
  int nineK = 0, empties = 0;
  for (const ChScratchSlot& slot : t->scratch) {
    // 9000 bytes round up to nine granules of 1024, which is 9216.
    if (slot.state == -9216) ++nineK;
    if (slot.state == 0) ++empties;
  }
  EXPECT_EQ(nineK, 1);
  // The blocks of 5120, 3072 and 9216 bytes hold the three used slots.
  EXPECT_EQ(empties, kChScratchSlots - 3);
}

TEST(ScratchCache, WhenEverySlotIsLentPlainBlocksAreUsed) {
  TopologyBuilder topo;
  ChTopology* t = topo.get();
  void* lent[kChScratchSlots];
  // Ten bytes still take a whole granule, so these requests fill the slots with 1024-byte blocks.
  for (void*& block : lent) block = ch_TempAlloc(t, 10);
  const std::size_t blocks = platform::win::heapBlockCount(t->elementHeap);
  void* plain = ch_TempAlloc(t, 10);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(platform::win::heapSize(t->elementHeap, plain), 10u);
  ch_TempFree(t, plain);  // freed, not cached
  EXPECT_EQ(platform::win::heapBlockCount(t->elementHeap), blocks);
  for (void* block : lent) ch_TempFree(t, block);
  // Positive states show that the blocks were kept for reuse.
  for (const ChScratchSlot& slot : t->scratch) EXPECT_EQ(slot.state, 1024);
  ch_TempFree(t, nullptr);
}

}  // namespace
