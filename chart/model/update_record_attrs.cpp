// The attribute change list of a parsed update instruction.

#include <cstring>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_arrays.h"
#include "chart/model/held_updates.h"
#include "support/dictionary/dict_handle.h"

// Returns 0 when a new entry was appended, the 1-based position of an entry that already carries
// the code, and a negative value on failure, so a match at index 0 gives 1 and can't be mistaken
// for success. A code already in the list keeps its old value.
int ch_UpdateRecordSetAttr(ChUpdateRecord* record, std::int16_t code, const void* data, int present,
                           ChFeatureTable* table) {
  if (!record || !table) return -1;
  const int index = ch_ChartDictionaryIndex(table, record->dictionaryId);
  if (index < 0) return -100;
  const DictHandle* dictionary = ch_ChartDictionary(table, index);
  if (!dictionary) return -101;
  for (std::uint16_t i = 0; i < record->attrCount; ++i) {
    if (record->attrs[i].code == static_cast<std::uint16_t>(code)) return i + 1;
  }
  // The count is 16 bits wide, so one more entry would wrap it to 0 and lose the whole list.
  if (record->attrCount == 0xFFFF) return -1;
  ChUpdateAttr entry{static_cast<std::uint16_t>(code), 0, nullptr};
  if (present && data) {
    const auto type = static_cast<std::uint8_t>(Dict_GetAttrType(Dict_AttrItemByCode(static_cast<std::uint16_t>(code), dictionary), dictionary));
    const std::uint32_t length = chart::model::attrDataLength(type, static_cast<const std::uint8_t*>(data));
    if (length > 0xFFFF) return -1;
    entry.size = static_cast<std::uint16_t>(length);
    entry.data = static_cast<std::uint8_t*>(Tool_HeapMemDup(table->heap, data, length));
    if (length > 0 && !entry.data) return -1;
  }
  // The array grows before the count rises, so a failure leaves the listed entries as they were.
  // The record doesn't own the copied value yet, which is why it is freed here.
  if (!chart::model::detail::resizeZeroed(table->heap, record->attrs, record->attrCount + 1)) {
    if (entry.data) Tool_HeapFree(table->heap, entry.data);
    return -1;
  }
  record->attrs[record->attrCount++] = entry;
  return 0;
}

// The outputs describe the entry passed in, while the return value is the one after it. The last
// entry therefore fills the outputs and returns null, so a loop must use them before it tests the
// result.
ChUpdateAttr* ch_UpdateRecordNextAttr(ChUpdateRecord* record, ChUpdateAttr* entry, std::int16_t* code,
                                      const std::uint8_t** data, std::uint16_t* length) {
  if (!record || !entry || !record->attrs || entry < record->attrs || entry >= record->attrs + record->attrCount) {
    return nullptr;
  }
  if (code) *code = static_cast<std::int16_t>(entry->code);
  if (data) *data = entry->data;
  if (length) *length = entry->size;
  ChUpdateAttr* next = entry + 1;
  return next < record->attrs + record->attrCount ? next : nullptr;
}
