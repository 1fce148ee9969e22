// Parses arbitrary bytes as held updates of a small fixed chart and applies
// every update that parses, each record logged and checked first: no crash,
// no read past the data, whatever the records say.

#include <cstdint>

#include "chart/model/chart_handle.h"
#include "chart/model/cross_refs.h"
#include "chart/model/dataset_params.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_ids.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/index_build.h"
#include "chart/updates/update_application.h"
#include "chart/updates/update_files.h"

namespace {

// Two nodes, an edge between them, a point set and a feature on the edge.
_chart_* makeChart() {
  const GeodProjection record{};
  _chart_* chart = ch_CreateChart("fuzz", &record, 0);
  ChTopology* topology = &chart->topology;
  ch_InitEmptyTopology(topology, 0, 0, 0, 0, 0, 0, kChHasCrossRefs | kChHasIdAttrs);
  topology->tables->edition = 1;
  chart->featureTable = ch_CreateFeatureTable();
  chart->featureTable->datasetParams = chart::model::newDatasetParams();
  chart->featureTable->datasetParams->updn = Tool_HeapStrDup(Tool_ProcessHeap(), "0");
  std::int32_t a = 0;
  std::int32_t b = 0;
  std::int32_t edge = 0;
  std::int32_t set = 0;
  ch_CreateNode(topology, &a, _xy_{0, 0});
  ch_CreateNode(topology, &b, _xy_{10, 0});
  const _xy_ inner[] = {{5, 5}};
  ch_CreateEdge(topology, &edge, a, b, 1, inner, nullptr);
  const _xy_ points[] = {{1, 1}, {2, 2}};
  const std::int32_t depths[] = {10, 20};
  ch_CreateEdge3D(topology, &set, 2, points, depths);
  const std::uint8_t nodeA[10] = {110, 1};
  const std::uint8_t nodeB[10] = {120, 2};
  const std::uint8_t edgeName[10] = {130, 3};
  const std::uint8_t setName[10] = {110, 4};
  ch_SetElementId(topology, kChKindNode, a, nodeA);
  ch_SetElementId(topology, kChKindNode, b, nodeB);
  ch_SetElementId(topology, kChKindEdge, edge, edgeName);
  ch_SetElementId(topology, kChKindEdge, set, setName);
  ChFeature* feature = ch_CreateFeature(42, chart->featureTable, nullptr);
  ch_FeatureIdSlot(chart->featureTable, 0)[0] = ChFeatureId{1, 2, 3, 0};
  const ChElementRef ref = chMakeRef(edge, kChKindEdge);
  ch_SetFeatureGeometry(feature, 1, &ref, chart);
  return chart;
}

void freeChart(_chart_* chart) {
  ch_DestroyFeatureTable(chart->featureTable);
  ch_FreeTopology(&chart->topology);
  Tool_HeapDestroy(chart->heap);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  _chart_* chart = makeChart();
  if (ch_ParseUpdates(chart, data[0] % 4, data + 1, size - 1, 1) == 0) {
    for (std::int32_t i = 0; i < ch_UpdateCount(chart); ++i) {
      ChUpdateFile* update = &chart->featureTable->heldUpdates[i];
      if (ch_ApplyWholeUpdate(chart, update) != 0) break;
    }
  }
  freeChart(chart);
  return 0;
}
