// Building the cross-reference lists of a chart, and element lookups.

#include "chart/model/index_build.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "chart/model/chart_handle.h"
#include "chart/model/cross_refs.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/detail/problem_points.h"
#include "chart/model/element_attrs.h"
#include "chart/model/element_tables.h"
#include "chart/model/feature_table.h"
#include "chart/model/left_out.h"
#include "chart/model/nodes_by_position.h"
#include "platform/win/parallel_jobs.h"

namespace {

// The feature-user fields of every element of the four tables, by kind.
struct FeatureUserSlots {
  ChElementTables* tables;

  std::int32_t count(std::uint32_t kind) const {
    switch (kind) {
      case kChKindNode: return tables->nodes.count;
      case kChKindEdge: return tables->edges.count;
      case kChKindLine: return tables->lines.count;
      default: return tables->areas.count;
    }
  }
  // The count and list of an element.
  std::pair<std::int32_t*, std::uint32_t**> users(std::uint32_t kind, std::int32_t index) const {
    switch (kind) {
      case kChKindNode: return {&tables->nodes.crossRefs[index].featureUserCount, &tables->nodes.crossRefs[index].featureUsers};
      case kChKindEdge: return {&tables->edges.crossRefs[index].featureUserCount, &tables->edges.crossRefs[index].featureUsers};
      case kChKindLine: return {&tables->lines.crossRefs[index].featureUserCount, &tables->lines.crossRefs[index].featureUsers};
      default: return {&tables->areas.crossRefs[index].featureUserCount, &tables->areas.crossRefs[index].featureUsers};
    }
  }
};

template <class T>
bool ensureCrossRefs(ToolHeap* heap, T*& table, std::int32_t capacity) {
  if (!table) table = static_cast<T*>(Tool_HeapCalloc(heap, static_cast<std::size_t>(capacity), sizeof(T)));
  return table != nullptr;
}

// The element a feature's geometry names, by the kind nibble; kind 0 for
// features without geometry or of another kind.
std::pair<std::uint32_t, std::int32_t> featureElement(const ChFeature& record) {
  if (!(record.flags & kChFeatureLive) || !(record.flags & kChFeatureGeomKindMask)) return {0, 0};
  const std::uint32_t nibble = record.geomRef & 0x0F;
  switch (nibble) {
    case kChKindNode:
    case kChKindEdge:
    case kChKindLine:
    case kChKindArea: return {nibble, chRefIndex(record.geomRef)};
    default: return {0, 0};
  }
}

bool featureElementIsLive(const ChTopology* topology, const ChFeature& record, std::uint32_t kind, std::int32_t index) {
  if (kind == kChKindEdge) {
    const std::uint32_t bits = record.geomRef & 0xFF & ~0xC0u;
    if (bits != kChKindEdge && bits != kChKindConnectedEdge && bits != kChKind3DEdge) return false;
  }
  return chart::model::isLiveElement(topology, kind, index);
}

// Every feature-user list of a group let go, its count zero.
template <class CrossRef>
void dropFeatureUsers(ToolHeap* heap, CrossRef* crossRefs, std::int32_t count) {
  for (std::int32_t i = 1; i < count; ++i) {
    if (crossRefs[i].featureUsers) Tool_HeapFree(heap, crossRefs[i].featureUsers);
    crossRefs[i].featureUsers = nullptr;
    crossRefs[i].featureUserCount = 0;
  }
}

// A list as long as the count of users counted for each live element, the
// count back to zero for the filling; false (every count still zeroed) when
// memory ran out.
template <class CrossRef>
bool makeFeatureUserLists(ChTopology* topology, std::uint32_t kind, CrossRef* crossRefs, std::int32_t count) {
  bool allocated = true;
  for (std::int32_t i = 1; i < count; ++i) {
    const std::int32_t needed = crossRefs[i].featureUserCount;
    crossRefs[i].featureUserCount = 0;
    if (!allocated || needed == 0 || !chart::model::isLiveElement(topology, kind, i)) continue;
    crossRefs[i].featureUsers = static_cast<std::uint32_t*>(
        Tool_HeapAlloc(topology->elementHeap, static_cast<std::size_t>(needed) * sizeof(std::uint32_t)));
    allocated = crossRefs[i].featureUsers != nullptr;
  }
  return allocated;
}

using ByteRanges = std::vector<std::pair<void*, std::size_t>>;

// The cross-reference and problem-point tables the builders would make
// fresh, made first; false when one cannot be (the builders then meet that
// themselves). Each range is what the builders will write from the start.
bool makeFreshTables(ChTopology* topology, ByteRanges& ranges) {
  ChElementTables* t = topology->tables;
  ToolHeap* heap = topology->elementHeap;
  const auto crossRefs = [&](auto*& table, std::int32_t count, std::int32_t capacity) {
    if (table) return true;
    if (!ensureCrossRefs(heap, table, capacity)) return false;
    ranges.emplace_back(table, static_cast<std::size_t>(count) * sizeof(*table));
    return true;
  };
  const auto problemPoints = [&](_xy_*& points, std::int32_t capacity) {
    if (points) return true;
    points = static_cast<_xy_*>(Tool_HeapCalloc(heap, static_cast<std::size_t>(capacity), sizeof(_xy_)));
    if (!points) return false;
    ranges.emplace_back(points, static_cast<std::size_t>(capacity) * sizeof(_xy_));
    return true;
  };
  return crossRefs(t->nodes.crossRefs, t->nodes.count, t->nodes.capacity) &&
         crossRefs(t->edges.crossRefs, t->edges.count, t->edges.capacity) &&
         crossRefs(t->lines.crossRefs, t->lines.count, t->lines.capacity) &&
         crossRefs(t->areas.crossRefs, t->areas.count, t->areas.capacity) &&
         problemPoints(t->edges.problemPoints, t->edges.capacity) &&
         problemPoints(t->lines.problemPoints, t->lines.capacity);
}

// A large chart's new tables take thousands of pages, and the first write
// of each waits for the system: alone that is most of the builders' time.
// Made first and written on several threads, they are resident when the
// builders (one thread, as their heap allows) fill them.
void writeFreshTablesAhead(ChTopology* topology, unsigned threads) {
  ByteRanges ranges;
  if (makeFreshTables(topology, ranges)) ParallelJobs_ZeroFill(ranges, threads);
}

thread_local unsigned g_indexBuildThreads = 1;

}  // namespace

