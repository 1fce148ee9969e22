#include "chart/model/topology.h"

#include <atomic>

// Process-wide engine state. The ring-build switch is set once at start-up;
// the element callback is read while charts change on several threads at once
// (the export's workers), so it is read and swapped atomically.
namespace {
int g_ringBuildMode = 1;
std::atomic<ChTopologyCallback> g_topologyCallback{nullptr};
}  // namespace

int ch_GetRingBuildMode() { return g_ringBuildMode; }

int ch_SetRingBuildMode(int value) {
  const int previous = g_ringBuildMode;
  g_ringBuildMode = value;
  return previous;
}

ChTopologyCallback ch_SetTopologyCallback(ChTopologyCallback callback) {
  return g_topologyCallback.exchange(callback);
}

namespace chart::model {

void notifyElementChange(ChTopology* topology, std::uint32_t kind, std::int32_t index, int event) {
  if (topology && topology->unobserved) return;
  if (const ChTopologyCallback callback = g_topologyCallback.load(std::memory_order_acquire))
    callback(topology, kind, index, event);
}

bool elementChangesWatched(const ChTopology* topology) {
  return !topology->unobserved && g_topologyCallback.load(std::memory_order_acquire) != nullptr;
}

}  // namespace chart::model
