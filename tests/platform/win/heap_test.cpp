#include "platform/win/heap.h"
#include "platform/win/heap_reuse.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <future>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace platform::win {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSmallBlocksAreCarved = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSmallBlocksAreCarved = false;
#else
constexpr bool kSmallBlocksAreCarved = true;
#endif
#else
constexpr bool kSmallBlocksAreCarved = true;
#endif

// The malloc heap's mapping that ends at its top, as /proc/self/smaps shows
// it: its size in kB and whether it was asked for huge pages.
struct HeapTopMapping {
  std::uintptr_t kilobytes = 0;
  bool hugePages = false;
};
std::optional<HeapTopMapping> heapTopMapping() {
  const auto top = reinterpret_cast<std::uintptr_t>(sbrk(0));
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  HeapTopMapping found;
  while (std::getline(smaps, line)) {
    std::uintptr_t begin = 0, end = 0;
    char dash = 0;
    std::istringstream fields(line);
    if (fields >> std::hex >> begin >> dash >> end && dash == '-' && line.find(' ') < line.find(':')) {
      if (inside) return found;
      inside = end == top;
      found.kilobytes = (end - begin) / 1024;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      found.hugePages = line.find(" hg") != std::string::npos;
    }
  }
  return inside ? std::optional(found) : std::nullopt;
}

// In a child process, so that the malloc settings stay there: the heap
// grows ahead at once and is asked for huge pages, unless the environment
// sets malloc's own limits.
TEST(Heap, MallocHeapGrowsAheadInHugePagesUnlessTheEnvironmentRules) {
  if (!kSmallBlocksAreCarved) GTEST_SKIP() << "the sanitizers' malloc has no such heap";
  // A kernel built without transparent huge pages refuses the request.
  if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled")) GTEST_SKIP() << "no huge pages on this system";
  const struct {
    const char* variable;  // set before the call, or null
    bool grown;
  } cases[] = {{nullptr, true}, {"MALLOC_TOP_PAD_", false}, {"MALLOC_MMAP_THRESHOLD_", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable ? c.variable : "no variable");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (c.variable) setenv(c.variable, "131072", 1);
      growMallocHeapInHugePages();
      // Its free top starts at a huge page's start, so that every later block lies in whole huge pages.
      const auto topChunk = reinterpret_cast<std::uintptr_t>(sbrk(0)) - mallinfo2().keepcost;
      const std::optional<HeapTopMapping> mapping = heapTopMapping();
      // Most of the 64 MiB ahead: the heap's first pages may stay in a mapping of their own.
      const bool grown = mapping && mapping->kilobytes >= 48 * 1024 && mapping->hugePages && topChunk % (2 << 20) == 0;
      const bool untouched = mapping && !mapping->hugePages;
      _exit(!mapping ? 3 : c.grown ? (grown ? 0 : 1) : (untouched ? 0 : 2));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not grown in huge pages, 2: changed despite the variable, 3: no heap";
  }
}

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

// Small blocks are carved from slabs and reused after a free: a reused block
// must come back zeroed when asked, and a block that grows out of its size
// class or into a large or mapped block must keep its contents.
TEST(Heap, SmallBlocksAreReusedCleanAndMoveWithTheirContents) {
  Heap* heap = heapCreate(0, 0, false);
  auto* dirty = static_cast<unsigned char*>(heapAlloc(heap, 40));
  std::memset(dirty, 0xAB, 40);
  ASSERT_TRUE(heapFree(heap, dirty));
  auto* reused = static_cast<unsigned char*>(heapAlloc(heap, 40, kHeapZeroMemory));
  ASSERT_NE(reused, nullptr);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(reused[i], 0) << i;

  auto* text = static_cast<char*>(heapAlloc(heap, 10));
  std::memcpy(text, "0123456789", 10);
  // Through every kind of block: carved, malloc'd, mapped (a megabyte and up).
  for (std::size_t size : {std::size_t{12}, std::size_t{100}, std::size_t{250}, std::size_t{5000},
                           std::size_t{3} << 20, std::size_t{20}}) {
    text = static_cast<char*>(heapReAlloc(heap, text, size, kHeapZeroMemory));
    ASSERT_NE(text, nullptr) << size;
    EXPECT_EQ(std::memcmp(text, "0123456789", 10), 0) << size;
    EXPECT_EQ(heapSize(heap, text), size);
  }
  auto* mapped = static_cast<unsigned char*>(heapAlloc(heap, 2 << 20, kHeapZeroMemory));
  ASSERT_NE(mapped, nullptr);
  EXPECT_EQ(mapped[0] | mapped[(2 << 20) - 1], 0);
  EXPECT_EQ(heapBlockCount(heap), 3u);
  EXPECT_EQ(heapBytesInUse(heap), 60u + (2 << 20));
  EXPECT_TRUE(heapFree(heap, text));
  heapDestroy(heap);
}

