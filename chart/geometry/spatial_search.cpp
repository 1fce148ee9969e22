/*
 * Answers the point and rectangle searches for nodes, edges and lines, and passes area searches on
 * to the area functions. ch_FindAtPoint and ch_FindInRect choose a search by kind; the searches
 * themselves are thin wrappers that hand a geometric test to nodesNear, edgesWhere or linesWhere,
 * which scan the tables and collect indices in a SearchHits. For kinds 0 and 64 the two entry
 * functions call themselves once per element kind through featuresOf, which replaces the elements
 * found by the features that use them. Each scan checks the topology and its tables before reading
 * them.
 */
#include "chart/geometry/spatial_search.h"

#include <algorithm>
#include <cmath>

#include "chart/geometry/detail/search_hits.h"
#include "chart/geometry/detail/search_walks.h"
#include "chart/model/element_tables.h"

namespace gd = chart::geometry::detail;
using gd::SearchHits;

namespace {

constexpr std::uint32_t kSelectConnected = 0x10;
constexpr std::uint32_t kSelectPointSets = 0x20;

bool hasTopology(const ChTopology* topology) { return topology && topology->tables; }

// Selector of the edge searches: kind 2 means connected edges as 18 does.
std::uint32_t edgeSelector(std::uint32_t selector) {
  // Kind 2 has neither bit and becomes 18, while 18, 34 and 50 pass unchanged.
  return (selector & (kSelectConnected | kSelectPointSets)) ? selector : (selector | kSelectConnected);
}
bool wantsPointSets(std::uint32_t selector) {
  // Both bits together do not ask for point sets: 50 & 0x30 is 0x30, not 0x20, so only a selector
  // such as 34 passes.
  return (selector & (kSelectConnected | kSelectPointSets)) == kSelectPointSets;
}

bool nodeSearchable(const ChNodeRecord& node) { return (node.flags & kChNodeLive) && !(node.flags & kChNodeMarked); }
bool edgeSearchable(const ChEdgeRecord& edge) { return !(edge.flags & kChElemMarked) && edge.vertices; }

// Nodes accepted by inside(), sorted by their distance to centre, nearest
// first; a stable sort keeps the scan order (higher index first) of ties.
template <class Inside>
std::uint32_t* nodesNear(const ChTopology* topology, _xy_ centre, Inside&& inside) {
  if (!hasTopology(topology)) return nullptr;
  const ChNodeGroup& nodes = topology->tables->nodes;
  // Slot 0 is not scanned, so count - 1 entries are enough even if every node is accepted.
  SearchHits hits(topology, nodes.count - 1);
  if (!hits.ok()) return nullptr;
  for (std::int32_t i = nodes.count - 1; i >= 1; --i) {
    const ChNodeRecord& node = nodes.records[i];
    if (nodeSearchable(node) && inside(_xy_{node.x, node.y})) hits.add(i);
  }
  auto distance = [&](std::int32_t i) { return ch_PointDistance({nodes.records[i].x, nodes.records[i].y}, centre); };
  // The scan above adds higher indices first, and the sort must stay stable to keep that order
  // among nodes at equal distance.
  std::stable_sort(hits.begin(), hits.end(), [&](std::int32_t a, std::int32_t b) { return distance(a) < distance(b); });
  return hits.release();
}

bool pointSetHas(const ChEdgeRecord& edge, _xy_ point) {
  for (std::int32_t i = 0; i < edge.vertexCount; ++i) {
    if (edge.vertices[i] == point) return true;
  }
  return false;
}

bool pointSetInRect(const ChEdgeRecord& edge, const ChExtent& rect) {
  for (std::int32_t i = 0; i < edge.vertexCount; ++i) {
    if (gd::pointInExtent(rect, edge.vertices[i])) return true;
  }
  return false;
}

// Edges of the selector accepted by the tests: connected ones, then point sets.
template <class ConnectedTest, class PointSetTest>
std::uint32_t* edgesWhere(const ChTopology* topology, std::uint32_t selector, ConnectedTest&& connected,
                          PointSetTest&& pointSet) {
  // After edgeSelector at least one of the two bits is set, and wantsPointSets is false whenever
  // the connected bit is. So exactly one of the two walks below runs: selectors 2, 18 and 50 take
  // the connected edges, 34 the point sets.
  if (!hasTopology(topology)) return nullptr;
  selector = edgeSelector(selector);
  SearchHits hits(topology, topology->tables->edges.count - 1);
  if (!hits.ok()) return nullptr;
  if (selector & kSelectConnected) {
    gd::forEachConnectedEdge(topology, [&](std::int32_t index, const ChEdgeRecord& edge) {
      if (edgeSearchable(edge) && connected(edge)) hits.add(index);
    });
  }
  if (wantsPointSets(selector)) {
    gd::forEachPointSet(topology, [&](std::int32_t index, const ChEdgeRecord& edge) {
      if (edgeSearchable(edge) && pointSet(edge)) hits.add(index);
    });
  }
  return hits.release();
}

// Lines with an edge (in reference order) the test accepts.
template <class EdgeTest>
std::uint32_t* linesWhere(const ChTopology* topology, const ChExtent& probe, EdgeTest&& edgeTest) {
  if (!hasTopology(topology)) return nullptr;
  const ChElementTables* t = topology->tables;
  SearchHits hits(topology, t->lines.count - 1);
  if (!hits.ok()) return nullptr;
  for (std::int32_t i = t->lines.count - 1; i >= 1; --i) {
    const ChLineRecord& line = t->lines.records[i];
    // The box of the whole line is tested first, so a line far from the probe costs no look at its
    // edges.
    if (!(line.flags & kChElemLive) || (line.flags & kChElemMarked) || !gd::extentsOverlap(line.box, probe)) continue;
    for (std::int32_t r = 0; r < line.refCount; ++r) {
      const std::int32_t edge = chRefIndex(line.refs[r]);
      // A reference to an edge that is not live is passed over, and the line can still be accepted
      // through another of its edges.
      if (!chart::model::isLiveElement(topology, kChKindEdge, edge)) continue;
      const ChEdgeRecord& record = t->edges.records[edge];
      if (record.vertices && gd::extentsOverlap(record.box, probe) && edgeTest(record)) {
        hits.add(i);
        // One accepted edge is enough. Without this break a line with several matching edges would
        // be listed several times and could outgrow the list, which is sized for one entry per
        // line.
        break;
      }
    }
  }
  return hits.release();
}

// A box of zero size. As boxes include their sides, overlapping it means containing the point, so
// linesWhere serves point and rectangle searches alike.
ChExtent pointExtent(_xy_ p) { return {p.x, p.y, p.x, p.y}; }

// The feature-user list of an element (none without cross-references).
struct FeatureUsers {
  // Points into the topology's own cross-reference table, so it is not to be freed and is good
  // only as long as that table is.
  const std::uint32_t* rows = nullptr;
  std::int32_t count = 0;
};

FeatureUsers featureUsersOf(const ChElementTables* t, std::uint32_t kind, std::int32_t index) {
  auto of = [](const auto* crossRefs, std::int32_t i) {
    return crossRefs ? FeatureUsers{crossRefs[i].featureUsers, crossRefs[i].featureUserCount} : FeatureUsers{};
  };
  switch (kind) {
    case kChKindNode: return of(t->nodes.crossRefs, index);
    case kChKindEdge: return of(t->edges.crossRefs, index);
    case kChKindLine: return of(t->lines.crossRefs, index);
    default: return of(t->areas.crossRefs, index);
  }
}

// Visits the feature-user lists of the elements of a count-first list.
template <class Visit>
void forEachFeatureList(const ChTopology* topology, std::uint32_t kind, const std::uint32_t* elements, Visit&& visit) {
  if (!elements) return;
  for (std::uint32_t i = 1; i <= elements[0]; ++i)
    visit(featureUsersOf(topology->tables, kind, static_cast<std::int32_t>(elements[i])));
}

// The feature rows of the elements that search(kind) finds for each of kinds.
template <class Search>
std::uint32_t* featuresOf(const ChTopology* topology, std::initializer_list<std::uint32_t> kinds, Search&& search) {
  // Needed before the first search, because the feature lists are read through topology->tables
  // without a further test.
  if (!hasTopology(topology)) return nullptr;
  // Room for five kinds, the longest list passed in this file. A caller with a sixth kind needs
  // larger arrays here.
  std::uint32_t* found[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
  std::uint32_t tableKinds[5] = {0, 0, 0, 0, 0};
  std::int32_t total = 0, n = 0;
  for (const std::uint32_t kind : kinds) {
    found[n] = search(kind);
    // Every edge selector (2, 18, 34, 50) searches the edge table.
    tableKinds[n] = (kind == kChKindNode || kind == kChKindLine || kind == kChKindArea) ? kind : kChKindEdge;
    forEachFeatureList(topology, tableKinds[n], found[n], [&](const FeatureUsers& users) {
      // The sum is an upper bound, since a feature using several found elements is counted each
      // time. Two nodes with 3 and 2 users give 5, though a feature shared by both leaves only 4
      // rows. The addition is done in 64 bits and capped, so it cannot wrap to a negative size.
      total = static_cast<std::int32_t>(std::min<std::int64_t>(static_cast<std::int64_t>(total) + users.count, INT32_MAX));
    });
    ++n;
  }
  std::uint32_t* result = nullptr;
  if (total > 0) {
    SearchHits rows(topology, total);
    for (std::int32_t i = 0; i < n && rows.ok(); ++i) {
      // The second pass repeats the walk of the first, so the rows follow the order of kinds, then
      // of the elements found, then of each user list. addUnique keeps the first occurrence of a
      // feature.
      forEachFeatureList(topology, tableKinds[i], found[i], [&](const FeatureUsers& users) {
        for (std::int32_t u = 0; u < users.count; ++u) rows.addUnique(static_cast<std::int32_t>(users.rows[u]));
      });
    }
    result = rows.release();
  }
  // The element lists were only intermediate results. They are given up here, after the last read,
  // whether or not any row was found.
  for (std::int32_t i = 0; i < n; ++i) gd::HeapList freed(found[i]);
  return result;
}

bool isFeatureKind(std::uint32_t kind) { return kind == 0 || kind == 64; }

}  // namespace

std::uint32_t* ch_FindNodesAtPoint(const ChTopology* topology, _xy_ point, std::int32_t tolerance) {
  // The differences are taken in 64 bits because two far apart coordinates can differ by more than
  // 32 bits hold. The test is a square, not a circle: with tolerance 10 a node 10 away in both x
  // and y is accepted. A negative tolerance accepts no node.
  const std::int64_t t = tolerance;
  return nodesNear(topology, point, [&](_xy_ p) {
    return std::llabs(static_cast<std::int64_t>(p.x) - point.x) <= t &&
           std::llabs(static_cast<std::int64_t>(p.y) - point.y) <= t;
  });
}

std::uint32_t* ch_FindNodesInRect(const ChTopology* topology, const ChExtent& rect) {
  return nodesNear(topology, gd::rectCentre(rect), [&](_xy_ p) { return gd::pointInExtent(rect, p); });
}

std::uint32_t* ch_FindEdgesAtPoint(const ChTopology* topology, _xy_ point, std::uint32_t selector) {
  // The box test comes first in both lambdas, so the vertices are walked only for edges that can
  // reach the point.
  return edgesWhere(
      topology, selector,
      [&](const ChEdgeRecord& edge) { return gd::pointInExtent(edge.box, point) && gd::edgeSegmentThrough(edge, point); },
      [&](const ChEdgeRecord& edge) { return gd::pointInExtent(edge.box, point) && pointSetHas(edge, point); });
}

std::uint32_t* ch_FindEdgesInRect(const ChTopology* topology, const ChExtent& rect, std::uint32_t selector) {
  return edgesWhere(
      topology, selector,
      [&](const ChEdgeRecord& edge) { return gd::extentsOverlap(edge.box, rect) && gd::edgeMeetsRect(edge, rect, 0); },
      [&](const ChEdgeRecord& edge) { return gd::extentsOverlap(edge.box, rect) && pointSetInRect(edge, rect); });
}

std::uint32_t* ch_FindLinesAtPoint(const ChTopology* topology, _xy_ point) {
  return linesWhere(topology, pointExtent(point),
                    [&](const ChEdgeRecord& edge) { return gd::edgeSegmentThrough(edge, point); });
}

std::uint32_t* ch_FindLinesInRect(const ChExtent& rect, const ChTopology* topology) {
  return linesWhere(topology, rect, [&](const ChEdgeRecord& edge) { return gd::edgeMeetsRect(edge, rect, 1); });
}

std::uint32_t* ch_FindAtPoint(const ChTopology* topology, std::uint32_t kind, _xy_ point, std::int32_t tolerance) {
  if (isFeatureKind(kind)) {
    // None of the listed kinds is 0 or 64, so the recursion goes one level deep. Connected edges
    // and 3D point sets are separate entries because no single selector finds both.
    return featuresOf(topology, {kChKindNode, kChKindConnectedEdge, kChKind3DEdge, kChKindLine, kChKindArea},
                      [&](std::uint32_t k) { return ch_FindAtPoint(topology, k, point, tolerance); });
  }
  const ChExtent square = gd::squareAround(point, tolerance);
  switch (kind) {
    case kChKindNode: return ch_FindNodesAtPoint(topology, point, tolerance);
    case kChKindEdge:
    case kChKindConnectedEdge:
    case kChKind3DEdge:
    case kChKindConnectedEdge | kChRef3D:
      // Tolerance 0 asks for a segment exactly through the point; any other value turns the
      // question into a rectangle search on the square.
      return tolerance == 0 ? ch_FindEdgesAtPoint(topology, point, kind) : ch_FindEdgesInRect(topology, square, kind);
    case kChKindLine: return tolerance == 0 ? ch_FindLinesAtPoint(topology, point) : ch_FindLinesInRect(square, topology);
    case kChKindArea:
      return tolerance == 0 ? ch_FindAreasAtPoint(point, topology) : ch_FindAreasNearPoint(topology, point, tolerance);
    default: return nullptr;
  }
}

std::uint32_t* ch_FindInRect(const ChTopology* topology, std::uint32_t kind, _xy_ corner1, _xy_ corner2) {
  if (isFeatureKind(kind)) {
    // The combined selector stands for connected edges alone, so features used only by 3D point
    // sets are not found by this search.
    return featuresOf(topology, {kChKindNode, kChKindConnectedEdge | kChRef3D, kChKindLine, kChKindArea},
                      [&](std::uint32_t k) { return ch_FindInRect(topology, k, corner1, corner2); });
  }
  // Sorts the corners per axis: (10, 2) and (4, 8) give the box from (4, 2) to (10, 8).
  const ChExtent rect{std::min(corner1.x, corner2.x), std::min(corner1.y, corner2.y), std::max(corner1.x, corner2.x),
                      std::max(corner1.y, corner2.y)};
  // Nodes ignore this flag, as an inclusive rectangle of zero size already matches exactly the
  // nodes at that point.
  const bool onePoint = corner1 == corner2;
  switch (kind) {
    case kChKindNode: return ch_FindNodesInRect(topology, rect);
    case kChKindEdge:
    case kChKindConnectedEdge:
    case kChKind3DEdge:
    case kChKindConnectedEdge | kChRef3D:
      return onePoint ? ch_FindEdgesAtPoint(topology, corner1, kind) : ch_FindEdgesInRect(topology, rect, kind);
    case kChKindLine: return onePoint ? ch_FindLinesAtPoint(topology, corner1) : ch_FindLinesInRect(rect, topology);
    case kChKindArea: return onePoint ? ch_FindAreasAtPoint(corner1, topology) : ch_FindAreasInRect(topology, rect);
    default: return nullptr;
  }
}
