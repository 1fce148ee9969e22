#include "export/router/router_saving.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <set>
#include <span>
#include <unordered_set>

#include "appcore/export_options.h"
#include "chart/algorithms/compaction.h"
#include "chart/algorithms/edge_splitting.h"
#include "chart/geometry/ring_view.h"
#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/chart_reserve.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_users.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_copy.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/topology_edit.h"
#include "codes/paperchart_codes.h"
#include "convert/attr_text.h"
#include "convert/conv_callbacks.h"
#include "convert/conv_text.h"
#include "convert/object_services.h"
#include "export/job/export_state.h"
#include "export/route_index/feature_attrs.h"
#include "export/route_index/road_lookup.h"
#include "export/route_index/route_makers.h"
#include "export/route_index/router_codes.h"
#include "export/router/router_access.h"
#include "export/router/router_graph.h"
#include "export/package_runtime/zip_members.h"
#include "export/job/worker_job.h"
#include "platform/bytes/byte_io.h"
#include "platform/win/parallel_jobs.h"

namespace {

using export_route::FeatureAttrInt;
using export_route::FeatureAttrIntOr;
using export_route::kRouterDirection;
using export_route::kRouterJunctionMark;
using export_route::kRouterLineClass;
using export_route::kRouterRoadType;

constexpr std::int16_t kStreetTag = paper_chart::kAttrSourceTags;
constexpr std::int16_t kStreetName = paper_chart::kAttrInformation;
constexpr std::int16_t kShortType = paper_chart::kAttrShortTypeCode;
constexpr std::int16_t kRoadRow = paper_chart::kAttrRoadRow;
constexpr std::int16_t kCellOfFirstEdge = paper_chart::kAttrCellOfFirstEdge;
constexpr std::uint8_t kTypeFromText = 8;
constexpr int kErrorSeparatingYard = 20;
constexpr int kErrorNoRouteIndex = 36;
constexpr int kErrorSaveNxi = 37, kErrorAddNxi = 38;
constexpr int kErrorSaveNch = 39, kErrorAddNch = 40;
constexpr int kErrorCreateNxy = 41, kErrorSaveNxy = 42, kErrorAddNxy = 43;
constexpr std::size_t kLostNameBytes = 255;
// Metres two consecutive router points keep at least: the quality check asks
// for 3 (|dx| + |dy|), the package's 0.2 m coordinate steps may take 0.4 off.

using export_router::FeatureOf;
using export_router::LineOf;
using export_router::LineRefsOf;
using export_router::LiveRows;

DictHandle* dictionaryOf(_chart_* chart) { return ch_ChartDictionary(chart->featureTable, 0); }

void setByteAttr(_chart_* chart, ChFeature* record, std::int16_t code, std::uint8_t value) {
  ch_EditSetAttr(record, code, &value, dictionaryOf(chart), chart->featureTable, kChSetReplace);
}

void setDoubleAttr(_chart_* chart, ChFeature* record, std::int16_t code, double value) {
  std::uint8_t bytes[8];
  platform::bytes::storeF64le(bytes, value);
  ch_EditSetAttr(record, code, bytes, dictionaryOf(chart), chart->featureTable, kChSetReplace);
}

bool codePageTextAttr(const ChFeature* record, std::int16_t code, std::uint32_t codePage, std::string* text) {
  const char* data = export_route::FeatureAttrText(record, code);
  if (data == nullptr) return false;
  *text = ConvNationalToCodePage(data, codePage);
  return true;
}

}  // namespace

std::uint8_t RoadTypeCode(const std::string& text) {
  static const std::pair<const char*, std::uint8_t> kTypes[] = {
      {"mw", 16}, {"mwl", 3},  {"tu", 19}, {"tul", 3}, {"r1", 20}, {"r1l", 3}, {"r2", 10}, {"r2l", 3},
      {"r3", 11}, {"r3l", 3},  {"bg", 4},  {"un", 4},  {"sv", 5},  {"re", 4},  {"ls", 5},  {"ta", 13},
      {"rd", 13}, {"cy", 6},   {"pd", 14}, {"fw", 14}, {"sp", 14}, {"pt", 14}, {"bw", 14}, {"rw", 14},
      {"pp", 15}, {"ct", 15}};
  for (const auto& [name, type] : kTypes)
    if (text == name) return type;
  return 0;
}

void ClearYardMarks(_chart_* chart) {
  ChFeatureTable* table = chart->featureTable;
  DictHandle* dictionary = dictionaryOf(chart);
  for (ChFeature* record = ch_NextFeature(table, nullptr); record; record = ch_NextFeature(table, record)) {
    std::int64_t mark = 0;
    if (!FeatureAttrInt(record, kRouterJunctionMark, &mark)) continue;
    for (const std::int16_t code : {kStreetTag, kStreetName, kRouterJunctionMark, kRoadRow})
      ch_EditDeleteAttr(record, code, dictionary, table);
  }
}

// ---- Grid ------------------------------------------------------------------------------

