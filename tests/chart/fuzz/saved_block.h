#pragma once
// A block a chart save handed out on the process heap, freed when it goes.

#include <cstddef>
#include <cstdint>

#include "support/tool/tool_heap.h"

namespace chart_fuzz {

struct SavedBlock {
  std::uint8_t* bytes = nullptr;
  std::size_t length = 0;
  SavedBlock() = default;
  SavedBlock(const SavedBlock&) = delete;
  SavedBlock& operator=(const SavedBlock&) = delete;
  ~SavedBlock() {
    if (bytes) Tool_HeapFree(Tool_ProcessHeap(), bytes);
  }
};

}  // namespace chart_fuzz
