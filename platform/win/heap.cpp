#include "platform/win/heap.h"
#include "platform/win/heap_reuse.h"
#include "platform/win/pages_ahead.h"

#include <limits.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define KW_HEAP_CARVES_SMALL_BLOCKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KW_HEAP_CARVES_SMALL_BLOCKS 0
#endif
#endif
#ifndef KW_HEAP_CARVES_SMALL_BLOCKS
#define KW_HEAP_CARVES_SMALL_BLOCKS 1
#endif

namespace platform::win {
namespace heap_detail {

// A chart's heap holds hundreds of thousands of small blocks (vertex runs,
// user lists, attribute lists, most of a few bytes): those are carved from
// pages of their heap, each page given to one size class, with nothing
// before the block. The page's header knows the class and, in one byte per
// slot, each block's exact size (zero: free); the heap knows its pages' chunks,
// so free and size tell its own carved blocks from anything else. A freed
// block is kept for the next block of its class. Larger blocks come from
// malloc each, aligned as malloc's, behind a header with their size, two
// links (so destroy can free them) and a tag naming their heap; from a
// megabyte on they are mapped from the system instead, so a closed chart's
// tables go back to it at once rather than stay resident among blocks that
// live on (an export closes and reopens its chart several times), and they
// grow by remapping, not copying. A heap grown into slabs (see kSlabFrom)
// carves its larger blocks below kSlabBlocksBelow from slabs instead,
// behind the same header.
struct BlockTag {
  std::uint32_t heap;  // the owner's number; 0 once freed
  std::uint32_t size;  // kLargeBlock, kMappedBlock or a slab block's kind
};

struct alignas(std::max_align_t) LargeHeader {
  LargeHeader* prev;
  LargeHeader* next;  // a freed slab block: the next freed one of its class
  std::size_t size;
  BlockTag tag;
};

constexpr std::uint32_t kLargeBlock = 0xFFFFFFFFu;
// A large block mapped from the system rather than taken from malloc.
constexpr std::uint32_t kMappedBlock = 0xFFFFFFFEu;
constexpr std::size_t kMappedFrom = 1024 * 1024;
// A block carved from a slab: this plus its class (not linked: the slab
// goes with the heap).
constexpr std::uint32_t kSlabBlock = 0xFFFFFF00u;
constexpr std::size_t kSlabBlocksBelow = 16 * 1024;
constexpr std::size_t kPageBytes = 4096;
constexpr std::size_t kHugePageBytes = 2 * 1024 * 1024;
constexpr std::size_t kTagSize = sizeof(BlockTag);
constexpr std::size_t kLargeHeaderSize = sizeof(LargeHeader);
static_assert(kTagSize == 8 && kLargeHeaderSize == 32 && offsetof(LargeHeader, tag) + kTagSize == kLargeHeaderSize,
              "a large block's tag lies right before it, which stays aligned as malloc's");

// Carved blocks hold up to kLargestCarved bytes, in classes kClassStep apart.
constexpr std::size_t kClassStep = 8;
constexpr std::size_t kLargestCarved = KW_HEAP_CARVES_SMALL_BLOCKS ? 256 : 0;
constexpr std::size_t kClassCount = kLargestCarved / kClassStep;
// Pages come in chunks that start at one page (many heaps hold a few
// blocks) and double up to this.
constexpr std::size_t kLargestChunkBytes = 16 * kPageBytes;
// A heap that took this much in chunks takes its next ones as slabs of this
// size, and carves its larger blocks below kSlabBlocksBelow from slabs too
// (the thousands of small heaps never get that far). A large chart's
// thousands of lists and tables then do not lie one by one among every
// other thread's blocks in malloc's arena: destroyed, the heap hands malloc
// a few dozen slabs, which the next heaps fit whole, rather than free runs
// between blocks that live on, which stay resident unless the whole arena
// is trimmed (a call per free run, all under malloc's one lock). A slab
// stays below the size from which malloc maps a block of its own (128 KiB
// at the least), so that slabs come from its arena and go back to it.
constexpr std::size_t kSlabFrom = 1024 * 1024;
constexpr std::size_t kSlabBytes = 30 * kPageBytes;

BlockTag* tagOf(const void* block) {
  return reinterpret_cast<BlockTag*>(const_cast<char*>(static_cast<const char*>(block)) - kTagSize);
}
LargeHeader* largeHeaderOf(BlockTag* tag) {
  return reinterpret_cast<LargeHeader*>(reinterpret_cast<char*>(tag) - offsetof(LargeHeader, tag));
}
void* payloadOf(BlockTag* tag) { return reinterpret_cast<char*>(tag) + kTagSize; }

std::size_t classOf(std::size_t size) { return size == 0 ? 0 : (size - 1) / kClassStep; }

std::size_t classBytes(std::size_t sizeClass) { return (sizeClass + 1) * kClassStep; }
std::size_t roundUp(std::size_t n, std::size_t step) { return (n + step - 1) / step * step; }

// Slab blocks, header included, come in classes a quarter of a power of two
// apart from 320 bytes: lists and tables grow by doubling, so a freed block
// mostly fits a later one of its class, and none wastes more than a fifth.
constexpr std::size_t kSlabClassCount = 4 * 7;
constexpr std::size_t kSmallestSlabClassPower = 8;
std::size_t slabClassOf(std::size_t bytes) {
  const auto power = static_cast<std::size_t>(std::bit_width(bytes - 1) - 1);  // 2^power < bytes
  const std::size_t quarter = std::size_t{1} << (power - 2);
  const std::size_t quarters = (bytes - (std::size_t{1} << power) + quarter - 1) / quarter;  // 1 to 4
  return (power - kSmallestSlabClassPower) * 4 + quarters - 1;
}
std::size_t slabClassBytes(std::size_t slabClass) {
  const std::size_t power = slabClass / 4 + kSmallestSlabClassPower;
  return (std::size_t{1} << power) + (slabClass % 4 + 1) * (std::size_t{1} << (power - 2));
}
bool isSlabBlock(std::uint32_t kind) { return kind >= kSlabBlock && kind < kSlabBlock + kSlabClassCount; }

// The head of a page of carved blocks: the slots' sizes follow it, then the
// slots, eight-byte aligned.
struct CarvedPage {
  std::uint16_t sizeClass;
  std::uint16_t slots;
  std::uint16_t firstSlot;  // the first slot's offset from the page
  std::uint16_t slotBytes;
  // A slot's byte: 0 free, else its block's size less the smallest of the
  // class, plus one (a size of 0 is kept as 1 in class 0).
  std::uint8_t* sizes() { return reinterpret_cast<std::uint8_t*>(this + 1); }
};

// How a page of a class is laid out: as many slots as fit with their size bytes.
struct PageLayout {
  std::uint16_t slots = 0;
  std::uint16_t firstSlot = 0;
};

PageLayout pageLayout(std::size_t sizeClass) {
  const std::size_t slotBytes = classBytes(sizeClass);
  std::size_t slots = (kPageBytes - sizeof(CarvedPage)) / (slotBytes + 1);
  while (roundUp(sizeof(CarvedPage) + slots, kClassStep) + slots * slotBytes > kPageBytes) --slots;
  return {static_cast<std::uint16_t>(slots), static_cast<std::uint16_t>(roundUp(sizeof(CarvedPage) + slots, kClassStep))};
}

// Slot numbers without a division: offsets in a page are below 4096 and slots
// at most 256 bytes, for which (offset * (2^32 / size + 1)) >> 32 is exact.
struct SlotReciprocals {
  std::uint64_t byClass[kClassCount > 0 ? kClassCount : 1] = {};
  constexpr SlotReciprocals() {
    for (std::size_t c = 0; c < kClassCount; ++c) byClass[c] = (std::uint64_t{1} << 32) / ((c + 1) * kClassStep) + 1;
  }
};
constexpr SlotReciprocals kSlotReciprocals;

std::size_t slotNumber(std::size_t offset, std::size_t sizeClass) {
  return static_cast<std::size_t>((offset * kSlotReciprocals.byClass[sizeClass]) >> 32);
}

CarvedPage* pageOf(const void* block) {
  return reinterpret_cast<CarvedPage*>(reinterpret_cast<std::uintptr_t>(block) & ~std::uintptr_t{kPageBytes - 1});
}

// A freed carved block waiting for reuse: the link lives in its payload.
struct FreeCarved {
  FreeCarved* next;
};

// A chunk of pages: where it lies, for the lookup that tells a carved block,
// and the malloc block it lies in.
struct Chunk {
  std::uintptr_t start;
  std::size_t bytes;
  void* block;
};

// A page-aligned chunk inside a malloc block a page larger, null when there
// is no memory. Not aligned_alloc: malloc serves that with a larger block
// than it asks for, so a freed chunk never fits the next one, and a closed
// heap's chunks lie free (and resident, until handed back page run by page
// run) while the next heap takes fresh ones. Blocks of one size fit again.
Chunk allocChunk(std::size_t bytes) {
  void* block = std::malloc(bytes + kPageBytes);
  if (!block) return {0, 0, nullptr};
  const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(block) + kPageBytes) & ~(kPageBytes - 1);
  return {start, bytes, block};
}

// Slabs made on a thread of its own, each of their pages written once there:
// the first write to a page fresh from the system costs a fault, which on a
// virtual machine takes ten microseconds and more, and a heap filled fast by
// one thread (a chart's elements as an import makes them) would wait for
// every one. The heap takes a ready chunk when it needs
// one and never waits for the maker: with none ready it makes its own.
class ChunkStock {
 public:
  ChunkStock() : m_maker([this] { makeLoop(); }) {}
  ~ChunkStock() {
    {
      const std::lock_guard<std::mutex> guard(m_lock);
      m_stopping = true;
    }
    m_changed.notify_all();
    m_maker.join();
    for (const Chunk& slab : m_ready) std::free(slab.block);
  }
  ChunkStock(const ChunkStock&) = delete;
  ChunkStock& operator=(const ChunkStock&) = delete;

