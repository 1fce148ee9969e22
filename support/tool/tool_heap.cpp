/*
 * Passes heap requests on to the platform's heap functions and settles some edge cases of size and
 * null first. Each block belongs to the heap it came from, so resizing and freeing must name that
 * same heap.
 */
#include "support/tool/tool_heap.h"

#include <cstring>
#include <limits>

namespace win = platform::win;

ToolHeap* Tool_HeapCreate(std::size_t initialSize, std::size_t maximumSize) {
  return win::heapCreate(initialSize, maximumSize, false);
}

ToolHeap* Tool_HeapCreateSerialised(std::size_t initialSize, std::size_t maximumSize) {
  return win::heapCreate(initialSize, maximumSize, true);
}

int Tool_HeapDestroy(ToolHeap* heap) { return win::heapDestroy(heap) ? 1 : 0; }

ToolHeap* Tool_ProcessHeap() { return win::processHeap(); }

void* Tool_HeapAlloc(ToolHeap* heap, std::size_t count) { return win::heapAlloc(heap, count, 0); }

// Unlike Tool_HeapAlloc, which passes a zero count on, this answers it with null.
void* Tool_HeapAllocFlags(ToolHeap* heap, std::size_t count, std::uint32_t flags) {
  if (count == 0) return nullptr;
  return win::heapAlloc(heap, count, flags);
}

void* Tool_HeapCalloc(ToolHeap* heap, std::size_t elementCount, std::size_t elementSize) {
  // Without this check the product could wrap and yield a block far smaller than asked for; the
  // zero test guards the division.
  if (elementSize != 0 && elementCount > std::numeric_limits<std::size_t>::max() / elementSize) return nullptr;
  return win::heapAlloc(heap, elementCount * elementSize, win::kHeapZeroMemory);
}

void* Tool_HeapRealloc(ToolHeap* heap, void* block, std::size_t count) {
  if (!block) return win::heapAlloc(heap, count, 0);
  return win::heapReAlloc(heap, block, count, 0);
}

void* Tool_HeapResize(ToolHeap* heap, void* block, std::size_t count, std::uint32_t flags) {
  // A zero count frees the block, so null here does not mean a failed allocation.
  if (count == 0) {
    if (block) win::heapFree(heap, block);
    return nullptr;
  }
  if (!block) return win::heapAlloc(heap, count, flags);
  return win::heapReAlloc(heap, block, count, flags);
}

int Tool_HeapFree(ToolHeap* heap, void* block) { return win::heapFree(heap, block) ? 1 : 0; }

void* Tool_HeapMemDup(ToolHeap* heap, const void* source, std::size_t count) {
  if (!heap || count == 0) return nullptr;
  void* copy = win::heapAlloc(heap, count, 0);
  if (copy) std::memcpy(copy, source, count);
  return copy;
}

char* Tool_HeapStrDup(ToolHeap* heap, const char* text) {
  if (!text) return nullptr;
  // Counting the terminator means even an empty text asks for one byte and passes the zero-count
  // test.
  return static_cast<char*>(Tool_HeapMemDup(heap, text, std::strlen(text) + 1));
}
