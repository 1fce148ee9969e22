#include <algorithm>

#include "chart/model/change_log.h"
#include "chart/model/detail/heap_arrays.h"
#include "chart/model/edit_support.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_ids.h"
#include "chart/model/element_tables.h"
#include "chart/model/plane_math.h"
#include "chart/model/topology_edit.h"

namespace detail = chart::model::detail;
using chart::model::checkElementIndex;

namespace {

// Keeps the vertices keep() accepts, in order, with their z values; returns
// the new count. keep(i, lastKept) sees the original vertex i and the last
// vertex kept so far.
template <class Keep>
std::int32_t compactVertices(ChEdgeRecord& record, Keep&& keep) {
  const std::int32_t n = record.vertexCount;
  _xy_* v = record.vertices;
  std::int32_t* z = (record.flags & kChEdge3D) ? chEdgeDepths(record) : nullptr;
  std::int32_t kept = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    if (kept > 0 && !keep(i, kept - 1)) continue;
    v[kept] = v[i];
    if (z) z[kept] = z[i];
    ++kept;
  }
  // The depths follow the points in one block: they move up behind the kept points.
  if (z && kept < n) std::copy(z, z + kept, reinterpret_cast<std::int32_t*>(v + kept));
  return kept;
}

void storeCleanedCount(ChTopology* topology, std::int32_t edge, ChEdgeRecord& record, std::int32_t count) {
  if (count == record.vertexCount) return;
  record.vertexCount = count;
  ++topology->tables->modifications;
  ch_LogChange(topology, kChKindEdge, edge);
}

}  // namespace

int ch_CleanEdgePoints(ChTopology* topology, std::int32_t edge, int collinear) {
  if (!detail::hasTables(topology)) return CH_BAD_TABLES;
  if (checkElementIndex(topology, kChKindEdge, edge) != CH_OK) return CH_BAD_INDEX;
  ChEdgeRecord& record = topology->tables->edges.records[edge];
  if (!(record.flags & kChEdgeConnected)) return CH_WRONG_KIND;
  if (record.vertexCount <= 2 || !record.vertices) return CH_OK;
  const _xy_* v = record.vertices;
  // Repeats go, but an edge keeps two points even when all are one.
  const std::int32_t count = record.vertexCount;
  const std::int32_t distinct = compactVertices(record, [&](std::int32_t i, std::int32_t last) {
    return !(v[i] == v[last]) || (i == count - 1 && last == 0);
  });
  storeCleanedCount(topology, edge, record, distinct);
  if (!collinear || record.vertexCount <= 2) return CH_OK;
  // A vertex on the segment from the last kept vertex to its successor goes;
  // the last kept vertex stays the anchor for the next one.
  const std::int32_t n = record.vertexCount;
  const std::int32_t straightened = compactVertices(record, [&](std::int32_t i, std::int32_t last) {
    if (i == n - 1) return true;
    return !ch_PointOnSegment(v[last], v[i], v[i + 1]);
  });
  storeCleanedCount(topology, edge, record, straightened);
  return CH_OK;
}

namespace {

// A two-point block repeating the single vertex of an edge, so that it can
// have a node at each end.
bool widenSingleVertex(ChTopology* topology, ChEdgeRecord& record) {
  const bool is3D = record.flags & kChEdge3D;
  const std::size_t vertexBytes = sizeof(_xy_) + (is3D ? sizeof(std::int32_t) : 0);
  auto* block = static_cast<_xy_*>(Tool_HeapAlloc(topology->elementHeap, 2 * vertexBytes));
  if (!block) return false;
  block[0] = block[1] = record.vertices[0];
  if (is3D) {
    auto* z = reinterpret_cast<std::int32_t*>(block + 2);
    z[0] = z[1] = chEdgeDepths(record)[0];
  }
  detail::freeBlock(topology->elementHeap, record.vertices);
  record.vertices = block;
  record.vertexCount = 2;
  return true;
}

// Gives one free end of an edge the node at its end vertex, made when missing.
int connectEnd(ChTopology* topology, std::int32_t edge, bool beginSide) {
  ChEdgeRecord* record = &topology->tables->edges.records[edge];
  const _xy_ point = beginSide ? record->vertices[0] : record->vertices[record->vertexCount - 1];
  std::int32_t node = ch_FindNodeAt(topology, point);
  if (node == 0) {
    const int created = ch_CreateConnectedNode(topology, &node, point);
    if (created != CH_OK) return created;
    record = &topology->tables->edges.records[edge];
  }
  ChElementTables* t = topology->tables;
  if (t->nodes.idAttrs) t->nodes.idAttrs[node].id[0] = kChRecordConnectedNode;
  if (t->nodes.crossRefs) {
    ChCrossRef& users = t->nodes.crossRefs[node];
    if (!detail::appendToList(topology->elementHeap, users.elementUsers, users.elementUserCount,
                              static_cast<std::uint32_t>(edge)))
      return CH_NO_MEMORY;
  }
  t->nodes.records[node].flags |= kChNodeConnected;
  (beginSide ? record->beginNode : record->endNode) = node;
  ++t->modifications;
  ch_LogChange(topology, kChKindNode, node);
  ch_LogChange(topology, kChKindEdge, edge);
  return CH_OK;
}

}  // namespace

int ch_ConnectEdgeEnds(ChTopology* topology) {
  if (!detail::hasTables(topology)) return CH_BAD_TABLES;
  for (std::int32_t edge = topology->tables->edges.count - 1; edge >= 1; --edge) {
    ChEdgeRecord& record = topology->tables->edges.records[edge];
    const bool connected = (record.flags & kChElemLive) && (record.flags & kChEdgeConnected);
    if (!connected || record.vertexCount < 1 || !record.vertices) continue;
    if (record.beginNode != 0 && record.endNode != 0) continue;
    if (record.vertexCount == 1 && !widenSingleVertex(topology, record)) return CH_NO_MEMORY;
    for (const bool beginSide : {true, false}) {
      if ((beginSide ? topology->tables->edges.records[edge].beginNode
                     : topology->tables->edges.records[edge].endNode) != 0)
        continue;
      const int connectedEnd = connectEnd(topology, edge, beginSide);
      if (connectedEnd != CH_OK) return connectedEnd;
    }
  }
  return CH_OK;
}
