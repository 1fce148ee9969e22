/*
 * Looks up named elements in parsed lists and tests which presentation attributes an object
 * carries.
 */
#include "appcore/named_items.h"

#include <cstring>

#include "chart/model/attr_list.h"

const DictNode* FindNamedItem(const DictNode* list, const char* name) {
  if (!list || !name || list->type != DICT_DATUM || list->count <= 0) return nullptr;
  // Going backwards makes the last of several elements with the same name win; unnamed elements
  // are skipped.
  for (int i = list->count - 1; i >= 0; --i) {
    const DictNode* item = static_cast<const DictNode*>(Dict_NodeItem(i, list));
    if (item && item->name && std::strcmp(item->name, name) == 0) return item;
  }
  return nullptr;
}

PointPresFlags GetPointPresFlags(const ChAttrList* attributes) {
  PointPresFlags flags;
  if (!attributes) return flags;
  // Filled by the lookups but not read: a non-null result alone counts as present.
  std::uint8_t type = 0;
  flags.has1673 = ch_FindAttrValue(attributes, static_cast<std::int16_t>(1673), &type) != nullptr;
  flags.has1668 = ch_FindAttrValue(attributes, static_cast<std::int16_t>(1668), &type) != nullptr;
  flags.has127 = ch_FindAttrValue(attributes, static_cast<std::int16_t>(127), &type) != nullptr;
  flags.has1672 = ch_FindAttrValue(attributes, static_cast<std::int16_t>(1672), &type) != nullptr;
  return flags;
}
