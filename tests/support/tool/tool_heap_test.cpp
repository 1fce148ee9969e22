/*
 * Pins down how the heap wrapper treats zero sizes, null arguments and oversized requests, and how
 * its duplicates behave. Each test makes its own heap and destroys it at the end, so block counts
 * and sizes do not depend on the other test.
 */
#include "support/tool/tool_heap.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(ToolHeap, ZeroCountConventions) {
  ToolHeap* heap = Tool_HeapCreate(10240, 0);
  ASSERT_NE(heap, nullptr);
  EXPECT_NE(Tool_HeapAlloc(heap, 0), nullptr);
  // A zero count gives a real block from the plain call but null from the call with flags.
  EXPECT_EQ(Tool_HeapAllocFlags(heap, 0, TOOL_HEAP_ZERO_MEMORY), nullptr);
  void* block = Tool_HeapResize(heap, nullptr, 8, TOOL_HEAP_ZERO_MEMORY);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::memcmp(block, "\0\0\0\0\0\0\0\0", 8), 0);
  // Resizing to zero frees the block and returns null, which is why the count below is 1 and not
  // 2.
  EXPECT_EQ(Tool_HeapResize(heap, block, 0, 0), nullptr);
  EXPECT_EQ(platform::win::heapBlockCount(heap), 1u);  // only the empty block is left
  // SIZE_MAX / 2 times 4 does not fit in size_t, so the request must fail and not wrap.
  EXPECT_EQ(Tool_HeapCalloc(heap, SIZE_MAX / 2, 4), nullptr);
  EXPECT_NE(Tool_HeapDestroy(heap), 0);
}

TEST(ToolHeap, DuplicatesBytesAndTexts) {
  ToolHeap* heap = Tool_HeapCreate(0, 0);
  const char source[] = "abc";
  EXPECT_EQ(Tool_HeapMemDup(nullptr, nullptr, 4), nullptr);
  EXPECT_EQ(Tool_HeapMemDup(heap, source, 0), nullptr);
  // Four bytes take the terminator along, which lets the copy be compared as a string.
  auto* copy = static_cast<char*>(Tool_HeapMemDup(heap, source, 4));
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "abc");
  EXPECT_EQ(Tool_HeapStrDup(heap, nullptr), nullptr);
  char* empty = Tool_HeapStrDup(heap, "");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(platform::win::heapSize(heap, empty), 1u);
  EXPECT_EQ(empty[0], '\0');
  auto* grown = static_cast<char*>(Tool_HeapRealloc(heap, copy, 1000));
  EXPECT_STREQ(grown, "abc");
  EXPECT_NE(Tool_HeapFree(heap, grown), 0);
  Tool_HeapDestroy(heap);
}

}  // namespace