  // A ready slab, or a chunk without a block.
  Chunk take() {
    Chunk chunk{0, 0, nullptr};
    {
      const std::lock_guard<std::mutex> guard(m_lock);
      if (m_ready.empty()) return chunk;
      chunk = m_ready.back();
      m_ready.pop_back();
    }
    m_changed.notify_all();
    return chunk;
  }

 private:
  // Enough to stay ahead of a heap that takes a slab every few
  // milliseconds, little enough to hold no memory worth counting.
  static constexpr std::size_t kReady = 4;

  void makeLoop() {
    std::unique_lock<std::mutex> guard(m_lock);
    for (;;) {
      m_changed.wait(guard, [&] { return m_stopping || m_ready.size() < kReady; });
      if (m_stopping) return;
      guard.unlock();
      const Chunk chunk = allocChunk(kSlabBytes);
      if (chunk.block) makeResident(chunk);
      guard.lock();
      if (!chunk.block) return;  // the heap makes its own from now on
      m_ready.push_back(chunk);
    }
  }

  // The slab's fresh pages made resident in one system call rather than a
  // fault each (a fault costs the more on a virtual machine), then a write a
  // page: the first write through the program's own mapping still costs the
  // machine's host a step of its own, taken here rather than on the heap's
  // thread. What a reused block held does not matter, as the heap writes
  // what it gives out; where the system lacks the call, the writes fault the
  // pages in as before.
  static void makeResident(const Chunk& slab) {
    makePagesResident(reinterpret_cast<void*>(slab.start), kSlabBytes);
    for (std::size_t at = 0; at < kSlabBytes; at += kPageBytes) reinterpret_cast<char*>(slab.start)[at] = 0;
  }

  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<Chunk> m_ready;
  bool m_stopping = false;
  std::thread m_maker;  // last: started once the rest is made
};

// Drops the pages of the runs (they read as zeros afterwards) in as few calls
// as the system allows; false when it takes no list of runs, or not all of
// them. Each call that drops pages makes every other processor running a
// thread of the process flush its cached addresses: on a virtual machine
// with busy threads about half a millisecond a call, so one call for the
// runs of a trim instead of one a run.
bool dropPageRunsAtOnce(const std::vector<iovec>& runs) {
#if defined(SYS_process_madvise) && defined(SYS_pidfd_open)
  // Opened for the call: one kept across a fork would name the parent.
  const int self = static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0));
  if (self < 0) return false;
  bool all = true;
  for (std::size_t first = 0; first < runs.size() && all; first += IOV_MAX) {
    const std::size_t count = std::min<std::size_t>(runs.size() - first, IOV_MAX);
    std::size_t bytes = 0;
    for (std::size_t k = first; k < first + count; ++k) bytes += runs[k].iov_len;
    const long dropped = ::syscall(SYS_process_madvise, self, runs.data() + first, count, MADV_DONTNEED, 0u);
    all = dropped >= 0 && static_cast<std::size_t>(dropped) == bytes;
  }
  ::close(self);
  return all;
