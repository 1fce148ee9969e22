// Filling a fresh feature table from a chart file's streams.

#include "chart/model/feature_stored_rows.h"

#include "chart/model/attr_list_bytes.h"
#include "chart/model/feature_table.h"

namespace chart::model {

namespace {

template <typename T>
T* zeroedArray(ToolHeap* heap, std::size_t count) {
  if (count == 0) return nullptr;
  return static_cast<T*>(Tool_HeapAllocFlags(heap, count * sizeof(T), TOOL_HEAP_ZERO_MEMORY));
}

}  // namespace

bool FeatureTableFiller::allocate(std::size_t rows, std::size_t blocks) {
  ChFeatureTable& table = *m_table;
  ToolHeap* heap = table.heap;
  table.blocks = zeroedArray<ChAttrBlock>(heap, blocks);
  table.records = zeroedArray<ChFeature>(heap, rows);
  table.ids = zeroedArray<ChFeatureId>(heap, rows);
  table.userValues = zeroedArray<std::uint32_t>(heap, rows);
  forgetLargestUserValue(&table);
  table.linkLists = zeroedArray<std::uint32_t*>(heap, rows);
  if ((blocks && !table.blocks) || (rows && (!table.records || !table.ids || !table.userValues || !table.linkLists))) {
    return false;
  }
  table.rowCount = static_cast<std::int32_t>(rows);
  table.blockCount = static_cast<std::int32_t>(blocks);
  return true;
}

ChAttrList* FeatureTableFiller::newAttrList(std::uint32_t sizeBytes, std::uint16_t count) const {
  auto* list = static_cast<ChAttrList*>(Tool_HeapAlloc(m_table->heap, sizeBytes));
  if (list) detail::setAttrListHeader(list, sizeBytes, count);
  return list;
}

void FeatureTableFiller::replaceAttrList(std::int32_t block, ChAttrList* list) {
  ChAttrBlock& entry = m_table->blocks[block];
  if (entry.list) Tool_HeapFree(m_table->heap, entry.list);
  entry.list = list;
}

std::uint32_t* FeatureTableFiller::newLinkArray(std::uint32_t count) const {
  return zeroedArray<std::uint32_t>(m_table->heap, count);
}

void FeatureTableFiller::userValuesSet() { forgetLargestUserValue(m_table); }

}  // namespace chart::model