// A grown mapped block gets its new pages from the system already zero and
// zeroes only what it held before; bytes a shrink left past the size (in the
// last page kept, or in a malloc'd block that becomes mapped) must not come
// back when it grows again.
TEST(Heap, GrownBlocksAreZeroPastTheirOldSizeAfterAShrink) {
  struct Case {
    std::size_t first, shrunk, grown;
  };
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  for (const Case& c : {Case{3 * kMiB, 3 * kMiB - 100, 3 * kMiB + 5000}, Case{3 * kMiB, kMiB + 10, 4 * kMiB},
                        Case{5000, 4000, 2 * kMiB}, Case{2 * kMiB, 2 * kMiB, 2 * kMiB + 1}}) {
    SCOPED_TRACE(testing::Message() << c.first << " -> " << c.shrunk << " -> " << c.grown);
    Heap* heap = heapCreate(0, 0, false);
    auto* block = static_cast<unsigned char*>(heapAlloc(heap, c.first));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xAB, c.first);
    block = static_cast<unsigned char*>(heapReAlloc(heap, block, c.shrunk));
    ASSERT_NE(block, nullptr);
    block = static_cast<unsigned char*>(heapReAlloc(heap, block, c.grown, kHeapZeroMemory));
    ASSERT_NE(block, nullptr);
    const unsigned char* end = block + c.grown;
    EXPECT_EQ(std::find_if(block, block + c.shrunk, [](unsigned char b) { return b != 0xAB; }), block + c.shrunk);
    const unsigned char* dirty = std::find_if(static_cast<const unsigned char*>(block) + c.shrunk, end, [](unsigned char b) { return b != 0; });
    EXPECT_EQ(dirty, end) << "first stale byte at " << (dirty - block);
    EXPECT_EQ(heapSize(heap, block), c.grown);
    heapDestroy(heap);
  }
}

// A heap grown past its first megabyte carves its larger blocks below
// 16 KiB from slabs, in classes of sizes a quarter of a power of two apart:
// each block, carved or not, keeps its exact size and contents when it
// shrinks and grows in its class or out of it, bytes a shrink left past its
// size read as zero when it grows again, and a freed block comes back
// zeroed when asked, while the others stay as they were.
TEST(Heap, LargerBlocksOfAHeapGrownIntoSlabsKeepSizesContentsAndZeroes) {
  const auto isAll = [](const unsigned char* from, const unsigned char* to, unsigned char value) {
    return std::all_of(from, to, [value](unsigned char b) { return b == value; });
  };
  Heap* heap = heapCreate(0, 0, false);
  // A block made before the slabs shrinks and grows among them.
  constexpr std::size_t kEarly = 200000;
  auto* early = static_cast<unsigned char*>(heapAlloc(heap, kEarly));
  ASSERT_NE(early, nullptr);
  std::memset(early, 0x77, kEarly);
  std::vector<unsigned char*> small;
  for (int k = 0; k < (2 << 20) / 64; ++k) {
    small.push_back(static_cast<unsigned char*>(heapAlloc(heap, 64)));
    ASSERT_NE(small.back(), nullptr);
    std::memset(small.back(), k % 251, 64);
  }
  for (const std::size_t size : {kEarly / 2, kEarly + kEarly / 2}) {
    early = static_cast<unsigned char*>(heapReAlloc(heap, early, size, kHeapZeroMemory));
    ASSERT_NE(early, nullptr);
    EXPECT_TRUE(isAll(early, early + kEarly / 2, 0x77)) << size;
  }
  EXPECT_TRUE(isAll(early + kEarly / 2, early + kEarly + kEarly / 2, 0));
  for (std::size_t k = 0; k < small.size(); ++k)
    ASSERT_TRUE(isAll(small[k], small[k] + 64, static_cast<unsigned char>(k % 251))) << k;
  ASSERT_TRUE(heapFree(heap, early));
  const std::size_t smallBlocks = heapBlockCount(heap), smallBytes = heapBytesInUse(heap);
  std::vector<std::pair<unsigned char*, std::size_t>> blocks;
  for (std::size_t size : {257, 288, 289, 700, 4096, 5000, 16383, 16384, 65535, 300000}) {
    SCOPED_TRACE(size);
    auto* block = static_cast<unsigned char*>(heapAlloc(heap, size));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
    std::memset(block, 0xAB, size);
    const std::size_t shrunk = size / 2 + 1, grown = size + 100;
    block = static_cast<unsigned char*>(heapReAlloc(heap, block, shrunk));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(heapReAlloc(heap, block, grown, kHeapReallocInPlaceOnly), nullptr);
    block = static_cast<unsigned char*>(heapReAlloc(heap, block, grown, kHeapZeroMemory));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(heapSize(heap, block), grown);
    EXPECT_TRUE(isAll(block, block + shrunk, 0xAB));
    EXPECT_TRUE(isAll(block + shrunk, block + grown, 0));
    std::memset(block, static_cast<int>(blocks.size() + 1), grown);
    // A block of the same size freed dirty and taken again zeroed.
    auto* dirty = static_cast<unsigned char*>(heapAlloc(heap, size));
    ASSERT_NE(dirty, nullptr);
    std::memset(dirty, 0xCD, size);
    ASSERT_TRUE(heapFree(heap, dirty));
    // A freed block still lies in its slab or in malloc's arena (a mapped
    // one is gone, and under the address sanitizer a freed block is not to
    // be read).
    if (kSmallBlocksAreCarved && size < 65536) {
      EXPECT_FALSE(heapFree(heap, dirty));
    }
    auto* clean = static_cast<unsigned char*>(heapAlloc(heap, size, kHeapZeroMemory));
    ASSERT_NE(clean, nullptr);
    EXPECT_TRUE(isAll(clean, clean + size, 0));
    ASSERT_TRUE(heapFree(heap, clean));
    blocks.emplace_back(block, grown);
  }
  std::size_t bytes = smallBytes;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const auto [block, size] = blocks[i];
    EXPECT_EQ(heapSize(heap, block), size);
    EXPECT_TRUE(isAll(block, block + size, static_cast<unsigned char>(i + 1))) << size;
    bytes += size;
  }
  EXPECT_EQ(heapBlockCount(heap), smallBlocks + blocks.size());
  EXPECT_EQ(heapBytesInUse(heap), bytes);
  heapDestroy(heap);
}

