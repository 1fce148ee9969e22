#include <algorithm>
#include <cmath>

#include "chart/algorithms/edge_splitting.h"
#include "chart/model/edit_support.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_tables.h"
#include "chart/model/element_users.h"
#include "chart/model/feature_copy.h"
#include "chart/model/feature_edit.h"
#include "chart/model/index_build.h"
#include "chart/model/list_copy.h"
#include "chart/model/nodes_by_position.h"
#include "chart/model/vertex_block.h"

namespace md = chart::model::detail;
using chart::model::isLiveElement;

namespace {

// The node at the position; *made tells whether it was created here.
std::int32_t nodeForSplit(ChTopology* topology, _xy_ position, int nodeMode, chart::model::NodesByPosition* nodes,
                          bool* made) {
  std::int32_t node = 0;
  if (nodeMode == kChSplitUsedNode) node = nodes ? nodes->usedAt(position) : ch_FindUsedNodeAtStrict(topology, position);
  else if (nodeMode == kChSplitAnyNode) node = nodes ? nodes->anyAt(position) : ch_FindUsedNodeAt(topology, position);
  if (node != 0) return node;
  if (ch_CreateConnectedNode(topology, &node, position) != CH_OK) return 0;
  *made = true;
  // A freed slot may have been taken: the index files appended nodes itself.
  if (nodes) nodes->refile(node);
  return node;
}

// The depth at a point inside segment k, in proportion to the distances
// from its ends, the fraction truncated toward zero.
std::int32_t depthBetween(_xy_ a, std::int32_t za, _xy_ b, std::int32_t zb, _xy_ p) {
  const double d1 = std::hypot(static_cast<double>(p.x) - a.x, static_cast<double>(p.y) - a.y);
  const double d2 = std::hypot(static_cast<double>(b.x) - p.x, static_cast<double>(b.y) - p.y);
  if (d1 + d2 == 0.0) return za;
  return za + static_cast<std::int32_t>(std::trunc((static_cast<double>(zb) - za) * d1 / (d1 + d2)));
}

// The line made of both parts of a split edge, made once and only when
// needed: for an area ring of the edge, or for the features on it.
class SplitLine {
 public:
  SplitLine(ChTopology* topology, std::int32_t first, std::int32_t second, int orientation)
      : m_topology(topology), m_first(first), m_second(second), m_orientation(orientation) {}

  // 0 when it cannot be made.
  std::int32_t get() {
    if (m_line != 0) return m_line;
    const ChElementRef refs[] = {chMakeRef(m_first, 0), chMakeRef(m_second, 0)};
    std::int32_t line = 0;
    if (ch_CreateLine(m_topology, &line, 2, refs) != CH_OK) return 0;
    if (m_orientation != 0 && ch_SetLineClosed(m_topology, line, m_orientation > 0 ? 1 : 0) != CH_OK) return 0;
    m_line = line;
    return m_line;
  }

