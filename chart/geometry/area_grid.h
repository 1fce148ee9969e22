#pragma once
// Areas of a list found by point through a grid of their outer rings'
// extents: the areas whose outer ring's extent holds a point, without a test
// of every area in the list. A point outside that extent is outside the area
// (ch_PointInArea tests the same extent first), so testing the candidates in
// list order tells a caller what testing the whole list would.

#include <cstdint>
#include <span>
#include <vector>

#include "chart/model/topology.h"

namespace chart::geometry {

class AreaGrid {
 public:
  // Candidates name positions in areas. The topology's rings must not
  // change while the grid is used.
  AreaGrid(const ChTopology* topology, const std::vector<std::int32_t>& areas);

  // Positions in the list, ascending, of the areas whose outer ring's extent
  // meets the point's cell of the grid: among them every area whose extent
  // holds the point (edges included).
  std::span<const std::int32_t> candidates(_xy_ point) const;

 private:
  std::int64_t column(std::int32_t x) const;
  std::int64_t row(std::int32_t y) const;

  ChExtent m_extent{};
  std::int64_t m_columns = 0, m_rows = 0;
  std::vector<std::int32_t> m_firstOfCell;  // m_columns * m_rows + 1 offsets into m_entries
  std::vector<std::int32_t> m_entries;
};

}  // namespace chart::geometry