// Small blocks lie side by side in pages of their size class, with nothing
// before them: the heap must still know each one's exact size, keep their
// contents apart across many pages, and refuse what is not a live block of
// its own (a freed one, a pointer inside one).
TEST(Heap, CarvedBlocksKeepExactSizesAndRefuseWhatIsNotALiveBlock) {
  Heap* heap = heapCreate(0, 0, false);
  std::vector<std::pair<unsigned char*, std::size_t>> blocks;
  for (std::size_t size : {0, 1, 4, 7, 8, 9, 12, 100, 255, 256}) {
    for (int k = 0; k < 1500; ++k) {
      auto* block = static_cast<unsigned char*>(heapAlloc(heap, size));
      ASSERT_NE(block, nullptr);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 8, 0u) << size;
      std::memset(block, static_cast<int>(blocks.size() % 251), size);
      blocks.emplace_back(block, size);
    }
  }
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const auto [block, size] = blocks[i];
    ASSERT_EQ(heapSize(heap, block), size) << i;
    const auto fill = static_cast<unsigned char>(i % 251);
    ASSERT_EQ(std::count(block, block + size, fill), static_cast<std::ptrdiff_t>(size)) << i;
    if (size >= 16) {
      EXPECT_FALSE(heapFree(heap, block + 8)) << i;
    }
  }
  for (std::size_t i = 0; i < blocks.size(); i += 2) ASSERT_TRUE(heapFree(heap, blocks[i].first)) << i;
  // A freed carved block still lies in its page. (Under the address
  // sanitizer every block is malloc's own, and asking about a freed one
  // would read freed memory.)
  if (kSmallBlocksAreCarved) {
    for (std::size_t i = 0; i < blocks.size(); i += 2) {
      EXPECT_FALSE(heapFree(heap, blocks[i].first)) << i;
      EXPECT_EQ(heapSize(heap, blocks[i].first), std::numeric_limits<std::size_t>::max()) << i;
    }
  }
  EXPECT_EQ(heapBlockCount(heap), blocks.size() / 2);
  std::size_t live = 0;
  for (std::size_t i = 1; i < blocks.size(); i += 2) live += blocks[i].second;
  EXPECT_EQ(heapBytesInUse(heap), live);
  heapDestroy(heap);
}

