// The dictionaries of one feature table, which its features name by index.

#include <strings.h>

#include "chart/model/chart_dictionaries.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_arrays.h"
#include "support/dictionary/dict_handle.h"

namespace {

// Scans the rows until a match; a feature that is not live, or has no block, does not keep a
// dictionary in use.
bool indexHasLiveUser(const ChFeatureTable& table, int index) {
  for (std::int32_t row = 0; row < table.rowCount; ++row) {
    const ChFeature& record = table.records[row];
    if ((record.flags & kChFeatureLive) && record.block && record.block->dictIndex == index) return true;
  }
  return false;
}

}  // namespace

DictHandle* ch_ChartDictionary(const ChFeatureTable* table, int index) {
  if (!table || index < 0 || index >= table->dictionaryCount) return nullptr;
  return table->dictionaries[index];
}

// Titles identify dictionaries, compared without regard to case: a handle titled like entry 2
// returns 2 and is not stored.
int ch_AddChartDictionary(ChFeatureTable* table, DictHandle* dictionary) {
  if (!table || !dictionary) return 0;
  const char* title = Dict_GetFileTitle(dictionary);
  for (int i = 0; i < table->dictionaryCount; ++i) {
    if (table->dictionaries[i] && strcasecmp(Dict_GetFileTitle(table->dictionaries[i]), title) == 0) return i;
  }
  if (!chart::model::detail::resizeZeroed(table->heap, table->dictionaries, table->dictionaryCount + 1)) return 0;
  table->dictionaries[table->dictionaryCount] = dictionary;
  // The count rises only after the slot is filled, and the old count is the new index.
  return table->dictionaryCount++;
}

int ch_ChartDictionaryIndex(const ChFeatureTable* table, int version) {
  if (!table || version == 0) return -1;
  for (int i = 0; i < table->dictionaryCount; ++i) {
    if (!table->dictionaries[i] || Dict_GetVersion(table->dictionaries[i]) != version) continue;
    // The first entry with this version decides; without a live user it counts as absent.
    return indexHasLiveUser(*table, i) ? i : -1;
  }
  return -1;
}

// A null out asks for the room needed, an upper bound, since empty slots and dictionaries without
// live users are skipped when writing: with three entries, one unused, it reports 3 and then
// writes 2.
int ch_UsedDictionaryIds(const ChFeatureTable* table, std::int32_t* out) {
  if (!table) return 0;
  if (!out) return table->dictionaryCount;
  int written = 0;
  for (int i = 0; i < table->dictionaryCount; ++i) {
    if (!table->dictionaries[i]) continue;
    const std::int32_t version = Dict_GetVersion(table->dictionaries[i]);
    if (ch_ChartDictionaryIndex(table, version) >= 0) out[written++] = version;
  }
  return written;
}
