// ApplicationProc's chart geometry built-ins: re-checking a dataset's
// geometry, an edge's position against a feature's area, areas built from
// edges, splitting, shrinking, area rebuilding, attribute records of their
// own, and the routing entry and exit points of a map.

#include <vector>

#include "bridge/application_proc.h"
#include "chart/algorithms/area_reassembly.h"
#include "chart/algorithms/compaction.h"
#include "chart/algorithms/edge_splitting.h"
#include "chart/geometry/geometry_checks.h"
#include "chart/geometry/ring_assembly.h"
#include "chart/geometry/rings.h"
#include "chart/model/feature_table.h"
#include "chart/model/topology.h"
#include "export/chart_cleanup.h"
#include "import/polish/map_entry_exit.h"

namespace {

// Clears the checked flag of every live record of a group from the last
// down to record 1, re-checks it, and answers how many checks the test
// faults.
template <class Group, class Check, class Faulty>
int recheckGroup(Group& group, std::uint16_t liveFlags, Check check, Faulty faulty) {
  int faults = 0;
  for (std::int32_t k = group.count - 1; k >= 1; --k) {
    auto& record = group.records[k];
    if ((record.flags & liveFlags) != liveFlags) continue;
    record.flags = static_cast<decltype(record.flags)>(record.flags & ~kChElemChecked);
    check(k);
    if (faulty(record)) ++faults;
  }
  return faults;
}

}  // namespace

int ApplicationProc::TestGeometry(std::uint32_t dataset) {
  _chart_* chart = DatasetOf(dataset);
  if (!chart) return 1;
  if (!chart->topology.tables) return 0;
  ChTopology* topology = &chart->topology;
  ChElementTables& tables = *topology->tables;
  auto never = [](const auto&) { return false; };
  recheckGroup(tables.edges, kChElemLive | kChEdgeConnected, [&](std::int32_t k) { ch_CheckEdge(topology, k); },
               never);
  recheckGroup(tables.lines, kChElemLive, [&](std::int32_t k) { ch_CheckLine(topology, k); }, never);
  return recheckGroup(tables.areas, kChElemLive, [&](std::int32_t k) { ch_CheckArea(topology, k); },
                      [](const ChAreaRecord& area) {
                        for (std::int32_t r = 0; r < area.refCount; ++r)
                          if (!ch_IsAreaFlagsValid(&area.refs[r])) return true;
                        return false;
                      });
}

int ApplicationProc::EdgeAreaPosition(std::uint32_t dataset, std::int32_t feature, std::int32_t edge) {
  _chart_* chart = DatasetOf(dataset);
  const ChFeature* record = chart ? CheckFeature(chart, feature) : nullptr;
  if (!record || MetricKindOf(record->geomRef) != kChKindArea || !CheckElement(chart, kChKindEdge, edge)) return 0;
  return ch_EdgeAreaPosition(&chart->topology, static_cast<std::int32_t>(record->geomRef >> 8), edge);
}

std::int32_t ApplicationProc::AreasOfEdges(std::uint32_t dataset, std::int32_t array) {
  _chart_* chart = DatasetOf(dataset);
  const int count = chart ? ArrayCount(array) : -1;
  if (count <= 0) return 0;
  std::vector<ChElementRef> refs;
  for (int k = 1; k <= count; ++k) {
    const std::int32_t edge = ArrayItem(array, k).ToInt();
    if (!CheckElement(chart, kChKindEdge, edge)) return 0;
    refs.push_back(static_cast<ChElementRef>(edge) << 8 | kChKindEdge);
  }
  // Room for every area the rings could make and the error slot behind them.
  std::vector<std::int32_t> areas(refs.size() + 1, 0);
  const std::int32_t made = ch_AssembleRings(&chart->topology, areas.data(), count, refs.data());
  if (made <= 0) return 0;
  areas.resize(static_cast<std::size_t>(made));
  return NewHandleArray(areas, false);
}

int ApplicationProc::RunTestGeometry() {
  PushInt(TestGeometry(static_cast<std::uint32_t>(PopInt())));
  return 0;
}

int ApplicationProc::RunIsEdgeCrossArea() {
  const std::int32_t edge = PopInt();
  const std::int32_t feature = PopInt();
  const auto dataset = static_cast<std::uint32_t>(PopInt());
  PushInt(EdgeAreaPosition(dataset, feature, edge));
  return 0;
}

int ApplicationProc::RunCrtAreasOfEdges() {
  const std::int32_t array = PopInt();
  const auto dataset = static_cast<std::uint32_t>(PopInt());
  PushInt(AreasOfEdges(dataset, array));
  return 0;
}

// The engine operations below take a dataset that must be one: a handle of
// no chart of the document is reported and gives the failure value.

int ApplicationProc::RunFullSplit() {
  if (_chart_* chart = DatasetOf(static_cast<std::uint32_t>(PopInt()))) ch_FullSplit(chart);
  PushInt(0);
  return 0;
}

int ApplicationProc::RunShrinkChart() {
  _chart_* chart = DatasetOf(static_cast<std::uint32_t>(PopInt()));
  PushInt(chart ? ch_ShrinkChart(chart) : 1);
  return 0;
}

int ApplicationProc::RunReassembleArea() {
  const std::int32_t area = PopInt();
  _chart_* chart = DatasetOf(static_cast<std::uint32_t>(PopInt()));
  PushInt(chart && CheckElement(chart, kChKindArea, area) ? ReassembleArea(chart, area) : 0);
  return 0;
}

int ApplicationProc::RunSplitAttrs() {
  _chart_* chart = DatasetOf(static_cast<std::uint32_t>(PopInt()));
  if (chart && chart->featureTable) RebuildAreaFeatureRefs(chart->featureTable, chart->heap);
  PushInt(0);
  return 0;
}

int ApplicationProc::RunSetMapEntryExit() {
  const double outside = PopDouble();
  const double inside = PopDouble();
  const std::int32_t feature = PopInt();
  _chart_* chart = DatasetOf(static_cast<std::uint32_t>(PopInt()));
  PushInt(chart ? SetMapEntryExit(chart, feature, inside, outside) : -3);
  return 0;
}
