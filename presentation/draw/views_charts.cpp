// The charts of a view: ordered by priority, each with its own copy of the
// chart's display groups and its presentation.

#include <algorithm>
#include <cstring>
#include <new>

#include "formats/registry/load_library.h"
#include "presentation/draw/detail/view_charts.h"
#include "presentation/draw/draw_codes.h"
#include "presentation/draw/views.h"

namespace {

using ChartList = std::vector<std::unique_ptr<ViewChartEntry>>;

ChartList::iterator findEntry(ChartList& charts, const _chart_* chart) {
  return std::find_if(charts.begin(), charts.end(), [chart](const auto& entry) { return entry->chart == chart; });
}

// Runs body under the view's exclusive lock; the lock's failure is the
// result. Every result is the view's last error.
template <typename Body>
int underExclusiveLock(ZizEdovive* view, Body body) {
  int result = RwLock_LockWrite(&view->lock, DRAW_VIEW_LOCK_TIMEOUT_MS);
  if (result == DRAW_OK) {
    try {
      result = body();
    } catch (const std::bad_alloc&) {
      result = DRAW_ERR_NO_MEMORY;
    }
    RwLock_UnlockWrite(&view->lock);
  }
  view->lastError = result;
  return result;
}

// The chart's display groups with values of the view's own, on the chart
// table's heap; empty when the chart has no table.
DisplayGroupTable groupCopyOf(const _chart_& chart) {
  DisplayGroupTable copy{};
  const DisplayGroupTable* groups = chart.displayGroups;
  if (!groups) return copy;
  copy.heap = groups->heap;
  copy.names = groups->names;
  copy.count = groups->count;
  const std::size_t bytes = sizeof(std::int32_t) * static_cast<std::size_t>(groups->count + 1);
  copy.values = static_cast<std::int32_t*>(Tool_HeapAlloc(groups->heap, bytes));
  if (!copy.values) throw std::bad_alloc();
  if (groups->values)
    std::memcpy(copy.values, groups->values, bytes);
  else
    std::memset(copy.values, 0, bytes);
  return copy;
}

void tellChart(_chart_* chart, ZizEdovive* view, int message) {
  if (chart && chart->ownChain) Tool_ChainCall(chart->ownChain, view, message);
}

}  // namespace

namespace draw::detail {

void releaseViewChart(ZizEdovive& view, ViewChartEntry& entry) {
  if (entry.groups.heap) Load_GroupUnlink(view.displayGroups, &entry.groups);
  tellChart(entry.chart, &view, DRAW_MESSAGE_REMOVED);
  Draw_ClearPresentation(&entry.presentation);
  Load_CloseChart(entry.chart);
}

}  // namespace draw::detail

int Draw_AddChartToView(ZizEdovive* view, _chart_* chart, double maximumScale, double minimumScale,
                        std::int32_t priority, PresentationLibrary* library) {
  if (!view || !chart) return DRAW_ERR_NULL;
  return underExclusiveLock(view, [&]() -> int {
    if (findEntry(view->charts, chart) != view->charts.end()) return DRAW_ERR_CHART_IN_VIEW;
    auto entry = std::make_unique<ViewChartEntry>();
    entry->groups = groupCopyOf(*chart);
    // The view's reference on the chart, taken by name: a chart that is not
    // registered under its name cannot be held.
    _chart_* reference = Load_OpenChart(chart->name, nullptr, 0, nullptr);
    if (reference != chart) {
      if (reference) Load_CloseChart(reference);
      if (entry->groups.values) Tool_HeapFree(entry->groups.heap, entry->groups.values);
      return DRAW_ERR_NOT_FOUND;
    }
    entry->chart = chart;
    entry->maximumScale = maximumScale == 0 ? DRAW_NO_MAXIMUM_SCALE : maximumScale;
    entry->minimumScale = minimumScale == 0 ? DRAW_NO_MINIMUM_SCALE : minimumScale;
    entry->priority = priority;
    entry->presentation.library = library;
    // Charts at or above the new priority move up by one; the new one goes
    // below the last of them.
    auto at = view->charts.begin();
    for (; at != view->charts.end() && (*at)->priority >= priority; ++at) ++(*at)->priority;
    ViewChartEntry& added = **view->charts.insert(at, std::move(entry));
    tellChart(chart, view, DRAW_MESSAGE_ADDED);
    if (added.groups.heap) Load_GroupLink(view->displayGroups, &added.groups);
    return DRAW_OK;
  });
}

int Draw_RemoveChartFromView(ZizEdovive* view, _chart_* chart) {
  if (!view || !chart) return DRAW_ERR_NULL;
  std::unique_ptr<ViewChartEntry> removed;
  const int result = underExclusiveLock(view, [&]() -> int {
    const auto at = findEntry(view->charts, chart);
    if (at == view->charts.end()) return DRAW_ERR_NOT_FOUND;
    removed = std::move(*at);
    view->charts.erase(at);
    if (removed->groups.heap) Load_GroupUnlink(view->displayGroups, &removed->groups);
    return DRAW_OK;
  });
  if (!removed) return result;
  // Told outside the lock, as the chart's handlers may want the view.
  tellChart(chart, view, DRAW_MESSAGE_REMOVED);
  Draw_ClearPresentation(&removed->presentation);
  Load_CloseChart(chart);
  return result;
}

int Draw_SetChartPriority(ZizEdovive* view, _chart_* chart, std::int32_t priority) {
  if (!view || !chart) return DRAW_ERR_NULL;
  return underExclusiveLock(view, [&]() -> int {
    const auto found = findEntry(view->charts, chart);
    if (found == view->charts.end()) return DRAW_ERR_NOT_FOUND;
    std::unique_ptr<ViewChartEntry> moved = std::move(*found);
    view->charts.erase(found);
    const std::int32_t old = moved->priority;
    moved->priority = priority;
    auto at = view->charts.begin();
    for (; at != view->charts.end() && (*at)->priority >= priority; ++at)
      if (priority < old && (*at)->priority < old) ++(*at)->priority;
    at = view->charts.insert(at, std::move(moved));
    for (; at != view->charts.end() && (*at)->priority > old; ++at) --(*at)->priority;
    return DRAW_OK;
  });
}

ViewChartPresentation* Draw_FindViewChart(ZizEdovive* view, const _chart_* chart) {
  ViewChartEntry* entry = Draw_FindViewChartEntry(view, chart);
  return entry ? &entry->presentation : nullptr;
}

ViewChartEntry* Draw_FindViewChartEntry(ZizEdovive* view, const _chart_* chart) {
  if (!view || !chart) return nullptr;
  const auto at = findEntry(view->charts, chart);
  return at == view->charts.end() ? nullptr : at->get();
}

int Draw_AddChartHandler(_chart_* chart, int priority, void* data, ToolChainHandler handler, const char* name) {
  if (!chart) return DRAW_ERR_NULL;
  return Tool_ChainAdd(chart->ownChain, name, handler, data, priority);
}

int Draw_RemoveChartHandler(_chart_* chart, const char* name) {
  if (!chart) return DRAW_ERR_NULL;
  return Tool_ChainRemove(chart->ownChain, name);
}
