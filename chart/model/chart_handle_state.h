#pragma once
// What a chart handle holds beside its topology and feature table, captured
// by value so that a chart can be put back to an earlier state: the chart
// editor's snapshots reload the topology from its stored form, which brings
// back neither the topology flags the stored form leaves out (1, 2, 4) nor
// the change counter, and they keep the second projection record apart.
// The output-engine and script objects attached to a chart are not part of
// it: the live ones stay.

#include <cstdint>

#include "support/geodesy/projection.h"

struct _chart_;

struct ChHandleState {
  bool hasSecondProjection = false;
  GeodProjection secondProjection{};
  std::uint32_t topologyFlags = 0;   // only the bits the stored form leaves out
  std::uint32_t changeCounter = 0;   // the element tables' modification counter
};

inline constexpr std::uint32_t kChUnstoredTopologyFlags = 0x07;

// 0; 4001 for a null chart or state.
int ch_CaptureHandleState(const _chart_* chart, ChHandleState* state);
// Puts the state back: the flags bits and the counter (when the chart has
// tables), and the second projection as a fresh copy on the chart heap (the
// present one freed; none when the state has none). 0; 4001 for a null
// chart; 1 when the copy cannot be had (the chart then has none).
int ch_RestoreHandleState(_chart_* chart, const ChHandleState& state);
