#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <utility>
#include <vector>

#include "chart/algorithms/edge_splitting.h"
#include "chart/geometry/edge_crossing.h"
#include "chart/geometry/overlay_support.h"
#include "chart/geometry/ring_view.h"
#include "chart/model/edge_ref_lists.h"
#include "chart/model/element_tables.h"
#include "chart/model/nodes_by_position.h"
#include "chart/model/topology_edit.h"
#include "support/tool/host_callbacks.h"
#include "support/tool/tool_heap.h"

namespace gd = chart::geometry::detail;
using chart::model::isLiveElement;
using EdgeList = gd::GrowableIndexList;

namespace {

std::int32_t vertexCountOf(const ChTopology* topology, std::int32_t edge) {
  return isLiveElement(topology, kChKindEdge, edge) ? topology->tables->edges.records[edge].vertexCount : 0;
}

bool edgeBoxesOverlap(const ChTopology* topology, std::int32_t a, std::int32_t b) {
  if (!isLiveElement(topology, kChKindEdge, a) || !isLiveElement(topology, kChKindEdge, b)) return false;
  const ChEdgeRecord* edges = topology->tables->edges.records;
  return gd::extentsOverlap(edges[a].box, edges[b].box);
}

bool edgesCross(const ChTopology* topology, std::int32_t a, std::int32_t b) {
  std::int32_t p1 = 0, p2 = 0;
  _xy_ t1{}, t2{};
  return ch_FindEdgeCrossing(topology, a, b, &p1, &p2, &t1, &t2) != 0;
}

bool copyInto(EdgeList& list, std::int32_t count, const std::int32_t* values) {
  for (std::int32_t i = 0; i < count; ++i) list.push(values[i]);
  return list.ok();
}

void sortUnique(EdgeList& list) { list.resize(ch_SortUnique(list.size(), list.data())); }

bool contains(const EdgeList& sorted, std::int32_t value) {
  return std::binary_search(sorted.data(), sorted.data() + sorted.size(), value);
}

// Splits one pair with room for its new parts at the ends of both lists;
// returns the counted splits, -1 when memory fails.
std::int32_t splitPairInto(_chart_* chart, std::int32_t a, std::int32_t b, EdgeList& outA, EdgeList& outB,
                           chart::model::NodesByPosition* nodes = nullptr) {
  const std::int64_t room = static_cast<std::int64_t>(vertexCountOf(&chart->topology, a)) *
                            vertexCountOf(&chart->topology, b);
  if (room > INT32_MAX / 8 || !outA.reserve(outA.size() + static_cast<std::int32_t>(room)) ||
      !outB.reserve(outB.size() + static_cast<std::int32_t>(room)))
    return -1;
  std::int32_t addedA = 0, addedB = 0;
  const std::int32_t counted = ch_SplitEdgePairAtCrossings(chart, &addedB, &addedA, a, b, outA.data() + outA.size(),
                                                           outB.data() + outB.size(), nodes);
  outA.resize(outA.size() + addedA);
  outB.resize(outB.size() + addedB);
  return counted;
}

// The whole-chart split reports its passes through the host's progress
// hooks, so that a window shows how far it got and stays painted; the splits
// of a few edges report nothing.
class SplitProgress {
 public:
  SplitProgress() = default;
  SplitProgress(const SplitProgress&) = delete;
  SplitProgress& operator=(const SplitProgress&) = delete;
  ~SplitProgress() { Tool_ProgressEnd(); }
  void begin(const char* what, std::int32_t edges) {
    char caption[64];
    std::snprintf(caption, sizeof caption, "%s %d edges", what, edges);
    Tool_ProgressBegin(caption, edges);
  }
  void step() { Tool_ProgressStep(); }
};

void beginProgress(SplitProgress* progress, const char* what, std::int32_t edges) {
  if (progress) progress->begin(what, edges);
}
void stepProgress(SplitProgress* progress) {
  if (progress) progress->step();
}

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
      if (!isLiveElement(m_topology, kChKindEdge, m_list[position])) continue;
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
    return !isLiveElement(m_topology, kChKindEdge, edge) ||
           gd::extentsOverlap(box, m_topology->tables->edges.records[edge].box);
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
    if (!isLiveElement(m_topology, kChKindEdge, edge)) return false;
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

// A pair's split changed both its edges and made the parts added to the lists.
void noteChanges(QuietPairs& quiet, std::initializer_list<std::int32_t> pair, const EdgeList& first,
                 std::int32_t firstFrom, const EdgeList& second, std::int32_t secondFrom) {
  for (const std::int32_t edge : pair) quiet.changed(edge);
  for (std::int32_t k = firstFrom; k < first.size(); ++k) quiet.changed(first[k]);
  for (std::int32_t k = secondFrom; k < second.size(); ++k) quiet.changed(second[k]);
}

}  // namespace

