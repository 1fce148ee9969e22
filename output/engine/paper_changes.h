#pragma once
// The chart-change callbacks of the workbench's active paper chart: a
// changed feature or element recomputes the mask attributes of the features
// it concerns and the shaped text of changed strings and paragraphs, with
// the global callbacks switched off meanwhile so that the recomputation does
// not call them again. The document installs them (ch_SetFeatureCallback,
// ch_SetTopologyCallback) when it makes a chart active, and names itself
// here first.

#include <cstdint>

#include "chart/model/chart_handle.h"
#include "chart/model/topology.h"

namespace output {

class OutputDocument;

// The document the callbacks work for; null switches them to doing nothing.
void SetPaperChangeDocument(OutputDocument* document);
OutputDocument* PaperChangeDocument();

void OnPaperFeatureChanged(ChFeatureTable* table, std::int32_t row, std::uint32_t operation);
// event as the chart engine reports it: 1 created, 0 changed, -1 deleted.
void OnPaperTopologyChanged(ChTopology* topology, std::uint32_t kind, std::int32_t index, int event);
void RefreshPaperElementFeatures(std::uint32_t kind, _chart_* chart, std::int32_t index);

}  // namespace output
