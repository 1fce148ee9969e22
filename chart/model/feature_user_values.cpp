// User values: an opaque 32-bit number per row that callers use as their own
// numbering of features.

#include "chart/model/feature_arrays.h"
#include "chart/model/feature_table.h"

std::uint32_t ch_GetFeatureUserValue(const ChFeatureTable* table, std::int32_t row) {
  if (!table || !table->userValues || ch_IsRowFree(table, row)) return 0;
  return table->userValues[row];
}

int ch_SetFeatureUserValue(ChFeature* record, ChFeatureTable* table, std::uint32_t value) {
  if (!ch_IsStoredFeature(table, record) || !(record->flags & kChFeatureLive)) return 1;
  if (!table->userValues && !chart::model::detail::resizeZeroed(table->heap, table->userValues, table->rowCount)) {
    return -1;
  }
  table->userValues[ch_FeatureRow(table, record)] = value;
  ++table->changeCounter;
  return 0;
}

ChFeature* ch_FindFeatureByUserValue(ChFeatureTable* table, std::uint32_t key) {
  if (!table || key == 0 || !table->userValues) return nullptr;
  // The values first: a tight pass over one array, the records only at a match.
  for (std::int32_t row = 0; row < table->rowCount; ++row) {
    if (table->userValues[row] == key && (table->records[row].flags & kChFeatureLive)) return &table->records[row];
  }
  return nullptr;
}

std::int32_t ch_NumberFeatures(ChFeatureTable* table) {
  if (!table) return 0;
  if (!table->userValues && !chart::model::detail::resizeZeroed(table->heap, table->userValues, table->rowCount)) {
    return -1;
  }
  for (std::int32_t row = 0; row < table->rowCount; ++row) table->userValues[row] = static_cast<std::uint32_t>(row + 1);
  return table->rowCount;
}

std::uint32_t ch_NextUserValue(const ChFeatureTable* table) {
  if (!table || !table->userValues) return 1;
  std::uint32_t largest = 0;
  for (std::int32_t row = 0; row < table->rowCount; ++row) {
    if (table->userValues[row] > largest) largest = table->userValues[row];
  }
  return largest + 1;
}
