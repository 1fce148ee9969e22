#include "platform/win/heap.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

namespace platform::win {
namespace heap_detail {

// Each block carries a header linking it into its heap's list, so destroy can
// walk and free everything and free can reject a block of another heap.
struct alignas(std::max_align_t) BlockHeader {
  BlockHeader* prev;
  BlockHeader* next;
  Heap* owner;
  std::size_t size;
};

constexpr std::size_t kHeaderSize = sizeof(BlockHeader);

BlockHeader* headerOf(const void* block) {
  return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(block)) - kHeaderSize);
}
void* payloadOf(BlockHeader* header) { return reinterpret_cast<char*>(header) + kHeaderSize; }

}  // namespace heap_detail

// A named namespace: the heap class is visible outside this file, so its
// members may not use types of an anonymous one.
using heap_detail::BlockHeader;
using heap_detail::headerOf;
using heap_detail::kHeaderSize;
using heap_detail::payloadOf;

class Heap {
 public:
  Heap(std::size_t maximumSize, bool serialised) : m_maximum(maximumSize), m_serialised(serialised) {}
  ~Heap() { releaseAll(); }

  void* alloc(std::size_t size, std::uint32_t flags) {
    Guard guard(*this);
    if (!fits(0, size)) return nullptr;
    // calloc, not malloc and memset: memory fresh from the system is zero
    // already, so a large table reserved ahead costs no resident pages
    // until its entries are used.
    const bool zeroed = flags & kHeapZeroMemory;
    void* block = zeroed ? std::calloc(1, kHeaderSize + size) : std::malloc(kHeaderSize + size);
    auto* header = static_cast<BlockHeader*>(block);
    if (!header) return nullptr;
    header->owner = this;
    header->size = size;
    link(header);
    return payloadOf(header);
  }

  void* realloc(void* block, std::size_t size, std::uint32_t flags) {
    Guard guard(*this);
    BlockHeader* header = headerOf(block);
    if (header->owner != this) return nullptr;
    const std::size_t oldSize = header->size;
    if (!fits(oldSize, size)) return nullptr;
    if (size > oldSize && (flags & kHeapReallocInPlaceOnly)) return nullptr;
    unlink(header);
    auto* moved = static_cast<BlockHeader*>(std::realloc(header, kHeaderSize + size));
    if (!moved) {
      link(header);
      return nullptr;
    }
    moved->size = size;
    link(moved);
    void* payload = payloadOf(moved);
    if ((flags & kHeapZeroMemory) && size > oldSize)
      std::memset(static_cast<char*>(payload) + oldSize, 0, size - oldSize);
    return payload;
  }

  bool free(void* block) {
    Guard guard(*this);
    BlockHeader* header = headerOf(block);
    if (header->owner != this) return false;
    unlink(header);
    header->owner = nullptr;
    std::free(header);
    return true;
  }

  std::size_t size(const void* block) {
    Guard guard(*this);
    BlockHeader* header = headerOf(block);
    return header->owner == this ? header->size : std::numeric_limits<std::size_t>::max();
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

  bool fits(std::size_t oldSize, std::size_t newSize) const {
    if (newSize > std::numeric_limits<std::size_t>::max() - kHeaderSize) return false;
    return m_maximum == 0 || m_bytes - oldSize + newSize <= m_maximum;
  }

  void link(BlockHeader* header) {
    header->prev = nullptr;
    header->next = m_first;
    if (m_first) m_first->prev = header;
    m_first = header;
    ++m_blocks;
    m_bytes += header->size;
  }

  void unlink(BlockHeader* header) {
    if (header->prev) header->prev->next = header->next;
    else m_first = header->next;
    if (header->next) header->next->prev = header->prev;
    --m_blocks;
    m_bytes -= header->size;
  }

  void releaseAll() {
    BlockHeader* header = m_first;
    while (header) {
      BlockHeader* next = header->next;
      header->owner = nullptr;
      std::free(header);
      header = next;
    }
    m_first = nullptr;
    m_blocks = m_bytes = 0;
  }

  std::size_t m_maximum;
  bool m_serialised;
  std::mutex m_lock;
  BlockHeader* m_first = nullptr;
  std::size_t m_blocks = 0;
  std::size_t m_bytes = 0;
};

Heap* heapCreate(std::size_t /*initialSize*/, std::size_t maximumSize, bool serialised) {
  return new (std::nothrow) Heap(maximumSize, serialised);
}

bool heapDestroy(Heap* heap) {
  if (!heap || heap == processHeap()) return false;
  delete heap;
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