namespace {

struct Grid {
  std::vector<std::int32_t> columnStarts, rowStarts;  // xmin, x1, ... and ymin, y1, ...
  std::int32_t cellOf(const ChExtent& box) const {
    const auto column = std::upper_bound(columnStarts.begin(), columnStarts.end(), box.xmin) - columnStarts.begin() - 1;
    const auto row = std::upper_bound(rowStarts.begin(), rowStarts.end(), box.ymin) - rowStarts.begin() - 1;
    return static_cast<std::int32_t>(std::max<std::ptrdiff_t>(column, 0) +
                                      kRouterGridRowStep * std::max<std::ptrdiff_t>(row, 0));
  }
  // The cell of every edge by its index, for the steps after the last change
  // of an edge's box: each edge is asked about several times.
  std::vector<std::int32_t> cellsOfEdges(chart::model::EdgeTable edges) const {
    std::vector<std::int32_t> cells(static_cast<std::size_t>(std::max(edges.count(), 1)), -1);
    for (std::int32_t e = 1; e < edges.count(); ++e) cells[static_cast<std::size_t>(e)] = cellOf(edges[e].box());
    return cells;
  }
};

// The nodes the grid's split made: those that were not live before it. The
// node table hands out the slots freed earlier (merged junctions, purged
// nodes) before it grows, so a split point's index may lie among the old ones.
class SplitNodes {
 public:
  explicit SplitNodes(chart::model::NodeTable nodes)
      : m_liveBefore(static_cast<std::size_t>(std::max(nodes.count(), 0))) {
    for (std::int32_t n = 1; n < nodes.count(); ++n) m_liveBefore[static_cast<std::size_t>(n)] = nodes[n].isLive();
  }
  bool made(std::int32_t node) const {
    const auto at = static_cast<std::size_t>(node);
    return node > 0 && (at >= m_liveBefore.size() || !m_liveBefore[at]);
  }

 private:
  std::vector<bool> m_liveBefore;
};

// The offset is worked out in 64 bits: over an extent wider than 2^31 units
// it does not fit an int32, while low plus it always does.
std::int32_t gridLine(std::int32_t low, std::int32_t high, std::int32_t k, std::int32_t parts) {
  return static_cast<std::int32_t>(low + static_cast<std::int64_t>((double(high) - low) * k / parts + 0.5));
}

int addGridEdge(_chart_* router, _xy_ from, _xy_ to, std::vector<std::int32_t>* edges) {
  std::int32_t a = 0, b = 0, edge = 0;
  int result = ch_CreateNode(&router->topology, &a, from);
  if (result == CH_OK) result = ch_CreateNode(&router->topology, &b, to);
  if (result == CH_OK) result = ch_CreateEdge(&router->topology, &edge, a, b, 0, nullptr, nullptr);
  if (result == CH_OK) edges->push_back(edge);
  return result;
}

// A No Passage line that the grid lengthened keeps the references around
// its turn: from the first whose far node is older than the grid to the
// first after it whose far node the grid made.
void trimNoPassages(_chart_* router, const SplitNodes& splitNodes) {
  ChFeatureTable* table = router->featureTable;
  const chart::model::EdgeTable edges = chart::model::Elements(&router->topology).edges();
  for (ChFeature* record = ch_NextFeature(table, nullptr); record; record = ch_NextFeature(table, record)) {
    if (ch_GetFeatureCode(record) != kRouterLineClass ||
        FeatureAttrIntOr(record, kRouterDirection, 0) != export_route::kDirectionNoPassage)
      continue;
    const std::int32_t line = LineOf(router, record);
    if (line == 0 || LineRefsOf(router, line).size() <= 2) continue;
    const std::span<const ChElementRef> refs = LineRefsOf(router, line);
    const auto farNode = [&](ChElementRef ref) {
      const chart::model::EdgeRow e = edges[chRefIndex(ref)];
      return (ref & kChRefReversed) ? e.beginNode() : e.endNode();
    };
    const auto count = static_cast<std::int32_t>(refs.size());
    std::int32_t first = -1;
    for (std::int32_t k = 0; k < count && first < 0; ++k)
      if (!splitNodes.made(farNode(refs[k]))) first = k;
    if (first < 0) continue;
    std::int32_t last = count - 1;
    for (std::int32_t k = first + 1; k < count; ++k)
      if (splitNodes.made(farNode(refs[k]))) {
        last = k;
        break;
      }
    const std::vector<ChElementRef> kept(refs.begin() + first, refs.begin() + last + 1);
    if (kept.size() != refs.size())
      ch_EditLine(&router->topology, line, static_cast<std::int32_t>(kept.size()), kept.data());
  }
}

bool crossesCell(const std::vector<std::int32_t>& edgeCells, ChElementRef from, ChElementRef to) {
  return edgeCells[static_cast<std::size_t>(chRefIndex(from))] != edgeCells[static_cast<std::size_t>(chRefIndex(to))];
}

// The copies that cutting the lines of the rows makes.
std::int64_t cutsAtCells(_chart_* router, const std::vector<std::int32_t>& rows,
                         const std::vector<std::int32_t>& edgeCells) {
  std::int64_t cuts = 0;
  for (const std::int32_t row : rows) {
    const std::int32_t line = LineOf(router, FeatureOf(router, row));
    if (line == 0) continue;
    const std::span<const ChElementRef> refs = LineRefsOf(router, line);
    for (std::size_t k = 1; k < refs.size(); ++k) cuts += crossesCell(edgeCells, refs[k - 1], refs[k]);
  }
  return cuts;
}

// Lines are cut where neighbouring references lie in different cells: the
// part from the later reference on goes to a copy of the object. Rows for
// all the copies are made first: made a step at a time as the copies come,
// each step moved the table's attribute blocks and pointed every row at
// them again, which grows with the rows times the cuts. Each copy is
// numbered after the table's largest user value, which the table keeps.
int cutLinesAtCells(_chart_* router, const std::vector<std::int32_t>& edgeCells) {
  ChFeatureTable* table = router->featureTable;
  const std::vector<std::int32_t> rows = LiveRows(table);
  const std::int64_t cuts = cutsAtCells(router, rows, edgeCells);
  if (cuts > INT32_MAX || ChartReserveObjects(router, static_cast<std::int32_t>(cuts)) != 0) return CH_NO_MEMORY;
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    const std::int32_t line = LineOf(router, FeatureOf(router, *it));
    if (line == 0 || LineRefsOf(router, line).size() < 2) continue;
    const std::span<const ChElementRef> own = LineRefsOf(router, line);
    std::vector<ChElementRef> refs(own.begin(), own.end());
    for (std::size_t k = refs.size() - 1; k >= 1; --k) {
      if (!crossesCell(edgeCells, refs[k - 1], refs[k])) continue;
      std::int32_t piece = 0;
      // A road whose edges are its own is cut in one step; others by the
      // general edits, which make the same chart.
      const bool cut = chart::model::cutLineTail(&router->topology, line, static_cast<std::int32_t>(k), &piece);
      int result = CH_OK;
      if (!cut) {
        const std::vector<ChElementRef> tail(refs.begin() + static_cast<std::ptrdiff_t>(k), refs.end());
        result = ch_CreateLine(&router->topology, &piece, static_cast<std::int32_t>(tail.size()), tail.data());
        if (result != CH_OK) return result;
      }
      const std::int32_t copy = ch_CloneFeature(router, *it);
      if (copy < 0) return CH_NO_MEMORY;
      const ChElementRef ref = chMakeRef(piece, kChKindLine);
      result = ch_SetFeatureGeometry(FeatureOf(router, copy), 1, &ref, router);
      if (result != 0) return result;
      refs.resize(k);
      if (!cut) result = ch_EditLine(&router->topology, line, static_cast<std::int32_t>(refs.size()), refs.data());
      if (result != CH_OK) return result;
    }
  }
  return CH_OK;
}

