#pragma once
// Small reads of router and street charts shared by the router's writers:
// a feature by row, its line, a line's references, the live rows of a table
// and the features that use an edge.

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "chart/model/chart_handle.h"
#include "chart/model/element_users.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "support/tool/tool_heap.h"

namespace export_router {

inline ChFeature* FeatureOf(_chart_* chart, std::int32_t row) { return ch_FeatureAt(chart->featureTable, row); }

// The feature's line index, 0 when its geometry is no live line.
inline std::int32_t LineOf(_chart_* chart, const ChFeature* record) {
  if (record == nullptr) return 0;
  const chart::model::FeatureRow feature(record);
  if (!feature.isLive() || feature.geometryElementKind() != kChKindLine) return 0;
  const std::int32_t line = feature.geometryIndex();
  return chart::model::Elements(&chart->topology).lines().isLive(line) ? line : 0;
}
inline std::int32_t LineOf(_chart_* chart, std::int32_t row) { return LineOf(chart, FeatureOf(chart, row)); }

// The line's edge references in chain order; like the line's record, good
// until the line is edited or the line table grows.
inline std::span<const ChElementRef> LineRefsOf(_chart_* chart, std::int32_t line) {
  return chart::model::Elements(&chart->topology).lines()[line].refs();
}

inline std::vector<std::int32_t> LiveRows(ChFeatureTable* table) {
  std::vector<std::int32_t> rows;
  for (ChFeature* record = ch_NextFeature(table, nullptr); record; record = ch_NextFeature(table, record))
    rows.push_back(ch_FeatureRow(table, record));
  return rows;
}

// Every feature that uses the edge, directly or through a line or an area
// (a feature twice when it reaches the edge twice), at most four times the
// chart's features and 16. The list is as long as the edge's users, not as
// the chart: a buffer for the most there could be, cleared for every edge,
// made the router's checks quadratic.
// An edge mostly has a few users: they are read into a buffer on the stack,
// and only an edge with more is asked for its whole list.
inline std::vector<std::int32_t> RowsOnEdge(_chart_* chart, std::int32_t edge) {
  const std::size_t most = static_cast<std::size_t>(std::max(1, ch_FeatureCount(chart->featureTable))) * 4 + 16;
  constexpr std::int32_t kFew = 64;
  std::uint32_t few[kFew];
  const std::int32_t found = ch_CopyElementFeatures(chart, kChKindEdge, edge, few, kFew);
  if (found < kFew) return std::vector<std::int32_t>(few, few + std::min<std::size_t>(std::size_t(found), most));
  std::uint32_t* users = ch_GetElementFeatures(chart, kChKindEdge, edge);
  if (users == nullptr) return {};
  const std::vector<std::int32_t> rows(users + 1, users + 1 + std::min<std::size_t>(users[0], most));
  Tool_HeapFree(Tool_ProcessHeap(), users);
  return rows;
}

}  // namespace export_router