 private:
  ChTopology* m_topology;
  std::int32_t m_first, m_second;
  int m_orientation;
  std::int32_t m_line = 0;
};

// The new part follows the old one in a line (precedes it where the line runs the edge backwards).
int insertIntoLine(ChTopology* topology, std::int32_t line, std::int32_t edge, std::int32_t added) {
  const ChLineRecord& record = topology->tables->lines.records[line];
  md::ScratchArray<ChElementRef> refs(topology, 2 * record.refCount);
  if (!refs.ok()) return CH_NO_MEMORY;
  std::int32_t n = 0;
  for (std::int32_t i = 0; i < record.refCount; ++i) {
    const ChElementRef ref = record.refs[i];
    const bool isEdge = chRefIndex(ref) == edge;
    const ChElementRef part = chMakeRef(added, chRefBits(ref));
    if (isEdge && (ref & kChRefReversed)) refs[n++] = part;
    refs[n++] = ref;
    if (isEdge && !(ref & kChRefReversed)) refs[n++] = part;
  }
  return ch_EditLine(topology, line, n, refs.data());
}

// An area ring that is the edge itself becomes the line of both parts.
int replaceAreaRing(ChTopology* topology, std::int32_t area, std::int32_t edge, SplitLine& line) {
  const ChAreaRecord& record = topology->tables->areas.records[area];
  md::ScratchArray<ChElementRef> rings(topology, record.refCount);
  if (!rings.ok()) return CH_NO_MEMORY;
  bool replaced = false;
  for (std::int32_t i = 0; i < record.refCount; ++i) {
    rings[i] = record.refs[i];
    if (!(rings[i] & kChKindEdge) || chRefIndex(rings[i]) != edge) continue;
    const std::int32_t l = line.get();
    if (l == 0) return CH_NO_MEMORY;
    rings[i] = chMakeRef(l, 0);
    replaced = true;
  }
  return replaced ? ch_EditArea(topology, area, record.refCount, rings.data()) : CH_OK;
}

// Lines and areas holding the split edge take the new part; each once.
int updateContainers(ChTopology* topology, std::int32_t edge, std::int32_t added, SplitLine& line) {
  const md::UserSpan span = md::elementUsers(topology, kChKindEdge, edge);
  const md::ListCopy users(topology, span.users, span.count);
  if (!users.ok()) return CH_NO_MEMORY;
  for (std::int32_t i = 0; i < users.count(); ++i) {
    bool seen = false;
    for (std::int32_t j = 0; j < i && !seen; ++j) seen = users[j] == users[i];
    if (seen) continue;
    const std::int32_t index = chRefIndex(users[i]);
    int result = CH_OK;
    if ((users[i] & kChKindLine) && isLiveElement(topology, kChKindLine, index))
      result = insertIntoLine(topology, index, edge, added);
    else if ((users[i] & kChKindArea) && isLiveElement(topology, kChKindArea, index))
      result = replaceAreaRing(topology, index, edge, line);
    if (result != CH_OK) return result;
  }
  return CH_OK;
}

// Features standing on the edge itself go onto the line of both parts.
void moveFeatures(_chart_* chart, ChTopology* topology, std::int32_t edge, SplitLine& line) {
  const ChCrossRef* crossRefs = topology->tables->edges.crossRefs;
  if (!crossRefs || crossRefs[edge].featureUserCount == 0) return;
  const md::ListCopy rows(topology, crossRefs[edge].featureUsers, crossRefs[edge].featureUserCount);
  const std::int32_t l = line.get();
  if (!rows.ok() || l == 0) return;
  const ChElementRef ref = chMakeRef(l, kChKindLine);
  for (std::int32_t i = 0; i < rows.count(); ++i) {
    ChFeatureEdit* edit = ch_BeginFeatureEdit(chart, nullptr, static_cast<std::int32_t>(rows[i]));
    if (!edit) return;
    if (ch_EditSetGeometry(edit, 1, &ref) < 0 || ch_CommitFeatureEdit(&edit) != 0) {
      ch_CancelFeatureEdit(&edit);
      return;
    }
  }
}

}  // namespace