// Where a grid line crosses a road right beside one of the road's points,
// the split point would lie closer to it than the router's points may lie to
// each other: that road point gives way. Split points stay on their grid
// line, and the road's own nodes stay where they are.
void dropPointsBesideSplits(_chart_* router, const SplitNodes& splitNodes) {
  const double limit = RouterPointSpacingUnits(router);
  if (limit <= 0) return;
  ChTopology& topology = router->topology;
  const chart::model::EdgeTable edges = chart::model::Elements(&topology).edges();
  const auto close = [limit](const _xy_& a, const _xy_& b) { return RouterPointsTooClose(a, b, limit); };
  for (const std::int32_t e : edges.liveIndices()) {
    const chart::model::EdgeRow edge = edges[e];  // reads the vertices afresh: every deletion moves them
    const auto point = [&edge](std::int32_t k) { return edge.vertices()[static_cast<std::size_t>(k)]; };
    if (splitNodes.made(edge.beginNode()))
      while (edge.vertexCount() > 2 && close(point(0), point(1)))
        if (ch_DeleteVertex(&topology, e, 1) != CH_OK) break;
    if (splitNodes.made(edge.endNode()))
      while (edge.vertexCount() > 2 && close(point(edge.vertexCount() - 1), point(edge.vertexCount() - 2)))
        if (ch_DeleteVertex(&topology, e, edge.vertexCount() - 2) != CH_OK) break;
  }
}

// Where a road runs out to a sharp tip just across a grid line and back, the
// line cuts it twice within the point spacing: both split points are one node
// and the tip's piece, its points gone beside the split, a loop of two points
// on that node. It leaves the road, which passes the node as before; a No
// Passage line over it keeps it.
void dropEmptyLoops(_chart_* router) {
  const chart::model::EdgeTable edges = chart::model::Elements(&router->topology).edges();
  for (const std::int32_t e : edges.liveIndices()) {
    const chart::model::EdgeRow edge = edges[e];
    if (edge.beginNode() <= 0 || edge.beginNode() != edge.endNode() || edge.vertexCount() != 2) continue;
    const std::vector<std::int32_t> rows = export_router::RowsOnEdge(router, e);
    if (std::any_of(rows.begin(), rows.end(),
                    [router](std::int32_t row) { return export_route::IsNoPassage(FeatureOf(router, row)); }))
      continue;
    if (LeaveLinesOfEdge(router, e)) ch_DeleteEdge(&router->topology, e);
  }
}

