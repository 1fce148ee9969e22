#pragma once
// The bookkeeping of the crossing splits: a grid that files the entries of a
// growing edge list by where their edges lie, and the record of the pairs a
// pass found nothing to split in. Only the edge splitting uses them.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "chart/geometry/overlay_support.h"
#include "chart/geometry/ring_view.h"
#include "chart/model/element_tables.h"

namespace chart::algorithms::detail {

using EdgeList = chart::geometry::detail::GrowableIndexList;

// The entries of a growing edge list filed by the cells of a coarse grid
// that their boxes cover, so that an edge meets the entries near it without
// a scan of the whole list. The cells are about square and about as many as
// the edges that take part, whatever the shape of the extent: a long strip
// of map laid out in square cells of a fixed count would put ever more
// entries in each. Splits only ever shrink an edge's box, so an entry filed
// under its earlier box is still found; an entry is filed anew when its edge
// was split, which narrows the cells it counts in (the cells it has left drop
// it when next read). Entries whose edge was dead when filed are offered to
// every edge. The cells hold filings, each of one entry, so that a filing can
// pass to a part split off its entry (see refileSplit).
class ListIndex {
 public:
  ListIndex(const ChTopology* topology, const EdgeList& list, std::int32_t edges) : m_topology(topology), m_list(list) {
    build(edges);
  }

  // Lays a finer grid once the list has outgrown this one (every entry
  // filed anew under its present box).
  void fit() {
    if (m_cellCount < kMostCells && m_list.size() > 4 * m_cellCount) build(m_list.size());
  }

  // Files the entries added to the list since the last call.
  void fileFrom(std::int32_t first) {
    for (std::int32_t position = first; position < m_list.size(); ++position) file(position);
  }

  // Files an entry whose edge was split, and the parts the split added to
  // the list from first on. One part that takes the larger share of the
  // entry's cells takes over the entry's filing, and the entry is filed anew
  // in its fewer cells: a line split from one end on would otherwise be
  // filed again over all that is left of it at every split.
  void refileSplit(std::int32_t position, std::int32_t first) {
    if (m_list.size() == first + 1 && handOver(position, first)) return;
    refile(position);
    fileFrom(first);
  }

  // Files an entry again under its edge's present box.
  void refile(std::int32_t position) {
    Range range;
    if (!presentRange(position, range)) return;
    if (within(range, m_filed[position])) m_filed[position] = range;
    else fileIn(position, range);
  }

  // The positions below end whose boxes may meet the box, ascending. An
  // entry of a cell is left out when its live edge's box misses the box: in
  // dense parts a cell holds many parts of one long line, most of them
  // beside the edge asking.
  void near(const ChExtent& box, std::int32_t end, std::vector<std::int32_t>& out) {
    out.clear();
    ++m_stamp;
    const Range range = rangeOf(box);
    for (std::int32_t y = range.y0; y <= range.y1; ++y)
      for (std::int32_t x = range.x0; x <= range.x1; ++x) {
        std::vector<std::int32_t>& cell = m_cells[cellAt(x, y)];
        std::erase_if(cell, [&](std::int32_t filing) { return !covers(m_filed[m_owners[filing]], x, y); });
        for (const std::int32_t filing : cell)
          if (mayMeet(m_owners[filing], box)) take(m_owners[filing], end, out);
      }
    for (const std::int32_t position : m_unboxed) take(position, end, out);
    std::sort(out.begin(), out.end());
  }

 private:
  struct Range {
    std::int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
  };

  static bool covers(const Range& range, std::int32_t x, std::int32_t y) {
    return range.x0 <= x && x <= range.x1 && range.y0 <= y && y <= range.y1;
  }
  static bool within(const Range& inner, const Range& outer) {
    return outer.x0 <= inner.x0 && inner.x1 <= outer.x1 && outer.y0 <= inner.y0 && inner.y1 <= outer.y1;
  }
  static std::int64_t cellsIn(const Range& range) {
    return std::int64_t{range.x1 - range.x0 + 1} * (range.y1 - range.y0 + 1);
  }

