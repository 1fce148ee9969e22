#include "chart/geometry/box_grid.h"

#include <algorithm>
#include <cmath>

#include "chart/geometry/ring_view.h"

namespace chart::geometry {

namespace {

// Cells per side: about one cell per box, shaped like the extent, so that a
// point meets a few boxes whatever the layout.
std::int64_t cellsAlong(std::int64_t boxes, double side, double otherSide) {
  const double cells = std::sqrt(static_cast<double>(boxes) * side / otherSide);
  return std::clamp<std::int64_t>(std::llround(cells), 1, 1024);
}

}  // namespace

BoxGrid::BoxGrid(std::vector<Entry> entries) : m_entries(std::move(entries)) {
  if (m_entries.empty()) return;
  m_extent = m_entries.front().box;
  for (const Entry& entry : m_entries) {
    const ChExtent& box = entry.box;
    m_extent = {std::min(m_extent.xmin, box.xmin), std::min(m_extent.ymin, box.ymin),
                std::max(m_extent.xmax, box.xmax), std::max(m_extent.ymax, box.ymax)};
  }
  const double width = static_cast<double>(m_extent.xmax) - m_extent.xmin + 1;
  const double height = static_cast<double>(m_extent.ymax) - m_extent.ymin + 1;
  const auto count = static_cast<std::int64_t>(m_entries.size());
  m_columns = cellsAlong(count, width, height);
  m_rows = cellsAlong(count, height, width);
  // Two passes: the entries of each cell counted, then placed in entry order.
  m_firstOfCell.assign(static_cast<std::size_t>(m_columns * m_rows + 1), 0);
  for (const Entry& entry : m_entries) forEachCellOf(entry.box, [&](std::size_t cell) { ++m_firstOfCell[cell + 1]; });
  for (std::size_t cell = 1; cell < m_firstOfCell.size(); ++cell) m_firstOfCell[cell] += m_firstOfCell[cell - 1];
  m_cellEntries.resize(static_cast<std::size_t>(m_firstOfCell.back()));
  m_cellPositions.resize(m_cellEntries.size());
  std::vector<std::int32_t> filled(m_firstOfCell.begin(), m_firstOfCell.end() - 1);
  for (std::size_t k = 0; k < m_entries.size(); ++k)
    forEachCellOf(m_entries[k].box, [&](std::size_t cell) {
      const auto at = static_cast<std::size_t>(filled[cell]++);
      m_cellEntries[at] = static_cast<std::int32_t>(k);
      m_cellPositions[at] = m_entries[k].position;
    });
}

std::int64_t BoxGrid::column(std::int32_t x) const {
  return (static_cast<std::int64_t>(x) - m_extent.xmin) * m_columns /
         (static_cast<std::int64_t>(m_extent.xmax) - m_extent.xmin + 1);
}

std::int64_t BoxGrid::row(std::int32_t y) const {
  return (static_cast<std::int64_t>(y) - m_extent.ymin) * m_rows /
         (static_cast<std::int64_t>(m_extent.ymax) - m_extent.ymin + 1);
}

bool BoxGrid::overlapsExtent(const ChExtent& box) const { return detail::extentsOverlap(box, m_extent); }

bool BoxGrid::ownsPair(std::size_t cell, std::int32_t a, std::int32_t b) const {
  const ChExtent& first = m_entries[static_cast<std::size_t>(a)].box;
  const ChExtent& second = m_entries[static_cast<std::size_t>(b)].box;
  if (!detail::extentsOverlap(first, second)) return false;
  const std::int32_t x = std::max(first.xmin, second.xmin), y = std::max(first.ymin, second.ymin);
  return static_cast<std::size_t>(row(y) * m_columns + column(x)) == cell;
}

bool BoxGrid::meetsAny(const ChExtent& box) const {
  if (empty() || !overlapsExtent(box)) return false;
  bool met = false;
  forEachCellOf(box, [&](std::size_t cell) {
    for (std::int32_t k = m_firstOfCell[cell]; k < m_firstOfCell[cell + 1] && !met; ++k)
      met = detail::extentsOverlap(m_entries[static_cast<std::size_t>(m_cellEntries[static_cast<std::size_t>(k)])].box, box);
  });
  return met;
}

std::span<const std::int32_t> BoxGrid::candidates(_xy_ point) const {
  if (empty() || !detail::pointInExtent(m_extent, point)) return {};
  const auto cell = static_cast<std::size_t>(row(point.y) * m_columns + column(point.x));
  const auto first = static_cast<std::size_t>(m_firstOfCell[cell]);
  return {m_cellPositions.data() + first, static_cast<std::size_t>(m_firstOfCell[cell + 1]) - first};
}

}  // namespace chart::geometry
