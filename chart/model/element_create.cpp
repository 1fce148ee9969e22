#include <cstring>

#include "chart/model/change_log.h"
#include "chart/model/detail/heap_arrays.h"
#include "chart/model/detail/ref_lists.h"
#include "chart/model/detail/user_lists.h"
#include "chart/model/edit_support.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_extent.h"
#include "chart/model/element_ids.h"
#include "chart/model/element_tables.h"
#include "chart/model/ring_status.h"

namespace detail = chart::model::detail;
using chart::model::EditRecorders;
using chart::model::checkElementIndex;
using chart::model::notifyElementChange;
using chart::model::takeCreationSlot;

namespace {

using detail::kMaxPointSet;
using detail::nodePosition;

// A 2D edge's inner points at most (two node ends come on top; 3D point
// sets: kMaxPointSet).
constexpr std::int32_t kMaxEdgeInnerPoints = 0x1FFFFFFA;

// A creation that fails after taking its slot gives back a slot it took at
// the end of the table, so a failed creation leaves the tables as they were.
void giveBackSlot(ChTopology* topology, std::uint32_t kind, std::int32_t index) {
  ChElementTables* t = topology->tables;
  std::int32_t& count = kind == kChKindEdge ? t->edges.count : kind == kChKindLine ? t->lines.count : t->areas.count;
  if (index == count - 1) --count;
}

bool generatesIds(const ChTopology* topology) {
  return (topology->tables->presence & kChHasIdAttrs) && (topology->flags & kChTopoGenerateIds);
}

// Gives a new element the generated identifier of its kind mask.
void giveGeneratedId(ChTopology* topology, std::uint32_t kindMask, std::uint32_t kind, std::int32_t index) {
  if (!generatesIds(topology)) return;
  const std::uint8_t* id = ch_MakeElementId(topology, kindMask, index);
  if (id) ch_SetElementId(topology, kind, index, id);
}

// Gives a new node a generated identifier under the record name of its kind
// (isolated or connected). The name is put in the node's own copy rather than
// set for the generator: charts are built on several threads at once.
void giveGeneratedNodeId(ChTopology* topology, std::int32_t node, std::uint8_t recordName) {
  if (!generatesIds(topology)) return;
  const std::uint8_t* generated = ch_MakeElementId(topology, kChKindNode, node);
  if (!generated) return;
  std::uint8_t id[kChElementIdSize];
  std::memcpy(id, generated, sizeof id);
  id[0] = recordName;
  ch_SetElementId(topology, kChKindNode, node, id);
}

// Takes a slot for a new edge whose vertex array is made; when no slot can be
// had the array is freed.
int takeEdgeSlot(ChTopology* topology, _xy_* vertices, std::int32_t* edge) {
  const int slot = takeCreationSlot(topology, kChKindEdge, edge);
  if (slot != CH_OK) detail::freeBlock(topology->elementHeap, vertices);
  return slot;
}

// Makes slot `edge` a fresh live edge with the generated identifier of kindMask.
ChEdgeRecord& startLiveEdge(ChTopology* topology, std::int32_t edge, std::uint32_t kindMask) {
  ChElementTables* t = topology->tables;
  ++t->edges.live;
  ChEdgeRecord& record = t->edges.records[edge];
  record = ChEdgeRecord{};
  record.flags = kChElemLive;
  giveGeneratedId(topology, kindMask, kChKindEdge, edge);
  detail::clearProblemPoint(t->edges.problemPoints, edge);
  return record;
}

// Gives a new live edge, whose slot was taken and whose vertex array of its
// nodes and n points (and depths) was allocated, its nodes and points; its
// nodes' edge lists are the caller's.
void fillConnectedEdge(ChTopology* topology, std::int32_t edge, std::int32_t begin, std::int32_t end, std::int32_t n,
                       const _xy_* points, const std::int32_t* z, _xy_* vertices) {
  ChElementTables* t = topology->tables;
  for (const std::int32_t node : {begin, end}) {
    if (node != 0 && detail::hasCrossRefs(topology)) t->nodes.records[node].flags |= kChNodeConnected;
  }
  ChEdgeRecord& record = t->edges.records[edge];
  record.beginNode = begin;
  record.endNode = end;
  std::int32_t v = 0;
  if (begin != 0) vertices[v++] = nodePosition(topology, begin);
  if (n > 0) {
    if (points) std::memcpy(vertices + v, points, 8 * static_cast<std::size_t>(n));
    else std::memset(vertices + v, 0, 8 * static_cast<std::size_t>(n));
    v += n;
  }
  if (end != 0) vertices[v++] = nodePosition(topology, end);
  record.vertices = vertices;
  record.vertexCount = v;
  record.flags |= kChEdgeConnected;
  if (z) {
    record.flags |= kChEdge3D;
    if (v > 0) std::memcpy(chEdgeDepths(record), z, 4 * static_cast<std::size_t>(v));
  }
  ch_UpdateEdgeExtent(topology, edge);
  ch_UpdateEdgeClosure(topology, edge);
  ++t->modifications;
  ++t->connectedEdgesMade;
}

int createNode(ChTopology* topology, std::int32_t* index, _xy_ point, std::uint8_t recordName) {
  if (!detail::hasTables(topology)) return CH_BAD_TABLES;
  if (ch_PointOutsideExtent(topology, point)) return CH_OUTSIDE;
  detail::JournalEntry entry(topology, kChJournalCreate, kChKindNode, 8);
  if (entry.failed()) return CH_NO_MEMORY;
  entry.i32(point.x);
  entry.i32(point.y);
  std::int32_t node = 0;
  const int slot = takeCreationSlot(topology, kChKindNode, &node);
  if (slot != CH_OK) return slot;
  ChElementTables* t = topology->tables;
  ++t->nodes.live;
  t->nodes.records[node] = ChNodeRecord{kChNodeLive, point.x, point.y};
  giveGeneratedNodeId(topology, node, recordName);
  entry.commit();
  if (index) *index = node;
  ++t->modifications;
  ch_LogChange(topology, kChKindNode, node);
  const int recorded = detail::callRecorder(topology, &EditRecorders::nodeCreated, node);
  notifyElementChange(topology, kChKindNode, node, 1);
  return recorded;
}

// The node end of a new edge: 0 (free) or a live node inside the extent.
int checkEdgeEnd(const ChTopology* topology, std::int32_t node) {
  if (node == 0) return CH_OK;
  if (checkElementIndex(topology, kChKindNode, node) != CH_OK) return CH_BAD_INDEX;
  const ChNodeRecord& record = topology->tables->nodes.records[node];
  return ch_PointOutsideExtent(topology, _xy_{record.x, record.y}) ? CH_OUTSIDE : CH_OK;
}


// Makes a new line or area record: the creation of both kinds.
int createRefElement(ChTopology* topology, std::int32_t* index, std::int32_t n, const ChElementRef* refs,
                     std::uint32_t kind) {
  if (!detail::hasTables(topology)) return CH_BAD_TABLES;
  if (n < 0 || (n > 0 && !refs)) return CH_EMPTY_LIST;
  const bool isLine = kind == kChKindLine;
  // The references are checked before anything changes, so a refused list
  // leaves the tables as they were.
  const int checked = isLine ? detail::checkLineRefs(topology, n, refs) : detail::checkAreaRefs(topology, n, refs);
  if (checked != CH_OK) return checked;
  detail::JournalEntry entry(topology, kChJournalCreate, static_cast<std::uint8_t>(kind),
                             4 + 4 * static_cast<std::size_t>(n));
  if (entry.failed()) return CH_NO_MEMORY;
  entry.i32(n);
  entry.refs(refs, n);
  std::int32_t element = 0;
  const int slot = takeCreationSlot(topology, kind, &element);
  if (slot != CH_OK) return slot;
  ChElementTables* t = topology->tables;
  std::int32_t& live = isLine ? t->lines.live : t->areas.live;
  ++live;
  if (isLine) {
    t->lines.records[element].flags = kChElemLive;
    detail::clearProblemPoint(t->lines.problemPoints, element);
  } else {
    t->areas.records[element].flags = kChElemLive;
    detail::clearProblemPoint(t->areas.problemPoints, element);
  }
  if (n > 0) {
    const int installed = isLine ? detail::replaceLineRefs(topology, element, n, refs)
                                 : detail::replaceAreaRefs(topology, element, n, refs);
    if (installed != CH_OK) {
      if (isLine) t->lines.records[element] = ChLineRecord{};
      else t->areas.records[element] = ChAreaRecord{};
      --live;
      giveBackSlot(topology, kind, element);
      return installed;
    }
  }
  if (isLine) {
    ch_UpdateLineExtent(topology, element);
    ch_InvalidateLine(topology, element);
  } else {
    ch_RefreshAreaRings(topology, element);
  }
  entry.commit();
  if (index) *index = element;
  ++t->modifications;
  notifyElementChange(topology, kind, element, 1);
  return CH_OK;
}

}  // namespace