namespace chart::model {

IndexBuildThreadsScope::IndexBuildThreadsScope(unsigned threads)
    : m_previous(std::exchange(g_indexBuildThreads, threads < 1 ? 1 : threads)) {}
IndexBuildThreadsScope::~IndexBuildThreadsScope() { g_indexBuildThreads = m_previous; }

unsigned indexBuildThreads() { return g_indexBuildThreads; }

}  // namespace chart::model

int ch_BuildIndexes(_chart_* chart, unsigned threads) {
  if (!chart || !chart->topology.tables) return CH_BAD_TABLES;
  ChTopology* topology = &chart->topology;
  if (threads > 1) writeFreshTablesAhead(topology, threads);
  int status = ch_BuildNodeEdgeLists(topology);
  if (status == CH_OK) status = ch_BuildEdgeUserLists(topology);
  if (status == CH_OK) status = ch_BuildLineUserLists(topology);
  if (status == CH_OK) status = ch_BuildFeatureUsers(chart);
  if (status == CH_OK) topology->tables->presence |= kChHasCrossRefs;
  return status;
}

namespace {

// What the builders check before they fill a list: every edge end, line and
// area reference and feature geometry names a live element.
bool namesOnlyLiveElements(const _chart_* chart) {
  const ChTopology* topology = &chart->topology;
  const ChElementTables& t = *topology->tables;
  for (std::int32_t e = 1; e < t.edges.count; ++e) {
    const ChEdgeRecord& edge = t.edges.records[e];
    if (!(edge.flags & kChElemLive)) continue;
    for (const std::int32_t node : {edge.beginNode, edge.endNode})
      if (node != 0 && !chart::model::isLiveElement(topology, kChKindNode, node)) return false;
  }
  for (std::int32_t l = 1; l < t.lines.count; ++l) {
    const ChLineRecord& line = t.lines.records[l];
    for (std::int32_t r = 0; (line.flags & kChElemLive) && r < line.refCount; ++r)
      if (!chart::model::isLiveElement(topology, kChKindEdge, chRefIndex(line.refs[r]))) return false;
  }
  for (std::int32_t a = 1; a < t.areas.count; ++a) {
    const ChAreaRecord& area = t.areas.records[a];
    for (std::int32_t r = 0; (area.flags & kChElemLive) && r < area.refCount; ++r) {
      const std::uint32_t kind = (area.refs[r] & kChKindEdge) ? kChKindEdge : kChKindLine;
      if (!chart::model::isLiveElement(topology, kind, chRefIndex(area.refs[r]))) return false;
    }
  }
  const ChFeatureTable* table = chart->featureTable;
  for (std::int32_t row = 0; table && row < table->rowCount; ++row) {
    const auto [kind, index] = featureElement(table->records[row]);
    if (kind != 0 && !featureElementIsLive(topology, table->records[row], kind, index)) return false;
  }
  return true;
}

// The build's order of an edge's users, and of every other list.
constexpr auto edgeUserKey = [](std::uint32_t user) {
  return ((user & kChKindArea) ? std::uint64_t{1} << 32 : 0) | (user >> 8);
};
constexpr auto plainKey = [](std::uint32_t user) { return std::uint64_t{user}; };

// Most lists hold a few users: they are put in order in place, where a
// stable sort would take and let go a buffer for each.
template <class Key>
void putInBuildOrder(std::uint32_t* users, std::int32_t count, Key key) {
  const auto less = [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); };
  if (std::is_sorted(users, users + count, less)) return;
  constexpr std::int32_t kShortList = 16;
  if (count > kShortList) {
    std::stable_sort(users, users + count, less);
    return;
  }
  for (std::int32_t i = 1; i < count; ++i) {
    const std::uint32_t user = users[i];
    std::int32_t j = i;
    for (; j > 0 && less(user, users[j - 1]); --j) users[j] = users[j - 1];
    users[j] = user;
  }
}