#else
  (void)runs;
  return false;
#endif
}

// Zeroed memory of the bytes (whole pages) mapped from a huge page's start
// and asked to be made of huge pages: a huge page more is mapped and cut to
// the aligned start, since the system places a mapping where it fits and a
// huge page can only lie on its own alignment. Null when the system has none.
void* mapFromHugePageStart(std::size_t bytes) {
  void* mapped = ::mmap(nullptr, bytes + kHugePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t block = roundUp(start, kHugePageBytes);
  const std::uintptr_t end = start + bytes + kHugePageBytes;
  if (block > start) ::munmap(mapped, block - start);
  if (end > block + bytes) ::munmap(reinterpret_cast<void*>(block + bytes), end - block - bytes);
  (void)::madvise(reinterpret_cast<void*>(block), bytes, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(block);
}

// A thread's reuse scopes: how many are open and the mapped blocks freed in
// them, kept for the mapped blocks made next.
// Each thread has its own: what one thread frees is not held for another.
// Nothing to destroy, so that blocks freed by static destructors still
// find it.
class ReuseScopes {
 public:
  static ReuseScopes& ofThisThread() {
    thread_local ReuseScopes scopes;
    return scopes;
  }

  void open() { ++m_open; }
  void close() {
    if (--m_open == 0) handBack();
  }

  // A freed mapped block: kept while a scope is open, else unmapped.
  void release(void* start, std::size_t bytes) {
    if (m_open > 0 && m_keptCount < m_kept.size()) m_kept[m_keptCount++] = {start, bytes};
    else ::munmap(start, bytes);
  }

  // Zeroed mapped memory of the bytes: a kept mapping resized to them when
  // there is one, else fresh from the system; null when there is none.
  void* map(std::size_t bytes) {
    if (void* kept = takeKept(bytes)) return kept;
    // A chart's tables are written through: in huge pages (where the system
    // makes them on request) each first write takes one fault for 2 MiB
    // instead of 512, and a fault costs tens of microseconds on a virtual
    // machine. Without them the pages come as before. A table of a huge page
    // or more starts on one, or most of it would lie outside them.
    if (bytes >= kHugePageBytes) return mapFromHugePageStart(bytes);
    void* fresh = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (fresh == MAP_FAILED) return nullptr;
    (void)::madvise(fresh, bytes, MADV_HUGEPAGE);
    return fresh;
  }

 private:
  struct Mapping {
    void* start;
    std::size_t bytes;
  };

  void handBack() {
    for (; m_keptCount > 0; --m_keptCount) ::munmap(m_kept[m_keptCount - 1].start, m_kept[m_keptCount - 1].bytes);
  }

  void* takeKept(std::size_t bytes) {
    if (m_keptCount == 0) return nullptr;
    const Mapping mapping = takeClosest(bytes);
    void* resized =
        mapping.bytes == bytes ? mapping.start : ::mremap(mapping.start, mapping.bytes, bytes, MREMAP_MAYMOVE);
    if (resized == MAP_FAILED) {
      ::munmap(mapping.start, mapping.bytes);
      return nullptr;
    }
    if (!zeroed(static_cast<char*>(resized), std::min(mapping.bytes, bytes))) {
      ::munmap(resized, bytes);
      return nullptr;
    }
    return resized;
  }

  // A kept mapping's old contents zeroed, as a fresh mapping's: its resident
  // pages written (less than faulting them in again), the others dropped
  // (they read as zeros without taking memory, as the closed structure's
  // untouched parts of a table did; a page swapped out loses its contents).
  static bool zeroed(char* start, std::size_t bytes) {
    const std::size_t pages = bytes / kPageBytes;
    std::vector<unsigned char> resident;
    try {
      resident.resize(pages);
    } catch (const std::bad_alloc&) {
      return false;
    }
    if (::mincore(start, bytes, resident.data()) != 0) return false;
    for (std::size_t first = 0, next; first < pages; first = next) {
      const bool inMemory = resident[first] & 1;
      for (next = first + 1; next < pages && (resident[next] & 1) == inMemory;) ++next;
      char* const run = start + first * kPageBytes;
      const std::size_t runBytes = (next - first) * kPageBytes;
      if (inMemory) std::memset(run, 0, runBytes);
      else if (::madvise(run, runBytes, MADV_DONTNEED) != 0) return false;
    }
    return true;
  }

  // The smallest mapping that holds the bytes, else the largest: as many of
  // the pages asked for as can be are resident already, and few beyond.
  Mapping takeClosest(std::size_t bytes) {
    const auto closer = [bytes](const Mapping& a, const Mapping& b) {
      const bool aHolds = a.bytes >= bytes, bHolds = b.bytes >= bytes;
      if (aHolds != bHolds) return aHolds;
      return aHolds ? a.bytes < b.bytes : a.bytes > b.bytes;
    };
    const auto best = std::min_element(m_kept.begin(), m_kept.begin() + m_keptCount, closer);
    const Mapping taken = *best;
    *best = m_kept[--m_keptCount];
    return taken;
  }

  int m_open = 0;
  // More than a chart's large tables; any beyond go back at once.
  std::array<Mapping, 64> m_kept;
  std::size_t m_keptCount = 0;
};

// Heap numbers: never 0, which marks a freed block.
std::uint32_t nextHeapNumber() {
  static std::atomic<std::uint32_t> last{0};
  std::uint32_t number = ++last;
  while (number == 0) number = ++last;
  return number;
}

}  // namespace heap_detail

// A named namespace: the heap class is visible outside this file, so its
// members may not use types of an anonymous one.
using namespace heap_detail;

class Heap {
 public:
  Heap(std::size_t maximumSize, bool serialised)
      : m_number(nextHeapNumber()), m_maximum(maximumSize), m_serialised(serialised) {}
  ~Heap() {
    m_stock.reset();
    releaseAll();
  }

  void* alloc(std::size_t size, std::uint32_t flags) {
    Guard guard(*this);
    if (!fits(0, size)) return nullptr;
    void* block = newBlock(size, flags & kHeapZeroMemory);
    if (!block) return nullptr;
    count(+1, size);
    return block;
  }

  void* realloc(void* block, std::size_t size, std::uint32_t flags) {
    Guard guard(*this);
    const Found found = find(block);
    if (!found.live) return nullptr;
    const std::size_t oldSize = sizeOf(block, found);
    if (!fits(oldSize, size)) return nullptr;
    if (size > oldSize && (flags & kHeapReallocInPlaceOnly)) return nullptr;
    // Bytes from zeroFrom on are known to be zero already: pages fresh from
    // the system, which a grown table must not touch (and so make resident)
    // only to write the zeros they hold.
    std::size_t zeroFrom = size;
    void* moved;
    if (found.page) {
      moved = resizedCarved(block, found, size);
    } else {
      BlockTag* tag = resizedLarge(tagOf(block), size, &zeroFrom);
      moved = tag ? payloadOf(tag) : nullptr;
    }
    if (!moved) return nullptr;
    count(0, size - oldSize);
    if ((flags & kHeapZeroMemory) && size > oldSize && zeroFrom > oldSize)
      std::memset(static_cast<char*>(moved) + oldSize, 0, (zeroFrom < size ? zeroFrom : size) - oldSize);
    return moved;
  }

  bool free(void* block) {
    Guard guard(*this);
    const Found found = find(block);
    if (!found.live) return false;
    count(-1, 0 - sizeOf(block, found));
    release(block, found);
    return true;
  }

  std::size_t size(const void* block) {
    Guard guard(*this);
    const Found found = find(block);
    return found.live ? sizeOf(block, found) : std::numeric_limits<std::size_t>::max();
  }

  std::size_t blockCount() {
    Guard guard(*this);
    return m_blocks;
  }

  // Pages of carved blocks with no live block go back to the system: out of
  // their class (its freed blocks there leave its list) into a pool that
  // gives the next new page of any class. A class's newest page, where
  // carving goes on, stays. The bytes handed back.
  std::size_t trim() {
    Guard guard(*this);
    std::vector<char*> empty;
    for (const Chunk& chunk : m_chunks) {
      char* const start = reinterpret_cast<char*>(chunk.start);
      char* const end = start + chunk.bytes;
      for (char* at = start; at < end && !(at >= m_chunkFree && at < m_chunkEnd); at += kPageBytes) {
        auto* page = reinterpret_cast<CarvedPage*>(at);
        if (page->slots == 0 || isCurrentPage(at, page->sizeClass)) continue;  // pooled already
        const std::uint8_t* sizes = page->sizes();
        if (std::all_of(sizes, sizes + page->slots, [](std::uint8_t size) { return size == 0; })) empty.push_back(at);
      }
    }
    if (empty.empty()) return 0;
    std::sort(empty.begin(), empty.end());
    for (FreeCarved*& list : m_freeCarved) {
      FreeCarved** link = &list;
      while (*link) {
        if (std::binary_search(empty.begin(), empty.end(), reinterpret_cast<char*>(pageOf(*link)))) *link = (*link)->next;
        else link = &(*link)->next;
      }
    }
    // Runs of neighbouring pages, handed back together where the system
    // allows it (see dropPageRunsAtOnce). The pages read as zeros
    // afterwards: no slots, so no block is found in them.
    std::vector<iovec> runs;
    for (std::size_t first = 0, next; first < empty.size(); first = next) {
      for (next = first + 1; next < empty.size() && empty[next] == empty[next - 1] + kPageBytes;) ++next;
      runs.push_back({empty[first], (next - first) * kPageBytes});
    }
    if (!dropPageRunsAtOnce(runs)) {
      for (const iovec& run : runs) {
        if (::madvise(run.iov_base, run.iov_len, MADV_DONTNEED) == 0) continue;
        for (std::size_t at = 0; at < run.iov_len; at += kPageBytes)
          std::memset(static_cast<char*>(run.iov_base) + at, 0, sizeof(CarvedPage));
      }
    }
    m_pooledPages.insert(m_pooledPages.end(), empty.begin(), empty.end());
    return empty.size() * kPageBytes;
  }
  std::size_t bytesInUse() {
    Guard guard(*this);
    return m_bytes;
  }

  std::size_t chunksTakenAhead() {
    Guard guard(*this);
    return m_chunksTakenAhead;
  }

  void makeChunksAhead(bool on) {
    Guard guard(*this);
    if (!on) {
      m_stock.reset();
      return;
    }
    if (m_stock) return;
    try {
      m_stock = std::make_unique<ChunkStock>();
    } catch (const std::system_error&) {  // no thread to be had: the heap makes its chunks itself
    } catch (const std::bad_alloc&) {
    }
  }

 private:
  struct Guard {
    explicit Guard(Heap& heap) : m_heap(heap) {
      if (m_heap.m_serialised) m_heap.m_lock.lock();
    }
    ~Guard() {
      if (m_heap.m_serialised) m_heap.m_lock.unlock();
    }
    Heap& m_heap;
  };

  // What a pointer is to this heap: a carved block (its page and slot) or a
  // large one (no page); live when it is a block of this heap not freed.
  struct Found {
    bool live = false;
    CarvedPage* page = nullptr;
    std::uint32_t slot = 0;
  };

  Found find(const void* block) const {
    Found found;
    if (chunkOf(block)) {
      // The newest chunk's pages not given out yet hold no block of this
      // heap, though what malloc gives again may hold a destroyed heap's.
      if (static_cast<const char*>(block) >= m_chunkFree && static_cast<const char*>(block) < m_chunkEnd) return found;
      CarvedPage* page = pageOf(block);
      const std::size_t offset = static_cast<std::size_t>(static_cast<const char*>(static_cast<const void*>(block)) -
                                                          reinterpret_cast<const char*>(page));
      if (offset < page->firstSlot) return found;
      const std::size_t slot = slotNumber(offset - page->firstSlot, page->sizeClass);
      if (slot * page->slotBytes != offset - page->firstSlot) return found;
      if (slot >= page->slots || page->sizes()[slot] == 0) return found;
      found.live = true;
      found.page = page;
      found.slot = static_cast<std::uint32_t>(slot);
      return found;
    }
    const BlockTag* tag = tagOf(block);
    found.live = tag->heap == m_number && (tag->size == kLargeBlock || tag->size == kMappedBlock || isSlabBlock(tag->size));
    return found;
  }

  // The chunk of pages holding the address, null when none of this heap does.
  const Chunk* chunkOf(const void* block) const {
    if (m_chunks.empty()) return nullptr;
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    // Blocks freed one after another mostly lie in the same chunk.
    if (m_lastChunk < m_chunks.size() && address - m_chunks[m_lastChunk].start < m_chunks[m_lastChunk].bytes)
      return &m_chunks[m_lastChunk];
    std::size_t low = 0, high = m_chunks.size();
    while (low < high) {
      const std::size_t middle = (low + high) / 2;
      if (m_chunks[middle].start <= address) low = middle + 1;
      else high = middle;
    }
    if (low == 0) return nullptr;
    const Chunk& chunk = m_chunks[low - 1];
    if (address - chunk.start >= chunk.bytes) return nullptr;
    m_lastChunk = low - 1;
    return &chunk;
  }

  static std::size_t mappedBytes(std::size_t size) {
    return (kLargeHeaderSize + size + kPageBytes - 1) / kPageBytes * kPageBytes;
  }
  static std::size_t carvedSize(const Found& found) {
    return found.page->sizes()[found.slot] - 1 + found.page->sizeClass * kClassStep;
  }
  static std::size_t sizeOf(const void* block, const Found& found) {
    return found.page ? carvedSize(found) : largeHeaderOf(tagOf(block))->size;
  }

  bool fits(std::size_t oldSize, std::size_t newSize) const {
    // Room for the header and the rounding of a mapped block to whole pages.
    if (newSize > std::numeric_limits<std::size_t>::max() - kLargeHeaderSize - kPageBytes) return false;
    return m_maximum == 0 || m_bytes - oldSize + newSize <= m_maximum;
  }

  // Sizes wrap on purpose: a shrink adds the difference's two's complement.
  void count(int blocks, std::size_t bytes) {
    m_blocks += blocks;
    m_bytes += bytes;
  }

  void* newBlock(std::size_t size, bool zeroed) {
    if (size <= kLargestCarved && kClassCount > 0) {
      void* block = carve(size);
      if (block && zeroed) std::memset(block, 0, size);
      return block;
    }
    BlockTag* tag = newLarge(size, zeroed);
    return tag ? payloadOf(tag) : nullptr;
  }

  void release(void* block, const Found& found) {
    if (found.page) {
      found.page->sizes()[found.slot] = 0;
      auto* freed = static_cast<FreeCarved*>(block);
      freed->next = m_freeCarved[found.page->sizeClass];
      m_freeCarved[found.page->sizeClass] = freed;
      return;
    }
    BlockTag* tag = tagOf(block);
    tag->heap = 0;
    LargeHeader* header = largeHeaderOf(tag);
    if (isSlabBlock(tag->size)) {
      keepSlabBlock(header);
      return;
    }
    unlink(header);
    freeLarge(header);
  }

  void keepSlabBlock(LargeHeader* header) {
    header->tag.heap = 0;
    LargeHeader*& freed = m_freeSlabBlocks[header->tag.size - kSlabBlock];
    header->next = freed;
    freed = header;
  }

  static void freeLarge(LargeHeader* header) {
    if (header->tag.size == kMappedBlock) ReuseScopes::ofThisThread().release(header, mappedBytes(header->size));
    else std::free(header);
  }

  static std::uint8_t sizeByte(std::size_t size, std::size_t sizeClass) {
    return static_cast<std::uint8_t>(size + 1 - sizeClass * kClassStep);
  }

  void* carve(std::size_t size) {
    const std::size_t sizeClass = classOf(size);
    char* slot;
    if (FreeCarved* reused = m_freeCarved[sizeClass]) {
      m_freeCarved[sizeClass] = reused->next;
      slot = reinterpret_cast<char*>(reused);
    } else {
      if (m_classNext[sizeClass] == m_classEnd[sizeClass] && !newPage(sizeClass)) return nullptr;
      slot = m_classNext[sizeClass];
      m_classNext[sizeClass] += classBytes(sizeClass);
    }
    CarvedPage* page = pageOf(slot);
    const std::size_t index =
        slotNumber(static_cast<std::size_t>(slot - reinterpret_cast<char*>(page) - page->firstSlot), sizeClass);
    page->sizes()[index] = sizeByte(size, sizeClass);
    return slot;
  }

  bool isCurrentPage(const char* page, std::size_t sizeClass) const {
    return sizeClass < kClassCount && m_classEnd[sizeClass] != nullptr &&
           reinterpret_cast<const char*>(pageOf(m_classEnd[sizeClass] - 1)) == page;
  }

  // Gives the class a fresh page: one handed back by a trim, else from the
  // current chunk or a new one.
  // Out of line, as newLarge: the carving of a small block, which most
  // allocations are, then stays short enough to inline into alloc.
  [[gnu::noinline]] bool newPage(std::size_t sizeClass) {
    CarvedPage* page;
    if (!m_pooledPages.empty()) {
      page = reinterpret_cast<CarvedPage*>(m_pooledPages.back());
      m_pooledPages.pop_back();
    } else {
      if (m_chunkFree == m_chunkEnd && !newChunk()) return false;
      page = reinterpret_cast<CarvedPage*>(m_chunkFree);
      m_chunkFree += kPageBytes;
    }
    const PageLayout layout = pageLayout(sizeClass);
    page->sizeClass = static_cast<std::uint16_t>(sizeClass);
    page->slots = layout.slots;
    page->firstSlot = layout.firstSlot;
    page->slotBytes = static_cast<std::uint16_t>(classBytes(sizeClass));
    std::memset(page->sizes(), 0, layout.slots);
    m_classNext[sizeClass] = reinterpret_cast<char*>(page) + layout.firstSlot;
    m_classEnd[sizeClass] = m_classNext[sizeClass] + layout.slots * classBytes(sizeClass);
    return true;
  }

  bool newChunk() {
    m_inSlabs = m_inSlabs || m_stock || m_chunkBytes >= kSlabFrom;
    const Chunk entry = m_inSlabs ? newSlab() : allocChunk(m_nextChunkBytes);
    if (!entry.block) return false;
    try {
      auto at = m_chunks.begin();
      while (at != m_chunks.end() && at->start < entry.start) ++at;
      m_chunks.insert(at, entry);
    } catch (const std::bad_alloc&) {
      std::free(entry.block);
      return false;
    }
    m_chunkFree = reinterpret_cast<char*>(entry.start);
    m_chunkEnd = m_chunkFree + entry.bytes;
    m_chunkBytes += entry.bytes;
    if (m_nextChunkBytes < kLargestChunkBytes) m_nextChunkBytes *= 2;
    return true;
  }

  // A slab made ahead, else one of the heap's own making.
  Chunk newSlab() {
    const Chunk ready = m_stock ? m_stock->take() : Chunk{0, 0, nullptr};
    m_chunksTakenAhead += ready.block != nullptr;
    return ready.block ? ready : allocChunk(kSlabBytes);
  }

  [[gnu::noinline]] BlockTag* newLarge(std::size_t size, bool zeroed) {
    if (m_inSlabs && size < kSlabBlocksBelow) return newSlabBlock(size, zeroed);
    // calloc, not malloc and memset: memory fresh from the system is zero
    // already, so a large table reserved ahead costs no resident pages
    // until its entries are used.
    void* block;
    if (size >= kMappedFrom) {
      block = ReuseScopes::ofThisThread().map(mappedBytes(size));
    } else {
      block = zeroed ? std::calloc(1, kLargeHeaderSize + size) : std::malloc(kLargeHeaderSize + size);
    }
    auto* header = static_cast<LargeHeader*>(block);
    if (!header) return nullptr;
    header->size = size;
    header->tag.heap = m_number;
    header->tag.size = size >= kMappedFrom ? kMappedBlock : kLargeBlock;
    link(header);
    return &header->tag;
  }

  // A freed block of the class, else one carved from the newest slab of
  // blocks (what a full one has left is not worth a search).
  BlockTag* newSlabBlock(std::size_t size, bool zeroed) {
    const std::size_t slabClass = slabClassOf(kLargeHeaderSize + size);
    LargeHeader* header = m_freeSlabBlocks[slabClass];
    if (header) {
      m_freeSlabBlocks[slabClass] = header->next;
    } else {
      const std::size_t bytes = slabClassBytes(slabClass);
      if (static_cast<std::size_t>(m_blockSlabEnd - m_blockSlabNext) < bytes && !newBlockSlab()) return nullptr;
      header = reinterpret_cast<LargeHeader*>(m_blockSlabNext);
      m_blockSlabNext += bytes;
    }
    header->size = size;
    header->tag = {m_number, kSlabBlock + static_cast<std::uint32_t>(slabClass)};
    if (zeroed) std::memset(payloadOf(&header->tag), 0, size);
    return &header->tag;
  }

  bool newBlockSlab() {
    const Chunk slab = newSlab();
    if (!slab.block) return false;
    try {
      m_blockSlabs.push_back(slab);
    } catch (const std::bad_alloc&) {
      std::free(slab.block);
      return false;
    }
    m_blockSlabNext = reinterpret_cast<char*>(slab.start);
    m_blockSlabEnd = m_blockSlabNext + slab.bytes;
    return true;
  }

  // A slab block stays where it is while the size fits its class, else moves.
  BlockTag* resizedSlabBlock(BlockTag* tag, std::size_t size, std::size_t* zeroFrom) {
    LargeHeader* header = largeHeaderOf(tag);
    if (kLargeHeaderSize + size <= slabClassBytes(tag->size - kSlabBlock)) {
      header->size = size;
      return tag;
    }
    BlockTag* moved = newLarge(size, false);
    if (!moved) return nullptr;
    std::memcpy(payloadOf(moved), payloadOf(tag), header->size);
    if (moved->size == kMappedBlock) *zeroFrom = header->size;
    keepSlabBlock(header);
    return moved;
  }

  // A carved block stays where it is while the new size is of its class;
  // otherwise its contents move to a block of the right size and it is freed.
  void* resizedCarved(void* block, const Found& found, std::size_t size) {
    const std::size_t oldSize = carvedSize(found);
    if (classOf(size) == found.page->sizeClass) {
      found.page->sizes()[found.slot] = sizeByte(size, found.page->sizeClass);
      return block;
    }
    void* moved = newBlock(size, false);
    if (!moved) return nullptr;
    std::memcpy(moved, block, oldSize < size ? oldSize : size);
    release(block, found);
    return moved;
  }

  // *zeroFrom: where the payload's known zero bytes begin (a mapping's new
  // pages); left alone when nothing is known.
  BlockTag* resizedLarge(BlockTag* tag, std::size_t size, std::size_t* zeroFrom) {
    if (isSlabBlock(tag->size)) return resizedSlabBlock(tag, size, zeroFrom);
    LargeHeader* header = largeHeaderOf(tag);
    if (tag->size == kLargeBlock && size >= kMappedFrom) {
      BlockTag* mapped = newLarge(size, false);
      if (!mapped) return nullptr;
      std::memcpy(payloadOf(mapped), payloadOf(tag), header->size);
      *zeroFrom = header->size;
      unlink(header);
      std::free(header);
      return mapped;
    }
    unlink(header);
    LargeHeader* moved;
    if (tag->size == kMappedBlock) {
      // The old mapping's last page may hold bytes of a larger size before a
      // shrink; the pages added after it are new.
      *zeroFrom = mappedBytes(header->size) - kLargeHeaderSize;
      void* remapped = ::mremap(header, mappedBytes(header->size), mappedBytes(size), MREMAP_MAYMOVE);
      moved = remapped == MAP_FAILED ? nullptr : static_cast<LargeHeader*>(remapped);
    } else {
      moved = static_cast<LargeHeader*>(std::realloc(header, kLargeHeaderSize + size));
    }
    if (!moved) {
      link(header);
      return nullptr;
    }
    moved->size = size;
    link(moved);
    return &moved->tag;
  }

  void link(LargeHeader* header) {
    header->prev = nullptr;
    header->next = m_firstLarge;
    if (m_firstLarge) m_firstLarge->prev = header;
    m_firstLarge = header;
  }

  void unlink(LargeHeader* header) {
    if (header->prev) header->prev->next = header->next;
    else m_firstLarge = header->next;
    if (header->next) header->next->prev = header->prev;
  }

  void releaseAll() {
    for (LargeHeader* header = m_firstLarge; header;) {
      LargeHeader* next = header->next;
      freeLarge(header);
      header = next;
    }
    for (const Chunk& chunk : m_chunks) std::free(chunk.block);
    for (const Chunk& slab : m_blockSlabs) std::free(slab.block);
    m_firstLarge = nullptr;
    m_blockSlabs.clear();
    m_blockSlabNext = m_blockSlabEnd = nullptr;
    for (LargeHeader*& list : m_freeSlabBlocks) list = nullptr;
    m_chunks.clear();
    m_pooledPages.clear();
    m_chunkFree = m_chunkEnd = nullptr;
    for (FreeCarved*& list : m_freeCarved) list = nullptr;
    for (char*& next : m_classNext) next = nullptr;
    for (char*& end : m_classEnd) end = nullptr;
    m_blocks = m_bytes = 0;
  }

  std::uint32_t m_number;
  std::size_t m_maximum;
  bool m_serialised;
  std::mutex m_lock;
  LargeHeader* m_firstLarge = nullptr;
  // The chunks of pages by address; the part of the newest not yet given out.
  std::vector<Chunk> m_chunks;
  mutable std::size_t m_lastChunk = 0;  // where the last look-up found its chunk
  char* m_chunkFree = nullptr;
  char* m_chunkEnd = nullptr;
  std::size_t m_nextChunkBytes = kPageBytes;
  std::size_t m_chunkBytes = 0;
  bool m_inSlabs = false;  // chunks and larger blocks come from slabs
  // Slabs of larger blocks, the newest one's part not carved yet, and the
  // freed blocks by class.
  std::vector<Chunk> m_blockSlabs;
  char* m_blockSlabNext = nullptr;
  char* m_blockSlabEnd = nullptr;
  LargeHeader* m_freeSlabBlocks[kSlabClassCount] = {};
  // Per class: freed blocks, and the slots of its newest page not yet carved.
  FreeCarved* m_freeCarved[kClassCount > 0 ? kClassCount : 1] = {};
  char* m_classNext[kClassCount > 0 ? kClassCount : 1] = {};
  char* m_classEnd[kClassCount > 0 ? kClassCount : 1] = {};
  // Pages a trim handed back, for the next new page of any class.
  std::vector<char*> m_pooledPages;
  std::size_t m_blocks = 0;
  std::size_t m_bytes = 0;
  std::unique_ptr<ChunkStock> m_stock;  // while chunks are made ahead
  std::size_t m_chunksTakenAhead = 0;
};

Heap* heapCreate(std::size_t /*initialSize*/, std::size_t maximumSize, bool serialised) {
  return new (std::nothrow) Heap(maximumSize, serialised);
}

bool heapDestroy(Heap* heap) {
  if (!heap || heap == processHeap()) return false;
  delete heap;
  return true;
}

HeapReuseScope::HeapReuseScope() { ReuseScopes::ofThisThread().open(); }
HeapReuseScope::~HeapReuseScope() { ReuseScopes::ofThisThread().close(); }

Heap* processHeap() {
  // Leaked on purpose: blocks on it may be freed by static destructors.
  static Heap* heap = new Heap(0, true);
  return heap;
}

void* heapAlloc(Heap* heap, std::size_t sizeBytes, std::uint32_t flags) {
  return heap ? heap->alloc(sizeBytes, flags) : nullptr;
}

void* heapReAlloc(Heap* heap, void* block, std::size_t sizeBytes, std::uint32_t flags) {
  if (!heap || !block) return nullptr;
  return heap->realloc(block, sizeBytes, flags);
}

void* mapZeroedTable(std::size_t bytes) {
  void* table = ::mmap(nullptr, bytes == 0 ? 1 : bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return table == MAP_FAILED ? nullptr : table;
}

void unmapZeroedTable(void* table, std::size_t bytes) {
  if (table) ::munmap(table, bytes == 0 ? 1 : bytes);
}

std::size_t hugePageBlockBytes(std::size_t bytes) { return roundUp(std::max<std::size_t>(bytes, 1), kHugePageBytes); }

void* mapHugePageBlock(std::size_t bytes) { return mapFromHugePageStart(hugePageBlockBytes(bytes)); }

void* growHugePageBlock(void* block, std::size_t oldBytes, std::size_t bytes) {
  void* grown =
      ::mremap(block, hugePageBlockBytes(oldBytes), hugePageBlockBytes(bytes), MREMAP_MAYMOVE);
  return grown == MAP_FAILED ? nullptr : grown;
}

void unmapHugePageBlock(void* block, std::size_t bytes) {
  if (block) ::munmap(block, hugePageBlockBytes(bytes));
}

void shareOneMallocArena() {
  if (std::getenv("MALLOC_ARENA_MAX") == nullptr) mallopt(M_ARENA_MAX, 1);
}

namespace {

// Malloc's heap starts where the kernel put the program's break, anywhere
// within a huge page, and the system makes huge pages only of whole aligned
// 2 MiB: the heap's part below the first boundary takes small pages and a
// fault for each, some hundreds at a start. A block reaching from the heap's
// top to that boundary, kept and never written, moves every later block
// above it. Malloc gives a request of that size from its free lists first
// where one fits (a process that has freed large blocks before): each such
// block is held, chained through its own first bytes so that holding takes
// nothing from the top, until a request comes from the top; then they are
// freed.
void* mallocTopFiller = nullptr;  // reachable, so a leak check does not count it

void startMallocTopAtHugePage() {
  constexpr std::size_t kChunkHeaderBytes = sizeof(std::size_t);
  constexpr std::size_t kSmallestChunkBytes = 4 * sizeof(std::size_t);
  const auto top = reinterpret_cast<std::uintptr_t>(sbrk(0));
  const struct mallinfo2 heap = mallinfo2();
  const std::size_t topChunkBytes = heap.keepcost;
  if (top == static_cast<std::uintptr_t>(-1) || topChunkBytes > top || heap.fordblks < topChunkBytes) return;
  const std::uintptr_t topChunk = top - topChunkBytes;
  const std::size_t gap = roundUp(topChunk, kHugePageBytes) - topChunk;
  if (gap < kSmallestChunkBytes || gap + kHugePageBytes > topChunkBytes) return;
  void* held = nullptr;
  // More requests than the free lists can serve would mean the top lies
  // elsewhere (a heap with holes): the asking stops there.
  for (std::size_t asked = 0; asked <= (heap.fordblks - topChunkBytes) / gap; ++asked) {
    // A request this size makes a chunk of exactly the gap, header included.
    void* block = std::malloc(gap - kChunkHeaderBytes);
    if (!block) break;
    if (reinterpret_cast<std::uintptr_t>(block) == topChunk + 2 * kChunkHeaderBytes) {
      mallocTopFiller = block;
      break;
    }
    *static_cast<void**>(block) = held;
    held = block;
  }
  while (held) {
    void* next = *static_cast<void**>(held);
    std::free(held);
    held = next;
  }
}

}  // namespace

void growMallocHeapInHugePages() {
  constexpr std::size_t kMallocHeapAheadBytes = 64 * 1024 * 1024;
  constexpr int kMappedFromBytes = 32 * 1024 * 1024;
  constexpr int kTrimFromBytes = 2 * kMappedFromBytes;
  for (const char* name : {"GLIBC_TUNABLES", "MALLOC_TOP_PAD_", "MALLOC_MMAP_THRESHOLD_", "MALLOC_TRIM_THRESHOLD_"})
    if (std::getenv(name) != nullptr) return;
  // Each setting stops malloc's own adjustment of the others, so all three
  // are set: the mapped-block and trim limits where it would move them.
  if (mallopt(M_MMAP_THRESHOLD, kMappedFromBytes) == 0 || mallopt(M_TRIM_THRESHOLD, kTrimFromBytes) == 0 ||
      mallopt(M_TOP_PAD, static_cast<int>(kMallocHeapAheadBytes)) == 0)
    return;
  // A block larger than the heap's free top makes it grow by the pad at once
  // (volatile: the compiler drops a block that is only freed).
  void* volatile block = std::malloc(mallinfo2().keepcost + kPageBytes);
  std::free(block);
  const struct mallinfo2 heap = mallinfo2();
  const auto top = reinterpret_cast<std::uintptr_t>(sbrk(0));
  if (heap.arena == 0 || top == static_cast<std::uintptr_t>(-1) || top < heap.arena) return;
  const std::uintptr_t start = roundUp(top - heap.arena, kPageBytes);
  if (top <= start) return;
  // A heap with holes (grown by mapping where the break could not move) has
  // the request refused for the holes, yet taken for what is mapped.
  (void)::madvise(reinterpret_cast<void*>(start), top - start, MADV_HUGEPAGE);
  startMallocTopAtHugePage();
}

bool heapFree(Heap* heap, void* block) { return heap && block && heap->free(block); }

std::size_t heapSize(Heap* heap, const void* block) {
  if (!heap || !block) return std::numeric_limits<std::size_t>::max();
  return heap->size(block);
}

std::size_t heapTrim(Heap* heap) { return heap ? heap->trim() : 0; }

void heapMakeChunksAhead(Heap* heap, bool on) {
  if (heap && heap != processHeap()) heap->makeChunksAhead(on);
}

std::size_t heapBlockCount(Heap* heap) { return heap ? heap->blockCount() : 0; }
std::size_t heapBytesInUse(Heap* heap) { return heap ? heap->bytesInUse() : 0; }
std::size_t heapChunksTakenAhead(Heap* heap) { return heap ? heap->chunksTakenAhead() : 0; }

bool heapCarvesSmallBlocks() { return KW_HEAP_CARVES_SMALL_BLOCKS != 0; }

}  // namespace platform::win