// Where a grid line crosses a road right beside one of the road's nodes (a
// junction, which stays), the split point moves along its grid line to the
// point spacing from it: the road bends by at most the spacing beside the
// junction, both pieces stay on their sides of the line and in their cells,
// and no two router points lie too close. A split point that no place on its
// line within its cell frees stays where it is.
void moveSplitsOffNodes(_chart_* router, const SplitNodes& splitNodes, const Grid& grid) {
  const double limit = RouterPointSpacingUnits(router);
  if (limit <= 0) return;
  ChTopology& topology = router->topology;
  const chart::model::Elements elements(&topology);
  const chart::model::EdgeTable edges = elements.edges();
  // The edges at each split point, with the end of each that lies there.
  std::map<std::int32_t, std::vector<std::pair<std::int32_t, bool>>> atSplit;
  for (const std::int32_t e : edges.liveIndices()) {
    const chart::model::EdgeRow edge = edges[e];
    if (edge.vertexCount() < 2) continue;
    if (splitNodes.made(edge.beginNode())) atSplit[edge.beginNode()].emplace_back(e, true);
    if (splitNodes.made(edge.endNode())) atSplit[edge.endNode()].emplace_back(e, false);
  }
  const auto onLine = [](const std::vector<std::int32_t>& starts, std::int32_t value) {
    return std::binary_search(starts.begin() + 1, starts.end(), value);
  };
  for (const auto& [node, ends] : atSplit) {
    const _xy_ split = elements.nodes()[node].position();
    const bool vertical = onLine(grid.columnStarts, split.x), horizontal = onLine(grid.rowStarts, split.y);
    if (vertical == horizontal) continue;
    // Along the line the split point may move within its cell, never onto
    // a line of the other direction.
    const std::vector<std::int32_t>& across = vertical ? grid.rowStarts : grid.columnStarts;
    const std::int32_t along = vertical ? split.y : split.x;
    const auto after = std::upper_bound(across.begin(), across.end(), along);
    const double low = double(*(after - 1)) + 1;
    const double high = after == across.end() ? double(vertical ? topology.ymax : topology.xmax) - 1 : double(*after) - 1;
    std::vector<_xy_> neighbours;
    for (const auto& [e, atBegin] : ends) {
      const std::span<const _xy_> points = edges[e].vertices();
      neighbours.push_back(atBegin ? points[1] : points[points.size() - 2]);
    }
    const auto spacedAt = [&](double t) {
      const _xy_ moved = vertical ? _xy_{split.x, static_cast<std::int32_t>(t)} : _xy_{static_cast<std::int32_t>(t), split.y};
      return std::none_of(neighbours.begin(), neighbours.end(), [&](const _xy_& q) { return RouterPointsTooClose(moved, q, limit); });
    };
    if (spacedAt(along)) continue;
    std::optional<double> best;
    for (const _xy_& q : neighbours) {
      const double offLine = std::abs(double(vertical ? q.x - split.x : q.y - split.y));
      const double need = std::ceil(limit - offLine);
      const double qAlong = vertical ? q.y : q.x;
      for (const double t : {qAlong - need, qAlong + need}) {
        if (t < low || t > high || !spacedAt(t)) continue;
        if (!best || std::abs(t - along) < std::abs(*best - along)) best = t;
      }
    }
    if (!best) continue;
    const _xy_ moved = vertical ? _xy_{split.x, static_cast<std::int32_t>(*best)} : _xy_{static_cast<std::int32_t>(*best), split.y};
    ch_MoveNode(&topology, node, moved);
  }
}

// Whether the box meets one of the grid lines of one direction (given in
// ascending order; they share their extent across): the first line at or
// after the box's low side is the one to ask. Touching counts, as in the
// crossing search.
bool meetsGridLine(chart::model::EdgeTable edges, const ChExtent& box, std::span<const std::int32_t> lines,
                   bool vertical) {
  const auto low = [vertical](const ChExtent& b) { return vertical ? b.xmin : b.ymin; };
  const auto first = std::partition_point(lines.begin(), lines.end(), [&](std::int32_t line) {
    return low(edges[line].box()) < low(box);
  });
  return first != lines.end() && chart::geometry::detail::extentsOverlap(box, edges[*first].box());
}

std::int32_t firstEdgeCell(_chart_* router, const std::vector<std::int32_t>& edgeCells, const ChFeature* record,
                           bool* hasLine) {
  const std::int32_t line = LineOf(router, record);
  *hasLine = line != 0 && !LineRefsOf(router, line).empty();
  if (!*hasLine) return -1;
  return edgeCells[static_cast<std::size_t>(chRefIndex(LineRefsOf(router, line).front()))];
}

// The second members ordered by their cells, those of one cell in the order
// given. A counting sort: the cells' numbers span little, the rows and edges
// are many.
std::vector<std::int32_t> orderedByCell(const std::vector<std::pair<std::int32_t, std::int32_t>>& cellOf) {
  if (cellOf.empty()) return {};
  const auto [lowest, highest] = std::minmax_element(
      cellOf.begin(), cellOf.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  const std::int32_t low = lowest->first;
  std::vector<std::size_t> starts(static_cast<std::size_t>(std::int64_t{highest->first} - low) + 2, 0);
  for (const auto& [cell, index] : cellOf) ++starts[static_cast<std::size_t>(cell - low) + 1];
  std::partial_sum(starts.begin(), starts.end(), starts.begin());
  std::vector<std::int32_t> ordered(cellOf.size());
  for (const auto& [cell, index] : cellOf) ordered[starts[static_cast<std::size_t>(cell - low)]++] = index;
  return ordered;
}

}  // namespace

double RouterPointSpacingUnits(const _chart_* router) {
  const GeodProjection* projection = router->projection;
  if (!projection || projection->scale == 0 || projection->unitsPerMm == 0) return 0;
  return export_route::kRouterPointSpacingMetres * projection->unitsPerMm / (projection->scale * 0.001);
}

bool RouterPointsTooClose(const _xy_& a, const _xy_& b, double limit) {
  return std::abs(double(a.x) - b.x) + std::abs(double(a.y) - b.y) < limit;
}