void dropList(ToolHeap* heap, std::uint32_t*& users, std::int32_t& count) {
  if (users) Tool_HeapFree(heap, users);
  users = nullptr;
  count = 0;
}

// Every live element's list of one kind in the build's order; the lists of
// dead elements, and empty ones, let go.
template <class CrossRef, class Key>
void usersInBuildOrder(const ChTopology* topology, std::uint32_t kind, CrossRef* crossRefs, std::int32_t count,
                       std::uint32_t* CrossRef::*users, std::int32_t CrossRef::*userCount, Key key) {
  for (std::int32_t i = 1; i < count; ++i) {
    CrossRef& entry = crossRefs[i];
    if (entry.*userCount > 0 && chart::model::isLiveElement(topology, kind, i))
      putInBuildOrder(entry.*users, entry.*userCount, key);
    else
      dropList(topology->elementHeap, entry.*users, entry.*userCount);
  }
}

template <class CrossRef>
void featureUsersInBuildOrder(const ChTopology* topology, std::uint32_t kind, CrossRef* crossRefs, std::int32_t count) {
  usersInBuildOrder(topology, kind, crossRefs, count, &CrossRef::featureUsers, &CrossRef::featureUserCount, plainKey);
}

}  // namespace

int ch_OrderIndexesAsBuilt(_chart_* chart) {
  if (!chart || !chart->topology.tables) return CH_BAD_TABLES;
  ChTopology* topology = &chart->topology;
  ChElementTables& t = *topology->tables;
  const bool listed = (t.presence & kChHasCrossRefs) && t.nodes.crossRefs && t.edges.crossRefs &&
                      t.lines.crossRefs && t.areas.crossRefs;
  using chart::model::detail::resetProblemPoints;
  if (!listed || !namesOnlyLiveElements(chart) ||
      !resetProblemPoints(topology->elementHeap, t.edges.problemPoints, t.edges.capacity) ||
      !resetProblemPoints(topology->elementHeap, t.lines.problemPoints, t.lines.capacity))
    return ch_BuildIndexes(chart);
  constexpr auto elementUsers = &ChCrossRef::elementUsers;
  constexpr auto elementUserCount = &ChCrossRef::elementUserCount;
  usersInBuildOrder(topology, kChKindNode, t.nodes.crossRefs, t.nodes.count, elementUsers, elementUserCount, plainKey);
  usersInBuildOrder(topology, kChKindEdge, t.edges.crossRefs, t.edges.count, elementUsers, elementUserCount, edgeUserKey);
  usersInBuildOrder(topology, kChKindLine, t.lines.crossRefs, t.lines.count, elementUsers, elementUserCount, plainKey);
  featureUsersInBuildOrder(topology, kChKindNode, t.nodes.crossRefs, t.nodes.count);
  featureUsersInBuildOrder(topology, kChKindEdge, t.edges.crossRefs, t.edges.count);
  featureUsersInBuildOrder(topology, kChKindLine, t.lines.crossRefs, t.lines.count);
  featureUsersInBuildOrder(topology, kChKindArea, t.areas.crossRefs, t.areas.count);
  ++t.modifications;
  return CH_OK;
}

