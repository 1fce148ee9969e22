/*
 * Hands out numbers for charts and finds charts by number, through two maps that mirror each
 * other. Every change must touch both maps, or a number would outlive its chart. The counter only
 * grows, so forgetting a chart never frees its number for another one.
 */
#include "appcore/dataset_handles.h"

#include <map>

namespace {

struct DatasetHandleTable {
  std::map<std::uint32_t, _chart_*> charts;
  std::map<_chart_*, std::uint32_t> handles;
  std::uint32_t last = 0;
};

// Scripts, the document and Java runs reach charts from one thread at a time.
DatasetHandleTable& datasetHandleTable() {
  static DatasetHandleTable table;
  return table;
}

}  // namespace

std::uint32_t DatasetHandleOf(_chart_* chart) {
  if (!chart) return 0;
  DatasetHandleTable& table = datasetHandleTable();
  if (const auto found = table.handles.find(chart); found != table.handles.end()) return found->second;
  // Counting up first makes 1 the first handle and keeps 0 free for "none".
  const std::uint32_t handle = ++table.last;
  table.handles[chart] = handle;
  table.charts[handle] = chart;
  return handle;
}

_chart_* ChartOfDatasetHandle(std::uint32_t handle) {
  const DatasetHandleTable& table = datasetHandleTable();
  const auto found = table.charts.find(handle);
  return found == table.charts.end() ? nullptr : found->second;
}

void ForgetDatasetHandle(_chart_* chart) {
  DatasetHandleTable& table = datasetHandleTable();
  const auto found = table.handles.find(chart);
  if (found == table.handles.end()) return;
  // The number is read through found, so this erase must precede the one that invalidates it.
  table.charts.erase(found->second);
  table.handles.erase(found);
}

bool RestoreDatasetHandle(_chart_* chart, std::uint32_t handle) {
  DatasetHandleTable& table = datasetHandleTable();
  if (!chart || handle == 0 || handle > table.last || table.charts.count(handle)) return false;
  // A chart that got number 5 after losing 3 gives up 5 when 3 is restored, keeping one number per
  // chart.
  if (const auto found = table.handles.find(chart); found != table.handles.end()) table.charts.erase(found->second);
  table.handles[chart] = handle;
  table.charts[handle] = chart;
  return true;
}
