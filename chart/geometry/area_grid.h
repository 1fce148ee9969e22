#pragma once
// Areas of a list found by point through a grid of their outer rings'
// extents: the areas whose outer ring's extent holds a point, without a test
// of every area in the list. A point outside that extent is outside the area
// (ch_PointInArea tests the same extent first), so testing the candidates in
// list order tells a caller what testing the whole list would.

#include <cstdint>
#include <span>
#include <vector>

#include "chart/geometry/box_grid.h"
#include "chart/model/topology.h"

namespace chart::geometry {

class AreaGrid {
 public:
  AreaGrid() = default;
  // Candidates name positions in areas. The topology's rings must not
  // change while the grid is used.
  AreaGrid(const ChTopology* topology, const std::vector<std::int32_t>& areas);

  // Positions in the list, ascending, of the areas whose outer ring's extent
  // meets the point's cell of the grid: among them every area whose extent
  // holds the point (edges included).
  std::span<const std::int32_t> candidates(_xy_ point) const { return m_grid.candidates(point); }

 private:
  BoxGrid m_grid;
};

}  // namespace chart::geometry
