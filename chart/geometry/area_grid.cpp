#include "chart/geometry/area_grid.h"

#include <algorithm>
#include <cmath>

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

// Cells per side: about one cell per area, shaped like the extent, so that
// a point meets a few areas whatever the layout.
std::int64_t cellsAlong(std::int64_t areas, double side, double otherSide) {
  const double cells = std::sqrt(static_cast<double>(areas) * side / otherSide);
  return std::clamp<std::int64_t>(std::llround(cells), 1, 1024);
}

}  // namespace

AreaGrid::AreaGrid(const ChTopology* topology, const std::vector<std::int32_t>& areas) {
  std::vector<std::pair<std::int32_t, ChExtent>> boxes;
  for (std::size_t k = 0; k < areas.size(); ++k) {
    ChExtent box{};
    if (!outerExtent(topology, areas[k], &box)) continue;
    if (boxes.empty()) m_extent = box;
    m_extent = {std::min(m_extent.xmin, box.xmin), std::min(m_extent.ymin, box.ymin),
                std::max(m_extent.xmax, box.xmax), std::max(m_extent.ymax, box.ymax)};
    boxes.emplace_back(static_cast<std::int32_t>(k), box);
  }
  if (boxes.empty()) return;
  const double width = static_cast<double>(m_extent.xmax) - m_extent.xmin + 1;
  const double height = static_cast<double>(m_extent.ymax) - m_extent.ymin + 1;
  const auto count = static_cast<std::int64_t>(boxes.size());
  m_columns = cellsAlong(count, width, height);
  m_rows = cellsAlong(count, height, width);
  // Two passes: the entries of each cell counted, then placed in list order.
  m_firstOfCell.assign(static_cast<std::size_t>(m_columns * m_rows + 1), 0);
  const auto forEachCell = [&](const ChExtent& box, auto&& visit) {
    for (std::int64_t r = row(box.ymin); r <= row(box.ymax); ++r)
      for (std::int64_t c = column(box.xmin); c <= column(box.xmax); ++c) visit(static_cast<std::size_t>(r * m_columns + c));
  };
  for (const auto& [position, box] : boxes) forEachCell(box, [&](std::size_t cell) { ++m_firstOfCell[cell + 1]; });
  for (std::size_t cell = 1; cell < m_firstOfCell.size(); ++cell) m_firstOfCell[cell] += m_firstOfCell[cell - 1];
  m_entries.resize(static_cast<std::size_t>(m_firstOfCell.back()));
  std::vector<std::int32_t> filled(m_firstOfCell.begin(), m_firstOfCell.end() - 1);
  for (const auto& [position, box] : boxes)
    forEachCell(box, [&](std::size_t cell) { m_entries[static_cast<std::size_t>(filled[cell]++)] = position; });
}

std::int64_t AreaGrid::column(std::int32_t x) const {
  return (static_cast<std::int64_t>(x) - m_extent.xmin) * m_columns /
         (static_cast<std::int64_t>(m_extent.xmax) - m_extent.xmin + 1);
}

std::int64_t AreaGrid::row(std::int32_t y) const {
  return (static_cast<std::int64_t>(y) - m_extent.ymin) * m_rows /
         (static_cast<std::int64_t>(m_extent.ymax) - m_extent.ymin + 1);
}

std::span<const std::int32_t> AreaGrid::candidates(_xy_ point) const {
  if (m_columns == 0 || !detail::pointInExtent(m_extent, point)) return {};
  const auto cell = static_cast<std::size_t>(row(point.y) * m_columns + column(point.x));
  const auto first = static_cast<std::size_t>(m_firstOfCell[cell]);
  return {m_entries.data() + first, static_cast<std::size_t>(m_firstOfCell[cell + 1]) - first};
}

}  // namespace chart::geometry