namespace {

// One source list at its exact size, as a build allocates it; an empty one
// stays unallocated, as in a build.
bool copyList(ToolHeap* heap, const std::uint32_t* from, std::int32_t count, std::uint32_t*& to, std::int32_t& toCount) {
  if (count <= 0 || !from) return true;
  to = static_cast<std::uint32_t*>(Tool_HeapMemDup(heap, from, static_cast<std::size_t>(count) * sizeof(std::uint32_t)));
  if (!to) return false;
  toCount = count;
  return true;
}

// Left-out elements (leftOut: null for none) are left without lists.
template <class CrossRef>
bool copyCrossRefs(ToolHeap* heap, CrossRef*& to, std::int32_t capacity, const CrossRef* from, std::int32_t count,
                   const std::vector<std::uint8_t>* leftOut) {
  if (!ensureCrossRefs(heap, to, capacity)) return false;
  for (std::int32_t i = 1; i < count; ++i) {
    if (leftOut && chart::model::LeftOut::has(*leftOut, i)) continue;
    if constexpr (requires { from[i].elementUsers; })
      if (!copyList(heap, from[i].elementUsers, from[i].elementUserCount, to[i].elementUsers, to[i].elementUserCount))
        return false;
    if (!copyList(heap, from[i].featureUsers, from[i].featureUserCount, to[i].featureUsers, to[i].featureUserCount))
      return false;
  }
  return true;
}

// A copy can take the source's lists when both have the same slots and rows
// and only the source has lists.
bool canTakeListsOf(const _chart_* chart, const _chart_* source) {
  if (!source || !source->topology.tables || !chart->featureTable || !source->featureTable) return false;
  const ChElementTables& from = *source->topology.tables;
  const ChElementTables& to = *chart->topology.tables;
  return (from.presence & kChHasCrossRefs) && from.nodes.crossRefs && from.edges.crossRefs && from.lines.crossRefs &&
         from.areas.crossRefs && !to.nodes.crossRefs && !to.edges.crossRefs && !to.lines.crossRefs &&
         !to.areas.crossRefs && from.nodes.count == to.nodes.count && from.edges.count == to.edges.count &&
         from.lines.count == to.lines.count && from.areas.count == to.areas.count &&
         source->featureTable->rowCount == chart->featureTable->rowCount;
}

}  // namespace

