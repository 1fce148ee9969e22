#include <algorithm>
#include <cmath>
#include <optional>
#include <span>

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
#include "support/tool/tool_heap.h"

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

// Room on the element heap for the split edge's whole vertex array, held
// while the split may still be taken back. Putting the edge back together
// takes an array of its old size, and the failure that calls for it is most
// often that same heap running out.
class RestoreRoom {
 public:
  RestoreRoom(ChTopology* topology, std::size_t sizeBytes)
      : m_heap(topology->elementHeap), m_block(Tool_HeapAlloc(m_heap, sizeBytes)) {}
  ~RestoreRoom() { release(); }
  RestoreRoom(const RestoreRoom&) = delete;
  RestoreRoom& operator=(const RestoreRoom&) = delete;

  bool ok() const { return m_block != nullptr; }
  void release() {
    if (m_block) Tool_HeapFree(m_heap, m_block);
    m_block = nullptr;
  }

 private:
  ToolHeap* m_heap;
  void* m_block;
};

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
    if (m_orientation != 0 && ch_SetLineClosed(m_topology, line, m_orientation > 0 ? 1 : 0) != CH_OK) {
      ch_DeleteLine(m_topology, line);
      return 0;
    }
    m_line = line;
    return m_line;
  }

  // The line made so far, 0 when none was.
  std::int32_t made() const { return m_line; }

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

// The user entry at i names a live line or area not named before it.
bool firstLiveContainer(ChTopology* topology, const md::ListCopy& users, std::int32_t i) {
  for (std::int32_t j = 0; j < i; ++j)
    if (users[j] == users[i]) return false;
  const std::int32_t index = chRefIndex(users[i]);
  if (users[i] & kChKindLine) return isLiveElement(topology, kChKindLine, index);
  return (users[i] & kChKindArea) && isLiveElement(topology, kChKindArea, index);
}

// The references of a line or an area, whichever the user entry names.
std::span<const ChElementRef> containerRefs(const ChTopology* topology, std::uint32_t user) {
  const std::int32_t index = chRefIndex(user);
  if (user & kChKindLine) {
    const ChLineRecord& line = topology->tables->lines.records[index];
    return {line.refs, static_cast<std::size_t>(line.refCount)};
  }
  const ChAreaRecord& area = topology->tables->areas.records[index];
  return {area.refs, static_cast<std::size_t>(area.refCount)};
}

// The lines and areas holding the split edge as they were before the split
// changed any of them. A container update can fail after some of them took
// the new part (memory, or an update recorder that refuses): each is then
// put back, so that the failed split leaves no line with a gap where the
// second part should follow. One scratch block holds, per container, its
// user entry, its reference count and its references.
class ContainerSnapshot {
 public:
  ContainerSnapshot(ChTopology* topology, const md::ListCopy& users)
      : m_topology(topology), m_block(topology, savedSize(topology, users)) {
    if (!m_block.ok()) return;
    for (std::int32_t i = 0; i < users.count(); ++i) {
      if (!firstLiveContainer(topology, users, i)) continue;
      const std::span<const ChElementRef> refs = containerRefs(topology, users[i]);
      m_block[m_size++] = users[i];
      m_block[m_size++] = static_cast<std::uint32_t>(refs.size());
      for (const ChElementRef ref : refs) m_block[m_size++] = ref;
    }
  }

  bool ok() const { return m_block.ok(); }

  // Puts back every container whose references differ from the saved ones.
  void restore() const {
    for (std::int32_t at = 0; at < m_size;) {
      const std::uint32_t user = m_block[at];
      const auto count = static_cast<std::int32_t>(m_block[at + 1]);
      const ChElementRef* saved = m_block.data() + at + 2;
      at += 2 + count;
      const std::span<const ChElementRef> now = containerRefs(m_topology, user);
      if (std::equal(now.begin(), now.end(), saved, saved + count)) continue;
      if (user & kChKindLine) ch_EditLine(m_topology, chRefIndex(user), count, saved);
      else ch_EditArea(m_topology, chRefIndex(user), count, saved);
    }
  }

 private:
  static std::int32_t savedSize(ChTopology* topology, const md::ListCopy& users) {
    std::int32_t size = 0;
    for (std::int32_t i = 0; i < users.count(); ++i)
      if (firstLiveContainer(topology, users, i))
        size += 2 + static_cast<std::int32_t>(containerRefs(topology, users[i]).size());
    return size;
  }