TEST(Heap, TrimHandsBackPagesWithoutLiveBlocksAndReusesThem) {
  Heap* heap = heapCreate(0, 0, false);
  constexpr std::uintptr_t kPage = 4096;
  const auto pageOf = [&](const void* block) { return reinterpret_cast<std::uintptr_t>(block) & ~(kPage - 1); };
  // Lists built after the geometry: a first run of blocks that all go, then
  // a run of which every other one stays.
  std::vector<unsigned char*> gone, kept;
  for (int k = 0; k < 3000; ++k) gone.push_back(static_cast<unsigned char*>(heapAlloc(heap, 12)));
  for (int k = 0; k < 3000; ++k) {
    auto* block = static_cast<unsigned char*>(heapAlloc(heap, 12));
    ASSERT_NE(block, nullptr);
    std::memset(block, k % 251, 12);
    kept.push_back(block);
  }
  for (unsigned char* block : gone) ASSERT_TRUE(heapFree(heap, block));
  for (std::size_t k = 1; k < kept.size(); k += 2) ASSERT_TRUE(heapFree(heap, kept[k]));
  const std::size_t blocks = heapBlockCount(heap), bytes = heapBytesInUse(heap);
  std::vector<std::uintptr_t> emptied;
  for (unsigned char* block : gone) emptied.push_back(pageOf(block));
  std::sort(emptied.begin(), emptied.end());
  emptied.erase(std::unique(emptied.begin(), emptied.end()), emptied.end());
  const std::size_t trimmed = heapTrim(heap);
  if (!kSmallBlocksAreCarved) {
    EXPECT_EQ(trimmed, 0u);
  } else {
    // All the first run's pages but the one it shares with the second.
    EXPECT_EQ(trimmed % kPage, 0u);
    EXPECT_GE(trimmed, (emptied.size() - 1) * kPage);
    EXPECT_LE(trimmed, emptied.size() * kPage);
    for (unsigned char* block : gone) EXPECT_FALSE(heapFree(heap, block));
  }
  EXPECT_EQ(heapBlockCount(heap), blocks);
  EXPECT_EQ(heapBytesInUse(heap), bytes);
  for (std::size_t k = 0; k < kept.size(); k += 2) {
    ASSERT_EQ(heapSize(heap, kept[k]), 12u) << k;
    ASSERT_EQ(std::count(kept[k], kept[k] + 12, static_cast<unsigned char>(k % 251)), 12) << k;
  }
  // New blocks of this class and of another come out whole, some of them
  // in the pages handed back: freed slots of those pages are not given out.
  std::vector<std::pair<unsigned char*, std::size_t>> fresh;
  bool reused = false;
  for (int k = 0; k < 4000; ++k) {
    const std::size_t size = k % 2 ? 12 : 100;
    auto* block = static_cast<unsigned char*>(heapAlloc(heap, size));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xA5, size);
    fresh.emplace_back(block, size);
    reused = reused || std::binary_search(emptied.begin(), emptied.end(), pageOf(block));
  }
  for (const auto& [block, size] : fresh) {
    ASSERT_EQ(heapSize(heap, block), size);
    ASSERT_EQ(std::count(block, block + size, 0xA5), static_cast<std::ptrdiff_t>(size));
  }
  EXPECT_EQ(reused, kSmallBlocksAreCarved);
  for (std::size_t k = 0; k < kept.size(); k += 2)
    ASSERT_EQ(std::count(kept[k], kept[k] + 12, static_cast<unsigned char>(k % 251)), 12) << k;
  heapDestroy(heap);
}

// Freed memory at the top of malloc's heap goes back to the system on its
// own: kept off while one lives, so that malloc's free pages stay resident
// unless something trims its whole arena.
class NoTrimOfTheTop {
 public:
  NoTrimOfTheTop() { mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max()); }
  ~NoTrimOfTheTop() { mallopt(M_TRIM_THRESHOLD, kDefaultTrimThreshold); }
  NoTrimOfTheTop(const NoTrimOfTheTop&) = delete;
  NoTrimOfTheTop& operator=(const NoTrimOfTheTop&) = delete;

 private:
  static constexpr int kDefaultTrimThreshold = 128 * 1024;
};

// The share of the pages resident, 0 to 1 (a page no longer mapped is not).
double residentShare(const std::vector<std::uintptr_t>& pages) {
  std::size_t resident = 0;
  for (const std::uintptr_t page : pages) {
    unsigned char in = 0;
    resident += ::mincore(reinterpret_cast<void*>(page), 4096, &in) == 0 && (in & 1) != 0;
  }
  return static_cast<double>(resident) / static_cast<double>(pages.size());
}

// Emptied pages lying apart, between pages that keep a live block, all go
// back to the system in one trim, and the kept pages keep their blocks.
TEST(Heap, TrimHandsBackEveryRunOfEmptiedPagesAndNoOtherPage) {
  if (!kSmallBlocksAreCarved) GTEST_SKIP() << "small blocks come from malloc";
  Heap* heap = heapCreate(0, 0, false);
  constexpr std::uintptr_t kPage = 4096;
  std::vector<std::pair<std::uintptr_t, std::vector<unsigned char*>>> pages;  // in address order
  for (int k = 0; k < 40000; ++k) {
    auto* block = static_cast<unsigned char*>(heapAlloc(heap, 12));
    ASSERT_NE(block, nullptr);
    const std::uintptr_t page = reinterpret_cast<std::uintptr_t>(block) & ~(kPage - 1);
    if (pages.empty() || pages.back().first != page) pages.push_back({page, {}});
    ASSERT_EQ(pages.back().first, page) << "blocks of one class are carved page after page";
    std::memset(block, static_cast<int>(pages.size() % 251), 12);
    pages.back().second.push_back(block);
  }
  // Runs of one, two and three emptied pages, each with a kept page on
  // either side; the last page, where carving goes on, stays.
  std::vector<std::uintptr_t> emptied, kept;
  for (std::size_t k = 0, run = 1; k + run + 1 < pages.size(); k += run + 1, run = run % 3 + 1) {
    kept.push_back(pages[k].first);
    for (std::size_t i = k + 1; i <= k + run; ++i) {
      for (unsigned char* block : pages[i].second) ASSERT_TRUE(heapFree(heap, block));
      emptied.push_back(pages[i].first);
    }
  }
  ASSERT_GT(emptied.size(), 50u);
  EXPECT_EQ(residentShare(emptied), 1.0);
  EXPECT_EQ(heapTrim(heap), emptied.size() * kPage);
  EXPECT_EQ(residentShare(emptied), 0.0);
  EXPECT_EQ(residentShare(kept), 1.0);
  for (std::size_t k = 0; k < pages.size(); ++k) {
    if (!std::binary_search(kept.begin(), kept.end(), pages[k].first)) continue;
    for (unsigned char* block : pages[k].second)
      ASSERT_EQ(std::count(block, block + 12, static_cast<unsigned char>((k + 1) % 251)), 12) << k;
  }
  heapDestroy(heap);
}

