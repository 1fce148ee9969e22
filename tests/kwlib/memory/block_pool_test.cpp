/*
 * Checks the fixed-size block pool through its chunk array, its counters and the block addresses
 * it hands out. Blocks are taken with Alloc and given back with Free, while the pool grows by
 * whole chunks, reorders them as they empty and gives surplus ones up. A pool has to be set up
 * with Init before its first block is taken. The last test drives one chunk directly, without a
 * pool around it.
 */
#include "kwlib/memory/block_pool.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::uint8_t* memoryOf(const cBlockPool& pool, std::uint32_t chunk) { return pool.chunks[chunk].memory; }

TEST(BlockPool, BlocksComeAtEvenStridesAndAFullChunkMakesANewOne) {
  cBlockPool pool;
  cBlockPool_Init(&pool, 5, 4);
  std::vector<std::uint8_t*> blocks;
  for (int i = 0; i < 4; ++i) blocks.push_back(static_cast<std::uint8_t*>(cBlockPool_Alloc(&pool)));
  ASSERT_EQ(pool.chunkCount, 1u);
  // A block of 5 bytes takes up 6, so the four blocks start at offsets 0, 6, 12 and 18.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(blocks[i], memoryOf(pool, 0) + 6 * i);
  EXPECT_NE(cBlockPool_Alloc(&pool), nullptr);
  EXPECT_EQ(pool.chunkCount, 2u);
}

TEST(BlockPool, AnEmptiedChunkMovesToTheEndAndOnlyOneFreeChunkStays) {
  cBlockPool pool;
  cBlockPool_Init(&pool, 5, 4);
  std::vector<void*> first;
  for (int i = 0; i < 4; ++i) first.push_back(cBlockPool_Alloc(&pool));
  void* second = cBlockPool_Alloc(&pool);
  // Taken before the frees, because afterwards the same memory is expected at index 1.
  std::uint8_t* firstMemory = memoryOf(pool, 0);
  for (void* block : first) ASSERT_TRUE(cBlockPool_Free(&pool, block));
  ASSERT_EQ(pool.chunkCount, 2u);
  EXPECT_EQ(memoryOf(pool, 1), firstMemory) << "the empty chunk sits at the end";
  EXPECT_EQ(pool.allocationChunk, 1);
  // Now both chunks have nothing in use, so one is given up and four free blocks remain.
  ASSERT_TRUE(cBlockPool_Free(&pool, second));
  EXPECT_EQ(pool.chunkCount, 1u);
  EXPECT_EQ(pool.chunks[0].freeCount, 4);

  // The other order: the second chunk empties first and stays, the first follows.
  cBlockPool other;
  cBlockPool_Init(&other, 5, 4);
  first.clear();
  for (int i = 0; i < 4; ++i) first.push_back(cBlockPool_Alloc(&other));
  second = cBlockPool_Alloc(&other);
  ASSERT_TRUE(cBlockPool_Free(&other, second));
  EXPECT_EQ(other.chunkCount, 2u);
  for (void* block : first) ASSERT_TRUE(cBlockPool_Free(&other, block));
  EXPECT_EQ(other.chunkCount, 1u);
}

TEST(BlockPool, OwnershipAndReuse) {
  cBlockPool pool, stranger;
  cBlockPool_Init(&pool, 12, 8);
  cBlockPool_Init(&stranger, 12, 8);
  void* mine = cBlockPool_Alloc(&pool);
  void* theirs = cBlockPool_Alloc(&stranger);
  EXPECT_TRUE(cBlockPool_Owns(&pool, mine));
  EXPECT_FALSE(cBlockPool_Owns(&pool, theirs));
  EXPECT_FALSE(cBlockPool_Free(&pool, theirs));
  EXPECT_TRUE(cBlockPool_Owns(&stranger, theirs));

  void* a = cBlockPool_Alloc(&pool);
  void* b = cBlockPool_Alloc(&pool);
  // The block in mine is still in use, so the chunk does not become empty and a and b wait on its
  // free list.
  ASSERT_TRUE(cBlockPool_Free(&pool, a));
  ASSERT_TRUE(cBlockPool_Free(&pool, b));
  EXPECT_EQ(cBlockPool_Alloc(&pool), b) << "last in, first out";
  EXPECT_EQ(cBlockPool_Alloc(&pool), a);
  // A block of a chunk with nothing in use is no longer owned.
  cBlockPool lone;
  cBlockPool_Init(&lone, 4, 2);
  void* only = cBlockPool_Alloc(&lone);
  ASSERT_TRUE(cBlockPool_Free(&lone, only));
  EXPECT_FALSE(cBlockPool_Owns(&lone, only));
}

TEST(BlockPool, ChunkFreeListsThreadThroughTheBlocks) {
  cBlockChunk chunk;
  ASSERT_TRUE(cBlockChunk_Init(&chunk, 3, 3));
  // Three blocks of 3 bytes, rounded up to 4 apiece, make 3 * 4 = 12, so offset 12 is the first
  // one outside the chunk.
  EXPECT_EQ(chunk.bytes, 12u);
  void* first = cBlockChunk_Alloc(&chunk, 3);
  void* second = cBlockChunk_Alloc(&chunk, 3);
  void* third = cBlockChunk_Alloc(&chunk, 3);
  EXPECT_EQ(static_cast<std::uint8_t*>(third), chunk.memory + 8);
  EXPECT_EQ(cBlockChunk_Alloc(&chunk, 3), nullptr);
  EXPECT_TRUE(cBlockChunk_Contains(&chunk, second, 3));
  EXPECT_FALSE(cBlockChunk_Contains(&chunk, chunk.memory + 12, 3));
  cBlockChunk_Free(&chunk, first, 3);
  // The list head holds a block's index, not its address, and first was block 0.
  EXPECT_EQ(chunk.firstFree, 0);
  EXPECT_EQ(chunk.freeCount, 1);
  EXPECT_FALSE(cBlockChunk_Init(&chunk, 3, 0x10000)) << "16-bit block indexes";
}

}  // namespace