std::int32_t ch_SplitEdgePairAtCrossings(_chart_* chart, std::int32_t* added2, std::int32_t* added1, std::int32_t e1,
                                         std::int32_t e2, std::int32_t* out1, std::int32_t* out2,
                                         chart::model::NodesByPosition* nodes) {
  std::int32_t n1 = 0, n2 = 0, splits = 0;
  if (chart && out1 && out2 && e1 != e2) {
    ChTopology* topology = &chart->topology;
    // Each counted split adds a part to each list; the room the callers give
    // bounds the passes too.
    const std::int64_t room = static_cast<std::int64_t>(vertexCountOf(topology, e1)) * vertexCountOf(topology, e2);
    for (std::int64_t pass = 0; pass < room; ++pass) {
      std::int32_t pos1 = -1, pos2 = -1;
      _xy_ pt1{}, pt2{};
      if (!ch_FindEdgeCrossing(topology, e1, e2, &pos1, &pos2, &pt1, &pt2)) break;
      std::int32_t counted = 0;
      auto splitSide = [&](std::int32_t edge, std::int32_t pos, const _xy_& pt, std::int32_t* out, std::int32_t& n) {
        const bool atPoint = !ch_IsNullPoint(pt);
        if (!atPoint && (pos <= 0 || pos >= vertexCountOf(topology, edge) - 1)) return;
        const std::int32_t part = ch_SplitEdgeAt(chart, nullptr, edge, pos, atPoint ? &pt : nullptr, nodes);
        if (part == 0 || n >= room) return;
        out[n++] = part;
        if (atPoint) ++counted;
      };
      splitSide(e1, pos1, pt1, out1, n1);
      splitSide(e2, pos2, pt2, out2, n2);
      splits += counted;
      if (counted == 0) break;
    }
  }
  if (added1) *added1 = n1;
  if (added2) *added2 = n2;
  return splits;
}