// A heap filled with 16 MiB of small blocks, and the pages of its blocks
// past its first two megabytes (where it carves from slabs), with the first
// block of each.
class LargeHeap {
 public:
  LargeHeap() : m_heap(heapCreate(0, 0, false)) {
    constexpr std::size_t kBlock = 256, kBlocks = (16u << 20) / kBlock, kFromMalloc = (2u << 20) / kBlock;
    for (std::size_t k = 0; k < kBlocks; ++k) {
      void* block = heapAlloc(m_heap, kBlock);
      std::memset(block, 0xAB, kBlock);
      const std::uintptr_t page = reinterpret_cast<std::uintptr_t>(block) & ~std::uintptr_t{4095};
      if (k >= kFromMalloc && (m_pages.empty() || m_pages.back() != page)) {
        m_pages.push_back(page);
        m_firstBlocks.push_back(block);
      }
    }
    std::sort(m_pages.begin(), m_pages.end());
  }
  ~LargeHeap() { destroy(); }
  LargeHeap(const LargeHeap&) = delete;
  LargeHeap& operator=(const LargeHeap&) = delete;

  void destroy() {
    heapDestroy(m_heap);
    m_heap = nullptr;
  }
  const std::vector<std::uintptr_t>& pages() const { return m_pages; }
  const std::vector<void*>& firstBlocks() const { return m_firstBlocks; }

 private:
  Heap* m_heap;
  std::vector<std::uintptr_t> m_pages;
  std::vector<void*> m_firstBlocks;
};

// Free memory in malloc's arena below a block that stays, resident: only a
// trim of the whole arena hands it back.
class FreeMallocPages {
 public:
  FreeMallocPages() {
    std::vector<void*> blocks;
    for (int k = 0; k < 64; ++k) {
      blocks.push_back(std::malloc(kBlock));
      std::memset(blocks.back(), 1, kBlock);
      m_pages.push_back((reinterpret_cast<std::uintptr_t>(blocks.back()) + 4096) & ~std::uintptr_t{4095});
    }
    m_fence = std::malloc(64);
    for (void* block : blocks) std::free(block);
  }
  ~FreeMallocPages() { std::free(m_fence); }
  FreeMallocPages(const FreeMallocPages&) = delete;
  FreeMallocPages& operator=(const FreeMallocPages&) = delete;

  double residentShare() const { return platform::win::residentShare(m_pages); }

 private:
  static constexpr std::size_t kBlock = 60 * 1024;  // served from the arena, not mapped
  std::vector<std::uintptr_t> m_pages;
  void* m_fence;
};

// A large heap's memory goes back to malloc in slabs, and nothing trims
// malloc's arena: a trim at each large heap's end costs a call per free run
// of the whole arena, under malloc's one lock, and the next stage faults as
// many pages in again. The next heap grows into the slabs as they are: what
// it is asked to zero comes zeroed, and what the closed heap left in them is
// no block of its own.
TEST(Heap, ALargeHeapsSlabsServeTheNextHeapWithoutATrimOfMallocsArena) {
  if (!kSmallBlocksAreCarved) GTEST_SKIP() << "small blocks are not carved in slabs in this build";
  const NoTrimOfTheTop noTopTrim;
  const FreeMallocPages mallocs;
  ASSERT_GT(mallocs.residentShare(), 0.9);
  std::optional<LargeHeap> closed(std::in_place);
  closed->destroy();
  const std::vector<std::uintptr_t>& closedPages = closed->pages();
  EXPECT_GT(residentShare(closedPages), 0.9) << "the slabs were handed back";
  EXPECT_GT(mallocs.residentShare(), 0.9) << "malloc's arena was trimmed";

  Heap* next = heapCreate(0, 0, false);
  std::vector<std::uintptr_t> nextPages;
  std::size_t onClosedPages = 0, blocks = 0;
  for (; blocks < (8u << 20) / 96; ++blocks) {
    auto* block = static_cast<unsigned char*>(heapAlloc(next, 90, kHeapZeroMemory));
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(std::count(block, block + 90, 0), 90) << blocks;
    const std::uintptr_t page = reinterpret_cast<std::uintptr_t>(block) & ~std::uintptr_t{4095};
    onClosedPages += std::binary_search(closedPages.begin(), closedPages.end(), page);
    if (nextPages.empty() || nextPages.back() != page) nextPages.push_back(page);
  }
  EXPECT_GE(onClosedPages, blocks / 2);
  std::sort(nextPages.begin(), nextPages.end());
  std::size_t stale = 0;
  for (void* old : closed->firstBlocks()) {
    const std::uintptr_t page = reinterpret_cast<std::uintptr_t>(old) & ~std::uintptr_t{4095};
    if (std::binary_search(nextPages.begin(), nextPages.end(), page)) continue;
    ++stale;
    ASSERT_EQ(heapSize(next, old), std::numeric_limits<std::size_t>::max()) << old;
    ASSERT_FALSE(heapFree(next, old)) << old;
  }
  EXPECT_GT(stale, 1000u);
  EXPECT_EQ(heapBlockCount(next), blocks);
  heapDestroy(next);
}

