#include <cstring>
#include <initializer_list>

#include "chart/model/cross_refs.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/heap_arrays.h"
#include "chart/model/detail/problem_points.h"

using chart::model::detail::freeBlock;
using chart::model::detail::resetProblemPoints;

namespace {

// Counting, allocating and filling the element-user lists of one table. The
// fill order is the order of the add calls of the second walk.
class UserListBuilder {
 public:
  UserListBuilder(ChTopology* topology, ChCrossRef*& crossRefs, std::int32_t count, std::int32_t capacity)
      : m_topology(topology), m_crossRefs(crossRefs), m_count(count), m_capacity(capacity) {}
  ~UserListBuilder() { freeBlock(m_topology->scratchHeap, m_counts); }

  // Makes the cross-reference table when missing, drops element-user lists
  // already there and takes the count array. False when out of memory.
  bool start() {
    ToolHeap* heap = m_topology->elementHeap;
    if (!m_crossRefs) {
      m_crossRefs = static_cast<ChCrossRef*>(Tool_HeapCalloc(heap, static_cast<std::size_t>(m_capacity),
                                                             sizeof(ChCrossRef)));
      if (!m_crossRefs) return false;
    }
    for (std::int32_t i = 0; i < m_count; ++i) {
      freeBlock(heap, m_crossRefs[i].elementUsers);
      m_crossRefs[i].elementUsers = nullptr;
      m_crossRefs[i].elementUserCount = 0;
    }
    m_counts = static_cast<std::uint32_t*>(
        Tool_HeapCalloc(m_topology->scratchHeap, static_cast<std::size_t>(m_count), sizeof(std::uint32_t)));
    return m_counts != nullptr;
  }

  void count(std::int32_t index) { ++m_counts[index]; }

  // Allocates every list at its exact size. False when out of memory.
  bool allocate() {
    for (std::int32_t i = 1; i < m_count; ++i) {
      if (m_counts[i] == 0) continue;
      m_crossRefs[i].elementUsers = static_cast<std::uint32_t*>(
          Tool_HeapAlloc(m_topology->elementHeap, m_counts[i] * sizeof(std::uint32_t)));
      if (!m_crossRefs[i].elementUsers) return false;
    }
    return true;
  }

  void add(std::int32_t index, std::uint32_t user) {
    ChCrossRef& entry = m_crossRefs[index];
    entry.elementUsers[entry.elementUserCount++] = user;
  }

 private:
  ChTopology* m_topology;
  ChCrossRef*& m_crossRefs;
  std::int32_t m_count;
  std::int32_t m_capacity;
  std::uint32_t* m_counts = nullptr;
};

bool liveNode(const ChElementTables* t, std::int32_t node) {
  return node > 0 && node < t->nodes.count && (t->nodes.records[node].flags & kChNodeLive);
}
bool liveEdge(const ChElementTables* t, std::int32_t edge) {
  return edge > 0 && edge < t->edges.count && (t->edges.records[edge].flags & kChElemLive);
}
bool liveLine(const ChElementTables* t, std::int32_t line) {
  return line > 0 && line < t->lines.count && (t->lines.records[line].flags & kChElemLive);
}
bool isEdgeRingRef(ChElementRef ref) { return ref & kChKindEdge; }

}  // namespace

int ch_BuildNodeEdgeLists(ChTopology* topology) {
  if (!topology || !topology->tables) return CH_BAD_TABLES;
  ChElementTables* t = topology->tables;
  UserListBuilder lists(topology, t->nodes.crossRefs, t->nodes.count, t->nodes.capacity);
  if (!lists.start()) return CH_NO_MEMORY;
  for (std::int32_t e = 1; e < t->edges.count; ++e) {
    const ChEdgeRecord& edge = t->edges.records[e];
    if (!(edge.flags & kChElemLive)) continue;
    for (const std::int32_t node : {edge.beginNode, edge.endNode}) {
      if (node == 0) continue;  // free end or node-less point set
      if (!liveNode(t, node)) return CH_BAD_INDEX;
      lists.count(node);
    }
  }
  if (!lists.allocate()) return CH_NO_MEMORY;
  for (std::int32_t e = 1; e < t->edges.count; ++e) {
    const ChEdgeRecord& edge = t->edges.records[e];
    if (!(edge.flags & kChElemLive)) continue;
    if (edge.beginNode != 0) lists.add(edge.beginNode, static_cast<std::uint32_t>(e));
    if (edge.endNode != 0) lists.add(edge.endNode, static_cast<std::uint32_t>(e));
  }
  return CH_OK;
}

