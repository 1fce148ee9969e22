#include "chart/model/topology.h"

// Process-wide engine state; the engine is used from one thread at a time.
namespace {
int g_ringBuildMode = 1;
ChTopologyCallback g_topologyCallback = nullptr;
}  // namespace

int ch_GetRingBuildMode() { return g_ringBuildMode; }

int ch_SetRingBuildMode(int value) {
  const int previous = g_ringBuildMode;
  g_ringBuildMode = value;
  return previous;
}

ChTopologyCallback ch_SetTopologyCallback(ChTopologyCallback callback) {
  const ChTopologyCallback previous = g_topologyCallback;
  g_topologyCallback = callback;
  return previous;
}

namespace chart::model {

void notifyElementChange(ChTopology* topology, std::uint32_t kind, std::int32_t index, int event) {
  if (g_topologyCallback) g_topologyCallback(topology, kind, index, event);
}

}  // namespace chart::model