int ch_CreateNode(ChTopology* topology, std::int32_t* index, _xy_ point) {
  return createNode(topology, index, point, kChRecordIsolatedNode);
}

int ch_CreateConnectedNode(ChTopology* topology, std::int32_t* index, _xy_ point) {
  return createNode(topology, index, point, kChRecordConnectedNode);
}

int ch_CreateEdge(ChTopology* topology, std::int32_t* index, std::int32_t begin, std::int32_t end, std::int32_t n,
                  const _xy_* points, const std::int32_t* z) {
  if (!detail::hasTables(topology)) return CH_BAD_TABLES;
  for (const std::int32_t node : {begin, end}) {
    const int checked = checkEdgeEnd(topology, node);
    if (checked != CH_OK) return checked;
  }
  if (n < 0 || n > kMaxEdgeInnerPoints) return CH_NO_MEMORY;
  const std::size_t pointBytes = points ? 8 * static_cast<std::size_t>(n) : 0;
  detail::JournalEntry entry(topology, kChJournalCreate, kChKindEdge, 12 + pointBytes);
  if (entry.failed()) return CH_NO_MEMORY;
  entry.i32(begin);
  entry.i32(end);
  entry.i32(n);
  entry.points(points, n);

  const std::int32_t vertexCount = n + (begin != 0 ? 1 : 0) + (end != 0 ? 1 : 0);
  const std::size_t vertexBytes = static_cast<std::size_t>(vertexCount) * (z ? 12 : 8);
  auto* vertices = static_cast<_xy_*>(vertexCount > 0 ? Tool_HeapAlloc(topology->elementHeap, vertexBytes) : nullptr);
  if (vertexCount > 0 && !vertices) return CH_NO_MEMORY;
  std::int32_t edge = 0;
  const int slot = takeEdgeSlot(topology, vertices, &edge);
  if (slot != CH_OK) return slot;
  ChElementTables* t = topology->tables;
  // The nodes' new edge lists are made before anything changes.
  detail::UserListEdit nodeLists(topology);
  if (detail::hasCrossRefs(topology) && t->nodes.crossRefs) {
    bool ok = nodeLists.start(2);
    if (ok && begin != 0) nodeLists.add(&t->nodes.crossRefs[begin], static_cast<std::uint32_t>(edge), kChKindNode, begin);
    if (ok && end != 0) nodeLists.add(&t->nodes.crossRefs[end], static_cast<std::uint32_t>(edge), kChKindNode, end);
    if (!ok || !nodeLists.prepare()) {
      detail::freeBlock(topology->elementHeap, vertices);
      giveBackSlot(topology, kChKindEdge, edge);
      return CH_NO_MEMORY;
    }
  }

  startLiveEdge(topology, edge, kChKindEdge);
  entry.commit();

  nodeLists.commit();
  fillConnectedEdge(topology, edge, begin, end, n, points, z, vertices);
  if (index) *index = edge;
  const int recorded = detail::callRecorder(topology, &EditRecorders::edgeCreated, edge);
  notifyElementChange(topology, kChKindEdge, edge, 1);
  return recorded;
}

