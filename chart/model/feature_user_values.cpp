// User values: an opaque 32-bit number per row that callers use as their own
// numbering of features.

#include <algorithm>

#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_arrays.h"
#include "chart/model/feature_table.h"

std::uint32_t ch_GetFeatureUserValue(const ChFeatureTable* table, std::int32_t row) {
  // 0 stands for every case without a value, a free row included, even if its slot still holds a
  // number.
  if (!table || !table->userValues || ch_IsRowFree(table, row)) return 0;
  return table->userValues[row];
}

int ch_SetFeatureUserValue(ChFeature* record, ChFeatureTable* table, std::uint32_t value) {
  if (!ch_IsStoredFeature(table, record) || !(record->flags & kChFeatureLive)) return 1;
  // The array is made on first use, zeroed and sized to all rows, since setUserValue writes to its
  // slot unchecked.
  if (!table->userValues && !chart::model::detail::resizeZeroed(table->heap, table->userValues, table->rowCount)) {
    return -1;
  }
  chart::model::setUserValue(*table, ch_FeatureRow(table, record), value);
  ++table->changeCounter;
  return 0;
}

ChFeature* ch_FindFeatureByUserValue(ChFeatureTable* table, std::uint32_t key) {
  // Key 0 is what unnumbered rows hold, so it finds nothing.
  if (!table || key == 0 || !table->userValues) return nullptr;
  // The values first: a tight pass over one array, the records only at a match.
  for (std::int32_t row = 0; row < table->rowCount; ++row) {
    // A free row may still hold the key, so the walk goes on until a live one matches; of
    // duplicates, the lowest row wins.
    if (table->userValues[row] == key && (table->records[row].flags & kChFeatureLive)) return &table->records[row];
  }
  return nullptr;
}

std::int32_t ch_NumberFeatures(ChFeatureTable* table) {
  if (!table) return 0;
  if (!table->userValues && !chart::model::detail::resizeZeroed(table->heap, table->userValues, table->rowCount)) {
    return -1;
  }
  chart::model::numberRows(*table);
  return table->rowCount;
}

std::uint32_t ch_NextUserValue(const ChFeatureTable* table) {
  if (!table || !table->userValues) return 1;
  // Walks the rows only when the largest value is unknown, then remembers it for later calls. Free
  // rows count too: values 5, 9 and 7 give 10 even if the 9 is on a free row.
  if (!table->largestUserValueKnown) {
    std::uint32_t largest = 0;
    for (std::int32_t row = 0; row < table->rowCount; ++row) {
      if (table->userValues[row] > largest) largest = table->userValues[row];
    }
    chart::model::noteRowsVisited(table, table->rowCount);
    table->largestUserValue = largest;
    table->largestUserValueKnown = true;
  }
  return table->largestUserValue + 1;
}

namespace chart::model {

// Numbers free rows as well, so row 0 gets 1 and row n gets n + 1. userValues must exist. With 4
// rows the largest becomes 4 and the next value 5.
void numberRows(ChFeatureTable& table) {
  for (std::int32_t row = 0; row < table.rowCount; ++row) table.userValues[row] = static_cast<std::uint32_t>(row + 1);
  table.largestUserValue = static_cast<std::uint32_t>(std::max(table.rowCount, 0));
  table.largestUserValueKnown = true;
}

// Keeps the remembered largest value right without a walk where it can. With 5, 9 and 7, storing
// 12 makes it 12, while turning the 9 into 4 makes it unknown, and the next ch_NextUserValue finds
// 7.
void setUserValue(ChFeatureTable& table, std::int32_t row, std::uint32_t value) {
  std::uint32_t& slot = table.userValues[row];
  if (table.largestUserValueKnown) {
    // Lowering a row that held the largest value leaves the largest unknown.
    if (value > table.largestUserValue)
      table.largestUserValue = value;
    else if (value < slot && slot == table.largestUserValue)
      table.largestUserValueKnown = false;
  }
  slot = value;
}

void forgetLargestUserValue(ChFeatureTable* table) {
  if (table) table->largestUserValueKnown = false;
}

}  // namespace chart::model
