/*
 * Checks small helpers for route records: a scan over a table with gaps, bit ranks, halved edge
 * bytes and zeroed item blocks. The tests are independent of one another and compare results with
 * values worked out by hand. The block helpers go together: an allocation hands over a zeroed
 * block, and a release clears both the pointer and the count.
 */
#include "chart/model/detail/feature_rows.h"
#include "kwlib/memory/route_records.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(RouteRecords, SlotTableSkipsEmptySlots) {
  int a = 1, b = 2;
  cSlotTable table;
  cSlotTable_Clear(&table);
  table.slots[0] = &a;
  table.slots[2] = &b;
  table.count = 3;
  // Next moves this past the slot it returns, so the following call goes on from there.
  std::uint32_t position = 0;
  EXPECT_EQ(cSlotTable_Next(&table, &position), &a);
  EXPECT_EQ(cSlotTable_Next(&table, &position), &b);
  EXPECT_EQ(cSlotTable_Next(&table, &position), nullptr);
  // Slots at or past the count are not handed out.
  table.slots[5] = &a;
  position = 3;
  EXPECT_EQ(cSlotTable_Next(&table, &position), nullptr);
  cSlotTable_Clear(&table);
  EXPECT_EQ(table.count, 0u);
  EXPECT_EQ(table.slots[2], nullptr);
}

TEST(RouteRecords, BitRankMapGivesTheRankOfEachSetBit) {
  // Clear positions hold 255. In 0b1010 bit 1 has rank 0 and bit 3 has rank 1. With bits = 2 the
  // upper half of 0b1111 is ignored, and 40 bits are cut to 32.
  struct Case {
    std::uint32_t mask, bits;
    std::vector<int> ranks;  // the first positions; all later ones are 255
    int setBits;
  } cases[] = {{0b1010, 4, {255, 0, 255, 1}, 2},
               {0b1111, 2, {0, 1, 255, 255}, 2},
               {0xFFFFFFFFu, 40, {0, 1, 2, 3}, 32},
               {0, 32, {255}, 0}};
  for (const Case& c : cases) {
    BitRankMap map;
    BitRankMap_Init(&map, c.mask, c.bits);
    EXPECT_EQ(map.setBits, c.setBits);
    for (std::size_t i = 0; i < 32; ++i) {
      // With a full mask the rank equals the position, which spares that case a list of 32 ranks.
      const int expected = i < c.ranks.size() ? c.ranks[i] : (c.mask == 0xFFFFFFFFu ? int(i) : 255);
      EXPECT_EQ(map.map[i], expected) << "mask " << c.mask << " position " << i;
    }
  }
}

TEST(RouteRecords, EdgeBytesHalveTheSideOfTheEdge) {
  // A record is three bytes, and the edge number picks the record: edge 1 reads byte 3, 10 / 2 =
  // 5, and edge -1 the byte after it, 21 / 2 = 10. Edge 3 lies past records 0 to 2, and INT32_MIN
  // has no positive counterpart in 32 bits.
  const std::uint8_t table[] = {0, 0, 0, 10, 21, 7, 255, 4, 0};
  EXPECT_EQ(EdgeBytes_Half(table, 3, 1), 5);
  EXPECT_EQ(EdgeBytes_Half(table, 3, -1), 10);
  EXPECT_EQ(EdgeBytes_Half(table, 3, 2), 127);
  EXPECT_EQ(EdgeBytes_Half(table, 3, -2), 2);
  EXPECT_EQ(EdgeBytes_Half(table, 3, 3), 0) << "outside the table";
  EXPECT_EQ(EdgeBytes_Half(table, 3, INT32_MIN), 0);
}

TEST(RouteRecords, ZeroedItemBlocksAndTheirRelease) {
  // A made-up address, to show that a count of 0 succeeds and still overwrites the pointer with
  // null.
  void* block = reinterpret_cast<void*>(1);
  EXPECT_TRUE(Bytes3_Alloc(&block, 0, "test", 1));
  EXPECT_EQ(block, nullptr);
  ASSERT_TRUE(Bytes3_Alloc(&block, 5, "test", 1));
  for (int i = 0; i < 15; ++i) EXPECT_EQ(static_cast<std::uint8_t*>(block)[i], 0);
  CountedBlock counted{5, block};
  CountedBlock_Release(&counted);
  EXPECT_EQ(counted.block, nullptr);
  EXPECT_EQ(counted.count, 0u);
  EXPECT_FALSE(Ptr_IsSet(counted.block));
  ASSERT_TRUE(Bytes4_Alloc(&block, 3, "test", 1));
  EXPECT_TRUE(Ptr_IsSet(block));
  CountedBlockWithCapacity withCapacity{3, 3, block};
  CountedBlock_Release(&withCapacity);
  EXPECT_EQ(withCapacity.block, nullptr);
  EXPECT_EQ(withCapacity.count, 0u);
  void* nothing = nullptr;
  Block_Delete(&nothing);
  EXPECT_EQ(nothing, nullptr);
}

}  // namespace
