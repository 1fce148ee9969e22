// Setting, merging and removing values of packed attribute lists.

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/attr_list_bytes.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_table.h"
#include "support/dictionary/dict_handle.h"
#include "support/tool/national_text.h"

using chart::model::AttrCursor;
using chart::model::detail::attrListBytes;
using chart::model::detail::attrListCount;
using chart::model::detail::attrListSize;
using chart::model::detail::kAttrListHeaderBytes;
using chart::model::detail::setAttrListHeader;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kMaxValueCount = 0xFFFF;

void putValueHead(std::uint8_t* out, std::int16_t code, std::uint8_t type) {
  out[0] = static_cast<std::uint8_t>(code);
  out[1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(code) >> 8);
  out[2] = type;
}

// A new list on the heap: the values of old without the one at skip (null:
// none), then the new value. Null when out of memory or the count is full.
// The values read lie back to back: they are copied as one or two runs of
// bytes around the skipped one.
ChAttrList* rebuiltAttrList(ToolHeap* heap, const ChAttrList* old, const std::uint8_t* skip, std::int16_t code,
                            std::uint8_t type, const void* data, std::uint32_t length) {
  const std::uint8_t* const first = old ? attrListBytes(old) + kAttrListHeaderBytes : nullptr;
  const std::uint8_t* end = first;  // past the last value a walk reads
  std::uint32_t count = 0;
  std::uint32_t skipped = 0;
  AttrCursor cursor(old);
  while (cursor.next()) {
    end = cursor.value() + cursor.valueBytes();
    if (cursor.value() == skip) skipped = cursor.valueBytes();
    else ++count;
  }
  if (count >= kMaxValueCount) return nullptr;
  const auto kept = static_cast<std::uint32_t>(end - first) - skipped;
  const std::uint32_t size = kAttrListHeaderBytes + kept + 3 + length;
  auto* list = static_cast<ChAttrList*>(Tool_HeapAlloc(heap, size));  // written whole below
  if (!list) return nullptr;
  std::uint8_t* out = attrListBytes(list) + kAttrListHeaderBytes;
  if (skipped > 0) {
    const auto before = static_cast<std::size_t>(skip - first);
    std::memcpy(out, first, before);
    std::memcpy(out + before, skip + skipped, kept - before);
  } else if (kept > 0) {
    std::memcpy(out, first, kept);
  }
  out += kept;
  putValueHead(out, code, type);
  if (length > 0) std::memcpy(out + 3, data, length);
  setAttrListHeader(list, size, static_cast<std::uint16_t>(count + 1));
  return list;
}

bool isWideText(const std::uint8_t* text) { return text[0] == 27 && text[1] == 2; }

// old, "; ", new joined as national texts; a wide text on either side
// makes the result wide, so no UTF-16 unit is ever copied as bytes.
Bytes joinedNationalTexts(const std::uint8_t* oldText, const std::uint8_t* newText) {
  const auto* oldChars = reinterpret_cast<const char*>(oldText);
  const auto* newChars = reinterpret_cast<const char*>(newText);
  Bytes joined(Tool_NationalTextSize(oldChars) * 2 + Tool_NationalTextSize(newChars) * 2 + 16, 0);
  auto* out = reinterpret_cast<char*>(joined.data());
  if (isWideText(newText) && !isWideText(oldText) && oldText[0] != 0) {
    char16_t* units = Tool_NationalToWide(oldChars, nullptr, 0);
    if (!units) return {};
    out[0] = 27;
    out[1] = 2;
    std::size_t at = 2;
    for (const char16_t* u = units; *u; ++u, at += 2) {
      out[at] = static_cast<char>(*u & 0xFF);
      out[at + 1] = static_cast<char>(*u >> 8);
    }
    Tool_HeapFree(Tool_ProcessHeap(), units);
  } else {
    Tool_CopyNationalText(out, oldChars);
  }
  Tool_AppendNationalText(out, "; ");
  Tool_AppendNationalText(out, newChars);
  joined.resize(Tool_NationalTextSize(out));
  return joined;
}

Bytes joinedWideTexts(const std::uint8_t* oldText, std::uint32_t oldLength, const std::uint8_t* newText,
                      std::uint32_t newLength) {
  Bytes joined(oldText, oldText + oldLength - 2);
  joined.insert(joined.end(), {';', 0, ' ', 0});
  joined.insert(joined.end(), newText, newText + newLength);
  return joined;
}

