#include "platform/win/heap.h"

#include <malloc.h>
#include <sys/mman.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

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

// Every block is preceded by a tag naming its heap, so free and size can
// reject a block of another heap. A chart's heap holds hundreds of thousands
// of small blocks (vertex runs, user lists, attribute lists): those are carved
// from slabs of their heap with nothing but the tag (heap number and size)
// before them, eight-byte aligned, and a freed one is kept for the next block
// of its size class. Larger blocks come from malloc each, aligned as malloc's,
// with their size and two links (so destroy can free them) before the tag;
// from a megabyte on they are mapped from the system instead, so a closed
// chart's tables go back to it at once rather than stay resident among blocks
// that live on (an export closes and reopens its chart several times), and
// they grow by remapping, not copying.
struct BlockTag {
  std::uint32_t heap;  // the owner's number; 0 once freed
  std::uint32_t size;  // a carved block's requested size, or kLargeBlock
};

struct alignas(std::max_align_t) LargeHeader {
  LargeHeader* prev;
  LargeHeader* next;
  std::size_t size;
  BlockTag tag;
};

constexpr std::uint32_t kLargeBlock = 0xFFFFFFFFu;
// A large block mapped from the system rather than taken from malloc.
constexpr std::uint32_t kMappedBlock = 0xFFFFFFFEu;
constexpr std::size_t kMappedFrom = 1024 * 1024;
constexpr std::size_t kPageBytes = 4096;
constexpr std::size_t kTagSize = sizeof(BlockTag);
constexpr std::size_t kLargeHeaderSize = sizeof(LargeHeader);
static_assert(kTagSize == 8 && kLargeHeaderSize == 32 && offsetof(LargeHeader, tag) + kTagSize == kLargeHeaderSize,
              "a large block's tag lies right before it, which stays aligned as malloc's");

// Carved blocks hold up to kLargestCarved bytes, in classes kClassStep apart.
constexpr std::size_t kClassStep = 8;
constexpr std::size_t kLargestCarved = KW_HEAP_CARVES_SMALL_BLOCKS ? 256 : 0;
constexpr std::size_t kClassCount = kLargestCarved / kClassStep;
// Slabs start small (many heaps hold a few blocks) and double up to this.
constexpr std::size_t kFirstSlabBytes = 2048;
constexpr std::size_t kLargestSlabBytes = 64 * 1024;
// Destroying a heap of at least this many bytes hands free pages back.
constexpr std::size_t kLargeHeapBytes = 16 * 1024 * 1024;

BlockTag* tagOf(const void* block) {
  return reinterpret_cast<BlockTag*>(const_cast<char*>(static_cast<const char*>(block)) - kTagSize);
}
LargeHeader* largeHeaderOf(BlockTag* tag) {
  return reinterpret_cast<LargeHeader*>(reinterpret_cast<char*>(tag) - offsetof(LargeHeader, tag));
}
void* payloadOf(BlockTag* tag) { return reinterpret_cast<char*>(tag) + kTagSize; }

std::size_t classOf(std::size_t size) { return size == 0 ? 0 : (size - 1) / kClassStep; }
std::size_t classBytes(std::size_t sizeClass) { return (sizeClass + 1) * kClassStep; }

// A freed carved block waiting for reuse: the link lives in its payload.
struct FreeCarved {
  FreeCarved* next;
};

// A slab's first bytes link it to the heap's other slabs.
struct alignas(std::max_align_t) SlabHeader {
  SlabHeader* next;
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
  ~Heap() { releaseAll(); }

  void* alloc(std::size_t size, std::uint32_t flags) {
    Guard guard(*this);
    if (!fits(0, size)) return nullptr;
    BlockTag* tag = newBlock(size, flags & kHeapZeroMemory);
    if (!tag) return nullptr;
    count(+1, size);
    return payloadOf(tag);
  }

  void* realloc(void* block, std::size_t size, std::uint32_t flags) {
    Guard guard(*this);
    BlockTag* tag = tagOf(block);
    if (tag->heap != m_number) return nullptr;
    const std::size_t oldSize = sizeOf(tag);
    if (!fits(oldSize, size)) return nullptr;
    if (size > oldSize && (flags & kHeapReallocInPlaceOnly)) return nullptr;
    // Bytes from zeroFrom on are known to be zero already: pages fresh from
    // the system, which a grown table must not touch (and so make resident)
    // only to write the zeros they hold.
    std::size_t zeroFrom = size;
    BlockTag* moved = isCarved(tag) ? resizedCarved(tag, size) : resizedLarge(tag, size, &zeroFrom);
    if (!moved) return nullptr;
    count(0, size - oldSize);
    void* payload = payloadOf(moved);
    if ((flags & kHeapZeroMemory) && size > oldSize && zeroFrom > oldSize)
      std::memset(static_cast<char*>(payload) + oldSize, 0, (zeroFrom < size ? zeroFrom : size) - oldSize);
    return payload;
  }

  bool free(void* block) {
    Guard guard(*this);
    BlockTag* tag = tagOf(block);
    if (tag->heap != m_number) return false;
    count(-1, 0 - sizeOf(tag));
    release(tag);
    return true;
  }

  std::size_t size(const void* block) {
    Guard guard(*this);
    BlockTag* tag = tagOf(block);
    return tag->heap == m_number ? sizeOf(tag) : std::numeric_limits<std::size_t>::max();
  }