bool RouterInnerPointGoes(const _xy_& point, const _xy_& keptBefore, const _xy_& end, double limit) {
  return RouterPointsTooClose(point, keptBefore, limit) || RouterPointsTooClose(point, end, limit);
}

std::int32_t KeepRouterPointSpacing(_chart_* router) {
  const double limit = RouterPointSpacingUnits(router);
  if (limit <= 0) return 0;
  ChTopology& topology = router->topology;
  const chart::model::EdgeTable edges = chart::model::Elements(&topology).edges();
  std::int32_t dropped = 0;
  for (const std::int32_t e : edges.liveIndices()) {
    const chart::model::EdgeRow edge = edges[e];  // reads the vertices afresh: every deletion moves them
    std::size_t k = 1;
    while (k + 1 < edge.vertices().size()) {
      const std::span<const _xy_> points = edge.vertices();
      if (RouterInnerPointGoes(points[k], points[k - 1], points.back(), limit)) {
        if (ch_DeleteVertex(&topology, e, static_cast<std::int32_t>(k)) != CH_OK) break;
        ++dropped;
      } else {
        ++k;
      }
    }
  }
  return dropped;
}

int SplitRouterGrid(_chart_* router, std::int32_t columns, std::int32_t rows, bool markCells) {
  if (columns < 1 || columns > kRouterGridLimit || rows < 1 || rows > kRouterGridLimit ||
      std::int64_t(columns - 1) * (rows - 1) <= 1)
    return CH_OK;
  try {
    ChTopology& topology = router->topology;
    const chart::model::Elements elements(&topology);
    const SplitNodes splitNodes(elements.nodes());
    std::vector<std::int32_t> listed;
    const chart::model::EdgeTable edges = elements.edges();
    for (const std::int32_t e : edges.liveIndices()) listed.push_back(e);
    const std::int32_t xmin = topology.xmin, ymin = topology.ymin, xmax = topology.xmax, ymax = topology.ymax;
    Grid grid{{xmin}, {ymin}};
    std::vector<std::int32_t> gridEdges;
    for (std::int32_t k = 1; k < columns; ++k) {
      const std::int32_t x = gridLine(xmin, xmax, k, columns);
      grid.columnStarts.push_back(x);
      if (const int result = addGridEdge(router, {x, ymin}, {x, ymax - 1}, &gridEdges); result != CH_OK) return result;
    }
    for (std::int32_t k = 1; k < rows; ++k) {
      const std::int32_t y = gridLine(ymin, ymax, k, rows);
      grid.rowStarts.push_back(y);
      if (const int result = addGridEdge(router, {xmin, y}, {xmax - 1, y}, &gridEdges); result != CH_OK) return result;
    }
    // The crossing search finds nothing for an edge whose box meets no grid
    // line's (grid pieces lie within their line's box): most router edges.
    const std::span<const std::int32_t> columnLines(gridEdges.data(), static_cast<std::size_t>(columns - 1));
    const std::span<const std::int32_t> rowLines(gridEdges.data() + columns - 1, static_cast<std::size_t>(rows - 1));
    std::erase_if(listed, [&](std::int32_t e) {
      const ChExtent& box = edges[e].box();
      return !meetsGridLine(edges, box, columnLines, true) && !meetsGridLine(edges, box, rowLines, false);
    });
    ch_SplitEdgesAtCrossings(router, static_cast<std::int32_t>(listed.size()), listed.data(),
                             static_cast<std::int32_t>(gridEdges.size()), gridEdges.data());
    ch_PurgeUnused(&topology);
    dropPointsBesideSplits(router, splitNodes);
    dropEmptyLoops(router);
    moveSplitsOffNodes(router, splitNodes, grid);
    trimNoPassages(router, splitNodes);
    const std::vector<std::int32_t> edgeCells = grid.cellsOfEdges(edges);
    if (const int result = cutLinesAtCells(router, edgeCells); result != CH_OK) return result;

    ChFeatureTable* table = router->featureTable;
    std::vector<std::pair<std::int32_t, std::int32_t>> cellOfRow;
    for (const std::int32_t row : LiveRows(table)) {
      bool hasLine = false;
      const std::int32_t cell = firstEdgeCell(router, edgeCells, FeatureOf(router, row), &hasLine);
      if (hasLine && markCells) setDoubleAttr(router, FeatureOf(router, row), kCellOfFirstEdge, cell);
      cellOfRow.emplace_back(cell, row);
    }
    const std::vector<std::int32_t> featureOrder = orderedByCell(cellOfRow);
    std::vector<std::pair<std::int32_t, std::int32_t>> cellOfEdge;
    for (const std::int32_t e : edges.liveIndices()) cellOfEdge.emplace_back(edgeCells[static_cast<std::size_t>(e)], e);
    const std::vector<std::int32_t> edgeOrder = orderedByCell(cellOfEdge);
    return ch_ReorderChart(router, featureOrder.data(), static_cast<std::int32_t>(featureOrder.size()),
                           edgeOrder.data(), static_cast<std::int32_t>(edgeOrder.size()));
  } catch (const std::bad_alloc&) {
    return CH_NO_MEMORY;
  }
}

// ---- Excluded roads -----------------------------------------------------------------------

namespace {

class ExcludedRoads {
 public:
  ExcludedRoads(const std::vector<std::int32_t>& excluded, _chart_* router) : m_router(router) {
    for (const std::int32_t value : excluded) m_types.insert(static_cast<std::uint8_t>(value & 0xFF));
  }

