#pragma once
// Boxes placed in a grid of cells, about one cell per box and shaped like
// their joint extent: the boxes near a point, the boxes that may meet a box,
// and the pairs of boxes that overlap are found without a test of every box
// (or of every pair), whatever the layout. Boxes are inclusive: touching
// boxes overlap.

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "chart/model/topology.h"

namespace chart::geometry {

class BoxGrid {
 public:
  // A box and the position the caller knows it by.
  struct Entry {
    std::int32_t position;
    ChExtent box;
  };

  BoxGrid() = default;
  // How the cells are sized. Spread: about one cell per box over the joint
  // extent, for boxes scattered over it. Chain: cells about the size of the
  // boxes, for boxes strung along a line (a ring's segments), which in a grid
  // of one cell per box crowd into the few cells the line passes and there
  // meet most of each other; at most a few cells per box.
  enum class Layout { Spread, Chain };

  // The entries in the caller's order; positions need not be distinct.
  explicit BoxGrid(std::vector<Entry> entries, Layout layout = Layout::Spread);

  bool empty() const { return m_columns == 0; }

  // Positions, in the order given, of the entries whose boxes meet the
  // point's cell: among them every entry whose box holds the point.
  std::span<const std::int32_t> candidates(_xy_ point) const;

  // visit(position) for the entries whose boxes meet a cell the box meets:
  // among them every entry whose box overlaps the box. An entry comes once
  // for each such cell.
  template <class Visit>
  void forEachNear(const ChExtent& box, Visit&& visit) const {
    if (empty() || !overlapsExtent(box)) return;
    forEachCellOf(box, [&](std::size_t cell) {
      for (std::int32_t k = m_firstOfCell[cell]; k < m_firstOfCell[cell + 1]; ++k)
        visit(m_cellPositions[static_cast<std::size_t>(k)]);
    });
  }

  // True when the box overlaps the box of some entry.
  bool meetsAny(const ChExtent& box) const;

  // visit(first, second) once for every pair of entries whose boxes overlap,
  // first the earlier entry; pairs come in no particular order.
  template <class Visit>
  void forEachOverlappingPair(Visit&& visit) const {
    for (std::size_t cell = 0; cell + 1 < m_firstOfCell.size(); ++cell) {
      for (std::int32_t i = m_firstOfCell[cell]; i < m_firstOfCell[cell + 1]; ++i) {
        const std::int32_t a = m_cellEntries[static_cast<std::size_t>(i)];
        for (std::int32_t j = i + 1; j < m_firstOfCell[cell + 1]; ++j) {
          const std::int32_t b = m_cellEntries[static_cast<std::size_t>(j)];
          if (ownsPair(cell, a, b)) visit(m_entries[static_cast<std::size_t>(a)].position,
                                         m_entries[static_cast<std::size_t>(b)].position);
        }
      }
    }
  }

 private:
  std::int64_t column(std::int32_t x) const;
  std::int64_t row(std::int32_t y) const;
  bool overlapsExtent(const ChExtent& box) const;
  // The cells of a box, clipped to the grid.
  template <class Visit>
  void forEachCellOf(const ChExtent& box, Visit&& visit) const {
    const std::int64_t firstRow = row(std::max(box.ymin, m_extent.ymin)), lastRow = row(std::min(box.ymax, m_extent.ymax));
    const std::int64_t firstColumn = column(std::max(box.xmin, m_extent.xmin));
    const std::int64_t lastColumn = column(std::min(box.xmax, m_extent.xmax));
    for (std::int64_t r = firstRow; r <= lastRow; ++r)
      for (std::int64_t c = firstColumn; c <= lastColumn; ++c) visit(static_cast<std::size_t>(r * m_columns + c));
  }
  // True when the boxes of entries a and b overlap and the cell holds the
  // low corner of their overlap, which lies in exactly one cell: its column
  // and row are the larger of the two boxes' first ones (a column or row
  // only grows with x or y).
  bool ownsPair(std::size_t cell, std::int32_t a, std::int32_t b) const {
    const auto ia = static_cast<std::size_t>(a), ib = static_cast<std::size_t>(b);
    const ChExtent& first = m_entries[ia].box;
    const ChExtent& second = m_entries[ib].box;
    if (first.xmin > second.xmax || second.xmin > first.xmax || first.ymin > second.ymax || second.ymin > first.ymax)
      return false;
    const std::int64_t r = std::max(m_firstCells[ia].row, m_firstCells[ib].row);
    const std::int64_t c = std::max(m_firstCells[ia].column, m_firstCells[ib].column);
    return static_cast<std::size_t>(r * m_columns + c) == cell;
  }

  // The column and row of an entry's low corner.
  struct FirstCell {
    std::int32_t column, row;
  };

  std::vector<Entry> m_entries;
  std::vector<FirstCell> m_firstCells;  // beside m_entries
  ChExtent m_extent{};
  std::int64_t m_columns = 0, m_rows = 0;
  std::vector<std::int32_t> m_firstOfCell;  // m_columns * m_rows + 1 offsets into m_cellEntries
  std::vector<std::int32_t> m_cellEntries;  // indices into m_entries, cell by cell, each cell in entry order
  std::vector<std::int32_t> m_cellPositions;  // their positions, beside them
};

}  // namespace chart::geometry
