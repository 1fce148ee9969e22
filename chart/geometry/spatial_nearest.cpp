/*
 * Scans the element tables for the edge segment or the vertex closest to a point, and turns an
 * element number into a point or, for a node, into the list of its edges. Both nearest searches
 * keep a running best that a later candidate replaces only when strictly nearer, so the scan order
 * settles ties. Index 0 means nothing found, which is why the table loops here stop at slot 1. The
 * topology is only read, and the list made by ch_GetNodeEdges passes to the caller.
 */
#include <climits>

#include "chart/geometry/detail/search_hits.h"
#include "chart/geometry/detail/search_walks.h"
#include "chart/geometry/spatial_search.h"
#include "chart/model/edge_ref_lists.h"
#include "chart/model/element_tables.h"

namespace gd = chart::geometry::detail;
using chart::model::isLiveElement;

namespace {

// The best segment so far: strictly nearer replaces, so ties keep the first found.
struct NearestSegment {
  // Doubles as the limit: it starts at the tolerance, so with tolerance 5 a segment at distance 4
  // is taken and one at 5 is not.
  std::int64_t distance;
  std::int32_t edge = 0;
  std::int32_t segment = -1;

  // An edge whose box misses the square is dropped before any distance is computed. Segment i runs
  // from vertex i to i + 1, so 4 vertices give segments 0 to 2 and a single vertex gives none.
  void consider(std::int32_t index, const ChEdgeRecord& record, _xy_ point, const ChExtent& square) {
    if (!record.vertices || !gd::extentsOverlap(record.box, square)) return;
    for (std::int32_t i = 0; i + 1 < record.vertexCount; ++i) {
      const std::int64_t d = ch_PointSegmentDistance(record.vertices[i], record.vertices[i + 1], point);
      if (d < distance) {
        distance = d;
        edge = index;
        segment = i;
      }
    }
  }
};

ChExtent chartExtent(const ChTopology* topology) {
  return {topology->xmin, topology->ymin, topology->xmax, topology->ymax};
}

// The kind bits of the mask are tested directly against the record's flags. Mask 2 names neither
// kind and so accepts both; mask 18 accepts connected edges only.
bool edgeOfVertexSearch(std::uint16_t flags, std::uint32_t mask) {
  std::uint32_t kinds = mask & (kChEdgeConnected | kChEdge3D);
  if (kinds == 0) kinds = kChEdgeConnected | kChEdge3D;
  return (flags & kChElemLive) && (flags & kinds);
}

}  // namespace

std::int32_t ch_SearchEdges(const ChTopology* topology, _xy_ point, std::int32_t* segment, std::int32_t tolerance,
                            const std::uint32_t* edges) {
  if (!topology || !topology->tables) return 0;
  const bool anywhere = tolerance < 0;
  const ChExtent square = anywhere ? chartExtent(topology) : gd::squareAround(point, tolerance);
  NearestSegment best{anywhere ? INT32_MAX : static_cast<std::int64_t>(tolerance)};
  if (edges) {
    for (std::uint32_t i = 1; i <= edges[0]; ++i) {
      const auto index = static_cast<std::int32_t>(edges[i]);
      if (isLiveElement(topology, kChKindEdge, index))
        best.consider(index, topology->tables->edges.records[index], point, square);
    }
  } else {
    gd::forEachConnectedEdge(topology, [&](std::int32_t index, const ChEdgeRecord& record) {
      best.consider(index, record, point, square);
    });
  }
  // *segment stays untouched when no edge is found, so the caller has to test the returned index
  // first.
  if (best.edge != 0 && segment) *segment = best.segment;
  return best.edge;
}

std::int32_t ch_NearestVertex(const ChTopology* topology, _xy_ point, std::uint32_t mask, std::int32_t* vertex,
                              std::uint32_t* kind) {
  if (!topology || !topology->tables) return 0;
  const ChElementTables* t = topology->tables;
  std::int64_t best = INT64_MAX;
  std::int32_t found = 0;
  if (mask & kChKindNode) {
    // Set before the scan, so it can read node even when 0 is returned; a nearer edge vertex
    // overwrites it below.
    if (kind) *kind = kChKindNode;
    for (std::int32_t i = t->nodes.count - 1; i >= 1; --i) {
      const ChNodeRecord& node = t->nodes.records[i];
      if (!(node.flags & kChNodeLive)) continue;
      const std::int64_t d = ch_PointDistance({node.x, node.y}, point);
      if (d < best) {
        best = d;
        found = i;
        if (vertex) *vertex = 0;
      }
    }
  }
  if (!(mask & kChKindEdge)) return found;
  for (std::int32_t i = t->edges.count - 1; i >= 1; --i) {
    const ChEdgeRecord& edge = t->edges.records[i];
    if (!edgeOfVertexSearch(edge.flags, mask) || !edge.vertices) continue;
    const bool is3D = edge.flags & kChEdge3D;
    // The ends of an ordinary edge are nodes, found as such.
    const std::int32_t first = is3D ? 0 : 1;
    // An ordinary edge of 5 vertices is searched from 1 to 3, a 3D edge from 0 to 4. An ordinary
    // edge of 2 vertices gets first 1 and last 0, so its loop does not run.
    const std::int32_t last = is3D ? edge.vertexCount - 1 : edge.vertexCount - 2;
    for (std::int32_t v = first; v <= last; ++v) {
      const std::int64_t d = ch_PointDistance(edge.vertices[v], point);
      // best carries over from the node scan, so an edge vertex exactly as far away as the best
      // node loses to it.
      if (d >= best) continue;
      best = d;
      found = i;
      if (vertex) *vertex = v;
      if (kind) *kind = is3D ? kChKind3DEdge : kChKindConnectedEdge;
    }
  }
  return found;
}

