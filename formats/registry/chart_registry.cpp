// Opening and closing charts by name under the chart mutex. The registry
// itself (folder, entries, use count, loader messages) is the chart engine's;
// this library adds the mutex, the default projection, the display groups
// and the projection functions the engine has no table for.

#include "formats/load_errors.h"
#include "formats/registry/detail/chart_mutex.h"
#include "formats/registry/display_groups.h"
#include "formats/registry/load_library.h"
#include "support/tool/object_store.h"

namespace {

using formats::registry::detail::ChartMutexLock;

constexpr int kExclusiveLock = 1;

// True when the registry folder can be taken now: a last close must not
// start tearing a chart down that it then cannot unregister.
bool registryAvailable() {
  ToolRegFolder* folder = Tool_RegOpenFolder(nullptr, kChChartFolder, kExclusiveLock);
  if (!folder) return false;
  Tool_RegUnlockFolder(folder, kExclusiveLock);
  return true;
}

}  // namespace

_chart_* Load_OpenChart(const char* name, const GeodProjection* projection, std::uint32_t ownerValue,
                        ToolHandlerChain* chain) {
  ChartMutexLock lock;
  if (!lock.locked() || !name) return nullptr;
  const GeodProjection defaultCopy = Load_DefaultProjection();
  _chart_* chart = ch_OpenChart(chain, projection ? projection : &defaultCopy, name, ownerValue);
  if (!chart) return nullptr;
  if (!chart->displayGroups) chart->displayGroups = Load_CreateDisplayGroupTable(chart->heap, 0);
  // The engine builds the projection functions it knows; the Lambert
  // azimuthal table is this library's.
  if (chart->useCount == 1 && !chart->projectionFuncs) {
    chart->projectionFuncs = Load_CreateProjectionFuncs(chart->heap, chart->projection);
  }
  return chart;
}

_chart_* Load_OpenChartWithLoader(const char* name, ToolHandlerChain* chain, const char* loaderName,
                                  ToolChainHandler loader, void* loaderData, int priority) {
  if (!chain) return nullptr;
  if (Tool_ChainAdd(chain, loaderName, loader, loaderData, priority) != 0) {
    Tool_ChainDestroy(chain);
    return nullptr;
  }
  _chart_* chart = Load_OpenChart(name, nullptr, 0, chain);
  if (!chart) {
    Tool_ChainDestroy(chain);
    return nullptr;
  }
  if (chart->lastError != 0) {
    Load_CloseChart(chart);
    return nullptr;
  }
  return chart;
}

int Load_CloseChart(_chart_* chart) {
  ChartMutexLock lock;
  if (!lock.locked()) return LOAD_ERR_REGISTRY;
  if (!chart) return LOAD_ERR_NULL;
  if (chart->useCount > 1) {
    --chart->useCount;
    return LOAD_OK;
  }
  if (!registryAvailable()) {
    chart->lastError = LOAD_ERR_REGISTRY;
    return LOAD_ERR_REGISTRY;
  }
  DisplayGroupTable* groups = chart->displayGroups;
  // The table's record and values go with the chart heap; its name list lives apart.
  ToolNameList* groupNames = groups ? groups->names : nullptr;
  chart->displayGroups = nullptr;
  const int result = ch_CloseChart(chart);
  if (result == LOAD_OK) {
    Tool_NameListDestroy(groupNames);
    return LOAD_OK;
  }
  // The chart stays: keep its display groups and, when the registry failed
  // after all, its reference.
  chart->displayGroups = groups;
  if (result == LOAD_ERR_REGISTRY) ++chart->useCount;
  return result;
}