// In a reuse scope, the mapped blocks a destroyed heap leaves serve the next
// heap's large blocks: each must read as zero as a fresh mapping does,
// wherever its pages come from, also past a size it grows to (the heap's
// growth zeroes only what it does not know to be zero), and the pages the
// old block never used must take no memory in the new one either (a table
// reserved ahead would otherwise be resident whole; huge pages come whole). A kept block asked
// for at its own size or smaller stays where it was.
TEST(Heap, BlocksLeftInAReuseScopeServeTheNextHeapZeroed) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  struct Case {
    std::size_t freed, written;  // the old block and how much of it was used
    std::size_t first, grown;    // the next heap's block: made at first, then grown
    bool samePlace;
  };
  for (const Case& c : {Case{3 * kMiB, 3 * kMiB, 3 * kMiB, 3 * kMiB, true},
                        Case{3 * kMiB, 3 * kMiB, 2 * kMiB, 2 * kMiB + 5000, true},
                        Case{8 * kMiB, 1 * kMiB, 8 * kMiB, 8 * kMiB, true},
                        Case{2 * kMiB, 2 * kMiB, 5 * kMiB, 6 * kMiB, false},
                        Case{2 * kMiB, 2 * kMiB, 5000, 2 * kMiB, false}}) {
    SCOPED_TRACE(testing::Message() << c.freed << " (" << c.written << " used) -> " << c.first << " -> " << c.grown);
    const HeapReuseScope reuse;
    Heap* closed = heapCreate(0, 0, false);
    auto* old = static_cast<unsigned char*>(heapAlloc(closed, c.freed));
    ASSERT_NE(old, nullptr);
    std::memset(old, 0xAB, c.written);
    heapDestroy(closed);
    Heap* next = heapCreate(0, 0, false);
    auto* block = static_cast<unsigned char*>(heapAlloc(next, c.first, kHeapZeroMemory));
    ASSERT_NE(block, nullptr);
    if (c.samePlace) {
      EXPECT_EQ(block, old);
    }
    if (c.samePlace && c.written < c.freed) {
      // The mapping's pages past the huge page that holds the last byte
      // written (the pages written come whole where they are huge).
      constexpr std::uintptr_t kHugePage = 2 * kMiB;
      unsigned char* const mapping = old - (reinterpret_cast<std::uintptr_t>(old) & 4095);
      unsigned char* const mappingEnd = mapping + 4096 + c.freed;
      const std::uintptr_t writtenEnd = reinterpret_cast<std::uintptr_t>(old + c.written);
      auto* const unused = reinterpret_cast<unsigned char*>((writtenEnd + kHugePage - 1) / kHugePage * kHugePage);
      ASSERT_LT(unused, mappingEnd);
      std::vector<unsigned char> resident(static_cast<std::size_t>(mappingEnd - unused) / 4096);
      ASSERT_EQ(::mincore(unused, resident.size() * 4096, resident.data()), 0);
      EXPECT_EQ(std::count_if(resident.begin(), resident.end(), [](unsigned char in) { return (in & 1) != 0; }), 0);
    }
    block = static_cast<unsigned char*>(heapReAlloc(next, block, c.grown, kHeapZeroMemory));
    ASSERT_NE(block, nullptr);
    const unsigned char* begin = block;
    const unsigned char* end = block + c.grown;
    const unsigned char* dirty = std::find_if(begin, end, [](unsigned char b) { return b != 0; });
    EXPECT_EQ(dirty, end) << "first stale byte at " << (dirty - block);
    heapDestroy(next);
  }
}

// Whether the system makes huge pages for memory that asks for them.
bool hugePagesOnRequest() {
  std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string modes;
  std::getline(setting, modes);
  return modes.find("[always]") != std::string::npos || modes.find("[madvise]") != std::string::npos;
}

// The flags of the mapping holding the address, as the system lists them
// ("hg": it asked for huge pages); empty when none holds it.
std::string mappingFlags(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream maps("/proc/self/smaps");
  bool holds = false;
  for (std::string line; std::getline(maps, line);) {
    std::uintptr_t start = 0, end = 0;
    char dash = 0;
    std::istringstream range(line);
    if (range >> std::hex >> start >> dash >> end && dash == '-') holds = start <= at && at < end;
    else if (holds && line.rfind("VmFlags:", 0) == 0) return line;
  }
  return {};
}