  std::size_t blockCount() {
    Guard guard(*this);
    return m_blocks;
  }
  std::size_t bytesInUse() {
    Guard guard(*this);
    return m_bytes;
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

  static bool isCarved(const BlockTag* tag) { return tag->size < kMappedBlock; }
  static std::size_t mappedBytes(std::size_t size) {
    return (kLargeHeaderSize + size + kPageBytes - 1) / kPageBytes * kPageBytes;
  }
  static std::size_t sizeOf(BlockTag* tag) { return isCarved(tag) ? tag->size : largeHeaderOf(tag)->size; }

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

  BlockTag* newBlock(std::size_t size, bool zeroed) {
    BlockTag* tag = size <= kLargestCarved && kClassCount > 0 ? carve(size) : newLarge(size, zeroed);
    if (tag && zeroed && isCarved(tag)) std::memset(payloadOf(tag), 0, size);
    return tag;
  }

  void release(BlockTag* tag) {
    tag->heap = 0;
    if (isCarved(tag)) {
      auto* freed = static_cast<FreeCarved*>(payloadOf(tag));
      const std::size_t sizeClass = classOf(tag->size);
      freed->next = m_freeCarved[sizeClass];
      m_freeCarved[sizeClass] = freed;
      return;
    }
    LargeHeader* header = largeHeaderOf(tag);
    unlink(header);
    freeLarge(header);
  }

  static void freeLarge(LargeHeader* header) {
    if (header->tag.size == kMappedBlock) ::munmap(header, mappedBytes(header->size));
    else std::free(header);
  }

  BlockTag* carve(std::size_t size) {
    const std::size_t sizeClass = classOf(size);
    BlockTag* tag;
    if (FreeCarved* reused = m_freeCarved[sizeClass]) {
      m_freeCarved[sizeClass] = reused->next;
      tag = tagOf(reused);
    } else {
      const std::size_t bytes = kTagSize + classBytes(sizeClass);
      if (static_cast<std::size_t>(m_slabEnd - m_slabFree) < bytes && !newSlab()) return nullptr;
      tag = reinterpret_cast<BlockTag*>(m_slabFree);
      m_slabFree += bytes;
    }
    tag->heap = m_number;
    tag->size = static_cast<std::uint32_t>(size);
    return tag;
  }

  bool newSlab() {
    const std::size_t bytes = m_nextSlabBytes;
    auto* slab = static_cast<SlabHeader*>(std::malloc(bytes));
    if (!slab) return false;
    slab->next = m_slabs;
    m_slabs = slab;
    m_slabFree = reinterpret_cast<char*>(slab) + sizeof(SlabHeader);
    m_slabEnd = reinterpret_cast<char*>(slab) + bytes;
    if (m_nextSlabBytes < kLargestSlabBytes) m_nextSlabBytes *= 2;
    return true;
  }

  BlockTag* newLarge(std::size_t size, bool zeroed) {
    // calloc, not malloc and memset: memory fresh from the system is zero
    // already, so a large table reserved ahead costs no resident pages
    // until its entries are used.
    void* block;
    if (size >= kMappedFrom) {
      block = ::mmap(nullptr, mappedBytes(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (block == MAP_FAILED) block = nullptr;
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

  // A carved block stays where it is while the new size is of its class;
  // otherwise its contents move to a block of the right size and it is freed.
  BlockTag* resizedCarved(BlockTag* tag, std::size_t size) {
    const std::size_t oldSize = sizeOf(tag);
    if (classOf(size) == classOf(oldSize)) {
      tag->size = static_cast<std::uint32_t>(size);
      return tag;
    }
    BlockTag* moved = newBlock(size, false);
    if (!moved) return nullptr;
    std::memcpy(payloadOf(moved), payloadOf(tag), oldSize < size ? oldSize : size);
    release(tag);
    return moved;
  }

  // *zeroFrom: where the payload's known zero bytes begin (a mapping's new
  // pages); left alone when nothing is known.
  BlockTag* resizedLarge(BlockTag* tag, std::size_t size, std::size_t* zeroFrom) {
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
    for (SlabHeader* slab = m_slabs; slab;) {
      SlabHeader* next = slab->next;
      std::free(slab);
      slab = next;
    }
    m_firstLarge = nullptr;
    m_slabs = nullptr;
    m_slabFree = m_slabEnd = nullptr;
    for (FreeCarved*& list : m_freeCarved) list = nullptr;
    m_blocks = m_bytes = 0;
  }

  std::uint32_t m_number;
  std::size_t m_maximum;
  bool m_serialised;
  std::mutex m_lock;
  LargeHeader* m_firstLarge = nullptr;
  SlabHeader* m_slabs = nullptr;
  char* m_slabFree = nullptr;
  char* m_slabEnd = nullptr;
  std::size_t m_nextSlabBytes = kFirstSlabBytes;
  FreeCarved* m_freeCarved[kClassCount > 0 ? kClassCount : 1] = {};
  std::size_t m_blocks = 0;
  std::size_t m_bytes = 0;
};

Heap* heapCreate(std::size_t /*initialSize*/, std::size_t maximumSize, bool serialised) {
  return new (std::nothrow) Heap(maximumSize, serialised);
}

bool heapDestroy(Heap* heap) {
  if (!heap || heap == processHeap()) return false;
  const bool large = heapBytesInUse(heap) >= kLargeHeapBytes;
  delete heap;
  // The blocks of a chart lie among blocks that live on, so malloc keeps
  // their pages; handing the free ones back lets the next chart of the same
  // run (an export reopens its chart several times) grow into fresh pages
  // rather than add its own to the ones kept.
  if (large) malloc_trim(0);
  return true;
}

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

bool heapFree(Heap* heap, void* block) { return heap && block && heap->free(block); }

std::size_t heapSize(Heap* heap, const void* block) {
  if (!heap || !block) return std::numeric_limits<std::size_t>::max();
  return heap->size(block);
}

std::size_t heapBlockCount(Heap* heap) { return heap ? heap->blockCount() : 0; }
std::size_t heapBytesInUse(Heap* heap) { return heap ? heap->bytesInUse() : 0; }

}  // namespace platform::win
