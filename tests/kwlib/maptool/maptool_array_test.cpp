// The map tool's forms of the array operations.

#include <gtest/gtest.h>

#include <cstring>

#include "kwlib/maptool/kwlib.h"

namespace {

// Compares as unsigned bytes; the difference of two such values cannot overflow an int.
int compareBytes(const void* a, const void* b) {
  return int(*static_cast<const unsigned char*>(a)) - int(*static_cast<const unsigned char*>(b));
}

TEST(MapToolArray, AddReportsIndexAndGrowsByStep) {
  cArray array;
  cArray_InitBytes(&array);
  std::uint32_t index = 99;
  // The first add allocates one step of 256, and the 257th needs a second, which gives capacity
  // 512 after two reallocations. The index counts from zero, so the last item is 256.
  for (int i = 0; i < 257; ++i) ASSERT_NE(cArray_Add(&array, "x", &index), nullptr);
  EXPECT_EQ(index, 256u);
  EXPECT_EQ(array.capacity, 512u);
  EXPECT_EQ(array.reallocCount, 2);
  cArray_Free(&array);
  EXPECT_EQ(array.reallocCount, 0);
  EXPECT_EQ(array.step, 256u);  // kept by cArray_Free
}

TEST(MapToolArray, AddNAllocatesExactlyWhatALargeAppendNeeds) {
  cArray array{.itemSize = 4, .step = 256};
  std::uint32_t index = 99;
  // Whole steps of 256 would give 1024; a large append gets exactly its 1000 items.
  ASSERT_NE(cArray_AddN(&array, 1000, nullptr, &index), nullptr);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(array.capacity, 1000u);
  cArray_Free(&array);
}

TEST(MapToolArray, AddStrZAppendsTextAndTerminator) {
  cArray text;
  cArray_InitBytes(&text);
  std::uint32_t offset = 99;
  cArray_AddStrZ(&text, "ab", 0, &offset);
  // A length of 0 above took the whole text; 2 takes "cd" only. "ab" and its terminator fill 0 to
  // 2, so this copy starts at 3.
  const char* copy = cArray_AddStrZ(&text, "cdef", 2, &offset);
  EXPECT_EQ(offset, 3u);
  EXPECT_STREQ(copy, "cd");
  EXPECT_EQ(text.count, 6u);
  cArray_Free(&text);
}

TEST(MapToolArray, MoveKeepsTheSourcesShape) {
  cArray source{.itemSize = 2, .step = 8}, destination{.itemSize = 1, .step = 4};
  cArray_AddN(&source, 3, u"abc", nullptr);
  cArray_AddN(&destination, 5, nullptr, nullptr);
  // The destination takes over the items and their size, so only it is freed; the source stays
  // usable, but empty.
  cArray_Move(&destination, &source);
  EXPECT_EQ(destination.itemSize, 2);
  EXPECT_EQ(destination.count, 3u);
  EXPECT_EQ(source.itemSize, 2);
  EXPECT_EQ(source.step, 8u);
  EXPECT_EQ(source.owns, 1);
  EXPECT_EQ(source.items, nullptr);
  cArray_Free(&destination);
}

TEST(MapToolArray, SortsTheFirstItems) {
  cArray array;
  cArray_InitBytes(&array);
  cArray_AddN(&array, 5, "edcba", nullptr);
  // Only "edc" is sorted, and "ba" stays behind it. The count of 100 below is cut to the five
  // items present.
  cArray_Sort(&array, 3, compareBytes);
  EXPECT_EQ(std::memcmp(array.items, "cdeba", 5), 0);
  cArray_Sort(&array, 100, compareBytes);
  EXPECT_EQ(std::memcmp(array.items, "abcde", 5), 0);
  cArray_Free(&array);
}

}  // namespace