  static std::int32_t clampedCell(std::int64_t offset, std::int64_t width, std::int32_t cells) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(offset / width, 0, cells - 1));
  }
  Range rangeOf(const ChExtent& box) const {
    return {clampedCell(std::int64_t{box.xmin} - m_x0, m_cellWidth, m_columns),
            clampedCell(std::int64_t{box.ymin} - m_y0, m_cellHeight, m_rows),
            clampedCell(std::int64_t{box.xmax} - m_x0, m_cellWidth, m_columns),
            clampedCell(std::int64_t{box.ymax} - m_y0, m_cellHeight, m_rows)};
  }
  std::size_t cellAt(std::int32_t x, std::int32_t y) const { return static_cast<std::size_t>(y) * m_columns + x; }

  // The grid covers the boxes of the list's edges; boxes beyond it fall in
  // its border cells.
  void build(std::int32_t edges) {
    ChExtent extent{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (std::int32_t position = 0; position < m_list.size(); ++position) {
      if (!chart::model::isLiveElement(m_topology, kChKindEdge, m_list[position])) continue;
      const ChExtent& box = m_topology->tables->edges.records[m_list[position]].box;
      extent = {std::min(extent.xmin, box.xmin), std::min(extent.ymin, box.ymin), std::max(extent.xmax, box.xmax),
                std::max(extent.ymax, box.ymax)};
    }
    if (extent.xmin > extent.xmax) extent = {0, 0, 0, 0};
    m_x0 = extent.xmin;
    m_y0 = extent.ymin;
    const std::int64_t width = std::int64_t{extent.xmax} - m_x0 + 1, height = std::int64_t{extent.ymax} - m_y0 + 1;
    const std::int32_t cells = std::clamp<std::int32_t>(edges, 1, kMostCells);
    // Columns over rows as width over height, so that the cells are about square.
    const double columns = std::sqrt(static_cast<double>(cells) * static_cast<double>(width) / static_cast<double>(height));
    m_columns = static_cast<std::int32_t>(std::lround(std::clamp<double>(columns, 1, cells)));
    m_rows = std::clamp<std::int32_t>(cells / m_columns, 1, cells);
    m_cellCount = m_columns * m_rows;
    m_cellWidth = std::max<std::int64_t>(width / m_columns + 1, 1);
    m_cellHeight = std::max<std::int64_t>(height / m_rows + 1, 1);
    m_cells.assign(static_cast<std::size_t>(m_cellCount), {});
    m_owners.clear();
    m_unboxed.clear();
    fileFrom(0);
  }

  bool mayMeet(std::int32_t position, const ChExtent& box) const {
    const std::int32_t edge = m_list[position];
    return !chart::model::isLiveElement(m_topology, kChKindEdge, edge) ||
           chart::geometry::detail::extentsOverlap(box, m_topology->tables->edges.records[edge].box);
  }

  void take(std::int32_t position, std::int32_t end, std::vector<std::int32_t>& out) {
    if (position >= end || m_seen[position] == m_stamp) return;
    m_seen[position] = m_stamp;
    out.push_back(position);
  }

  void makeRoom(std::int32_t position) {
    if (static_cast<std::size_t>(position) >= m_filed.size()) {
      m_filed.resize(position + 1);
      m_filings.resize(position + 1, -1);
      m_seen.resize(position + 1, 0);
    }
  }

  void file(std::int32_t position) {
    makeRoom(position);
    Range range;
    if (presentRange(position, range)) fileIn(position, range);
  }

  bool liveRange(std::int32_t position, Range& range) const {
    const std::int32_t edge = m_list[position];
    if (!chart::model::isLiveElement(m_topology, kChKindEdge, edge)) return false;
    range = rangeOf(m_topology->tables->edges.records[edge].box);
    return true;
  }

  // The cells of the entry's edge's present box; false when the edge is
  // dead, the entry then offered to every edge.
  bool presentRange(std::int32_t position, Range& range) {
    if (liveRange(position, range)) return true;
    m_unboxed.push_back(position);
    m_filed[position] = Range{};
    return false;
  }

  // The part takes over the entry's last filing, whose cells cover the
  // part's; the entry is filed anew. Only where that files fewer cells.
  bool handOver(std::int32_t position, std::int32_t part) {
    Range kept, split;
    const std::int32_t filing = m_filings[static_cast<std::size_t>(position)];
    if (filing < 0 || !liveRange(position, kept) || !liveRange(part, split) || !within(split, m_filed[position]) ||
        cellsIn(kept) >= cellsIn(split))
      return false;
    makeRoom(part);
    m_owners[static_cast<std::size_t>(filing)] = part;
    m_filings[static_cast<std::size_t>(part)] = filing;
    m_filed[part] = split;
    fileIn(position, kept);
    return true;
  }

  void fileIn(std::int32_t position, const Range& range) {
    const auto filing = static_cast<std::int32_t>(m_owners.size());
    m_owners.push_back(position);
    m_filings[static_cast<std::size_t>(position)] = filing;
    m_filed[position] = range;
    for (std::int32_t y = range.y0; y <= range.y1; ++y)
      for (std::int32_t x = range.x0; x <= range.x1; ++x) m_cells[cellAt(x, y)].push_back(filing);
  }

  static constexpr std::int32_t kMostCells = 1 << 16;

  const ChTopology* m_topology;
  const EdgeList& m_list;
  std::int64_t m_x0 = 0, m_y0 = 0, m_cellWidth = 1, m_cellHeight = 1;
  std::int32_t m_columns = 1, m_rows = 1, m_cellCount = 1;
  std::vector<std::vector<std::int32_t>> m_cells;
  std::vector<Range> m_filed;
  std::vector<std::int32_t> m_owners;   // by filing: its entry
  std::vector<std::int32_t> m_filings;  // by entry: its last filing, whose cells cover its range
  std::vector<std::int32_t> m_unboxed;
  std::vector<std::uint32_t> m_seen;
  std::uint32_t m_stamp = 0;
};

