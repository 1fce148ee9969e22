/*
 * Inserts, deletes and moves single vertices of an edge. Each edit copies the vertex list, and the
 * z values of a 3D edge, into a scratch block, changes the copy and hands the whole list to a
 * setter, so the stored record is not written to here. Lists that go through rewriteEdgeVertices
 * lose the end vertices that stand at nodes, because the nodes hold those positions. Moving such
 * an end is passed on to the node instead.
 */
#include <algorithm>
#include <cstring>

#include "chart/model/edit_support.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_tables.h"
#include "chart/model/topology_edit.h"
#include "chart/model/vertex_block.h"

namespace detail = chart::model::detail;
using chart::model::checkElementIndex;

namespace {

// The tables are tested before the index because callers read the edge record straight after a
// CH_OK.
int checkVertexEdge(const ChTopology* topology, std::int32_t edge) {
  if (!detail::hasTables(topology)) return CH_BAD_TABLES;
  return checkElementIndex(topology, kChKindEdge, edge);
}

// Rewrites an edge from its full new vertex list (one z per vertex for a 3D
// edge), keeping its nodes.
int rewriteEdgeVertices(ChTopology* topology, std::int32_t edge, const _xy_* points, std::int32_t n,
                        const std::int32_t* z) {
  const ChEdgeRecord& record = topology->tables->edges.records[edge];
  // With 5 vertices and a node at both ends, the points start at vertex 1 and count 3. The z list
  // is not trimmed and still has all 5 values.
  const detail::InnerVertices inner = detail::innerVertices(record.beginNode, record.endNode, points, n);
  return ch_SetEdgeGeometry(topology, edge, -1, -1, inner.count, inner.points, z);
}

// A copy of the edge's vertices (and z) into a block of n vertices.
void copyVertices(const ChEdgeRecord& record, const detail::VertexBlock& block) {
  // The number copied comes from the record, so the block must be made for at least that many
  // vertices.
  std::memcpy(block.points(), record.vertices, static_cast<std::size_t>(record.vertexCount) * sizeof(_xy_));
  if (block.depths())
    std::memcpy(block.depths(), chEdgeDepths(record), static_cast<std::size_t>(record.vertexCount) * sizeof(std::int32_t));
}

}  // namespace

// Segment s runs from vertex s to s + 1, and the new vertex becomes s + 1. With 4 vertices,
// segments 0 to 2 are accepted; for segment 1, vertices 0 and 1 stay, the point goes to 2, and the
// old 2 and 3 become 3 and 4.
int ch_InsertVertex(ChTopology* topology, std::int32_t edge, std::int32_t segment, _xy_ point) {
  const int checked = checkVertexEdge(topology, edge);
  if (checked != CH_OK) return checked;
  const ChEdgeRecord& record = topology->tables->edges.records[edge];
  const std::int32_t n = record.vertexCount;
  if (segment < 0 || segment > n - 2) return CH_BAD_INDEX;
  const bool is3D = record.flags & kChEdge3D;
  detail::VertexBlock block(topology, n + 1, is3D);
  if (!block.ok()) return CH_NO_MEMORY;
  _xy_* points = block.points();
  std::copy(record.vertices, record.vertices + segment + 1, points);
  points[segment + 1] = point;
  std::copy(record.vertices + segment + 1, record.vertices + n, points + segment + 2);
  if (std::int32_t* z = block.depths()) {
    const std::int32_t* depths = chEdgeDepths(record);
    std::copy(depths, depths + segment + 1, z);
    // The new vertex starts at z 0 and takes nothing from its neighbours; ch_MoveVertex can set
    // another value.
    z[segment + 1] = 0;
    std::copy(depths + segment + 1, depths + n, z + segment + 2);
  }
  return rewriteEdgeVertices(topology, edge, points, n + 1, block.depths());
}

int ch_DeleteVertex(ChTopology* topology, std::int32_t edge, std::int32_t vertex) {
  const int checked = checkVertexEdge(topology, edge);
  if (checked != CH_OK) return checked;
  const ChEdgeRecord& record = topology->tables->edges.records[edge];
  const std::int32_t n = record.vertexCount;
  const bool is3D = record.flags & kChEdge3D;
  // The vertex at a node is the node's position; only a free end may go.
  const bool atNode = (vertex == 0 && record.beginNode != 0) || (vertex == n - 1 && record.endNode != 0);
  const bool inner = vertex > 0 && vertex < n - 1;
  // Of 4 vertices, a 2D edge can lose only 1 and 2. A 3D edge can also lose 0 or 3 when that end
  // has no node.
  if (vertex < 0 || vertex >= n || atNode || (!is3D && !inner)) return CH_BAD_INDEX;
  detail::VertexBlock block(topology, n, is3D);
  if (!block.ok()) return CH_NO_MEMORY;
  copyVertices(record, block);
  _xy_* points = block.points();
  // The gap is closed in place. The target lies before the source, so a forward copy is correct
  // although the ranges overlap.
  std::copy(points + vertex + 1, points + n, points + vertex);
  if (std::int32_t* z = block.depths()) {
    std::copy(z + vertex + 1, z + n, z + vertex);
    return ch_SetEdgeVertices(topology, edge, n - 1, points, z);
  }
  return rewriteEdgeVertices(topology, edge, points, n - 1, nullptr);
}

// A null point or z leaves that part as it is. For a node, index is the node itself, and vertex
// and z are ignored.
int ch_MoveVertex(ChTopology* topology, std::uint32_t kind, std::int32_t index, std::int32_t vertex,
                  const _xy_* point, const std::int32_t* z) {
  if (chart::model::tableKind(kind) == kChKindNode) return point ? ch_MoveNode(topology, index, *point) : CH_OK;
  const int checked = checkVertexEdge(topology, index);
  if (checked != CH_OK) return checked;
  const ChEdgeRecord* record = &topology->tables->edges.records[index];
  const std::int32_t n = record->vertexCount;
  if (vertex < 0 || vertex >= n) return CH_BAD_INDEX;
  const bool is3D = record->flags & kChEdge3D;
  // A 3D edge without the connected flag is edited as a plain list of points, so even an end with
  // a node is changed in the edge and the node stays put.
  const bool pointSet = is3D && !(record->flags & kChEdgeConnected);
  const std::int32_t node = vertex == 0 ? record->beginNode : (vertex == n - 1 ? record->endNode : 0);
  if (!pointSet && node != 0) {
    // The vertex is the node: the node moves, and every edge ending there follows.
    if (point) {
      const int moved = ch_MoveNode(topology, node, *point);
      if (moved != CH_OK || !z || !is3D) return moved;
    }
    if (!z || !is3D) return CH_OK;
    // The node move has rewritten edges, so the record is looked up again before its vertices are
    // copied for the z change.
    record = &topology->tables->edges.records[index];
  }
  detail::VertexBlock block(topology, n, is3D);
  if (!block.ok()) return CH_NO_MEMORY;
  copyVertices(*record, block);
  // An end at a node is skipped here because ch_MoveNode has already taken the point.
  if (point && (pointSet || node == 0)) block.points()[vertex] = *point;
  if (z && block.depths()) block.depths()[vertex] = *z;
  if (pointSet) return ch_SetEdgeVertices(topology, index, n, block.points(), block.depths());
  return rewriteEdgeVertices(topology, index, block.points(), n, block.depths());
}