int ch_CopyIndexes(_chart_* chart, const _chart_* source, const chart::model::LeftOut* leftOut) {
  if (!chart || !chart->topology.tables) return CH_BAD_TABLES;
  if (!canTakeListsOf(chart, source)) return leftOut ? CH_BAD_TABLES : ch_BuildIndexes(chart);
  using chart::model::LeftOut;
  using Marks = std::vector<std::uint8_t> LeftOut::*;
  const auto skipped = [&](Marks set) { return leftOut ? &(leftOut->*set) : nullptr; };
  ChTopology* topology = &chart->topology;
  ChElementTables& t = *topology->tables;
  const ChElementTables& from = *source->topology.tables;
  ToolHeap* heap = topology->elementHeap;
  using chart::model::detail::resetProblemPoints;
  if (!copyCrossRefs(heap, t.nodes.crossRefs, t.nodes.capacity, from.nodes.crossRefs, from.nodes.count, skipped(&LeftOut::nodes)) ||
      !copyCrossRefs(heap, t.edges.crossRefs, t.edges.capacity, from.edges.crossRefs, from.edges.count, skipped(&LeftOut::edges)) ||
      !copyCrossRefs(heap, t.lines.crossRefs, t.lines.capacity, from.lines.crossRefs, from.lines.count, skipped(&LeftOut::lines)) ||
      !copyCrossRefs(heap, t.areas.crossRefs, t.areas.capacity, from.areas.crossRefs, from.areas.count, skipped(&LeftOut::areas)) ||
      !resetProblemPoints(heap, t.edges.problemPoints, t.edges.capacity) ||
      !resetProblemPoints(heap, t.lines.problemPoints, t.lines.capacity))
    return CH_NO_MEMORY;
  t.presence |= kChHasCrossRefs;
  ++t.modifications;
  return CH_OK;
}

int ch_EnsureIndexes(_chart_* chart) {
  if (!chart || !chart->topology.tables) return CH_BAD_TABLES;
  if (chart->topology.tables->presence & kChHasCrossRefs) return CH_OK;
  return ch_BuildIndexes(chart);
}

int ch_BuildFeatureUsers(_chart_* chart) {
  if (!chart || !chart->topology.tables) return CH_BAD_TABLES;
  ChTopology* topology = &chart->topology;
  ChElementTables* t = topology->tables;
  ToolHeap* heap = topology->elementHeap;
  if (!ensureCrossRefs(heap, t->nodes.crossRefs, t->nodes.capacity) ||
      !ensureCrossRefs(heap, t->edges.crossRefs, t->edges.capacity) ||
      !ensureCrossRefs(heap, t->lines.crossRefs, t->lines.capacity) ||
      !ensureCrossRefs(heap, t->areas.crossRefs, t->areas.capacity)) {
    return CH_NO_MEMORY;
  }
  const FeatureUserSlots slots{t};
  ChFeatureTable* table = chart->featureTable;
  // Checked first: a bad index leaves the lists as they were.
  for (std::int32_t row = 0; table && row < table->rowCount; ++row) {
    const auto [kind, index] = featureElement(table->records[row]);
    if (kind != 0 && (index <= 0 || index >= slots.count(kind))) return CH_BAD_INDEX;
  }
  // Lists built before are replaced, not added to. The users are counted in
  // the count fields themselves: count tables beside them would be as many
  // fresh pages again, each waiting for the system on its first write.
  dropFeatureUsers(heap, t->nodes.crossRefs, t->nodes.count);
  dropFeatureUsers(heap, t->edges.crossRefs, t->edges.count);
  dropFeatureUsers(heap, t->lines.crossRefs, t->lines.count);
  dropFeatureUsers(heap, t->areas.crossRefs, t->areas.count);
  for (std::int32_t row = 0; table && row < table->rowCount; ++row) {
    const auto [kind, index] = featureElement(table->records[row]);
    if (kind != 0) ++*slots.users(kind, index).first;
  }
  // Every group's counts go back to zero, also after one ran out of memory.
  bool allocated = makeFeatureUserLists(topology, kChKindNode, t->nodes.crossRefs, t->nodes.count);
  allocated = makeFeatureUserLists(topology, kChKindEdge, t->edges.crossRefs, t->edges.count) && allocated;
  allocated = makeFeatureUserLists(topology, kChKindLine, t->lines.crossRefs, t->lines.count) && allocated;
  allocated = makeFeatureUserLists(topology, kChKindArea, t->areas.crossRefs, t->areas.count) && allocated;
  if (!allocated) return CH_NO_MEMORY;
  for (std::int32_t row = 0; table && row < table->rowCount; ++row) {
    const ChFeature& record = table->records[row];
    const auto [kind, index] = featureElement(record);
    if (kind == 0) continue;
    if (!featureElementIsLive(topology, record, kind, index)) return CH_BAD_INDEX;
    auto [count, list] = slots.users(kind, index);
    (*list)[(*count)++] = static_cast<std::uint32_t>(row);
  }
  ++t->modifications;
  return CH_OK;
}