void ch_SplitEdgesAtCrossings(_chart_* chart, std::int32_t count1, const std::int32_t* list1, std::int32_t count2,
                              const std::int32_t* list2) {
  if (!chart || !list1 || !list2) return;
  ChTopology* topology = &chart->topology;
  EdgeList first(topology), second(topology);
  if (!copyInto(first, count1, list1) || !copyInto(second, count2, list2)) return;
  ListIndex index(topology, second, first.size() + second.size());
  // Nodes are only added while the lists are split, so one index of their
  // positions serves every split of the run.
  chart::model::NodesByPosition nodes(topology);
  std::vector<std::int32_t> near;
  QuietPairs quiet;
  bool counted = true;
  while (counted) {
    counted = false;
    quiet.startPass();
    // The lists grow while they are walked: new parts meet the rest in the same pass.
    for (std::int32_t i = 0; i < first.size(); ++i) {
      const std::int32_t a = first[i];
      // A deleted edge meets nothing.
      if (!isLiveElement(topology, kChKindEdge, a)) continue;
      index.fit();
      // Only the entries whose boxes meet a's can split it; they are taken in
      // list order, then the parts this edge's splits add to the list. Asked
      // with a's box before its splits, which only shrink it, while the
      // entries not met yet keep theirs: none is left out that meets a later.
      const std::int32_t known = second.size();
      index.near(topology->tables->edges.records[a].box, known, near);
      quiet.startTurn(i);
      const auto meet = [&](std::int32_t j) {
        const std::int32_t b = second[j];
        if (a == b || !edgeBoxesOverlap(topology, a, b) || quiet.stillQuiet(a, j, b)) return true;
        const std::int32_t before = second.size(), firstBefore = first.size();
        // No edge made means no edge changed: a split's first step makes its new part.
        const std::int32_t liveBefore = topology->tables->edges.live;
        const std::int32_t splits = splitPairInto(chart, a, b, first, second, &nodes);
        if (splits < 0) return false;
        counted = counted || splits > 0;
        if (splits == 0 && topology->tables->edges.live == liveBefore) quiet.noteQuiet(j);
        else noteChanges(quiet, {a, b}, first, firstBefore, second, before);
        if (second.size() != before || splits > 0) index.refileSplit(j, before);
        return true;
      };
      for (const std::int32_t j : near)
        if (!meet(j)) return;
      for (std::int32_t j = known; j < second.size(); ++j)
        if (!meet(j)) return;
      quiet.endTurn(i);
    }
  }
}

int ch_SplitEdgeSetsAtCrossings(_chart_* chart, std::int32_t count1, const std::int32_t* list1, std::int32_t count2,
                                const std::int32_t* list2) {
  if (!chart) return 0;
  ChTopology* topology = &chart->topology;
  EdgeList side1(topology), side2(topology);
  if ((count1 > 0 && !copyInto(side1, count1, list1)) || (count2 > 0 && !copyInto(side2, count2, list2)))
    return CH_NO_MEMORY;
  for (;;) {
    sortUnique(side1);
    sortUnique(side2);
    // A pair of edges that are in both sets is looked at once, as (a, b) with b below a.
    auto takesPair = [&](std::int32_t a, std::int32_t b) {
      if (a == b || !edgeBoxesOverlap(topology, a, b)) return false;
      const bool shared = contains(side1, a) && contains(side2, a) && contains(side1, b) && contains(side2, b);
      return !shared || b < a;
    };
    EdgeList crossing1(topology), crossing2(topology);
    for (std::int32_t i = 0; i < side1.size(); ++i) {
      for (std::int32_t j = 0; j < side2.size(); ++j) {
        if (!takesPair(side1[i], side2[j]) || !edgesCross(topology, side1[i], side2[j])) continue;
        crossing1.push(side1[i]);
        crossing2.push(side2[j]);
      }
    }
    if (!crossing1.ok() || !crossing2.ok()) return CH_NO_MEMORY;
    if (crossing1.size() == 0) return CH_OK;
    sortUnique(crossing1);
    sortUnique(crossing2);
    EdgeList parts1(topology), parts2(topology);
    for (std::int32_t i = 0; i < crossing1.size(); ++i) {
      for (std::int32_t j = 0; j < crossing2.size(); ++j) {
        if (!takesPair(crossing1[i], crossing2[j])) continue;
        if (splitPairInto(chart, crossing1[i], crossing2[j], parts1, parts2) < 0) return CH_NO_MEMORY;
      }
    }
    if (parts1.size() == 0 && parts2.size() == 0) return CH_OK;
    side1.clear();
    side2.clear();
    copyInto(side1, parts1.size(), parts1.data());
    copyInto(side1, crossing1.size(), crossing1.data());
    copyInto(side2, parts2.size(), parts2.data());
    if (!copyInto(side2, crossing2.size(), crossing2.data()) || !side1.ok()) return CH_NO_MEMORY;
  }
}

