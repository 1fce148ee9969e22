// The workbench's forms of the array operations.

#include <gtest/gtest.h>

#include <cstring>

#include "kwlib/workbench/kwlib.h"

namespace {

// Compares as unsigned, and the difference of two bytes cannot overflow an int.
int compareBytes(const void* a, const void* b) {
  return int(*static_cast<const unsigned char*>(a)) - int(*static_cast<const unsigned char*>(b));
}

TEST(WorkbenchArray, The257thAddGrowsTheBlockOnce) {
  cArray array;
  cArray_InitDefault(&array);
  std::uint32_t index = 99;
  const unsigned char value = 1;
  ASSERT_NE(cArray_Add(&array, &index, &value), nullptr);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(array.capacity, 256u);
  EXPECT_EQ(array.reallocCount, 1);
  // These 255 adds fill the first block exactly to 256, so no second allocation may happen yet.
  for (int i = 1; i < 256; ++i) cArray_Add(&array, nullptr, &value);
  EXPECT_EQ(array.reallocCount, 1);
  ASSERT_NE(cArray_Add(&array, &index, &value), nullptr);
  EXPECT_EQ(index, 256u);
  EXPECT_EQ(array.capacity, 512u);
  EXPECT_EQ(array.reallocCount, 2);
  cArray_Empty(&array);  // the grown block is exchanged once
  EXPECT_EQ(array.reallocCount, 0);
  EXPECT_EQ(array.capacity, 512u);
  cArray_Free(&array);
}

TEST(WorkbenchArray, AddNGrowsByAtLeastTheItemsAdded) {
  cArray array;
  cArray_Init(&array, 2, 0);
  std::uint32_t index = 99;
  // With a step of 0 the block must grow by the 1000 items themselves; the null source adds items
  // without giving their content.
  ASSERT_NE(cArray_AddN(&array, 1000, &index, nullptr), nullptr);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(array.capacity, 1000u);
  cArray_Free(&array);
}

TEST(WorkbenchArray, AddStrZPadsToWholeWords) {
  cArray text;
  cArray_InitDefault(&text);
  std::uint32_t index = 99;
  // Four letters and the terminator make 5 bytes, which padding raises to 8.
  const char* copy = cArray_AddStrZ(&text, 0, &index, "abcd", true);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(text.count, 8u);
  EXPECT_EQ(std::memcmp(text.items, "abcd\0\0\0\0", 8), 0);
  cArray_AddStrZ(&text, 0, &index, "abcd", false);
  EXPECT_EQ(index, 8u);
  // Without padding the second copy takes 5 bytes after the first 8.
  EXPECT_EQ(text.count, 13u);
  cArray_AddStrZ(&text, 2, nullptr, nullptr, false);  // a null text is "", whatever its length
  EXPECT_EQ(text.count, 14u);
  cArray wide;
  cArray_Init(&wide, 2, 4);
  // Byte text is refused by an array whose items are 2 bytes wide.
  EXPECT_EQ(cArray_AddStrZ(&wide, 0, nullptr, "x", false), nullptr);
  cArray_Free(&text);
  cArray_Free(&wide);
}

TEST(WorkbenchArray, MoveLeavesADefaultByteArray) {
  cArray source, destination;
  cArray_Init(&source, 2, 8);
  cArray_Init(&destination, 4, 4);
  cArray_AddN(&source, 3, nullptr, u"abc");
  cArray_AddN(&destination, 2, nullptr, nullptr);
  // Kept to show that the move hands over the block itself and does not copy the items.
  void* block = source.items;
  cArray_Move(&destination, &source);
  EXPECT_EQ(destination.items, block);
  EXPECT_EQ(destination.itemSize, 2);
  EXPECT_EQ(destination.count, 3u);
  EXPECT_EQ(source.itemSize, 1);
  EXPECT_EQ(source.step, 256u);
  EXPECT_EQ(source.items, nullptr);
  EXPECT_EQ(source.count, 0u);
  // The source owns no block after the move, so just the destination is freed.
  cArray_Free(&destination);
}

TEST(WorkbenchArray, SortRangeFromStart) {
  cArray array;
  cArray_InitDefault(&array);
  cArray_AddN(&array, 6, nullptr, "fedcba");
  cArray_Sort(&array, compareBytes, 2, 0);  // n 0 does nothing
  EXPECT_EQ(std::memcmp(array.items, "fedcba", 6), 0);
  // The arguments are start and count, so only d and c at positions 2 and 3 change places.
  cArray_Sort(&array, compareBytes, 2, 2);
  EXPECT_EQ(std::memcmp(array.items, "fecdba", 6), 0);
  cArray_Sort(&array, compareBytes, 3, 100);  // clipped to the count
  EXPECT_EQ(std::memcmp(array.items, "fecabd", 6), 0);
  // A count of -1 sorts from the start position to the end.
  cArray_Sort(&array, compareBytes, 0, -1);
  EXPECT_EQ(std::memcmp(array.items, "abcdef", 6), 0);
  cArray_Free(&array);
}

}  // namespace