// The pairs a crossing pass found nothing to split in. Passes repeat until
// one splits nothing, yet the answer for a pair depends only on the vertices
// of its two edges: a pair found quiet stays so while neither edge changes,
// and the last pass (which splits nothing) need search only the pairs near a
// change. A pass meets the entries of the second list in ascending order in
// each turn of the first, so the records of a turn are read back in order.
class QuietPairs {
 public:
  // The last pass's records become the ones read.
  void startPass() {
    m_read.swap(m_written);
    m_readTurns.swap(m_writtenTurns);
    m_written.clear();
    m_writtenTurns.clear();
  }
  void startTurn(std::int32_t i) {
    const auto at = static_cast<std::size_t>(i);
    m_cursor = at < m_readTurns.size() ? m_readTurns[at].first : 0;
    m_end = at < m_readTurns.size() ? m_readTurns[at].second : 0;
    m_turnStart = m_written.size();
  }
  void endTurn(std::int32_t i) {
    if (m_writtenTurns.size() <= static_cast<std::size_t>(i)) m_writtenTurns.resize(static_cast<std::size_t>(i) + 1);
    m_writtenTurns[static_cast<std::size_t>(i)] = {m_turnStart, m_written.size()};
  }

  // Whether the turn's edge a and the entry j (edge b) were found quiet in
  // the last pass and neither changed since; such a pair is noted again.
  bool stillQuiet(std::int32_t a, std::int32_t j, std::int32_t b) {
    while (m_cursor < m_end && m_read[m_cursor].entry < j) ++m_cursor;
    if (m_cursor == m_end || m_read[m_cursor].entry != j) return false;
    const std::uint32_t when = m_read[m_cursor].when;
    if (changedAt(a) > when || changedAt(b) > when) return false;
    noteQuiet(j);
    return true;
  }
  void noteQuiet(std::int32_t j) { m_written.push_back({j, m_clock}); }
  void changed(std::int32_t edge) {
    const auto at = static_cast<std::size_t>(edge);
    if (at >= m_changedAt.size()) m_changedAt.resize(at + 1, 0);
    m_changedAt[at] = ++m_clock;
  }

 private:
  struct Quiet {
    std::int32_t entry;
    std::uint32_t when;  // the clock when found quiet
  };
  std::uint32_t changedAt(std::int32_t edge) const {
    const auto at = static_cast<std::size_t>(edge);
    return at < m_changedAt.size() ? m_changedAt[at] : 0;
  }

  std::vector<std::uint32_t> m_changedAt;  // by edge: the clock at its last change
  std::uint32_t m_clock = 0;
  std::vector<Quiet> m_read, m_written;
  std::vector<std::pair<std::size_t, std::size_t>> m_readTurns, m_writtenTurns;  // by first-list entry
  std::size_t m_cursor = 0, m_end = 0, m_turnStart = 0;
};

}  // namespace chart::algorithms::detail
