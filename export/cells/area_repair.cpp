#include "export/cells/area_repair.h"

#include <new>
#include <vector>

#include "chart/algorithms/area_reassembly.h"
#include "chart/geometry/geometry_checks.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/element_edit.h"
#include "chart/model/topology_edit.h"
#include "export/job/export_codes.h"
#include "export/job/export_state.h"

namespace {

constexpr std::uint32_t kRingChecked = 0x80;
constexpr std::uint32_t kRingClosed = 0x01;
constexpr std::uint32_t kRingBits = 0x25;

std::uint16_t ringElementFlags(const ChElementTables& t, ChElementRef ref) {
  const std::int32_t index = chRefIndex(ref);
  if (ref & kChKindEdge) return index > 0 && index < t.edges.count ? t.edges.records[index].flags : 0;
  return index > 0 && index < t.lines.count ? t.lines.records[index].flags : 0;
}

// Sound, and oriented: the first ring's element carries 0x200, the others not.
bool soundAndOriented(const ChElementTables& t, const ChAreaRecord& area) {
  for (std::int32_t k = 0; k < area.refCount; ++k) {
    const ChElementRef ring = area.refs[k];
    const bool oriented = (ringElementFlags(t, ring) & export_codes::kOrientationFlag) != 0;
    if (!RingReferenceSound(ring) || oriented != (k == 0)) return false;
  }
  return area.refCount > 0;
}

}  // namespace

bool RingReferenceSound(ChElementRef ref) {
  if (ref & kRingChecked) return (ref & kRingBits) == kRingClosed;
  return (ref & kRingClosed) != 0;
}

int IsAreaSound(std::int32_t area, const ChTopology* topology) {
  const ChElementTables& t = *topology->tables;
  if (area <= 0 || area >= t.areas.count) return 0;
  const ChAreaRecord& record = t.areas.records[area];
  for (std::int32_t k = 0; k < record.refCount; ++k) {
    const ChElementRef ring = record.refs[k];
    if (!RingReferenceSound(ring)) return 0;
    if ((ring & kRingChecked) && (ringElementFlags(t, ring) & export_codes::kFaultFlag)) return 0;
  }
  return 1;
}

int RepairAreas(ConversionJob& job, _chart_* chart) {
  if (!chart || !chart->topology.tables || chart->topology.tables->areas.count <= 1) return 0;
  ChTopology* topology = &chart->topology;
  std::vector<std::int32_t> listed;
  {
    ExportPhaseTimer timer(job, kPhaseRepairCheck);
    try {
      listed.reserve(static_cast<std::size_t>(topology->tables->areas.live));
    } catch (const std::bad_alloc&) {
      return 0;
    }
    for (std::int32_t area = topology->tables->areas.count - 1; area >= 1; --area) {
      const ChAreaRecord& record = topology->tables->areas.records[area];
      if (!(record.flags & kChElemLive)) continue;
      if (!(record.flags & export_codes::kAreaCheckedFlag)) ch_CheckArea(topology, area);
      if (!soundAndOriented(*topology->tables, topology->tables->areas.records[area])) listed.push_back(area);
    }
  }
  for (auto it = listed.rbegin(); it != listed.rend(); ++it) ReassembleArea(chart, *it);
  return ch_PurgeUnused(topology);
}

std::int32_t MakeRingArea(const _xy_* points, ChTopology* topology, std::int32_t count) {
  if (!points || !topology || count < 2) return 0;
  std::int32_t node = 0, edge = 0, area = 0;
  if (ch_CreateNode(topology, &node, points[0]) != CH_OK) return 0;
  if (ch_CreateEdge(topology, &edge, node, node, count - 2, count > 2 ? points + 1 : nullptr, nullptr) != CH_OK) {
    ch_DeleteNode(topology, node);
    return 0;
  }
  const ChElementRef ring = chMakeRef(edge, kChKindEdge);
  if (ch_CreateArea(topology, &area, 1, &ring) != CH_OK) {
    ch_DeleteEdge(topology, edge);
    ch_DeleteNode(topology, node);
    return 0;
  }
  return area;
}