namespace {

int splitListAtCrossings(_chart_* chart, std::int32_t count, const std::int32_t* list, SplitProgress* progress) {
  if (!chart) return 0;
  ChTopology* topology = &chart->topology;
  EdgeList edges(topology);
  if (count > 0 && !copyInto(edges, count, list)) return CH_NO_MEMORY;
  for (;;) {
    sortUnique(edges);
    EdgeList crossing(topology);
    beginProgress(progress, "Crossings of", edges.size());
    for (std::int32_t i = 0; i < edges.size(); ++i) {
      stepProgress(progress);
      for (std::int32_t j = i + 1; j < edges.size(); ++j) {
        if (!edgeBoxesOverlap(topology, edges[i], edges[j]) || !edgesCross(topology, edges[i], edges[j])) continue;
        crossing.push(edges[i]);
        crossing.push(edges[j]);
      }
    }
    if (!crossing.ok()) return CH_NO_MEMORY;
    if (crossing.size() == 0) return CH_OK;
    sortUnique(crossing);
    EdgeList partsI(topology), partsJ(topology);
    for (std::int32_t i = 0; i < crossing.size(); ++i) {
      for (std::int32_t j = i + 1; j < crossing.size(); ++j) {
        if (!edgeBoxesOverlap(topology, crossing[i], crossing[j])) continue;
        if (splitPairInto(chart, crossing[i], crossing[j], partsI, partsJ) < 0) return CH_NO_MEMORY;
      }
    }
    if (partsI.size() == 0 && partsJ.size() == 0) return CH_OK;
    edges.clear();
    copyInto(edges, partsI.size(), partsI.data());
    copyInto(edges, partsJ.size(), partsJ.data());
    if (!copyInto(edges, crossing.size(), crossing.data())) return CH_NO_MEMORY;
  }
}

int splitEdgesWithNew(_chart_* chart, std::int32_t count, const std::int32_t* list, SplitProgress* progress) {
  if (!chart || !chart->topology.tables) return 0;
  ChTopology* topology = &chart->topology;
  const ChEdgeGroup& edges = topology->tables->edges;
  EdgeList before(topology);
  // The live edges read straight from their flags: the list is made for
  // every area put together again, so its loop is kept tight.
  for (std::int32_t e = 1; e < edges.count; ++e) {
    if (edges.records[e].flags & kChElemLive) before.push(e);
  }
  if (!before.ok()) return CH_NO_MEMORY;
  std::int32_t lastLive = topology->tables->edges.live;
  if (splitListAtCrossings(chart, count, list, progress) != CH_OK) return CH_NO_MEMORY;
  while (topology->tables->edges.live != lastLive) {
    lastLive = topology->tables->edges.live;
    EdgeList again(topology);
    copyInto(again, count, list);
    const ChEdgeGroup& now = topology->tables->edges;
    for (std::int32_t e = 1; e < now.count; ++e) {
      if ((now.records[e].flags & kChElemLive) && !contains(before, e)) again.push(e);
    }
    if (!again.ok() || splitListAtCrossings(chart, again.size(), again.data(), progress) != CH_OK)
      return CH_NO_MEMORY;
  }
  return CH_OK;
}

std::int32_t splitSelfCrossings(_chart_* chart, std::int32_t count, const std::int32_t* list, SplitProgress* progress) {
  if (!chart || !list || count <= 0) return 0;
  ChTopology* topology = &chart->topology;
  EdgeList current(topology);
  if (!copyInto(current, count, list)) return 0;
  std::int32_t total = 0;
  while (current.size() > 0) {
    EdgeList next(topology);
    beginProgress(progress, "Self-crossings of", current.size());
    for (std::int32_t i = 0; i < current.size(); ++i) {
      stepProgress(progress);
      const std::int32_t edge = current[i];
      std::int32_t pos = -1;
      _xy_ pt{};
      if (!isLiveElement(topology, kChKindEdge, edge) || !ch_FindEdgeSelfCrossing(topology, edge, &pos, &pt)) continue;
      const bool atPoint = !ch_IsNullPoint(pt);
      if (!atPoint && (pos <= 0 || pos >= vertexCountOf(topology, edge) - 1)) continue;
      const std::int32_t part = ch_SplitEdgeAt(chart, nullptr, edge, pos, atPoint ? &pt : nullptr);
      if (part == 0) continue;
      ++total;
      next.push(edge);
      next.push(part);
    }
    if (!next.ok()) return total;
    current.swap(next);
  }
  return total;
}

}  // namespace

