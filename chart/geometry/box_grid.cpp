/*
 * Sorts boxes into the cells of a uniform grid, so that a query looks only at boxes near it. The
 * constructor chooses the cell counts, then packs all cells' lists into shared arrays, with
 * m_firstOfCell giving where each list starts and the next one begins. The column and row
 * functions turn coordinates into cells for both building and point lookup, so they must agree on
 * the extent and cell counts. Queries test for an empty grid and for the extent before they use a
 * cell.
 */
#include "chart/geometry/box_grid.h"

#include <algorithm>
#include <cmath>

#include "chart/geometry/ring_view.h"

namespace chart::geometry {

namespace {

// Cells per side: about one cell per box, shaped like the extent, so that a
// point meets a few boxes whatever the layout.
std::int64_t cellsAlong(std::int64_t boxes, double side, double otherSide) {
  // For 100 boxes over 400 by 100 this gives sqrt(100 * 400 / 100) = 20 columns and, with the
  // sides exchanged, 5 rows: 100 cells. The clamp keeps at least one cell on a very thin side and
  // at most 1024 on a long one.
  const double cells = std::sqrt(static_cast<double>(boxes) * side / otherSide);
  return std::clamp<std::int64_t>(std::llround(cells), 1, 1024);
}

// Cells for boxes strung along a line: a side about the mean of the boxes'
// longer sides, widened as needed to keep to kChainCellsPerBox cells a box.
constexpr double kChainCellsPerBox = 2;

void chainCells(const std::vector<BoxGrid::Entry>& entries, double width, double height, std::int64_t& columns,
                std::int64_t& rows) {
  double sides = 0;
  for (const BoxGrid::Entry& entry : entries) {
    const ChExtent& box = entry.box;
    sides += std::max(static_cast<double>(box.xmax) - box.xmin + 1, static_cast<double>(box.ymax) - box.ymin + 1);
  }
  const auto count = static_cast<double>(entries.size());
  // Cells of side s number about width * height / s², so the second term is the smallest side that
  // keeps to the limit. Fifty boxes of side 10 over 1000 by 1000 would need 10000 cells at their
  // mean side; the root raises it to 100, giving 10 by 10 cells, two per box.
  const double side = std::max(sides / count, std::sqrt(width * height / (kChainCellsPerBox * count)));
  columns = std::clamp<std::int64_t>(static_cast<std::int64_t>(width / side), 1, 1024);
  rows = std::clamp<std::int64_t>(static_cast<std::int64_t>(height / side), 1, 1024);
}

}  // namespace

BoxGrid::BoxGrid(std::vector<Entry> entries, Layout layout) : m_entries(std::move(entries)) {
  if (m_entries.empty()) return;
  m_extent = m_entries.front().box;
  for (const Entry& entry : m_entries) {
    const ChExtent& box = entry.box;
    m_extent = {std::min(m_extent.xmin, box.xmin), std::min(m_extent.ymin, box.ymin),
                std::max(m_extent.xmax, box.xmax), std::max(m_extent.ymax, box.ymax)};
  }
  // Extents include both edges, so the 1 added makes a single point one unit wide and keeps the
  // divisions by a side nonzero. The conversion to double comes before the subtraction, which
  // could overflow in 32 bits.
  const double width = static_cast<double>(m_extent.xmax) - m_extent.xmin + 1;
  const double height = static_cast<double>(m_extent.ymax) - m_extent.ymin + 1;
  const auto count = static_cast<std::int64_t>(m_entries.size());
  if (layout == Layout::Chain) {
    chainCells(m_entries, width, height, m_columns, m_rows);
  } else {
    m_columns = cellsAlong(count, width, height);
    m_rows = cellsAlong(count, height, width);
  }
  // Each entry's cells worked out once (its box lies inside the extent); then
  // two passes: the entries of each cell counted, then placed in entry order.
  struct Cells {
    std::int64_t firstColumn, firstRow, lastColumn, lastRow;
  };
  std::vector<Cells> cells(m_entries.size());
  m_firstCells.resize(m_entries.size());
  // Counts go one place after their cell, which needs the extra element. Counts 2, 0, 3 are stored
  // as 0, 2, 0, 3 and summed to 0, 2, 2, 5: cell 2 then runs from 2 to 5, and cell 1 is empty.
  m_firstOfCell.assign(static_cast<std::size_t>(m_columns * m_rows + 1), 0);
  for (std::size_t k = 0; k < m_entries.size(); ++k) {
    const ChExtent& box = m_entries[k].box;
    Cells& c = cells[k];
    c = {column(box.xmin), row(box.ymin), column(box.xmax), row(box.ymax)};
    m_firstCells[k] = {static_cast<std::int32_t>(c.firstColumn), static_cast<std::int32_t>(c.firstRow)};
    for (std::int64_t r = c.firstRow; r <= c.lastRow; ++r)
      for (std::int64_t col = c.firstColumn; col <= c.lastColumn; ++col)
        ++m_firstOfCell[static_cast<std::size_t>(r * m_columns + col) + 1];
  }
  for (std::size_t cell = 1; cell < m_firstOfCell.size(); ++cell) m_firstOfCell[cell] += m_firstOfCell[cell - 1];
  m_cellEntries.resize(static_cast<std::size_t>(m_firstOfCell.back()));
  m_cellPositions.resize(m_cellEntries.size());
  // Write positions advance in a copy, because m_firstOfCell must keep the starts for the queries.
  std::vector<std::int32_t> filled(m_firstOfCell.begin(), m_firstOfCell.end() - 1);
  for (std::size_t k = 0; k < m_entries.size(); ++k) {
    const Cells& c = cells[k];
    for (std::int64_t r = c.firstRow; r <= c.lastRow; ++r)
      for (std::int64_t col = c.firstColumn; col <= c.lastColumn; ++col) {
        const auto at = static_cast<std::size_t>(filled[static_cast<std::size_t>(r * m_columns + col)]++);
        // Two parallel arrays: meetsAny needs the entry to reach its box, while candidates hands
        // out the caller's positions directly. Their order within a cell is the order in which
        // entries were passed in.
        m_cellEntries[at] = static_cast<std::int32_t>(k);
        m_cellPositions[at] = m_entries[k].position;
      }
  }
}

// Needs x within the extent. The 1 added to the divisor keeps xmax in the last column: over 0 to
// 99 with 4 columns, 99 gives 396 / 100 = 3, where dividing by 99 would give 4, past the end.
// Widening to 64 bits first prevents overflow in the difference and the product.
std::int64_t BoxGrid::column(std::int32_t x) const {
  return (static_cast<std::int64_t>(x) - m_extent.xmin) * m_columns /
         (static_cast<std::int64_t>(m_extent.xmax) - m_extent.xmin + 1);
}

std::int64_t BoxGrid::row(std::int32_t y) const {
  return (static_cast<std::int64_t>(y) - m_extent.ymin) * m_rows /
         (static_cast<std::int64_t>(m_extent.ymax) - m_extent.ymin + 1);
}

bool BoxGrid::overlapsExtent(const ChExtent& box) const { return detail::extentsOverlap(box, m_extent); }

bool BoxGrid::meetsAny(const ChExtent& box) const {
  if (empty() || !overlapsExtent(box)) return false;
  bool met = false;
  // Sharing a cell does not mean overlapping, so each box is tested exactly. After a hit the
  // remaining cells' loops end at once.
  forEachCellOf(box, [&](std::size_t cell) {
    for (std::int32_t k = m_firstOfCell[cell]; k < m_firstOfCell[cell + 1] && !met; ++k)
      met = detail::extentsOverlap(m_entries[static_cast<std::size_t>(m_cellEntries[static_cast<std::size_t>(k)])].box, box);
  });
  return met;
}

// The span points into the grid's own storage and must not outlive it. The boxes themselves are
// not tested against the point, so some listed ones may not hold it.
std::span<const std::int32_t> BoxGrid::candidates(_xy_ point) const {
  if (empty() || !detail::pointInExtent(m_extent, point)) return {};
  const auto cell = static_cast<std::size_t>(row(point.y) * m_columns + column(point.x));
  const auto first = static_cast<std::size_t>(m_firstOfCell[cell]);
  return {m_cellPositions.data() + first, static_cast<std::size_t>(m_firstOfCell[cell + 1]) - first};
}

}  // namespace chart::geometry