  bool excludedType(const ChFeature* record) const {
    std::int64_t type = 0;
    return FeatureAttrInt(record, kRouterRoadType, &type) && m_types.count(static_cast<std::uint8_t>(type)) != 0;
  }
  // A road (class 1652, direction 1 to 3) whose type is absent or not excluded.
  bool mainRoad(const ChFeature* record) const { return export_route::IsRoad(record) && !excludedType(record); }

  std::int32_t edgeCount(const ChFeature* record) const {
    const std::int32_t line = LineOf(m_router, record);
    return line == 0 ? 0 : static_cast<std::int32_t>(LineRefsOf(m_router, line).size());
  }
  std::int32_t firstEdge(const ChFeature* record) const {
    const std::int32_t line = LineOf(m_router, record);
    return line == 0 ? 0 : chRefIndex(LineRefsOf(m_router, line).front());
  }

  std::vector<std::int32_t> rowsOnEdge(std::int32_t edge) const { return export_router::RowsOnEdge(m_router, edge); }

  // A No Passage line on the edge reaches a main road over another edge.
  bool reachesMainRoad(std::int32_t edge) const {
    for (const std::int32_t row : rowsOnEdge(edge)) {
      const ChFeature* record = FeatureOf(m_router, row);
      if (!export_route::IsNoPassage(record)) continue;
      const std::int32_t line = LineOf(m_router, record);
      if (line == 0) continue;
      for (const ChElementRef ref : LineRefsOf(m_router, line)) {
        const std::int32_t other = chRefIndex(ref);
        if (other == edge) continue;
        for (const std::int32_t user : rowsOnEdge(other))
          if (mainRoad(FeatureOf(m_router, user))) return true;
      }
    }
    return false;
  }

  // A main road uses another edge at the node.
  bool nodeTouchesMainRoad(std::int32_t node, std::int32_t edge) const {
    for (const std::uint32_t user : chart::model::Elements(&m_router->topology).nodes().elementUsers(node)) {
      const auto other = static_cast<std::int32_t>(user);
      if (other == edge) continue;
      for (const std::int32_t row : rowsOnEdge(other))
        if (mainRoad(FeatureOf(m_router, row))) return true;
    }
    return false;
  }

 private:
  _chart_* m_router;
  std::set<std::uint8_t> m_types;
};

void deriveTypeFromText(_chart_* chart, ChFeature* record) {
  std::string text;
  if (FeatureAttrIntOr(record, kRouterRoadType, -1) != kTypeFromText || !codePageTextAttr(record, kShortType, 0, &text)) return;
  if (text.size() > 256) text.resize(256);
  const std::uint8_t type = RoadTypeCode(text);
  if (type != 0) setByteAttr(chart, record, kRouterRoadType, type);
}

}  // namespace

int SeparateExcludedRoads(ConversionJob& job, const std::vector<std::int32_t>& excluded, _chart_* router,
                          std::uint32_t codePage, std::uint32_t options) {
  ChFeatureTable* table = router->featureTable;
  DictHandle* dictionary = dictionaryOf(router);
  const ExcludedRoads roads(excluded, router);
  const chart::model::ScopedUseCounts useCounts(table);
  // Excluded roads of several edges become one object per edge.
  for (const std::int32_t row : LiveRows(table)) {
    ChFeature* record = FeatureOf(router, row);
    if (!roads.excludedType(record)) continue;
    while (roads.edgeCount(FeatureOf(router, row)) > 1) {
      if (ObjSplitOffEdge(router, row, roads.firstEdge(FeatureOf(router, row))) < 0) {
        SetExportErrorNumber(job, kErrorSeparatingYard);
        ConvReport(job, ConvSeverity::kError, ConvCode::kGeneral, "error separating yard passages");
        return 0;
      }
    }
  }
  std::vector<std::int32_t> candidates;
  for (const std::int32_t row : LiveRows(table))
    if (roads.excludedType(FeatureOf(router, row)) && roads.edgeCount(FeatureOf(router, row)) == 1) candidates.push_back(row);
  // Yard passages: candidates that a No Passage line joins to a main road,
  // their type's top bit toggled so they count as main roads themselves.
  std::vector<bool> promoted(candidates.size(), false);
  for (bool more = true; more;) {
    more = false;
    for (std::size_t k = 0; k < candidates.size(); ++k) {
      if (promoted[k] || !roads.reachesMainRoad(roads.firstEdge(FeatureOf(router, candidates[k])))) continue;
      ChFeature* record = FeatureOf(router, candidates[k]);
      setByteAttr(router, record, kRouterRoadType,
                  static_cast<std::uint8_t>(FeatureAttrIntOr(record, kRouterRoadType, 0) ^ 0x80));
      promoted[k] = more = true;
    }
  }
  int deleted = 0;
  if (options & export_options::kExcludeRoadClasses) {
    // The names in the order first met (the warning names the first), and
    // as a set: a search of the list for each road grew with the names.
    std::vector<std::string> lost;
    std::unordered_set<std::string> lostNames;
    for (std::size_t k = candidates.size(); k-- > 0;) {
      ChFeature* record = FeatureOf(router, candidates[k]);
      if (promoted[k]) {
        setByteAttr(router, record, kRouterRoadType,
                    static_cast<std::uint8_t>(FeatureAttrIntOr(record, kRouterRoadType, 0) ^ 0x80));
        continue;
      }
      std::string name, tag;
      if (codePageTextAttr(record, kStreetName, kConvAnsiCodePage, &name) && codePageTextAttr(record, kStreetTag, 0, &tag) &&
          !tag.empty() && tag[0] == '#') {
        if (name.size() > kLostNameBytes) name.resize(kLostNameBytes);
        if (lostNames.insert(name).second) lost.push_back(name);
      }
      if (ch_DeleteFeature(router, candidates[k]) == 0) ++deleted;
    }
    if (!lost.empty())
      ConvReport(job, ConvSeverity::kWarning, ConvCode::kGeneral,
                 ConvFormat("%d excluded roads lost for address search (e.g. %s)", static_cast<int>(lost.size()),
                            lost.front().c_str()));
  } else {
    for (std::size_t k = 0; k < candidates.size(); ++k) {
      if (promoted[k]) continue;
      ChFeature* record = FeatureOf(router, candidates[k]);
      const std::int32_t edge = roads.firstEdge(record);
      const chart::model::EdgeRow e = chart::model::Elements(&router->topology).edges()[edge];
      const bool endTouches = roads.nodeTouchesMainRoad(e.endNode(), edge);
      const bool beginTouches = roads.nodeTouchesMainRoad(e.beginNode(), edge);
      if (!endTouches && !beginTouches) continue;
      const std::int32_t mark = kYardMark - (endTouches ? 0 : 1) - (beginTouches ? 0 : 2);
      std::uint8_t bytes[4];
      platform::bytes::storeU32le(bytes, static_cast<std::uint32_t>(mark));
      ch_EditSetAttr(record, kRouterJunctionMark, bytes, dictionary, table, kChSetReplace);
      setDoubleAttr(router, record, kRoadRow, candidates[k]);
    }
    for (const std::int32_t row : LiveRows(table)) {
      ChFeature* record = FeatureOf(router, row);
      if (LineOf(router, record) == 0) continue;
      const bool keep = export_route::IsNoPassage(record) || (export_route::IsRoad(record) && roads.excludedType(record));
      if (!keep) {
        if (ch_DeleteFeature(router, row) == 0) ++deleted;
        continue;
      }
      deriveTypeFromText(router, record);
    }
  }
  (void)codePage;
  for (ChFeature* record = ch_NextFeature(table, nullptr); record; record = ch_NextFeature(table, record))
    ch_EditDeleteAttr(record, kShortType, dictionary, table);
  if (deleted != 0) ch_PurgeUnused(&router->topology);
  return deleted;
}

