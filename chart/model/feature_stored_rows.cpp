// Filling a fresh feature table from a chart file's streams.

#include "chart/model/feature_stored_rows.h"

#include <cstdint>

#include "chart/model/attr_list_bytes.h"
#include "chart/model/feature_arrays.h"
#include "chart/model/feature_table.h"

namespace chart::model {

// On failure the row and block counts keep their old values, so a fresh table still reports no
// rows, while arrays made before the failure stay on the table's heap.
bool FeatureTableFiller::allocate(std::size_t rows, std::size_t blocks) {
  // The table counts its rows and blocks in 32 bits.
  if (rows > INT32_MAX || blocks > INT32_MAX) return false;
  ChFeatureTable& table = *m_table;
  ToolHeap* heap = table.heap;
  const auto rowCount = static_cast<std::int32_t>(rows);
  using detail::resizeZeroed;
  const bool made = resizeZeroed(heap, table.blocks, static_cast<std::int32_t>(blocks)) &&
                    resizeZeroed(heap, table.records, rowCount) && resizeZeroed(heap, table.ids, rowCount) &&
                    resizeZeroed(heap, table.userValues, rowCount) && resizeZeroed(heap, table.linkLists, rowCount);
  // Runs before the failure return as well, because the user value array may already have been
  // replaced.
  forgetLargestUserValue(&table);
  if (!made) return false;
  table.rowCount = rowCount;
  table.blockCount = static_cast<std::int32_t>(blocks);
  return true;
}

ChAttrList* FeatureTableFiller::newAttrList(std::uint32_t sizeBytes, std::uint16_t count) const {
  auto* list = static_cast<ChAttrList*>(Tool_HeapAlloc(m_table->heap, sizeBytes));
  if (list) detail::setAttrListHeader(list, sizeBytes, count);
  return list;
}

// Both lists belong on the table heap. The list passed in must not be the one the block already
// holds, since the old one is freed before the new pointer is stored.
void FeatureTableFiller::replaceAttrList(std::int32_t block, ChAttrList* list) {
  ChAttrBlock& entry = m_table->blocks[block];
  if (entry.list) Tool_HeapFree(m_table->heap, entry.list);
  entry.list = list;
}

// The limit is tested before the cast, where a larger count would no longer fit a signed 32-bit
// number.
std::uint32_t* FeatureTableFiller::newLinkArray(std::uint32_t count) const {
  std::uint32_t* links = nullptr;
  if (count > INT32_MAX || !detail::resizeZeroed(m_table->heap, links, static_cast<std::int32_t>(count))) return nullptr;
  return links;
}

void FeatureTableFiller::userValuesSet() { forgetLargestUserValue(m_table); }

}  // namespace chart::model