int ch_SplitEdgeListAtCrossings(_chart_* chart, std::int32_t count, const std::int32_t* list) {
  return splitListAtCrossings(chart, count, list, nullptr);
}

int ch_SplitEdgesWithNew(_chart_* chart, std::int32_t count, const std::int32_t* list) {
  return splitEdgesWithNew(chart, count, list, nullptr);
}

std::int32_t ch_SplitSelfCrossings(_chart_* chart, std::int32_t count, const std::int32_t* list) {
  return splitSelfCrossings(chart, count, list, nullptr);
}

int ch_FullSplit(_chart_* chart) {
  if (!chart || !chart->topology.tables) return 0;
  ChTopology* topology = &chart->topology;
  EdgeList edges(topology);
  SplitProgress progress;
  std::int32_t splits = 0;
  do {
    edges.clear();
    for (const ChEdgeRecord* r = ch_LastConnectedEdge(topology); r; r = ch_PrevConnectedEdge(r, topology))
      edges.push(static_cast<std::int32_t>(r - topology->tables->edges.records));
    if (!edges.ok()) return 0;
    splits = splitSelfCrossings(chart, edges.size(), edges.data(), &progress);
  } while (splits > 0);
  splitEdgesWithNew(chart, edges.size(), edges.data(), &progress);
  return 0;
}

namespace {

// The edge indices of an area's rings, cleaned of repeated vertices.
bool areaEdgeIndices(_chart_* chart, std::int32_t area, EdgeList& out) {
  std::int32_t count = 0;
  ChElementRef* refs = ch_GetEdgeRefs(&chart->topology, area, -1, nullptr, &count);
  for (std::int32_t i = 0; i < count; ++i) {
    out.push(chRefIndex(refs[i]));
    ch_CleanEdgePoints(&chart->topology, chRefIndex(refs[i]), 0);
  }
  if (refs) Tool_HeapFree(Tool_ProcessHeap(), refs);
  return out.ok();
}

}  // namespace

int ch_SplitAreaEdges(_chart_* chart, std::int32_t area1, std::int32_t area2) {
  if (!chart) return 0;
  EdgeList first(&chart->topology), second(&chart->topology);
  if (!areaEdgeIndices(chart, area1, first) || !areaEdgeIndices(chart, area2, second)) return CH_NO_MEMORY;
  return ch_SplitEdgeSetsAtCrossings(chart, first.size(), first.data(), second.size(), second.data());
}

std::int32_t ch_SplitLongEdges(_chart_* chart, std::int32_t n) {
  // Below 2 an edge to split may have no inner vertex, and splitting would never end.
  if (!chart || !chart->topology.tables || n < 2) return -1;
  ChTopology* topology = &chart->topology;
  std::int32_t splits = 0;
  for (;;) {
    EdgeList longEdges(topology);
    for (std::int32_t e = topology->tables->edges.count - 1; e >= 1; --e) {
      const ChEdgeRecord& record = topology->tables->edges.records[e];
      if ((record.flags & kChElemLive) && !(record.flags & kChEdge3D) && record.vertexCount > n) longEdges.push(e);
    }
    if (!longEdges.ok()) return -1;
    if (longEdges.size() == 0) return splits;
    std::sort(longEdges.data(), longEdges.data() + longEdges.size());
    std::int32_t passSplits = 0;
    for (std::int32_t i = 0; i < longEdges.size(); ++i) {
      const std::int32_t middle = vertexCountOf(topology, longEdges[i]) / 2;
      if (ch_SplitEdgeAt(chart, nullptr, longEdges[i], middle, nullptr) != 0) ++passSplits;
    }
    splits += passSplits;
    // An edge that cannot be split ends the work rather than repeating it forever.
    if (passSplits == 0) return splits;
  }
}