  ChTopology* m_topology;
  md::ScratchArray<std::uint32_t> m_block;
  std::int32_t m_size = 0;
};

// Lines and areas holding the split edge take the new part; each once. The
// snapshot is taken first, so that a failure part way can be taken back.
int updateContainers(ChTopology* topology, std::int32_t edge, std::int32_t added, SplitLine& line,
                     std::optional<ContainerSnapshot>& before) {
  const md::UserSpan span = md::elementUsers(topology, kChKindEdge, edge);
  const md::ListCopy users(topology, span.users, span.count);
  if (!users.ok()) return CH_NO_MEMORY;
  if (!before.emplace(topology, users).ok()) return CH_NO_MEMORY;
  for (std::int32_t i = 0; i < users.count(); ++i) {
    if (!firstLiveContainer(topology, users, i)) continue;
    const std::int32_t index = chRefIndex(users[i]);
    const int result = (users[i] & kChKindLine) ? insertIntoLine(topology, index, edge, added)
                                                : replaceAreaRing(topology, index, edge, line);
    if (result != CH_OK) return result;
  }
  return CH_OK;
}

// The split edge as it was, for taking a failed split back.
struct EdgeBefore {
  std::int32_t beginNode, endNode;
  std::int32_t vertexCount;
  const _xy_* vertices;
  const std::int32_t* depths;  // null for a 2D edge
};

// Takes back a split of the general edits that failed part way, whatever
// step it reached: the containers as they were, the line of both parts and
// the second part gone, the edge whole again and the node made for it gone.
// An edit reports failure from its update recorder with its change made,
// so what each step did is read from the chart, not from its result.
void takeBackSplit(ChTopology* topology, std::int32_t edge, const EdgeBefore& before, std::int32_t added,
                   std::int32_t madeNode, std::int32_t bothParts, const ContainerSnapshot* containers,
                   RestoreRoom& room) {
  if (containers) containers->restore();
  if (bothParts != 0) ch_DeleteLine(topology, bothParts);
  if (added != 0 && isLiveElement(topology, kChKindEdge, added)) ch_DeleteEdge(topology, added);
  const ChEdgeRecord& record = topology->tables->edges.records[edge];
  if (record.endNode != before.endNode || record.vertexCount != before.vertexCount) {
    room.release();
    const md::InnerVertices inner = md::innerVertices(before.beginNode, before.endNode, before.vertices,
                                                      before.vertexCount);
    ch_SetEdgeGeometry(topology, edge, -1, before.endNode, inner.count, inner.points, before.depths);
  }
  if (madeNode != 0) ch_DeleteNode(topology, madeNode);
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
  // Room to put the edge back is taken before anything changes.
  RestoreRoom restoreRoom(topology, static_cast<std::size_t>(n) * (is3D ? 12 : 8));
  const EdgeBefore before{beginNode, endNode, n, v, is3D ? copy.depths() : nullptr};
  const std::int32_t madeNodeIndex = madeNode ? node : 0;
  if (!restoreRoom.ok() || ch_CreateEdge(topology, &added, node, endNode, count2, v + s, z2) != CH_OK ||
      ch_SetEdgeGeometry(topology, edge, -1, node, count1, v + first1, z1) != CH_OK) {
    // All or nothing: a failed split changes nothing rather than doubling
    // the edge, and the node made for it goes again.
    takeBackSplit(topology, edge, before, added, madeNodeIndex, 0, nullptr, restoreRoom);
    return 0;
  }
  ch_CopyElementAttrs(topology, kChKindEdge, edge, topology, added);
  SplitLine line(topology, edge, added, orientation);
  std::optional<ContainerSnapshot> containers;
  if (updateContainers(topology, edge, added, line, containers) != CH_OK) {
    // The callers take 0 for an edge left whole; a half-made split would
    // leave lines that run over its first part only.
    takeBackSplit(topology, edge, before, added, madeNodeIndex, line.made(), containers ? &*containers : nullptr,
                  restoreRoom);
    return 0;
  }
  restoreRoom.release();
  if (chart) moveFeatures(chart, topology, edge, line);
  return added;
}

std::int32_t ch_SplitEdgeAt(_chart_* chart, ChTopology* topology, std::int32_t edge, std::int32_t k,
                            const _xy_* point, chart::model::NodesByPosition* nodes) {
  return ch_SplitEdgeCore(chart, topology, edge, k, point, kChSplitAnyNode, nodes);
}