std::int32_t ch_FindUsedNodeAtStrict(const ChTopology* topology, _xy_ point) {
  if (!topology || !topology->tables) return 0;
  const ChNodeGroup& nodes = topology->tables->nodes;
  for (std::int32_t i = 1; i < nodes.count; ++i) {
    ++chart::model::detail::t_nodePositionReads;
    const ChNodeRecord& node = nodes.records[i];
    if (!(node.flags & kChNodeLive) || node.x != point.x || node.y != point.y) continue;
    if (nodes.crossRefs && nodes.crossRefs[i].elementUserCount > 0) return i;
  }
  return 0;
}

std::int32_t ch_FindUsedNodeAt(const ChTopology* topology, _xy_ point) {
  if (const std::int32_t used = ch_FindUsedNodeAtStrict(topology, point)) return used;
  if (!topology || !topology->tables) return 0;
  const ChNodeGroup& nodes = topology->tables->nodes;
  std::int32_t last = 0;
  for (std::int32_t i = 1; i < nodes.count; ++i) {
    ++chart::model::detail::t_nodePositionReads;
    const ChNodeRecord& node = nodes.records[i];
    if ((node.flags & kChNodeLive) && node.x == point.x && node.y == point.y) last = i;
  }
  return last;
}

int ch_ComparePoints(const void* a, const void* b) {
  const auto& p = *static_cast<const _xy_*>(a);
  const auto& q = *static_cast<const _xy_*>(b);
  if (p.x != q.x) return p.x < q.x ? -1 : 1;
  if (p.y != q.y) return p.y < q.y ? -1 : 1;
  return 0;
}

void ch_CopyElementAttrs(const ChTopology* source, std::uint32_t kind, std::int32_t index, ChTopology* target,
                         std::int32_t targetIndex) {
  const ChIdAttrRecord* record = chart::model::idAttrRecord(source, kind, index);
  if (!record || !record->attrs) return;
  // Each value is copied out first: source and target may be one topology.
  std::vector<std::uint8_t> data;
  std::uint32_t offset = 0;
  for (std::uint16_t i = 0; i < record->attrCount && offset + 4 <= record->attrBytes; ++i) {
    const std::uint8_t* entry = record->attrs + offset;
    const auto code = static_cast<std::uint16_t>(entry[0] | entry[1] << 8);
    const auto length = static_cast<std::uint16_t>(entry[2] | entry[3] << 8);
    if (offset + 4 + length > record->attrBytes) break;
    data.assign(entry + 4, entry + 4 + length);
    // A value of no bytes still needs a pointer: null would remove the attribute.
    ch_SetElementAttr(target, kind, targetIndex, code, length ? data.data() : entry, length);
    offset += 4u + length;
  }
}