std::uint32_t* ch_GetNodeEdges(const ChTopology* topology, std::int32_t node) {
  if (!isLiveElement(topology, kChKindNode, node) || !topology->tables->nodes.crossRefs) return nullptr;
  const ChCrossRef& users = topology->tables->nodes.crossRefs[node];
  if (users.elementUserCount <= 0) return nullptr;
  gd::SearchHits hits(topology, users.elementUserCount);
  if (!hits.ok()) return nullptr;
  for (std::int32_t i = 0; i < users.elementUserCount; ++i) hits.add(static_cast<std::int32_t>(users.elementUsers[i]));
  // The sort works on the collected entries in place and its result becomes the new length, so it
  // has to follow the last add and precede release.
  hits.truncate(ch_SortUnique(hits.size(), hits.begin()));
  return hits.release();
}

namespace {

// The table is consulted only when the presence flag announces it, and an entry holding the null
// point counts as not set.
_xy_ problemPointOr(const _xy_* table, bool lists, std::int32_t index, _xy_ fallback) {
  if (lists && table && !ch_IsNullPoint(table[index])) return table[index];
  return fallback;
}

_xy_ firstVertexOf(const ChTopology* topology, std::int32_t edge) {
  if (!isLiveElement(topology, kChKindEdge, edge)) return {0, 0};
  const ChEdgeRecord& record = topology->tables->edges.records[edge];
  return record.vertexCount > 0 && record.vertices ? record.vertices[0] : _xy_{0, 0};
}

}  // namespace

_xy_ ch_ElementPoint(const ChTopology* topology, std::uint32_t kind, std::int32_t index, std::int32_t vertex) {
  const bool vertexOfEdge = kind == 258 || kind == 274 || kind == 290;
  const std::uint32_t table = vertexOfEdge ? kChKindEdge : chart::model::tableKind(kind);
  // This test has to stay ahead of every table access below, since index comes straight from the
  // caller.
  if (table == 0 || (kind > 0xFF && !vertexOfEdge) || !isLiveElement(topology, table, index)) return {0, 0};
  const ChElementTables* t = topology->tables;
  const bool lists = t->presence & kChHasCrossRefs;
  if (vertexOfEdge) {
    const ChEdgeRecord& edge = t->edges.records[index];
    // The vertex number comes from the caller: one outside the edge gives no point.
    if (vertex < 0 || vertex >= edge.vertexCount || !edge.vertices) return {0, 0};
    return edge.vertices[vertex];
  }
  switch (table) {
    case kChKindNode: return {t->nodes.records[index].x, t->nodes.records[index].y};
    case kChKindEdge: return problemPointOr(t->edges.problemPoints, lists, index, firstVertexOf(topology, index));
    case kChKindLine: {
      const ChLineRecord& line = t->lines.records[index];
      const _xy_ first = line.refCount > 0 ? firstVertexOf(topology, chRefIndex(line.refs[0])) : _xy_{0, 0};
      return problemPointOr(t->lines.problemPoints, lists, index, first);
    }
    default: {
      const ChAreaRecord& area = t->areas.records[index];
      if (area.refCount <= 0) return {0, 0};
      const ChElementRef ring = area.refs[0];
      // An edge ring gives its point directly, while a line ring needs one more step to the line's
      // first edge. The direction of the reference is not considered: the stored vertex 0 is taken
      // either way.
      if (ring & kChKindEdge) return firstVertexOf(topology, chRefIndex(ring));
      const std::int32_t line = chRefIndex(ring);
      if (!isLiveElement(topology, kChKindLine, line) || t->lines.records[line].refCount <= 0) return {0, 0};
      return firstVertexOf(topology, chRefIndex(t->lines.records[line].refs[0]));
    }
  }
}
