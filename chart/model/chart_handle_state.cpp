#include "chart/model/chart_handle_state.h"

#include <new>

#include "chart/model/chart_handle.h"
#include "chart/model/detail/element_rows.h"

int ch_CaptureHandleState(const _chart_* chart, ChHandleState* state) {
  if (!chart || !state) return kChErrNullHandle;
  *state = ChHandleState{};
  if (chart->secondProjection) {
    state->hasSecondProjection = true;
    state->secondProjection = *chart->secondProjection;
  }
  state->topologyFlags = chart->topology.flags & kChUnstoredTopologyFlags;
  if (chart->topology.tables) state->changeCounter = chart->topology.tables->modifications;
  return 0;
}

int ch_RestoreHandleState(_chart_* chart, const ChHandleState& state) {
  if (!chart) return kChErrNullHandle;
  chart->topology.flags = (chart->topology.flags & ~kChUnstoredTopologyFlags) |
                          (state.topologyFlags & kChUnstoredTopologyFlags);
  if (chart->topology.tables) chart->topology.tables->modifications = state.changeCounter;
  if (chart->secondProjection) Tool_HeapFree(chart->heap, chart->secondProjection);
  chart->secondProjection = nullptr;
  if (!state.hasSecondProjection) return 0;
  void* block = Tool_HeapAlloc(chart->heap, sizeof(GeodProjection));
  if (!block) return 1;
  chart->secondProjection = new (block) GeodProjection(state.secondProjection);
  return 0;
}