// A heap's blocks of a megabyte and more ask for huge pages: a chart's
// tables are written through, and each first write to a small page is a
// fault of its own. Made at that size, grown to it from a smaller block,
// and taken again in a reuse scope, they all do; small blocks do not. One
// made at that size starts on a huge page, or the system could make none of
// the huge pages it only partly covers.
TEST(Heap, LargeBlocksAskForHugePages) {
  if (!hugePagesOnRequest()) GTEST_SKIP() << "the system makes no huge pages on request";
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  const HeapReuseScope reuse;
  Heap* heap = heapCreate(0, 0, false);
  void* made = heapAlloc(heap, 4 * kMiB);
  void* grown = heapReAlloc(heap, heapAlloc(heap, 1000), 3 * kMiB);
  void* small = heapAlloc(heap, 100 * 1024);
  ASSERT_TRUE(made && grown && small);
  // The block's header lies in the mapping's first page.
  EXPECT_LT(reinterpret_cast<std::uintptr_t>(made) % (2 * kMiB), 4096u);
  heapFree(heap, made);
  void* taken = heapAlloc(heap, 2 * kMiB);
  ASSERT_NE(taken, nullptr);
  for (const auto& [block, asks] : {std::pair{grown, true}, std::pair{taken, true}, std::pair{small, false}}) {
    const std::string flags = mappingFlags(block);
    ASSERT_FALSE(flags.empty());
    EXPECT_EQ(flags.find(" hg") != std::string::npos, asks) << flags;
  }
  heapDestroy(heap);
}

// A block for an array written through from its start lies on whole huge
// pages: mapped where the system happened to place it, it would start
// inside one, and only the huge pages it covers whole could be made.
TEST(Heap, HugePageBlocksLieOnWholeHugePagesZeroed) {
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  struct Case {
    std::size_t asked, held;
  };
  for (const Case c : {Case{1, kHugePage}, Case{kHugePage - 1, kHugePage}, Case{kHugePage, kHugePage},
                       Case{kHugePage + 1, 2 * kHugePage}, Case{5 * kHugePage + 4096, 6 * kHugePage}}) {
    EXPECT_EQ(hugePageBlockBytes(c.asked), c.held) << c.asked;
    auto* block = static_cast<unsigned char*>(mapHugePageBlock(c.asked));
    ASSERT_NE(block, nullptr) << c.asked;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % kHugePage, 0u) << c.asked;
    EXPECT_TRUE(std::all_of(block, block + c.held, [](unsigned char b) { return b == 0; })) << c.asked;
    block[c.held - 1] = 1;  // the whole of it is the caller's
    if (hugePagesOnRequest()) {
      EXPECT_NE(mappingFlags(block).find(" hg"), std::string::npos) << c.asked;
    }
    unmapHugePageBlock(block, c.asked);
  }
}

// A huge-page block grows with its contents, the new part zeroed, whether
// it stays within its huge pages or takes more.
TEST(Heap, AGrownHugePageBlockKeepsItsBytesAndZeroesTheRest) {
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  struct Case {
    std::size_t from, to;
  };
  for (const Case c : {Case{kHugePage - 4096, kHugePage}, Case{kHugePage, 3 * kHugePage + 1}}) {
    auto* block = static_cast<unsigned char*>(mapHugePageBlock(c.from));
    ASSERT_NE(block, nullptr);
    for (std::size_t k = 0; k < c.from; ++k) block[k] = static_cast<unsigned char>(k % 251 + 1);
    auto* grown = static_cast<unsigned char*>(growHugePageBlock(block, c.from, c.to));
    ASSERT_NE(grown, nullptr) << c.to;
    std::size_t changed = 0;
    while (changed < c.from && grown[changed] == static_cast<unsigned char>(changed % 251 + 1)) ++changed;
    EXPECT_EQ(changed, c.from) << c.to;
    const std::size_t held = hugePageBlockBytes(c.to);
    EXPECT_TRUE(std::all_of(grown + c.from, grown + held, [](unsigned char b) { return b == 0; })) << c.to;
    grown[held - 1] = 1;
    unmapHugePageBlock(grown, c.to);
  }
}

