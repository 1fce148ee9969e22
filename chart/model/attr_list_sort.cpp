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
  return ch_SortAttrListByCodes(ch_ClassAttributeCodes(classCode, dictionary), list);
}

int ch_SortAttrListByCodes(const std::vector<std::int16_t>& codes, ChAttrList* list) {
  if (!list || attrListCount(list) == 0) return 0;
  const std::uint32_t size = attrListSize(list);
  std::vector<std::uint8_t> copy;
  // The first value of each code, read in one walk of the list rather than
  // searched for each of the class's codes.
  struct Value {
    std::int16_t code;
    std::uint8_t type;
    std::uint32_t at;  // offset of the data in the copy
    bool written;
  };
  std::vector<Value> values;
  try {
    copy.assign(attrListBytes(list), attrListBytes(list) + size);
    const auto* original = reinterpret_cast<const ChAttrList*>(copy.data());
    chart::model::AttrCursor cursor(original);
    while (cursor.next()) {
      const bool seen = std::any_of(values.begin(), values.end(), [&](const Value& v) { return v.code == cursor.code(); });
      if (!seen) values.push_back({cursor.code(), cursor.type(), static_cast<std::uint32_t>(cursor.data() - copy.data()), false});
    }
  } catch (const std::bad_alloc&) {
    return -1;
  }
  std::memset(list, 0, size);
  setAttrListHeader(list, kAttrListHeaderBytes, 0);
  // A code named twice by the dictionary (among the class's attributes and in
  // "group_S") is written once, so the sorted list never outgrows the old one.
  for (const std::int16_t code : codes) {
    const auto value = std::find_if(values.begin(), values.end(), [&](const Value& v) { return v.code == code; });
    if (value == values.end() || value->written) continue;
    ch_AttrListAppend(&list, code, value->type, copy.data() + value->at, nullptr);
    value->written = true;
  }
  return attrListCount(list);
}
