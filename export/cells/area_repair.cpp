/*
 * Finds areas whose rings are not closed or not oriented as expected and has them rebuilt, and
 * makes a new area from a single ring of points. Soundness is read from bits in the ring
 * references and flags on the ring elements, so RepairAreas has unchecked areas checked before it
 * judges them. It lists the failing areas first, then rebuilds them and purges what is unused.
 */
#include "export/cells/area_repair.h"

#include <new>
#include <span>
#include <vector>

#include "chart/algorithms/area_reassembly.h"
#include "chart/geometry/geometry_checks.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_view.h"
#include "chart/model/nodes_by_position.h"
#include "chart/model/topology_edit.h"
#include "export/job/export_codes.h"
#include "export/job/export_state.h"

namespace {

using chart::model::Elements;

constexpr std::uint32_t kRingChecked = 0x80;
constexpr std::uint32_t kRingClosed = 0x01;
// A checked reference must have 0x01 set and the other two bits of this mask clear: 0x81 passes,
// 0x85 does not.
constexpr std::uint32_t kRingBits = 0x25;

// An element that does not exist yields 0, so it counts as neither oriented nor faulty.
std::uint16_t ringElementFlags(const Elements& elements, ChElementRef ref) {
  const std::int32_t index = chRefIndex(ref);
  if (ref & kChKindEdge) return elements.edges().contains(index) ? elements.edges()[index].flags() : 0;
  return elements.lines().contains(index) ? elements.lines()[index].flags() : 0;
}

// Sound, and oriented: the first ring's element carries 0x200, the others not.
bool soundAndOriented(const Elements& elements, chart::model::AreaRow area) {
  const std::span<const ChElementRef> rings = area.refs();
  for (std::size_t k = 0; k < rings.size(); ++k) {
    const bool oriented = (ringElementFlags(elements, rings[k]) & export_codes::kOrientationFlag) != 0;
    if (!RingReferenceSound(rings[k]) || oriented != (k == 0)) return false;
  }
  // An area without rings fails here and is rebuilt, while IsAreaSound returns 1 for it.
  return !rings.empty();
}

}  // namespace

bool RingReferenceSound(ChElementRef ref) {
  if (ref & kRingChecked) return (ref & kRingBits) == kRingClosed;
  return (ref & kRingClosed) != 0;
}

int IsAreaSound(std::int32_t area, const ChTopology* topology) {
  const Elements elements(topology);
  if (!elements.areas().contains(area)) return 0;
  for (const ChElementRef ring : elements.areas()[area].refs()) {
    if (!RingReferenceSound(ring)) return 0;
    if ((ring & kRingChecked) && (ringElementFlags(elements, ring) & export_codes::kFaultFlag)) return 0;
  }
  return 1;
}

int RepairAreas(ConversionJob& job, _chart_* chart) {
  if (!chart) return 0;
  ChTopology* topology = &chart->topology;
  const Elements elements(topology);
  if (elements.areas().count() <= 1) return 0;
  std::vector<std::int32_t> listed;
  {
    // The timer lives in this block, so its phase covers the checks but not the rebuilding.
    ExportPhaseTimer timer(job, kPhaseRepairCheck);
    try {
      // Room for every live area is taken up front, so adding to the list below needs no further
      // memory.
      listed.reserve(static_cast<std::size_t>(elements.areas().live()));
    } catch (const std::bad_alloc&) {
      return 0;
    }
    for (const std::int32_t area : elements.areas().liveIndicesDescending()) {
      if (!(elements.areas()[area].flags() & export_codes::kAreaCheckedFlag)) ch_CheckArea(topology, area);
      if (!soundAndOriented(elements, elements.areas()[area])) listed.push_back(area);
    }
  }
  // One index of the nodes by position serves every rebuild's splits.
  chart::model::NodesByPosition nodes(topology);
  // The list was filled in descending order, so walking it backwards rebuilds in ascending order.
  for (auto it = listed.rbegin(); it != listed.rend(); ++it) ReassembleArea(chart, *it, &nodes);
  return ch_PurgeUnused(topology);
}

std::int32_t MakeRingArea(const _xy_* points, ChTopology* topology, std::int32_t count) {
  if (!points || !topology || count < 2) return 0;
  std::int32_t node = 0, edge = 0, area = 0;
  if (ch_CreateNode(topology, &node, points[0]) != CH_OK) return 0;
  // The node stands for both ends of the ring, so the last point is not passed on and is taken to
  // repeat the first. Of 5 points, point 0 becomes the node and points 1 to 3 the inner points.
  if (ch_CreateEdge(topology, &edge, node, node, count - 2, count > 2 ? points + 1 : nullptr, nullptr) != CH_OK) {
    ch_DeleteNode(topology, node);
    return 0;
  }
  const ChElementRef ring = chMakeRef(edge, kChKindEdge);
  if (ch_CreateArea(topology, &area, 1, &ring) != CH_OK) {
    // Undone in reverse order, because the edge still refers to the node.
    ch_DeleteEdge(topology, edge);
    ch_DeleteNode(topology, node);
    return 0;
  }
  return area;
}