// Chunks of pages made ahead on another thread serve as the heap's own:
// every block keeps its size and contents and is freed, trimmed and reused
// as any other, whether the making ends before the heap's use does, goes on
// to its destruction, or never began.
TEST(Heap, ADestroyedHeapsChunksServeTheNextHeap) {
  if (!kSmallBlocksAreCarved) GTEST_SKIP() << "small blocks are not carved in chunks in this build";
  constexpr std::uintptr_t kPage = 4096;
  const auto pageOf = [&](const void* block) { return reinterpret_cast<std::uintptr_t>(block) & ~(kPage - 1); };
  // Two heaps filled in turn, as a chart's heap fills beside the others of a
  // run, so that neither heap's chunks lie next to each other and a freed
  // one cannot merge with its neighbours.
  Heap* first = heapCreate(0, 0, false);
  Heap* beside = heapCreate(0, 0, false);
  std::vector<std::uintptr_t> firstPages;
  for (int round = 0; round < 40; ++round) {
    for (int k = 0; k < 400; ++k) {
      void* block = heapAlloc(first, 200);
      ASSERT_NE(block, nullptr);
      firstPages.push_back(pageOf(block));
      ASSERT_NE(heapAlloc(beside, 200), nullptr);
    }
  }
  std::sort(firstPages.begin(), firstPages.end());
  ASSERT_TRUE(heapDestroy(first));
  // The next heap of the same shape takes the freed chunks instead of
  // growing into fresh memory while they lie unused.
  Heap* next = heapCreate(0, 0, false);
  std::size_t onFreedPages = 0, blocks = 0;
  for (int round = 0; round < 40; ++round) {
    for (int k = 0; k < 400; ++k, ++blocks) {
      void* block = heapAlloc(next, 200);
      ASSERT_NE(block, nullptr);
      onFreedPages += std::binary_search(firstPages.begin(), firstPages.end(), pageOf(block));
    }
  }
  EXPECT_GE(onFreedPages, blocks * 9 / 10);
  EXPECT_TRUE(heapDestroy(next));
  EXPECT_TRUE(heapDestroy(beside));
}

TEST(Heap, ChunksMadeAheadServeAsTheHeapsOwn) {
  enum class Ahead { kNever, kEndedMidway, kUntilDestroyed };
  for (const Ahead ahead : {Ahead::kNever, Ahead::kEndedMidway, Ahead::kUntilDestroyed}) {
    Heap* heap = heapCreate(0, 0, false);
    ASSERT_NE(heap, nullptr);
    if (ahead != Ahead::kNever) heapMakeChunksAhead(heap, true);
    std::vector<std::pair<unsigned char*, std::size_t>> blocks;
    // Bursts of blocks with pauses between, so that chunks are ready when
    // the heap comes for them.
    for (int burst = 0; burst < 400 && blocks.size() < 60000; ++burst) {
      if (ahead == Ahead::kEndedMidway && burst == 200) heapMakeChunksAhead(heap, false);
      for (int k = 0; k < 300; ++k) {
        const std::size_t size = 1 + (blocks.size() * 37) % 256;
        auto* block = static_cast<unsigned char*>(heapAlloc(heap, size));
        ASSERT_NE(block, nullptr);
        std::memset(block, static_cast<int>(blocks.size() % 251), size);
        blocks.emplace_back(block, size);
      }
      if (ahead != Ahead::kNever && heapChunksTakenAhead(heap) < 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (ahead == Ahead::kNever || !kSmallBlocksAreCarved) {
      EXPECT_EQ(heapChunksTakenAhead(heap), 0u);
    } else {
      EXPECT_GE(heapChunksTakenAhead(heap), 3u);
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      const auto [block, size] = blocks[i];
      ASSERT_EQ(heapSize(heap, block), size) << i;
      ASSERT_EQ(std::count(block, block + size, static_cast<unsigned char>(i % 251)), static_cast<std::ptrdiff_t>(size)) << i;
    }
    // The first half goes: its pages are handed back and given out again.
    const std::size_t half = blocks.size() / 2;
    for (std::size_t i = 0; i < half; ++i) ASSERT_TRUE(heapFree(heap, blocks[i].first)) << i;
    // A block freed twice is refused when it was carved from a chunk; a block
    // of its own (the sanitizer build's) is gone, and asking would read it.
    if (kSmallBlocksAreCarved) {
      EXPECT_FALSE(heapFree(heap, blocks[0].first));
    }
    const std::size_t trimmed = heapTrim(heap);
    EXPECT_EQ(trimmed > 0, kSmallBlocksAreCarved);
    for (std::size_t i = 0; i < half; ++i) {
      auto* block = static_cast<unsigned char*>(heapAlloc(heap, 40));
      ASSERT_NE(block, nullptr);
      std::memset(block, 0x5A, 40);
      blocks[i] = {block, 40};
    }
    EXPECT_EQ(heapBlockCount(heap), blocks.size());
    for (std::size_t i = half; i < blocks.size(); ++i) {
      const auto [block, size] = blocks[i];
      ASSERT_EQ(std::count(block, block + size, static_cast<unsigned char>(i % 251)), static_cast<std::ptrdiff_t>(size)) << i;
    }
    // The sanitizer build's leak checker fails this test if a chunk made
    // ahead and never taken survives.
    EXPECT_TRUE(heapDestroy(heap));
  }
}

TEST(Heap, MaximumSizeLimitsLiveBytes) {
  Heap* heap = heapCreate(0, 1000, false);
  void* a = heapAlloc(heap, 600);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(heapAlloc(heap, 600), nullptr);
  EXPECT_EQ(heapReAlloc(heap, a, 1001), nullptr);
  // Sizes near the top of the range are refused, not wrapped to a small block.
  Heap* unlimited = heapCreate(0, 0, false);
  for (std::size_t below : {std::size_t{0}, std::size_t{16}, std::size_t{4096}})
    EXPECT_EQ(heapAlloc(unlimited, std::numeric_limits<std::size_t>::max() - below), nullptr) << below;
  heapDestroy(unlimited);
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
