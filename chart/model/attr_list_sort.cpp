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

ChAttrOrder::ChAttrOrder(std::uint16_t classCode, const DictHandle* dictionary) {
  // A code the dictionary names twice (among the class's attributes and in
  // "group_S") takes its first place.
  for (const std::int16_t code : ch_ClassAttributeCodes(classCode, dictionary)) {
    if (placeOf(code) >= 0) continue;
    const auto at = std::lower_bound(m_places.begin(), m_places.end(), code,
                                     [](const std::pair<std::int16_t, int>& p, std::int16_t c) { return p.first < c; });
    m_places.insert(at, {code, static_cast<int>(m_places.size())});
  }
  constexpr std::int16_t kSmallCodes = 2048;
  if (m_places.size() > static_cast<std::size_t>(INT16_MAX)) return;
  m_smallCodes.assign(kSmallCodes, -1);
  for (const auto& [code, place] : m_places) {
    if (code >= 0 && code < kSmallCodes) m_smallCodes[static_cast<std::size_t>(code)] = static_cast<std::int16_t>(place);
  }
}

int ChAttrOrder::placeOf(std::int16_t code) const {
  if (code >= 0 && static_cast<std::size_t>(code) < m_smallCodes.size()) return m_smallCodes[static_cast<std::size_t>(code)];
  const auto at = std::lower_bound(m_places.begin(), m_places.end(), code,
                                   [](const std::pair<std::int16_t, int>& p, std::int16_t c) { return p.first < c; });
  return at != m_places.end() && at->first == code ? at->second : -1;
}

namespace {

// True when the list reads whole (every value inside its stored size, which
// the values fill exactly) and its codes keep strictly rising places: sorting
// it would write the same bytes again.
bool inOrder(const ChAttrList* list, const ChAttrOrder& order) {
  chart::model::AttrCursor cursor(list);
  std::uint32_t read = 0, bytes = kAttrListHeaderBytes;
  int last = -1;
  while (cursor.next()) {
    const int place = order.placeOf(cursor.code());
    if (place <= last) return false;
    last = place;
    ++read;
    bytes += cursor.valueBytes();
  }
  return read == attrListCount(list) && bytes == attrListSize(list);
}

}  // namespace

// Lists are short: their values are gathered and sorted on the stack, and
// only a long list's go to the heap (compaction sorts every block's list).
int ch_SortAttrListInOrder(ChAttrList* list, const ChAttrOrder& order) {
  if (!list || attrListCount(list) == 0) return 0;
  if (inOrder(list, order)) return attrListCount(list);
  const std::uint32_t size = attrListSize(list);
  struct Kept {
    int place;
    const std::uint8_t* value;  // its code, type and data as stored
    std::uint32_t bytes;
  };
  constexpr std::size_t kShortList = 32;
  constexpr std::size_t kShortBytes = 512;
  Kept shortKept[kShortList];
  std::uint8_t shortBytes[kShortBytes];
  std::vector<Kept> longKept;
  std::vector<std::uint8_t> longBytes;
  Kept* kept = shortKept;
  std::size_t count = 0;
  try {
    chart::model::AttrCursor cursor(list);
    while (cursor.next()) {
      const int place = order.placeOf(cursor.code());
      if (place < 0) continue;
      if (count == kShortList && kept == shortKept) longKept.assign(shortKept, shortKept + kShortList);
      const Kept value{place, cursor.value(), cursor.valueBytes()};
      if (count >= kShortList) {
        longKept.push_back(value);
        kept = longKept.data();
      } else {
        kept[count] = value;
      }
      ++count;
    }
    if (size > kShortBytes) longBytes.resize(size);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  // Repeated codes keep their first value: a stable sort puts it in front of
  // its repeats, which are then skipped.
  const auto byPlace = [](const Kept& a, const Kept& b) { return a.place < b.place; };
  if (count <= kShortList) {
    for (std::size_t i = 1; i < count; ++i) {
      const Kept value = kept[i];
      std::size_t j = i;
      for (; j > 0 && byPlace(value, kept[j - 1]); --j) kept[j] = kept[j - 1];
      kept[j] = value;
    }
  } else {
    std::stable_sort(kept, kept + count, byPlace);
  }
  std::uint8_t* sorted = size > kShortBytes ? longBytes.data() : shortBytes;
  std::uint32_t used = 0;
  std::uint16_t values = 0;
  int last = -1;
  for (std::size_t i = 0; i < count; ++i) {
    if (kept[i].place == last) continue;
    std::memcpy(sorted + used, kept[i].value, kept[i].bytes);
    used += kept[i].bytes;
    ++values;
    last = kept[i].place;
  }
  std::uint8_t* bytes = attrListBytes(list);
  std::memcpy(bytes + kAttrListHeaderBytes, sorted, used);
  if (size > kAttrListHeaderBytes + used) std::memset(bytes + kAttrListHeaderBytes + used, 0, size - kAttrListHeaderBytes - used);
  setAttrListHeader(list, kAttrListHeaderBytes + used, values);
  return values;
}

int ch_SortAttrList(std::uint16_t classCode, ChAttrList* list, const DictHandle* dictionary) {
  if (!list || attrListCount(list) == 0) return 0;
  return ch_SortAttrListInOrder(list, ChAttrOrder(classCode, dictionary));
}
