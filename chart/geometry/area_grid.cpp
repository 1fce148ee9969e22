#include "chart/geometry/area_grid.h"

#include <utility>

#include "chart/geometry/ring_view.h"

namespace chart::geometry {

namespace {

// The outer ring's extent as the point location sees it; false for an area
// no point lies in (no rings, or an outer ring of no live element).
bool outerExtent(const ChTopology* topology, std::int32_t area, ChExtent* box) {
  const detail::AreaRings rings = detail::areaRings(topology, area);
  if (rings.count <= 0) return false;
  detail::RingView view;
  detail::viewRing(topology, rings.refs[0], view);
  *box = view.box;
  return view.live;
}

}  // namespace

AreaGrid::AreaGrid(const ChTopology* topology, const std::vector<std::int32_t>& areas) {
  std::vector<BoxGrid::Entry> boxes;
  for (std::size_t k = 0; k < areas.size(); ++k) {
    ChExtent box{};
    if (outerExtent(topology, areas[k], &box)) boxes.push_back({static_cast<std::int32_t>(k), box});
  }
  m_grid = BoxGrid(std::move(boxes));
}

}  // namespace chart::geometry