std::int32_t ch_SplitEdgeCore(_chart_* chart, ChTopology* topology, std::int32_t edge, std::int32_t k,
                              const _xy_* point, int nodeMode, chart::model::NodesByPosition* nodes) {
  if (!topology && chart) topology = &chart->topology;
  if (!isLiveElement(topology, kChKindEdge, edge)) return 0;
  // The edge's own rewrite needs the user lists, which some work (an
  // export) lets go: without them the new part would be made and the edge
  // kept whole, the same stretch twice, crossing itself for every split.
  if (!md::hasCrossRefs(topology) && (!chart || &chart->topology != topology || ch_EnsureIndexes(chart) != CH_OK))
    return 0;
  const ChEdgeRecord& record = topology->tables->edges.records[edge];
  if ((record.flags & (kChEdgeConnected | kChEdge3D)) == kChEdge3D || !record.vertices) return 0;
  const std::int32_t n = record.vertexCount;
  const bool atPoint = point && !ch_IsNullPoint(*point);
  if (atPoint ? (k < 0 || k > n - 2) : (k <= 0 || k >= n - 1)) return 0;
  const bool is3D = record.flags & kChEdge3D;
  // The edge's own points, read until it changes.
  const _xy_* v = record.vertices;
  const std::int32_t beginNode = record.beginNode, endNode = record.endNode;
  const int orientation = (record.flags & kChElemClosedRing) ? ((record.flags & kChElemOrientation) ? 1 : -1) : 0;
  const _xy_ position = atPoint ? *point : v[k];
  // The general edits below are given copies: the edge is rewritten while
  // they read. Their room is taken before a node is made, so that a split
  // that finds no memory leaves the chart as it was.
  md::VertexBlock copy(topology, n, is3D);
  md::ScratchArray<std::int32_t> depths(topology, is3D ? 2 * n + 2 : 1);
  if (!copy.ok() || !depths.ok()) return 0;
  bool madeNode = false;
  const std::int32_t node = nodeForSplit(topology, position, nodeMode, nodes, &madeNode);
  if (node == 0) return 0;

  // First part: V0 .. Vm, then the node; second: the node, Vs .. Vn-1.
  std::int32_t m = atPoint ? k : k - 1;
  if (m >= 1 && v[m] == position) --m;
  std::int32_t s = k + 1;
  if (k < n - 2 && v[s] == position) ++s;
  // A free end is an ordinary vertex; an end at a node is the node's position.
  const std::int32_t first1 = beginNode != 0 ? 1 : 0;
  const std::int32_t last2 = endNode != 0 ? n - 2 : n - 1;
  const std::int32_t count1 = m >= first1 ? m - first1 + 1 : 0;
  const std::int32_t count2 = last2 >= s ? last2 - s + 1 : 0;
  std::int32_t added = 0;
  // Most splits (a road cut by the grid) are made in one step; the rest take
  // the general edits, which give the same chart.
  if (!is3D && chart::model::splitEdgeInTwo(topology, edge, node, count1, v + first1, count2, v + s, &added)) {
    ch_CopyElementAttrs(topology, kChKindEdge, edge, topology, added);
    SplitLine line(topology, edge, added, orientation);
    if (chart) moveFeatures(chart, topology, edge, line);
    return added;
  }
  std::copy(v, v + n, copy.points());
  if (is3D) {
    const std::int32_t* z = chEdgeDepths(topology->tables->edges.records[edge]);
    std::copy(z, z + n, copy.depths());
  }
  v = copy.points();
  std::int32_t* z1 = nullptr;
  std::int32_t* z2 = nullptr;
  if (is3D) {
    const std::int32_t* z = copy.depths();
    const std::int32_t zNode = atPoint ? depthBetween(v[k], z[k], v[k + 1], z[k + 1], position) : z[k];
    z1 = depths.data();
    std::copy(z, z + m + 1, z1);
    z1[m + 1] = zNode;
    z2 = z1 + m + 2;
    z2[0] = zNode;
    std::copy(z + s, z + n, z2 + 1);
  }
  if (ch_CreateEdge(topology, &added, node, endNode, count2, v + s, z2) != CH_OK) {
    // All or nothing: the node made for the split goes again.
    if (madeNode) ch_DeleteNode(topology, node);
    return 0;
  }
  if (ch_SetEdgeGeometry(topology, edge, -1, node, count1, v + first1, z1) != CH_OK) {
    // The edge is left whole: its copied second part goes again, so that a
    // failed split changes nothing rather than doubling the edge.
    ch_DeleteEdge(topology, added);
    if (madeNode) ch_DeleteNode(topology, node);
    return 0;
  }
  ch_CopyElementAttrs(topology, kChKindEdge, edge, topology, added);
  SplitLine line(topology, edge, added, orientation);
  if (updateContainers(topology, edge, added, line) != CH_OK) return added;
  if (chart) moveFeatures(chart, topology, edge, line);
  return added;
}

std::int32_t ch_SplitEdgeAt(_chart_* chart, ChTopology* topology, std::int32_t edge, std::int32_t k,
                            const _xy_* point, chart::model::NodesByPosition* nodes) {
  return ch_SplitEdgeCore(chart, topology, edge, k, point, kChSplitAnyNode, nodes);
}
