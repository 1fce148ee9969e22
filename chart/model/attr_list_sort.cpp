// Dictionary order of an attribute list.

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/attr_list_bytes.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_tree.h"

using chart::model::detail::attrListBytes;
using chart::model::detail::attrListCount;
using chart::model::detail::attrListSize;
using chart::model::detail::kAttrListHeaderBytes;
using chart::model::detail::setAttrListHeader;

std::vector<std::int16_t> ch_ClassAttributeCodes(std::uint16_t classCode, const DictHandle* dictionary) {
  static const std::uint32_t kGroupSKey = Dict_NameKey("group_S");
  std::vector<std::int16_t> codes;
  const std::int16_t classItem = Dict_ObjectItemByCode(classCode, dictionary);
  if (classItem < 0) return codes;
  for (int n = 0, count = Dict_GetObjectAttrCount(classItem, dictionary); n < count; ++n) {
    codes.push_back(static_cast<std::int16_t>(Dict_GetItemCode(Dict_GetObjectAttr(n, classItem, dictionary), dictionary)));
  }
  for (int n = 0, count = Dict_GetListCount(kGroupSKey, classItem, dictionary); n < count; ++n) {
    const std::int16_t item = Dict_GetListRef(kGroupSKey, n, classItem, dictionary);
    if (item >= 0) codes.push_back(static_cast<std::int16_t>(Dict_GetItemCode(item, dictionary)));
  }
  return codes;
}

int ch_SortAttrList(std::uint16_t classCode, ChAttrList* list, const DictHandle* dictionary) {
  if (!list || attrListCount(list) == 0) return 0;
  const std::uint32_t size = attrListSize(list);
  std::vector<std::uint8_t> copy;
  try {
    copy.assign(attrListBytes(list), attrListBytes(list) + size);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  const auto* original = reinterpret_cast<const ChAttrList*>(copy.data());
  std::memset(list, 0, size);
  setAttrListHeader(list, kAttrListHeaderBytes, 0);
  // A code named twice by the dictionary (among the class's attributes and in
  // "group_S") is written once, so the sorted list never outgrows the old one.
  std::vector<std::int16_t> written;
  for (const std::int16_t code : ch_ClassAttributeCodes(classCode, dictionary)) {
    if (std::find(written.begin(), written.end(), code) != written.end()) continue;
    std::uint8_t type = 0;
    const std::uint8_t* data = ch_FindAttrValue(original, code, &type);
    if (!data) continue;
    ch_AttrListAppend(&list, code, type, data, nullptr);
    written.push_back(code);
  }
  return attrListCount(list);
}
