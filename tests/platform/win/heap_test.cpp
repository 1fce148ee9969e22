#include "platform/win/heap.h"

#include <gtest/gtest.h>

#include <cstring>

namespace platform::win {
namespace {

TEST(Heap, DestroyFreesEveryBlock) {
  Heap* heap = heapCreate(10240, 0, false);
  ASSERT_NE(heap, nullptr);
  for (int i = 0; i < 1000; ++i) ASSERT_NE(heapAlloc(heap, 100 + i), nullptr);
  EXPECT_EQ(heapBlockCount(heap), 1000u);
  // The sanitizer build's leak checker fails this test if any block survives.
  EXPECT_TRUE(heapDestroy(heap));
  EXPECT_FALSE(heapDestroy(nullptr));
}

TEST(Heap, ZeroSizedBlocksAreDistinctAndFreeable) {
  Heap* heap = heapCreate(0, 0, false);
  void* a = heapAlloc(heap, 0);
  void* b = heapAlloc(heap, 0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(heapSize(heap, a), 0u);
  EXPECT_TRUE(heapFree(heap, a));
  EXPECT_EQ(heapBlockCount(heap), 1u);
  heapDestroy(heap);
}

TEST(Heap, ReallocKeepsContentsAndZeroesGrownTail) {
  Heap* heap = heapCreate(0, 0, false);
  auto* block = static_cast<char*>(heapAlloc(heap, 4));
  std::memcpy(block, "abcd", 4);
  block = static_cast<char*>(heapReAlloc(heap, block, 4096, kHeapZeroMemory));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::memcmp(block, "abcd", 4), 0);
  for (int i = 4; i < 4096; ++i) ASSERT_EQ(block[i], 0) << i;
  EXPECT_EQ(heapSize(heap, block), 4096u);
  EXPECT_EQ(heapReAlloc(heap, block, 8192, kHeapReallocInPlaceOnly), nullptr);
  EXPECT_EQ(heapSize(heap, block), 4096u);
  heapDestroy(heap);
}

TEST(Heap, MaximumSizeLimitsLiveBytes) {
  Heap* heap = heapCreate(0, 1000, false);
  void* a = heapAlloc(heap, 600);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(heapAlloc(heap, 600), nullptr);
  EXPECT_EQ(heapReAlloc(heap, a, 1001), nullptr);
  heapFree(heap, a);
  EXPECT_NE(heapAlloc(heap, 1000), nullptr);
  heapDestroy(heap);
}

TEST(Heap, BlockOfAnotherHeapIsRefused) {
  Heap* first = heapCreate(0, 0, false);
  Heap* second = heapCreate(0, 0, true);
  void* block = heapAlloc(first, 16, kHeapZeroMemory);
  EXPECT_FALSE(heapFree(second, block));
  EXPECT_EQ(heapReAlloc(second, block, 32), nullptr);
  EXPECT_TRUE(heapFree(first, block));
  EXPECT_FALSE(heapFree(first, nullptr));
  heapDestroy(first);
  heapDestroy(second);
}

TEST(Heap, ProcessHeapCannotBeDestroyed) {
  void* block = heapAlloc(processHeap(), 8);
  EXPECT_FALSE(heapDestroy(processHeap()));
  EXPECT_TRUE(heapFree(processHeap(), block));
}

}  // namespace
}  // namespace platform::win