void DeriveRoadTypesFromText(_chart_* router) {
  ChFeatureTable* table = router->featureTable;
  for (ChFeature* record = ch_NextFeature(table, nullptr); record; record = ch_NextFeature(table, record))
    if (ch_GetFeatureCode(record) == kRouterLineClass) deriveTypeFromText(router, record);
}

void RemoveGridCellMarks(_chart_* chart) {
  ChFeatureTable* table = chart->featureTable;
  DictHandle* dictionary = dictionaryOf(chart);
  for (ChFeature* record = ch_NextFeature(table, nullptr); record; record = ch_NextFeature(table, record))
    ch_EditDeleteAttr(record, kCellOfFirstEdge, dictionary, table);
}

// ---- Route index of the written router ----------------------------------------------------

std::int32_t LiveEdgeCount(const _chart_* chart) {
  std::int32_t live = 0;
  for ([[maybe_unused]] const std::int32_t e : chart::model::Elements(&chart->topology).edges().liveIndices()) ++live;
  return live;
}

std::vector<std::uint32_t> RouterEdgeTable(_chart_* router, bool* namedStreet) {
  const std::int32_t edgeSlots = chart::model::Elements(&router->topology).edges().count();
  std::vector<std::uint32_t> table(static_cast<std::size_t>(std::max(1, edgeSlots)), 0);
  *namedStreet = false;
  ChFeatureTable* features = router->featureTable;
  for (ChFeature* record = ch_NextFeature(features, nullptr); record; record = ch_NextFeature(features, record)) {
    if (!export_route::IsRoad(record)) continue;
    const std::int32_t line = LineOf(router, record);
    if (line == 0) continue;
    const auto row = static_cast<std::uint32_t>(ch_FeatureRow(features, record));
    const auto direction = static_cast<std::uint32_t>(FeatureAttrIntOr(record, kRouterDirection, 0));
    for (const ChElementRef ref : LineRefsOf(router, line)) {
      const std::int32_t edge = chRefIndex(ref);
      if (edge <= 0 || static_cast<std::size_t>(edge) >= table.size()) continue;
      table[static_cast<std::size_t>(edge)] =
          row + direction * 0x1000000u + ((ref & kChRefReversed) ? export_route::kEdgeTableAgainst : 0u);
    }
    std::string tag, name;
    if (!*namedStreet && codePageTextAttr(record, kStreetTag, kConvAnsiCodePage, &tag) && tag.substr(0, 16) == "#" &&
        codePageTextAttr(record, kStreetName, kConvAnsiCodePage, &name))
      *namedStreet = true;
  }
  return table;
}

unsigned RouterReadingThreads(const ConversionJob& job) {
  return ExportWorkerThreads(job) < 2 ? 1 : ParallelJobs_Threads();
}

