/*
 * Copies the chart engine's edge and feature lists into vectors. The node and element queries pass
 * the engine's block straight to takeCountedList, while the line query walks the references in the
 * topology's line table.
 */
#include "import/chart_queries.h"

#include "chart/geometry/spatial_search.h"
#include "chart/model/element_users.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "support/tool/tool_heap.h"

namespace {

// Takes over the block and frees it, so it must not be used afterwards. {2, 7, 9} gives 7 and 9;
// null gives an empty vector.
std::vector<std::int32_t> takeCountedList(std::uint32_t* list) {
  std::vector<std::int32_t> values;
  if (!list) return values;
  values.reserve(list[0]);
  for (std::uint32_t i = 0; i < list[0]; ++i) values.push_back(static_cast<std::int32_t>(list[i + 1]));
  Tool_HeapFree(Tool_ProcessHeap(), list);
  return values;
}

}  // namespace

std::vector<std::int32_t> ConvNodeEdges(const ChTopology* topology, std::int32_t node) {
  return takeCountedList(ch_GetNodeEdges(topology, node));
}

std::vector<std::int32_t> ConvElementFeatures(_chart_* chart, std::uint32_t kind, std::int32_t index) {
  return takeCountedList(ch_GetElementFeatures(chart, kind, index));
}

std::vector<std::int32_t> ConvLineObjectEdges(_chart_* chart, std::int32_t row) {
  std::vector<std::int32_t> edges;
  ChFeature* feature = chart ? ch_FeatureAt(chart->featureTable, row) : nullptr;
  const ChElementRef* geometry = feature ? ch_GetFeatureGeomRef(feature) : nullptr;
  if (!geometry || !(chRefBits(*geometry) & kChKindLine)) return edges;
  const chart::model::LineTable lines = chart::model::Elements(&chart->topology).lines();
  const std::int32_t line = chRefIndex(*geometry);
  // A line index outside the table yields an empty list instead of a bad subscript below.
  if (!lines.contains(line)) return edges;
  for (const ChElementRef ref : lines[line].refs()) {
    const std::int32_t edge = chRefIndex(ref);
    // The sign replaces the direction flag: edge 5 with kChRefReversed becomes -5.
    edges.push_back((ref & kChRefReversed) ? -edge : edge);
  }
  return edges;
}
