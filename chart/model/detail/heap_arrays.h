#pragma once
// Small typed helpers over the tool heaps for the tables and user lists of a
// topology.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "support/tool/tool_heap.h"

namespace chart::model::detail {

// Frees a block of the heap; a null block is ignored.
inline void freeBlock(ToolHeap* heap, void* block) {
  if (block) Tool_HeapFree(heap, block);
}

// Appends value to an exact-size u32 list (a new array of count + 1 entries,
// the old one freed). False, with the list unchanged, when out of memory.
inline bool appendToList(ToolHeap* heap, std::uint32_t*& list, std::int32_t& count, std::uint32_t value) {
  auto* fresh = static_cast<std::uint32_t*>(
      Tool_HeapAlloc(heap, (static_cast<std::size_t>(count) + 1) * sizeof(std::uint32_t)));
  if (!fresh) return false;
  if (count > 0) std::memcpy(fresh, list, static_cast<std::size_t>(count) * sizeof(std::uint32_t));
  fresh[count] = value;
  freeBlock(heap, list);
  list = fresh;
  ++count;
  return true;
}

// Removes entry at position from a list; an emptied list is freed. The rest
// move up in the list's own block, which stays a few bytes longer than the
// entries need until the list is freed or replaced (its readers go by the
// count): a new exact-size block for every removal cost an allocation and a
// free, and a cell's cut removes hundreds of thousands of users.
inline void removeFromList(ToolHeap* heap, std::uint32_t*& list, std::int32_t& count, std::int32_t position) {
  if (count <= 1) {
    freeBlock(heap, list);
    list = nullptr;
    count = 0;
    return;
  }
  std::memmove(list + position, list + position + 1,
               static_cast<std::size_t>(count - position - 1) * sizeof(std::uint32_t));
  --count;
}

}  // namespace chart::model::detail
