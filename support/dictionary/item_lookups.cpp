// Items (top-level nodes) and their keyed children.

#include "support/dictionary/detail/dict_handle_impl.h"
#include "support/dictionary/dict_keys.h"

namespace {

using namespace dictionary::detail;

const DictNode* itemChild(const DictHandle* handle, std::int16_t item, std::uint32_t key) {
  return childOf(itemNode(handle, item), key);
}

}  // namespace

int Dict_GetListCount(std::uint32_t key, std::int16_t item, const DictHandle* handle) {
  const DictNode* node = itemNode(handle, item);
  if (!node) return -1;
  if (node->type != DICT_DATUM) return -2;
  return countOf(childOf(node, key));
}

const void* Dict_GetListItem(std::uint32_t key, int n, std::int16_t item, const DictHandle* handle) {
  return Dict_NodeItem(n, itemChild(handle, item, key));
}

std::int16_t Dict_GetListRef(std::uint32_t key, int n, std::int16_t item, const DictHandle* handle) {
  return refAt(treeOf(handle), itemChild(handle, item, key), n);
}

bool Dict_ItemHasKey(std::uint32_t key, std::int16_t item, const DictHandle* handle) {
  return itemChild(handle, item, key) != nullptr;
}

const char* Dict_GetItemTitle(std::int16_t item, const DictHandle* handle) {
  const char* title = textAt(itemChild(handle, item, DICT_KEY_TITLE), 0);
  return title ? title : "";
}

std::uint16_t Dict_GetItemCode(std::int16_t item, const DictHandle* handle) {
  const auto code = integerAt(itemChild(handle, item, DICT_KEY_CODE), 0);
  return code ? static_cast<std::uint16_t>(*code) : static_cast<std::uint16_t>(item + 15000);
}

const char* Dict_GetItemAcronym(std::int16_t item, const DictHandle* handle) {
  const DictNode* node = itemNode(handle, item);
  return node && node->name ? node->name : "";
}

int Dict_GetItemGroup(std::int16_t item, const DictHandle* handle) {
  const auto group = integerAt(itemChild(handle, item, DICT_KEY_GROUP), 0);
  return group ? static_cast<std::int8_t>(*group) : 0;
}

std::uint16_t Dict_GetItemValueRef(int n, std::int16_t item, const DictHandle* handle) {
  const auto ref = integerAt(itemChild(handle, item, DICT_KEY_VALUE_REFS), n);
  return ref ? static_cast<std::uint16_t>(*ref) : 0;
}

const DictNode* Dict_GetItemNode(std::int16_t item, const DictHandle* handle) {
  return dictionary::detail::itemNode(handle, item);
}
