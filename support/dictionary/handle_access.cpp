#include "support/dictionary/detail/dict_handle_impl.h"

namespace dictionary::detail {

const DictTree* treeOf(const DictHandle* handle) { return handle ? handle->m_tree.get() : nullptr; }

const DictNode* topLevel(const DictTree* tree, std::uint32_t key) {
  if (!tree) return nullptr;
  return static_cast<const DictNode*>(Dict_NodeItem(Dict_FindKey(key, &tree->root), &tree->root));
}

const DictNode* itemNode(const DictHandle* handle, std::int16_t item) {
  const DictTree* tree = treeOf(handle);
  if (!tree) return nullptr;
  return static_cast<const DictNode*>(Dict_NodeItem(item, &tree->root));
}

std::int16_t itemOfKey(const DictTree* tree, std::uint32_t key) {
  if (!tree) return -1;
  return static_cast<std::int16_t>(Dict_FindKey(key, &tree->root));
}

std::int16_t refAt(const DictTree* tree, const DictNode* list, int n) {
  const auto key = integerAt(list, n);
  if (!key) return -1;
  return itemOfKey(tree, static_cast<std::uint32_t>(*key));
}

// ASCII letters only fold: the order must not change with the process's
// locale between building a table and searching it.
int compareAcronym(const char* a, const char* b, bool caseSensitive) {
  for (int i = 0; i < 6; ++i) {
    int ca = static_cast<unsigned char>(a[i]);
    int cb = static_cast<unsigned char>(b[i]);
    if (!caseSensitive) {
      if (ca >= 'A' && ca <= 'Z') ca += 'a' - 'A';
      if (cb >= 'A' && cb <= 'Z') cb += 'a' - 'A';
    }
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
  return 0;
}

}  // namespace dictionary::detail