namespace chart::model::detail {

int createEdgeOffLists(ChTopology* topology, std::int32_t* index, std::int32_t begin, std::int32_t end, std::int32_t n,
                       const _xy_* points) {
  if (n < 0 || n > kMaxEdgeInnerPoints) return CH_NO_MEMORY;
  const std::int32_t vertexCount = n + (begin != 0 ? 1 : 0) + (end != 0 ? 1 : 0);
  auto* vertices = static_cast<_xy_*>(
      vertexCount > 0 ? Tool_HeapAlloc(topology->elementHeap, static_cast<std::size_t>(vertexCount) * 8) : nullptr);
  if (vertexCount > 0 && !vertices) return CH_NO_MEMORY;
  std::int32_t edge = 0;
  const int slot = takeEdgeSlot(topology, vertices, &edge);
  if (slot != CH_OK) return slot;
  startLiveEdge(topology, edge, kChKindEdge);
  fillConnectedEdge(topology, edge, begin, end, n, points, nullptr, vertices);
  *index = edge;
  return CH_OK;
}

}  // namespace chart::model::detail

int ch_CreateEdge3D(ChTopology* topology, std::int32_t* index, std::int32_t n, const _xy_* points,
                    const std::int32_t* z) {
  if (!detail::hasTables(topology)) return CH_BAD_TABLES;
  if (n < 0 || n >= kMaxPointSet) return CH_NO_MEMORY;
  if (n > 0 && (!points || !z)) return CH_EMPTY_LIST;
  for (std::int32_t i = 0; i < n; ++i) {
    if (ch_PointOutsideExtent(topology, points[i])) return CH_OUTSIDE;
  }
  const std::size_t payload = 4 + (points ? 8 * static_cast<std::size_t>(n) : 0) + (z ? 4 * static_cast<std::size_t>(n) : 0);
  detail::JournalEntry entry(topology, kChJournalCreate, kChJournalPointSet, payload);
  if (entry.failed()) return CH_NO_MEMORY;
  entry.i32(n);
  entry.points(points, n);
  entry.values(z, n);
  _xy_* vertices = nullptr;
  if (n > 0) {
    vertices = static_cast<_xy_*>(Tool_HeapAlloc(topology->elementHeap, 12 * static_cast<std::size_t>(n)));
    if (!vertices) return CH_NO_MEMORY;
  }
  std::int32_t edge = 0;
  const int slot = takeEdgeSlot(topology, vertices, &edge);
  if (slot != CH_OK) return slot;
  ChElementTables* t = topology->tables;
  ChEdgeRecord& record = startLiveEdge(topology, edge, kChKind3DEdge);
  // The 3D mark first: the extent's degenerate rule treats a single sounding
  // as a real element, as the topology reader does when the chart comes back.
  record.flags |= kChEdge3D;
  if (n > 0) {
    record.vertices = vertices;
    record.vertexCount = n;
    std::memcpy(vertices, points, 8 * static_cast<std::size_t>(n));
    std::memcpy(chEdgeDepths(record), z, 4 * static_cast<std::size_t>(n));
    ch_UpdateEdgeExtent(topology, edge);
  }
  entry.commit();
  if (index) *index = edge;
  ++t->modifications;
  ch_LogChange(topology, kChKindEdge, edge);
  ++t->edges3DMade;
  const int recorded = detail::callRecorder(topology, &EditRecorders::edge3DCreated, edge);
  notifyElementChange(topology, kChKindEdge, edge, 1);
  return recorded;
}

int ch_CreateLine(ChTopology* topology, std::int32_t* index, std::int32_t n, const ChElementRef* refs) {
  return createRefElement(topology, index, n, refs, kChKindLine);
}

int ch_CreateArea(ChTopology* topology, std::int32_t* index, std::int32_t n, const ChElementRef* refs) {
  return createRefElement(topology, index, n, refs, kChKindArea);
}
