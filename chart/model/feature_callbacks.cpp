// The process-wide feature callback, the table's edit callback, and what
// lets record operations accept edit copies.

#include <atomic>

#include "chart/model/chart_handle.h"
#include "chart/model/feature_edit.h"
#include "chart/model/feature_table.h"

namespace {
// Charts change on several threads at once (the export's workers): the
// callback is read and swapped atomically.
std::atomic<ChFeatureCallback> g_featureCallback{nullptr};
constexpr int kEditCallbackKind = 1;
}  // namespace

ChFeatureCallback ch_SetFeatureCallback(ChFeatureCallback callback) {
  return g_featureCallback.exchange(callback);
}

bool ch_SetChartObserved(_chart_* chart, bool observed) {
  if (!chart) return true;
  const bool previous = !chart->topology.unobserved;
  chart->topology.unobserved = !observed;
  if (chart->featureTable) chart->featureTable->unobserved = !observed;
  return previous;
}

int ch_SetEditCallback(ChFeatureTable* table, int kind, ChEditCallback callback) {
  if (!table) return -1;
  if (kind != kEditCallbackKind) return 1;
  table->editCallback = callback;
  return 0;
}

ChEditCallback ch_GetEditCallback(const ChFeatureTable* table, int kind) {
  return table && kind == kEditCallbackKind ? table->editCallback : nullptr;
}

namespace chart::model {

void notifyFeatureChange(ChFeatureTable* table, std::int32_t row, std::uint32_t operation) {
  if (table && table->unobserved) return;
  if (const ChFeatureCallback callback = g_featureCallback.load(std::memory_order_acquire))
    callback(table, row, operation);
}

void notifyRecordChange(ChFeatureTable* table, const ChFeature* record, std::uint32_t operation) {
  // Most changes are heard by nobody (an export, an import): the record's
  // row is looked for only when a callback is there to hear it.
  if (table && table->unobserved) return;
  const ChFeatureCallback callback = g_featureCallback.load(std::memory_order_acquire);
  if (callback && ch_IsStoredFeature(table, record)) callback(table, ch_FeatureRow(table, record), operation);
}

std::int32_t recordRow(const ChFeatureTable* table, const ChFeature* record) {
  if (ch_IsStoredFeature(table, record)) return ch_FeatureRow(table, record);
  const ChFeatureEdit* edit = editOfRecord(record);
  return edit && edit->table == table ? edit->row : -1;
}

std::uint32_t* recordLinkList(ChFeatureTable* table, const ChFeature* record) {
  if (ch_IsStoredFeature(table, record)) return table->linkLists[ch_FeatureRow(table, record)];
  const ChFeatureEdit* edit = editOfRecord(record);
  return edit && edit->table == table ? edit->links : nullptr;
}

}  // namespace chart::model
