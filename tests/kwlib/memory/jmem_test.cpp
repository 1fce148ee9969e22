/*
 * Checks the allocator from request size to pool or heap and back. The raw calls take a size as it
 * is, while the calls with a source name and a line round it up to an even number. Failures are
 * reported as text to a sink that the fixture installs, so a test can compare the lines or require
 * that none came. Pools and failure counters are shared by the whole process, so the fixture
 * resets the counters after a test, and the pool tests allow for chunks left from earlier ones.
 */
#include "kwlib/memory/jmem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kwlib/memory/block_pool.h"

namespace {

// Filled by keepLine, which copies the text into a string. It is a global because the sink is a
// plain function without a context argument.
std::vector<std::string> g_loggedLines;
void keepLine(const char* line) { g_loggedLines.emplace_back(line); }

struct JMemTest : ::testing::Test {
  JMemTest() {
    g_loggedLines.clear();
    jMem_SetLogSink(&keepLine);
  }
  // Runs after a failed assertion too, so a pending injected failure cannot hit the next test's
  // requests.
  ~JMemTest() override {
    jMem_FailRequests(0, 0);
    jMem_FailHeapRequests(0);
    jMem_SetLogSink(nullptr);
  }
};

// Below 192 bytes the pool is the size divided by 32: 31 / 32 = 0, 32 / 32 = 1, 191 / 32 = 5. The
// upper layer rounds odd sizes first, so 31 becomes 32 and lands in pool 1, and 191 becomes 192
// and goes to the heap.
TEST_F(JMemTest, RequestSizesChooseThePools) {
  struct Case {
    std::uint32_t size;
    bool upperLayer;
    // -1 stands for the heap.
    int pool;
  } cases[] = {{1, false, 0},  {31, false, 0}, {32, false, 1},  {95, false, 2},  {127, false, 3},
               {159, false, 4}, {191, false, 5}, {192, false, -1}, {31, true, 1},   {191, true, -1},
               {100, true, 3},  {5000, true, -1}};
  for (const Case& c : cases) {
    void* block = c.upperLayer ? jMem_Alloc(c.size, "test", 1) : jMem_RawAlloc(c.size);
    ASSERT_NE(block, nullptr) << c.size;
    EXPECT_EQ(jMem_PoolOf(block), c.pool) << c.size << (c.upperLayer ? " upper" : " lower");
    std::memset(block, 0xAB, c.size);
    jMem_Free(block, "test", 2);
  }
  EXPECT_EQ(jMem_RawAlloc(0), nullptr);
  EXPECT_EQ(jMem_RawAlloc(kJMemMaxRequest + 1), nullptr);
  EXPECT_TRUE(g_loggedLines.empty());
}

TEST_F(JMemTest, PoolChunksAreServedByTheHeap) {
  void* block = jMem_RawAlloc(40);
  ASSERT_NE(block, nullptr);
  const cBlockPool* pool = jMem_PoolTable(1);
  ASSERT_NE(pool, nullptr);
  ASSERT_GE(pool->chunkCount, 1u);
  // The chunk list (a few bytes) was asked for while the pool was busy: it
  // came from the heap, not from the 32-byte pool.
  EXPECT_EQ(jMem_PoolOf(pool->chunks), -1);
  jMem_RawFree(block);
}

// The product is raised when it is odd, which takes two odd factors. The larger one goes up by
// one: 3 * 7 becomes 3 * 8 = 24 and 5 * 5 becomes 5 * 6 = 30, while 4 * 7 = 28 is even and stays.
TEST_F(JMemTest, ZeroedAllocationsRaiseTheLargerOddNumber) {
  auto* block = static_cast<std::uint8_t*>(jMem_Calloc(3, 7, "test", 1));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(block[i], 0) << i;
  jMem_Free(block, "test", 1);
  EXPECT_EQ(jMem_Calloc(0, 9, "test", 1), nullptr);
  EXPECT_TRUE(g_loggedLines.empty());
  struct Case {
    std::uint32_t count, size;
    const char* logged;
  } cases[] = {{3, 7, "no 24 bytes in test at 1"}, {7, 3, "no 24 bytes in test at 1"},
               {5, 5, "no 30 bytes in test at 1"}, {4, 7, "no 28 bytes in test at 1"}};
  for (const Case& c : cases) {
    g_loggedLines.clear();
    jMem_FailRequests(0, 1);
    EXPECT_EQ(jMem_Calloc(c.count, c.size, "test", 1), nullptr);
    ASSERT_EQ(g_loggedLines.size(), 1u);
    EXPECT_EQ(g_loggedLines[0], c.logged);
  }
}

TEST_F(JMemTest, ReallocationMovesPoolBlocksBetweenPools) {
  auto* block = static_cast<std::uint8_t*>(jMem_Alloc(40, "test", 1));
  ASSERT_EQ(jMem_PoolOf(block), 1);
  for (int i = 0; i < 40; ++i) block[i] = static_cast<std::uint8_t>(i);
  // The bytes kept are the smaller of the two sizes: 20 of 40 here, and the same 20 on the way up
  // to 1000.
  auto* smaller = static_cast<std::uint8_t*>(jMem_RawRealloc(block, 20));
  ASSERT_NE(smaller, nullptr);
  EXPECT_EQ(jMem_PoolOf(smaller), 0);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(smaller[i], i);
  auto* larger = static_cast<std::uint8_t*>(jMem_Realloc(smaller, 1000, "test", 1));
  ASSERT_NE(larger, nullptr);
  EXPECT_EQ(jMem_PoolOf(larger), -1);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(larger[i], i);
  // Beyond the pools' largest request the heap reallocates in place or moves.
  auto* huge = static_cast<std::uint8_t*>(jMem_Realloc(larger, 0x1000000, "test", 1));
  ASSERT_NE(huge, nullptr) << "a block may grow past 16 MiB as a fresh one may";
  EXPECT_EQ(huge[19], 19);
  EXPECT_EQ(jMem_Realloc(huge, 0, "test", 1), nullptr);
  EXPECT_EQ(jMem_Realloc(nullptr, 0, "test", 1), nullptr);
  EXPECT_TRUE(g_loggedLines.empty());
}

TEST_F(JMemTest, FailuresLogTheSizeTheFileNameAndTheLine) {
  jMem_FailRequests(0, 1);
  EXPECT_EQ(jMem_Alloc(100, "jMem", 2053), nullptr);
  ASSERT_EQ(g_loggedLines.size(), 1u);
  EXPECT_EQ(g_loggedLines[0], "no 100 bytes in jMem at 2053");

  // The logged name is what follows the last slash or backslash, or the whole string when there is
  // none.
  struct Case {
    const char* source;
    const char* name;
  } names[] = {{"C:\\src\\route\\jNdxCache.cpp", "jNdxCache.cpp"}, {"src/route/jNdxXI.cpp", "jNdxXI.cpp"},
               {"jMem", "jMem"}};
  for (const Case& c : names) {
    g_loggedLines.clear();
    jMem_OutOfMemory(8, c.source, 7);
    ASSERT_EQ(g_loggedLines.size(), 1u);
    EXPECT_EQ(g_loggedLines[0], std::string("no 8 bytes in ") + c.name + " at 7");
  }

  // A failed reallocation frees the old block and logs the rounded size.
  g_loggedLines.clear();
  void* block = jMem_Alloc(50, "test", 1);
  jMem_FailRequests(0, 1);
  EXPECT_EQ(jMem_Realloc(block, 301, "grow", 9), nullptr);
  ASSERT_EQ(g_loggedLines.size(), 1u);
  EXPECT_EQ(g_loggedLines[0], "no 302 bytes in grow at 9");
  // Being over the limit, this fails without an injected failure. The inner 8-byte request
  // succeeds, since the one failure asked for above is used up.
  EXPECT_EQ(jMem_Realloc(jMem_Alloc(8, "test", 1), kJMemMaxRequest + 2, "grow", 10), nullptr);
  EXPECT_EQ(g_loggedLines.size(), 2u);
  EXPECT_EQ(jMem_Alloc(0, "test", 1), nullptr);
  EXPECT_EQ(g_loggedLines.size(), 2u) << "no line for 0 bytes";
}

TEST_F(JMemTest, AnExhaustedPoolDoesNotFallBackToTheHeap) {
  // Fill every chunk of the 192-byte pool, then let the new chunk fail.
  std::vector<void*> blocks{jMem_RawAlloc(170)};
  const cBlockPool* pool = jMem_PoolTable(5);
  ASSERT_NE(pool, nullptr);
  // Reads the chunk list through the pool on every call, because growth changes the count and can
  // replace the array.
  auto freeBlocks = [&] {
    std::uint32_t free = 0;
    for (std::uint32_t c = 0; c < pool->chunkCount; ++c) free += pool->chunks[c].freeCount;
    return free;
  };
  while (freeBlocks() > 0) blocks.push_back(jMem_RawAlloc(170));
  const std::uint32_t chunks = pool->chunkCount;
  jMem_FailHeapRequests(1);  // the pool's growth asks the heap, and fails
  EXPECT_EQ(jMem_RawAlloc(170), nullptr);
  EXPECT_EQ(pool->chunkCount, chunks);
  ASSERT_EQ(g_loggedLines.size(), 1u) << "the failed chunk list is the allocator's own request";
  for (void* block : blocks) jMem_RawFree(block);
  EXPECT_EQ(pool->chunkCount, 1u);
}

// Route indexes are built on several threads at once (two exports, or the
// export's workers): each thread's blocks stay its own, whatever pool or
// heap they come from, and every block goes back where it came from.
TEST_F(JMemTest, ThreadsAllocatingAtOnceEachKeepTheirOwnBlocks) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 300;
  // One size for each of the six pools, from 8 in pool 0 to 180 in pool 5, and 300 for the heap.
  // Adding 32 moves a pool block one pool up, and 180 + 32 = 212 leaves the pools.
  constexpr std::uint32_t kSizes[] = {8, 40, 72, 100, 140, 180, 300};
  // A thread writes its own element and the main thread reads them after the joins, so no lock is
  // needed.
  std::vector<int> damaged(kThreads, 0);
  auto work = [&](int thread) {
    std::vector<std::uint8_t*> blocks;
    std::vector<std::uint32_t> sizes;
    for (int round = 0; round < kRounds; ++round) {
      for (int k = 0; k < 48; ++k) {
        const std::uint32_t size = kSizes[(k + thread + round) % std::size(kSizes)];
        auto* block = static_cast<std::uint8_t*>(jMem_Alloc(size, "test", 1));
        if (block == nullptr) {
          ++damaged[thread];
          continue;
        }
        // The fill byte differs by thread, 0x11 to 0x44, so bytes written by another thread show
        // up.
        std::memset(block, 0x11 * (thread + 1), size);
        blocks.push_back(block);
        sizes.push_back(size);
      }
      // Every other block moves to the next pool up and keeps its bytes.
      for (std::size_t b = 0; b < blocks.size(); b += 2) {
        auto* moved = static_cast<std::uint8_t*>(jMem_Realloc(blocks[b], sizes[b] + 32, "test", 2));
        if (moved == nullptr) {
          // The failed call has freed the old block, so its pointer must not be used again.
          blocks[b] = nullptr;
          ++damaged[thread];
          continue;
        }
        // Fills just the 32 added bytes, so the check below also proves that the old ones were
        // carried over.
        std::memset(moved + sizes[b], 0x11 * (thread + 1), 32);
        blocks[b] = moved;
        sizes[b] += 32;
      }
      for (std::size_t b = 0; b < blocks.size(); ++b) {
        if (blocks[b] == nullptr) continue;
        for (std::uint32_t i = 0; i < sizes[b]; ++i)
          if (blocks[b][i] != 0x11 * (thread + 1)) {
            ++damaged[thread];
            break;
          }
      }
      // Freed from the back on even rounds, from the front on odd ones.
      if (round % 2 == 0) {
        // The index is tested before it is lowered, so the unsigned counter stops after element 0.
        for (std::size_t b = blocks.size(); b-- > 0;) jMem_Free(blocks[b], "test", 3);
      } else {
        for (std::uint8_t* block : blocks) jMem_Free(block, "test", 3);
      }
      blocks.clear();
      sizes.clear();
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, t);
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(damaged[t], 0) << "thread " << t;
  EXPECT_TRUE(g_loggedLines.empty());
  // Everything was given back: at most the one kept free chunk per pool.
  for (int p = 0; p < kJMemPoolCount; ++p) {
    if (const cBlockPool* pool = jMem_PoolTable(p)) {
      EXPECT_LE(pool->chunkCount, 1u) << "pool " << p;
    }
  }
}

}  // namespace