// The old list followed by the new entries (all of them when repeats are
// allowed, else those that are 0 or not yet present); width 1 or 2 bytes.
Bytes mergedLists(const std::uint8_t* oldData, const std::uint8_t* newData, int width, bool repeats) {
  auto read = [width](const std::uint8_t* p) { return width == 1 ? p[0] : static_cast<unsigned>(p[0] | p[1] << 8); };
  const unsigned limit = width == 1 ? 0xFF : 0xFFFF;
  std::vector<unsigned> values;
  for (unsigned i = 0, n = read(oldData); i < n; ++i) values.push_back(read(oldData + width * (1 + i)));
  for (unsigned i = 0, n = read(newData); i < n && values.size() < limit; ++i) {
    const unsigned value = read(newData + width * (1 + i));
    if (repeats || value == 0 || std::find(values.begin(), values.end(), value) == values.end()) values.push_back(value);
  }
  Bytes merged;
  auto put = [&merged, width](unsigned value) {
    merged.push_back(static_cast<std::uint8_t>(value));
    if (width == 2) merged.push_back(static_cast<std::uint8_t>(value >> 8));
  };
  put(static_cast<unsigned>(values.size()));
  for (const unsigned value : values) put(value);
  return merged;
}

// The merged value of a stored value and new data, by the stored type; false
// for a type that cannot be merged.
bool mergeAttrValue(const AttrCursor& old, const std::uint8_t* newData, bool repeats, Bytes& merged) {
  switch (old.type()) {
    case kChAttrEnumList: merged = mergedLists(old.data(), newData, 1, repeats); return true;
    case kChAttrEnum16List: merged = mergedLists(old.data(), newData, 2, repeats); return true;
    case kChAttrText: merged = joinedNationalTexts(old.data(), newData); return !merged.empty();
    case kChAttrWideText:
      merged = joinedWideTexts(old.data(), old.length(), newData, chart::model::attrDataLength(kChAttrWideText, newData));
      return true;
    case kChAttrPrefixedText: {
      // The old value's three leading bytes stay; the texts are joined.
      const Bytes texts = joinedNationalTexts(old.data() + 3, newData + 3);
      if (texts.empty()) return false;
      merged.assign(old.data(), old.data() + 3);
      merged.insert(merged.end(), texts.begin(), texts.end());
      return true;
    }
    default: return false;
  }
}

void notifyAttrChange(ChFeatureTable* table, const ChFeature* record, std::int16_t code) {
  ++table->changeCounter;
  chart::model::notifyRecordChange(table, record,
                                   static_cast<std::uint32_t>(static_cast<std::uint16_t>(code)) << 8 | kChFeatureAttrChanged);
}

}  // namespace

int ch_EditSetAttr(ChFeature* record, std::int16_t code, const void* data, const DictHandle* dictionary,
                   ChFeatureTable* table, int mode) {
  if (!record || !data || !dictionary || !table || !record->block) return 1;
  const std::int16_t item = Dict_AttrItemByCode(static_cast<std::uint16_t>(code), dictionary);
  if (item < 0) return 2;
  ChAttrList*& slot = record->block->list;
  const std::uint8_t* replaced = nullptr;
  Bytes merged;
  if (slot && mode != kChSetAppend) {
    AttrCursor old(slot);
    bool found = false;
    while (!found && old.next()) found = old.code() == code;
    if (found) {
      if (mode == kChSetNew) return -1;
      if (mode == kChSetMerge) {
        const bool repeats = Dict_ItemHasKey(kChKeyRepeatsAllowed, item, dictionary);
        if (!mergeAttrValue(old, static_cast<const std::uint8_t*>(data), repeats, merged)) return -1;
        data = merged.data();
      }
      replaced = old.value();
    }
  }
  // The value takes the dictionary's current type, which also sets its length.
  const auto type = static_cast<std::uint8_t>(Dict_GetAttrType(item, dictionary));
  const std::uint32_t length = chart::model::attrDataLength(type, static_cast<const std::uint8_t*>(data));
  // The new list is complete before the old one goes, so running out of
  // memory leaves the old value in place.
  ChAttrList* list = rebuiltAttrList(table->heap, slot, replaced, code, type, data, length);
  if (!list) return -2;
  if (slot) Tool_HeapFree(table->heap, slot);
  slot = list;
  notifyAttrChange(table, record, code);
  return 0;
}