namespace {

// Writes one route-index file beside the package, adds it and removes the
// loose file; the message numbers of its saving and adding.
template <typename Save>
void addIndexFile(ConversionJob& job, const std::string& basePath, const char* extension, const char* packagePath,
                  Save save, int saveError, int addError, const char* addMessage) {
  const std::string path = basePath + extension;
  bool saved = false;
  {
    KwIo::CBinStreamFile stream(path.c_str(), true);
    saved = stream.IsOk() && save(&stream);
    stream.Close();
  }
  std::error_code ignored;
  if (!saved) {
    std::filesystem::remove(path, ignored);
    SetExportErrorNumber(job, saveError);
    ConvReport(job, ConvSeverity::kError, ConvCode::kCannotCreate,
               ConvFormat("cannot save %s%s", basePath.c_str(), extension));
    return;
  }
  OnExportThread(job, [path, package = std::string(packagePath ? packagePath : ""), addError,
                       addMessage](ConversionJob& exportJob) {
    const char* files[] = {path.c_str()};
    if (ZipReplaceFiles(exportJob, package.c_str(), 1, files) == 0) {
      SetExportErrorNumber(exportJob, addError);
      ConvPrint(exportJob, addMessage);
      return;
    }
    std::error_code kept;
    std::filesystem::remove(path, kept);
  });
}

}  // namespace

void AddRouterIndexFiles(ConversionJob& job, _chart_* router, const std::vector<std::uint32_t>& edgeTable,
                         const RouteMapIdentity& identity, const std::string& basePath, const char* packagePath) {
  RgNdxCacheMakerBase cacheMaker(router, edgeTable);
  jRgNdxCacheExtraMakerNoExtra noExtra(
      static_cast<std::uint32_t>(chart::model::Elements(&router->topology).edges().count()));
  RgNdxDataXiMaker turnMaker(router, edgeTable, RouterReadingThreads(job));
  KwAlarmInst alarm(job);
  // The edge cache (one thread) is built while the turn data's maker finds
  // its edges' facts on the others: both only read the router.
  std::unique_ptr<jRgNdxCache> cache;
  ParallelJobs_RunBeside(
      RouterReadingThreads(job) > 1, [&] { cache = jRgNdxCache::build(cacheMaker, noExtra); },
      [&] { turnMaker.prepareThreads(); });
  jRgNdxDataXi turnData(cache.get());
  if (cache == nullptr || !turnData.Build(turnMaker, &alarm)) {
    SetExportErrorNumber(job, kErrorNoRouteIndex);
    ConvReport(job, ConvSeverity::kError, ConvCode::kCannotCreate, "cannot make NXI and NCH files");
    return;
  }
  addIndexFile(
      job, basePath, ".nxi", packagePath, [&](KwIo::CBinStream* s) { return turnData.save(identity, s); },
      kErrorSaveNxi, kErrorAddNxi, "*** cannot add NXI file");
  addIndexFile(
      job, basePath, ".nch", packagePath, [&](KwIo::CBinStream* s) { return jRgNdxCache::save(*cache, identity, s); },
      kErrorSaveNch, kErrorAddNch, "*** cannot add NCH file");
}

bool AddYardGraphFile(ConversionJob& job, _chart_* subRouter, const ChTopology* router,
                      const RouteMapIdentity& identity, const std::string& basePath, const char* packagePath) {
  RgYardGraphMakerTraits traits(job, subRouter, router, [&job](int error) { SetExportErrorNumber(job, error); });
  KwAlarmInst alarm(job);
  const std::unique_ptr<jRgYardGraph> graph = jRgYardGraph::Create(traits, identity, &alarm);
  if (graph == nullptr) {
    SetExportErrorNumber(job, kErrorCreateNxy);
    ConvReport(job, ConvSeverity::kError, ConvCode::kCannotCreate,
               ConvFormat("cannot create %s.nxy", basePath.c_str()));
    return false;
  }
  addIndexFile(
      job, basePath, ".nxy", packagePath, [&](KwIo::CBinStream* s) { return graph->Write(s); }, kErrorSaveNxy,
      kErrorAddNxy, "*** cannot add NXY file");
  return true;
}

std::int32_t RouterGridSize(std::int32_t sourceLiveEdges, std::int32_t gridSize) {
  if (gridSize <= 1) return 0;
  if (sourceLiveEdges < 10000) return 8;
  if (sourceLiveEdges < 50000) return 16;
  return gridSize;
}

void CheckRouterEdges(ConversionJob& job, const char* name, std::int32_t liveEdges, bool unlimited, int errorNumber) {
  if (liveEdges > kRouterEdgeLimit && !unlimited) {
    SetExportErrorNumber(job, errorNumber);
    ConvReport(job, ConvSeverity::kError, ConvCode::kGeneral, ConvFormat("%s contains %d edges", name, liveEdges));
    // A region this large is a country's worth of roads: one map cannot hold
    // it, an atlas of regional maps can.
    ConvReport(job, ConvSeverity::kError, ConvCode::kGeneral,
               ConvFormat("%d edges are more than the %d a map's %s holds: cut the region into an atlas of smaller "
                          "maps with the country job (country_job, beside main_job.d)",
                          liveEdges, kRouterEdgeLimit, name));
  } else if (liveEdges > kRouterEdgeWarning) {
    ConvReport(job, ConvSeverity::kWarning, ConvCode::kGeneral, ConvFormat("%s contains %d edges", name, liveEdges));
  }
}
