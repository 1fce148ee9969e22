#include "chart/algorithms/collinear_vertices.h"

#include <algorithm>

#include "chart/geometry/rings.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/element_edit.h"
#include "chart/model/list_copy.h"
#include "chart/model/plane_math.h"
#include "chart/model/vertex_block.h"

namespace {

// Keeps the first vertex, every vertex that is not on the segment from the
// vertex kept before it to its successor, and the last vertex.
std::int32_t keepTurningVertices(const _xy_* in, std::int32_t n, _xy_* out) {
  if (n <= 2) {
    std::copy(in, in + n, out);
    return n;
  }
  std::int32_t kept = 0;
  out[kept++] = in[0];
  for (std::int32_t i = 1; i + 1 < n; ++i) {
    if (!ch_PointOnSegment(out[kept - 1], in[i], in[i + 1])) out[kept++] = in[i];
  }
  out[kept++] = in[n - 1];
  return kept;
}

// The outline way: the edge's outline without the closing point an open
// edge gets; an outline of one point leaves only the end vertices of an edge
// closed at one node. 0 when nothing is to change.
std::int32_t outlineVertices(const ChTopology* topology, std::int32_t edge, const ChEdgeRecord& record, _xy_* out) {
  std::int32_t count = ch_GetRingOutline(out, topology, edge, kChKindEdge);
  const std::int32_t n = record.vertexCount;
  if (count < 3) {
    const bool onePoint = count >= 1 && out[0] == out[count - 1];
    if (!onePoint || record.beginNode != record.endNode || record.beginNode == 0 || n <= 2) return 0;
    out[0] = record.vertices[0];
    out[1] = record.vertices[n - 1];
    return 2;
  }
  if (!(record.vertices[0] == record.vertices[n - 1])) --count;
  return count;
}

bool sameVertices(const ChEdgeRecord& record, const _xy_* points, std::int32_t count) {
  return count == record.vertexCount && std::equal(points, points + count, record.vertices);
}

}  // namespace

std::int32_t RemoveCollinearVertices(ChTopology* topology, int exact, _xy_* buffer) {
  if (!topology || !topology->tables) return 0;
  ChElementTables* t = topology->tables;
  std::int32_t longest = 0;
  for (std::int32_t e = 1; e < t->edges.count; ++e) {
    if (t->edges.records[e].flags & kChElemLive) longest = std::max(longest, t->edges.records[e].vertexCount);
  }
  chart::model::detail::ScratchArray<_xy_> own(topology, buffer ? 1 : longest + 1);
  _xy_* points = buffer ? buffer : own.data();
  if (!points) return 0;
  std::int32_t rewritten = 0;
  for (std::int32_t e = t->edges.count - 1; e >= 1; --e) {
    const ChEdgeRecord& record = topology->tables->edges.records[e];
    // An edge of two vertices has none to lose.
    const bool plainConnected = (record.flags & kChElemLive) && (record.flags & kChEdgeConnected) &&
                                !(record.flags & kChEdge3D) && record.vertices && record.vertexCount > 2;
    if (!plainConnected) continue;
    const std::int32_t n = record.vertexCount;
    const std::int32_t count =
        exact ? keepTurningVertices(record.vertices, n, points) : outlineVertices(topology, e, record, points);
    if (count < 2 || sameVertices(record, points, count)) continue;
    if (!(points[0] == record.vertices[0]) || !(points[count - 1] == record.vertices[n - 1])) continue;
    const auto inner = chart::model::detail::innerVertices(record.beginNode, record.endNode, points, count);
    if (ch_SetEdgeGeometry(topology, e, -1, -1, inner.count, inner.points, nullptr) == CH_OK) ++rewritten;
  }
  return rewritten;
}