int ch_EditSetAttrs(ChFeature* record, const ChAttrSetting* settings, std::int32_t count, const DictHandle* dictionary,
                    ChFeatureTable* table) {
  if (!record || (!settings && count > 0) || !dictionary || !table || !record->block) return 1;
  struct Value {
    std::int16_t code;
    std::uint8_t type;
    const std::uint8_t* data;
    std::uint32_t length;
  };
  ChAttrList*& slot = record->block->list;
  // The list's values as the calls one after the other leave them (each
  // replaced value goes, the new one comes last) and the codes to notify, in
  // order. This runs once per new object of an import: both live on the
  // stack for the few values most objects have, and on the heap only for a
  // long list (not in a buffer kept per thread: the notifications may call
  // back into here).
  constexpr std::size_t kOnStack = 48;
  const std::size_t mostValues = (slot ? attrListCount(slot) : 0) + static_cast<std::size_t>(std::max(count, 0));
  Value valuesOnStack[kOnStack];
  std::int16_t codesOnStack[kOnStack];
  std::vector<Value> valuesOnHeap;
  std::vector<std::int16_t> codesOnHeap;
  Value* values = valuesOnStack;
  std::int16_t* changed = codesOnStack;
  try {
    if (mostValues > kOnStack) {
      valuesOnHeap.resize(mostValues);
      codesOnHeap.resize(mostValues);
      values = valuesOnHeap.data();
      changed = codesOnHeap.data();
    }
  } catch (const std::bad_alloc&) {
    return -2;
  }
  std::size_t valueCount = 0;
  std::size_t changedCount = 0;
  AttrCursor old(slot);
  while (old.next()) values[valueCount++] = {old.code(), old.type(), old.data(), old.length()};
  for (std::int32_t i = 0; i < count; ++i) {
    if (!settings[i].data) continue;
    const std::int16_t code = settings[i].code;
    std::uint8_t type = static_cast<std::uint8_t>(settings[i].type);
    if (settings[i].type < 0) {
      const std::int16_t item = Dict_AttrItemByCode(static_cast<std::uint16_t>(code), dictionary);
      if (item < 0) continue;
      type = static_cast<std::uint8_t>(Dict_GetAttrType(item, dictionary));
    }
    const auto* data = static_cast<const std::uint8_t*>(settings[i].data);
    Value* const end = values + valueCount;
    Value* const present = std::find_if(values, end, [code](const Value& v) { return v.code == code; });
    if (present != end) {
      std::move(present + 1, end, present);
      --valueCount;
    }
    values[valueCount++] = {code, type, data, chart::model::attrDataLength(type, data)};
    changed[changedCount++] = code;
  }
  if (changedCount == 0) return 0;
  if (valueCount >= kMaxValueCount) return -2;
  std::uint32_t size = kAttrListHeaderBytes;
  for (std::size_t k = 0; k < valueCount; ++k) size += 3 + values[k].length;
  // Every byte of the new list is written below: no need to clear it first.
  auto* list = static_cast<ChAttrList*>(Tool_HeapAlloc(table->heap, size));
  if (!list) return -2;
  std::uint8_t* out = attrListBytes(list) + kAttrListHeaderBytes;
  for (std::size_t k = 0; k < valueCount; ++k) {
    const Value& v = values[k];
    putValueHead(out, v.code, v.type);
    if (v.length > 0) std::memcpy(out + 3, v.data, v.length);
    out += 3 + v.length;
  }
  setAttrListHeader(list, size, static_cast<std::uint16_t>(valueCount));
  if (slot) Tool_HeapFree(table->heap, slot);
  slot = list;
  for (std::size_t k = 0; k < changedCount; ++k) notifyAttrChange(table, record, changed[k]);
  return 0;
}

int ch_EditDeleteAttr(ChFeature* record, std::int16_t code, const DictHandle*, ChFeatureTable* table) {
  if (!record || !record->block) return 1;
  int result = -1;
  ChAttrList*& slot = record->block->list;
  if (slot) {
    const int left = ch_AttrListRemove(slot, code);
    if (left >= 0) result = 0;
    if (left == 0) {
      if (table) Tool_HeapFree(table->heap, slot);
      slot = nullptr;
    }
  }
  if (table) notifyAttrChange(table, record, code);
  return result;
}

ChAttrList* ch_AttrListAppend(ChAttrList** slot, std::int16_t code, std::uint8_t type, const void* data,
                              ToolHeap* heap) {
  if (!slot) return nullptr;
  const std::uint32_t length = chart::model::attrDataLength(type, static_cast<const std::uint8_t*>(data));
  if (heap) {
    ChAttrList* list = rebuiltAttrList(heap, *slot, nullptr, code, type, data, length);
    if (!list) return nullptr;
    if (*slot) Tool_HeapFree(heap, *slot);
    *slot = list;
    return list;
  }
  ChAttrList* list = *slot;
  if (!list) return nullptr;
  const std::uint32_t size = attrListSize(list);
  std::uint8_t* out = attrListBytes(list) + size;
  putValueHead(out, code, type);
  if (length > 0) std::memcpy(out + 3, data, length);
  setAttrListHeader(list, size + 3 + length, static_cast<std::uint16_t>(attrListCount(list) + 1));
  return list;
}

int ch_AttrListRemove(ChAttrList* list, std::int16_t code) {
  AttrCursor cursor(list);
  bool found = false;
  while (!found && cursor.next()) found = cursor.code() == code;
  if (!found) return -1;
  const std::uint16_t count = attrListCount(list);
  if (count == 1) return 0;
  const std::uint32_t size = attrListSize(list);
  auto* at = const_cast<std::uint8_t*>(cursor.value());
  const std::uint32_t removed = cursor.valueBytes();
  const auto tail = static_cast<std::size_t>(attrListBytes(list) + size - (at + removed));
  std::memmove(at, at + removed, tail);
  setAttrListHeader(list, size - removed, static_cast<std::uint16_t>(count - 1));
  return count - 1;
}
