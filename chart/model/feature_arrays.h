#pragma once
// Growing the per-row and per-block arrays of a feature table on its heap.

#include <cstddef>
#include <cstdint>

#include "support/tool/tool_heap.h"

namespace chart::model::detail {

// Resizes array to count entries, the new ones zero-filled. Count 0 frees
// the array and leaves it null: the heap gives no block for 0 bytes, which is
// no shortage (an empty table has no rows). False, with the array unchanged,
// when out of memory.
template <class T>
bool resizeZeroed(ToolHeap* heap, T*& array, std::int32_t count) {
  if (count == 0) {
    if (array) Tool_HeapFree(heap, array);
    array = nullptr;
    return true;
  }
  void* grown = Tool_HeapResize(heap, array, static_cast<std::size_t>(count) * sizeof(T), TOOL_HEAP_ZERO_MEMORY);
  if (!grown) return false;
  array = static_cast<T*>(grown);
  return true;
}

}  // namespace chart::model::detail
