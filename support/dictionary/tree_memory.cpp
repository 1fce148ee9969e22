#include "support/dictionary/detail/tree_memory.h"

#include <cstring>
#include <new>

#include "support/tool/tool_heap.h"

namespace dictionary::detail {

void* allocZeroed(std::size_t sizeBytes) {
  if (sizeBytes == 0) return nullptr;
  void* block = Tool_HeapAllocFlags(Tool_ProcessHeap(), sizeBytes, TOOL_HEAP_ZERO_MEMORY);
  if (!block) throw std::bad_alloc();
  return block;
}

void freeBlock(void* block) {
  if (block) Tool_HeapFree(Tool_ProcessHeap(), block);
}

namespace {

// Child arrays first, then the array itself. A tree freed half-built has
// zero-filled nodes (type 0) past the point where building stopped.
void freeChildren(DictNode& node) {
  if (node.type != DICT_DATUM || !node.value.child) return;
  for (int i = 0; i < node.count; ++i) freeChildren(node.value.child[i]);
  freeBlock(node.value.child);
  node.value.child = nullptr;
}

}  // namespace

}  // namespace dictionary::detail

void Dict_FreeTree(DictTree* tree) {
  using namespace dictionary::detail;
  // A node handed in by mistake has its key where a root has 0.
  if (!tree || tree->root.key != 0) return;
  if (std::strncmp(tree->folder, DICT_PRECOMPILED_MARK, DICT_TEXT_FIELD_SIZE) == 0) return;
  freeBlock(tree->pool);
  freeBlock(tree->strings);
  freeBlock(tree->bytes);
  freeBlock(tree->shorts);
  freeBlock(tree->longs);
  freeBlock(tree->floats);
  freeBlock(tree->doubles);
  freeChildren(tree->root);
  freeBlock(tree);
}