int ch_BuildEdgeUserLists(ChTopology* topology) {
  if (!topology || !topology->tables) return CH_BAD_TABLES;
  ChElementTables* t = topology->tables;
  UserListBuilder lists(topology, t->edges.crossRefs, t->edges.count, t->edges.capacity);
  if (!lists.start()) return CH_NO_MEMORY;
  if (!resetProblemPoints(topology->elementHeap, t->edges.problemPoints, t->edges.capacity)) return CH_NO_MEMORY;
  for (std::int32_t l = 1; l < t->lines.count; ++l) {
    const ChLineRecord& line = t->lines.records[l];
    if (!(line.flags & kChElemLive)) continue;
    for (std::int32_t r = 0; r < line.refCount; ++r) {
      const std::int32_t edge = chRefIndex(line.refs[r]);
      if (!liveEdge(t, edge)) return CH_BAD_INDEX;
      lists.count(edge);
    }
  }
  for (std::int32_t a = 1; a < t->areas.count; ++a) {
    const ChAreaRecord& area = t->areas.records[a];
    if (!(area.flags & kChElemLive)) continue;
    for (std::int32_t r = 0; r < area.refCount; ++r) {
      if (!isEdgeRingRef(area.refs[r])) continue;
      const std::int32_t edge = chRefIndex(area.refs[r]);
      if (!liveEdge(t, edge)) return CH_BAD_INDEX;
      lists.count(edge);
    }
  }
  if (!lists.allocate()) return CH_NO_MEMORY;
  for (std::int32_t l = 1; l < t->lines.count; ++l) {
    const ChLineRecord& line = t->lines.records[l];
    if (!(line.flags & kChElemLive)) continue;
    for (std::int32_t r = 0; r < line.refCount; ++r) lists.add(chRefIndex(line.refs[r]), chMakeRef(l, kChKindLine));
  }
  for (std::int32_t a = 1; a < t->areas.count; ++a) {
    const ChAreaRecord& area = t->areas.records[a];
    if (!(area.flags & kChElemLive)) continue;
    for (std::int32_t r = 0; r < area.refCount; ++r) {
      if (isEdgeRingRef(area.refs[r])) lists.add(chRefIndex(area.refs[r]), chMakeRef(a, kChKindArea));
    }
  }
  return CH_OK;
}

int ch_BuildLineUserLists(ChTopology* topology) {
  if (!topology || !topology->tables) return CH_BAD_TABLES;
  ChElementTables* t = topology->tables;
  UserListBuilder lists(topology, t->lines.crossRefs, t->lines.count, t->lines.capacity);
  if (!lists.start()) return CH_NO_MEMORY;
  if (!resetProblemPoints(topology->elementHeap, t->lines.problemPoints, t->lines.capacity)) return CH_NO_MEMORY;
  for (std::int32_t a = 1; a < t->areas.count; ++a) {
    const ChAreaRecord& area = t->areas.records[a];
    if (!(area.flags & kChElemLive)) continue;
    for (std::int32_t r = 0; r < area.refCount; ++r) {
      if (isEdgeRingRef(area.refs[r])) continue;
      const std::int32_t line = chRefIndex(area.refs[r]);
      if (!liveLine(t, line)) return CH_BAD_INDEX;
      lists.count(line);
    }
  }
  if (!lists.allocate()) return CH_NO_MEMORY;
  for (std::int32_t a = 1; a < t->areas.count; ++a) {
    const ChAreaRecord& area = t->areas.records[a];
    if (!(area.flags & kChElemLive)) continue;
    for (std::int32_t r = 0; r < area.refCount; ++r) {
      if (!isEdgeRingRef(area.refs[r])) lists.add(chRefIndex(area.refs[r]), static_cast<std::uint32_t>(a));
    }
  }
  return CH_OK;
}
