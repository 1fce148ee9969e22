/*
 * Checks a pool that stores fixed-size records once each and hands out indices from 1, so 0 is
 * free to mean failure. Adding a record whose bytes are already stored returns its existing index,
 * and a stored record keeps its address while the pool grows.
 */
#include "support/tool/record_pool.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct Record {
  unsigned char bytes[12];
};

// Records are compared as raw bytes, so all 12 are given a value. The last byte is set apart from
// the zero fill so that a copy cut short would show.
Record recordOf(int value) {
  Record record{};
  std::memcpy(record.bytes, &value, sizeof value);
  record.bytes[11] = 0xEE;
  return record;
}

TEST(RecordPool, StoresEachDistinctRecordOnce) {
  ToolRecordPool* pool = Tool_PoolCreate(16, sizeof(Record));
  ASSERT_NE(pool, nullptr);
  Record a = recordOf(1);
  EXPECT_EQ(Tool_PoolAdd(pool, &a), 1);
  EXPECT_EQ(Tool_PoolAdd(pool, &a), 1);  // from the cache
  const Record b = recordOf(2);
  EXPECT_EQ(Tool_PoolAdd(pool, &b), 2);
  EXPECT_EQ(Tool_PoolAdd(pool, &a), 1);  // from the map
  EXPECT_EQ(Tool_PoolGet(pool, 3), nullptr);  // one copy each: nothing at 3

  const void* stored = Tool_PoolGet(pool, 1);
  ASSERT_NE(stored, nullptr);
  EXPECT_NE(stored, &a);
  // Changes only the caller's record: the stored one still equals recordOf(1), and adding the
  // changed bytes gives the new index 3.
  a.bytes[0] = 99;  // the pool keeps its own copy
  const Record original = recordOf(1);
  EXPECT_EQ(std::memcmp(stored, &original, sizeof original), 0);
  EXPECT_EQ(Tool_PoolAdd(pool, &a), 3);  // now a different record
  Tool_PoolDestroy(pool);
}

TEST(RecordPool, IndicesRunAcrossBlocksAndRecordsNeverMove) {
  ToolRecordPool* pool = Tool_PoolCreate(16, sizeof(Record));
  const void* first = nullptr;
  // With blocks of 16, forty records fill two blocks and part of a third, and record 17 is the
  // first of the second block.
  for (int i = 1; i <= 40; ++i) {
    const Record record = recordOf(i);
    ASSERT_EQ(Tool_PoolAdd(pool, &record), i);
    if (i == 1) first = Tool_PoolGet(pool, 1);
  }
  EXPECT_EQ(Tool_PoolGet(pool, 1), first);
  const Record seventeenth = recordOf(17);
  EXPECT_EQ(std::memcmp(Tool_PoolGet(pool, 17), &seventeenth, sizeof seventeenth), 0);
  EXPECT_EQ(Tool_PoolAdd(pool, &seventeenth), 17);
  // Valid indices are 1 to 40 here, so these lie just outside both ends.
  for (int index : {0, -1, 41}) EXPECT_EQ(Tool_PoolGet(pool, index), nullptr) << index;
  Tool_PoolDestroy(pool);
}

TEST(RecordPool, BadArguments) {
  EXPECT_EQ(Tool_PoolCreate(0, 4), nullptr);
  EXPECT_EQ(Tool_PoolCreate(16, 0), nullptr);
  EXPECT_EQ(Tool_PoolCreate(-1, 4), nullptr);
  const Record record = recordOf(1);
  EXPECT_EQ(Tool_PoolAdd(nullptr, &record), 0);
  EXPECT_EQ(Tool_PoolGet(nullptr, 1), nullptr);
  EXPECT_EQ(Tool_PoolDestroy(nullptr), 0);
  ToolRecordPool* pool = Tool_PoolCreate(1, 4);
  EXPECT_EQ(Tool_PoolAdd(pool, nullptr), 0);
  Tool_PoolDestroy(pool);
}

}  // namespace
