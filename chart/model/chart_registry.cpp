// Creating, opening by name and closing charts in the registry folder of the
// named-object store.

#include <cstring>
#include <new>

#include "chart/model/chart_handle.h"
#include "support/tool/object_store.h"

namespace {

// The engine's creation list (never walked) and its default projection:
// all zero, so a chart opened without a record has no projection functions
// until a handler of message 1001 puts a real record in.
_chart_* g_lastCreatedChart = nullptr;
const GeodProjection g_defaultProjection{};

constexpr int kExclusive = 1;
constexpr int kShared = 0;

// Opens the registry folder exclusively; null when it does not exist or its
// lock times out.
ToolRegFolder* lockChartFolder() { return Tool_RegOpenFolder(nullptr, kChChartFolder, kExclusive); }

}  // namespace

_chart_* ch_CreateChart(const char* name, const GeodProjection* projection, std::uint32_t ownerValue) {
  if (!name || !projection) return nullptr;
  ToolHeap* heap = Tool_HeapCreate(kChChartHeapInitialBytes, 0);
  if (!heap) return nullptr;
  void* handleBlock = Tool_HeapAllocFlags(heap, sizeof(_chart_), TOOL_HEAP_ZERO_MEMORY);
  char* nameCopy = Tool_HeapStrDup(heap, name);
  void* projectionBlock = Tool_HeapAlloc(heap, sizeof(GeodProjection));
  ToolHandlerChain* ownChain = Tool_ChainCreate(heap);
  if (!handleBlock || !nameCopy || !projectionBlock || !ownChain) {
    Tool_HeapDestroy(heap);
    return nullptr;
  }
  auto* chart = new (handleBlock) _chart_{};
  chart->name = nameCopy;
  chart->projection = new (projectionBlock) GeodProjection(*projection);
  chart->heap = heap;
  chart->ownerValue = ownerValue;
  chart->ownChain = ownChain;
  chart->creationLink = g_lastCreatedChart;
  g_lastCreatedChart = chart;
  return chart;
}

_chart_* ch_OpenChart(ToolHandlerChain* ownerChain, const GeodProjection* projection, const char* name,
                      std::uint32_t ownerValue) {
  if (!name) return nullptr;
  const GeodProjection defaultCopy = g_defaultProjection;
  ToolRegFolder* folder = lockChartFolder();
  if (!folder) return nullptr;

  _chart_* chart = nullptr;
  ToolRegEntry* entry = Tool_RegLockEntry(folder, name, kExclusive);
  if (entry) {
    chart = static_cast<_chart_*>(Tool_RegGetData(entry, nullptr));
  } else if (folder->lastError != 0) {
    // The entry exists but its lock timed out: creating a second chart of the
    // same name would leave it unregistered, so the open fails instead.
    Tool_RegUnlockFolder(folder, kExclusive);
    return nullptr;
  } else {
    chart = ch_CreateChart(name, projection ? projection : &defaultCopy, ownerValue);
    if (chart && Tool_RegAdd(folder, name, kChChartEntryType, chart, 0) != 0) {
      // An unregistered chart could never be found or closed again.
      g_lastCreatedChart = chart->creationLink;
      Tool_HeapDestroy(chart->heap);
      chart = nullptr;
    }
    if (!chart) {
      Tool_RegUnlockFolder(folder, kExclusive);
      return nullptr;
    }
  }
  Tool_RegUnlockFolder(folder, kExclusive);

  if (chart->useCount++ == 0) {
    if (ownerChain) Tool_ChainCall(ownerChain, chart, kChMessageFirstOpen);
    chart->ownerChain = ownerChain;
    chart->projectionFuncs = ch_CreateProjectionFuncs(chart->projection, chart->heap);
  } else if (ownerChain) {
    Tool_ChainDestroy(ownerChain);
  }
  if (entry) Tool_RegUnlockEntry(entry, kExclusive);
  return chart;
}

bool ch_IsOpenChart(const _chart_* chart) {
  if (!chart) return false;
  ToolRegFolder* folder = Tool_RegOpenFolder(nullptr, kChChartFolder, kShared);
  if (!folder) return false;
  bool open = false;
  for (const ToolRegEntry* entry = folder->first; entry && !open; entry = entry->next)
    open = entry->type == kChChartEntryType && entry->data == chart;
  Tool_RegUnlockFolder(folder, kShared);
  return open;
}

int ch_CloseChart(_chart_* chart) {
  if (!chart) return kChErrNullHandle;
  if (chart->useCount-- != 1) return 0;
  ToolRegFolder* folder = lockChartFolder();
  if (!folder) {
    chart->lastError = kChErrRegistry;
    return kChErrRegistry;
  }
  if (Tool_RegRemove(folder, chart->name) != 0) {
    Tool_RegUnlockFolder(folder, kExclusive);
    return kChErrNotRegistered;
  }
  Tool_ChainDestroy(chart->ownChain);
  chart->ownChain = nullptr;
  if (ToolHandlerChain* owner = chart->ownerChain) {
    Tool_ChainCall(owner, chart, kChMessageLastClose);
    Tool_ChainDestroy(owner);
  }
  Tool_HeapDestroy(chart->heap);
  Tool_RegUnlockFolder(folder, kExclusive);
  return 0;
}
