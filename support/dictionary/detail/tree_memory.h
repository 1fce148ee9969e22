#pragma once
// Blocks of a tree live on the process heap (the tool library's heap
// functions), so a tree made here can be freed by Dict_FreeTree alone.

#include <cstddef>
#include <memory>

#include "support/dictionary/dict_tree.h"

namespace dictionary::detail {

// A zero-filled block; null for a size of 0; throws std::bad_alloc.
void* allocZeroed(std::size_t sizeBytes);
void freeBlock(void* block);

template <typename T>
T* allocArray(std::size_t count) {
  return static_cast<T*>(allocZeroed(count * sizeof(T)));
}

struct TreeDeleter {
  void operator()(DictTree* tree) const { Dict_FreeTree(tree); }
};
using TreePtr = std::unique_ptr<DictTree, TreeDeleter>;

}  // namespace dictionary::detail
