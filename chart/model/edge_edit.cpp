#include <cstring>

#include "chart/model/change_log.h"
#include "chart/model/detail/heap_arrays.h"
#include "chart/model/detail/ref_lists.h"
#include "chart/model/detail/user_lists.h"
#include "chart/model/edit_support.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_extent.h"
#include "chart/model/element_tables.h"
#include "chart/model/ring_status.h"

namespace detail = chart::model::detail;
using chart::model::EditRecorders;
using chart::model::checkElementIndex;

namespace {

using detail::kMaxPointSet;
using detail::nodePosition;

// The largest vertex count of an edge whose geometry is set (3D point sets:
// kMaxPointSet).
constexpr std::int32_t kMaxEdgeVertices = 0x1FFFFFFC;


// A new end node given to ch_SetEdgeGeometry: negative keeps, 0 frees, a
// positive one must be live and inside the extent.
int checkNewEnd(const ChTopology* topology, std::int32_t node) {
  if (node <= 0) return CH_OK;
  if (checkElementIndex(topology, kChKindNode, node) != CH_OK) return CH_BAD_INDEX;
  return ch_PointOutsideExtent(topology, nodePosition(topology, node)) ? CH_OUTSIDE : CH_OK;
}

// What ch_SetEdgeGeometry does with the vertex array.
enum class VertexPlan {
  Keep,     // n < 0: the vertices stay
  Grow,     // a new, larger array
  Same,     // the same count and inner points: nothing (z may be rewritten)
  InPlace,  // points (and z) written into the present array
};

bool sameInnerPoints(const ChEdgeRecord& record, std::int32_t offset, std::int32_t n, const _xy_* points) {
  if (!points || n == 0) return true;
  return std::memcmp(record.vertices + offset, points, 8 * static_cast<std::size_t>(n)) == 0;
}

// Moves one end of an edge to another node in the node lists already
// prepared, or re-sets the end vertex to its unchanged node. True when both
// the old and the new node exist and lie apart (the edge's shape moved).
bool relinkEnd(ChTopology* topology, ChEdgeRecord& record, bool beginSide, std::int32_t node) {
  std::int32_t& field = beginSide ? record.beginNode : record.endNode;
  const std::int32_t old = field;
  _xy_* endVertex = nullptr;
  if (record.vertexCount > 0) endVertex = beginSide ? &record.vertices[0] : &record.vertices[record.vertexCount - 1];
  ChNodeRecord* nodes = topology->tables->nodes.records;
  if (node == old) {
    if (node != 0 && endVertex) *endVertex = nodePosition(topology, node);
    return false;
  }
  field = node;
  if (old != 0) {
    const ChCrossRef& users = topology->tables->nodes.crossRefs[old];
    if (users.elementUserCount == 0) nodes[old].flags &= static_cast<std::uint8_t>(~kChNodeConnected);
  }
  if (node == 0) return false;
  nodes[node].flags |= kChNodeConnected;
  if (endVertex) *endVertex = nodePosition(topology, node);
  return old != 0 && !(nodePosition(topology, old) == nodePosition(topology, node));
}

// One ch_SetEdgeGeometry call, worked out before anything changes.
struct EdgeGeometryChange {
  std::int32_t edge = 0;
  std::int32_t newBegin = 0;
  std::int32_t newEnd = 0;
  std::int32_t n = 0;  // inner points given; negative keeps the vertices
  const _xy_* points = nullptr;
  const std::int32_t* z = nullptr;
  bool is3D = false;
  VertexPlan plan = VertexPlan::Keep;
  std::int32_t newCount = 0;
  std::int32_t offset = 0;  // 1 when a begin node's vertex comes first

  bool givenPoints() const { return n > 0 && points; }
  bool replacing() const { return plan == VertexPlan::Grow || plan == VertexPlan::InPlace; }
  std::size_t innerBytes() const { return 8 * static_cast<std::size_t>(n > 0 ? n : 0); }
};

int checkEdgeGeometryCall(const ChTopology* topology, std::int32_t edge, std::int32_t begin, std::int32_t end) {
  if (!detail::hasTables(topology)) return CH_BAD_TABLES;
  if (checkElementIndex(topology, kChKindEdge, edge) != CH_OK) return CH_BAD_INDEX;
  for (const std::int32_t node : {begin, end}) {
    const int checked = checkNewEnd(topology, node);
    if (checked != CH_OK) return checked;
  }
  // Relinking an end reads and changes the nodes' edge lists.
  if (!detail::hasCrossRefs(topology) || !topology->tables->nodes.crossRefs) return CH_BAD_TABLES;
  return CH_OK;
}

// Decides what happens to the vertex array.
int planVertices(const ChEdgeRecord& record, EdgeGeometryChange& change) {
  change.newCount = record.vertexCount;
  change.offset = change.newBegin != 0 ? 1 : 0;
  if (change.n < 0) return CH_OK;
  if (change.n > kMaxEdgeVertices - 2) return CH_NO_MEMORY;
  change.newCount = change.n + change.offset + (change.newEnd != 0 ? 1 : 0);
  if (change.newCount > record.vertexCount)
    change.plan = VertexPlan::Grow;
  else if (change.newCount == record.vertexCount && sameInnerPoints(record, change.offset, change.n, change.points))
    change.plan = VertexPlan::Same;
  else
    change.plan = VertexPlan::InPlace;
  // Written in place, a 3D edge's depths must come with the points.
  if (change.is3D && change.plan == VertexPlan::InPlace && !change.z) return CH_EMPTY_LIST;
  return CH_OK;
}

void journalEdgeGeometry(detail::JournalEntry& entry, const EdgeGeometryChange& change, std::int32_t begin,
                         std::int32_t end) {
  entry.i32(change.edge);
  entry.i32(begin);
  entry.i32(end);
  entry.i32(change.n);
  if (change.givenPoints()) entry.points(change.points, change.n);
}

// Queues the edge's move between the old and new end nodes' edge lists.
bool queueEndNodeLists(ChTopology* topology, detail::UserListEdit& nodeLists, const ChEdgeRecord& record,
                       const EdgeGeometryChange& change) {
  ChElementTables* t = topology->tables;
  const auto edge = static_cast<std::uint32_t>(change.edge);
  auto relist = [&](std::int32_t oldNode, std::int32_t newNode) {
    if (oldNode == newNode) return;
    if (oldNode != 0) nodeLists.remove(&t->nodes.crossRefs[oldNode], detail::kMatchWhole, edge, kChKindNode, oldNode);
    if (newNode != 0) nodeLists.add(&t->nodes.crossRefs[newNode], edge, kChKindNode, newNode);
  };
  if (!nodeLists.start(4)) return false;
  relist(record.beginNode, change.newBegin);
  relist(record.endNode, change.newEnd);
  return true;
}

// Writes the vertices as planned; a grown array (allocated beforehand)
// replaces the old one.
void writeVertices(ChTopology* topology, ChEdgeRecord& record, const EdgeGeometryChange& change, _xy_* grown) {
  const auto depthBytes = 4 * static_cast<std::size_t>(change.newCount);
  switch (change.plan) {
    case VertexPlan::Keep:
      break;
    case VertexPlan::Grow: {
      if (change.givenPoints()) std::memcpy(grown + change.offset, change.points, change.innerBytes());
      ChEdgeRecord resized = record;
      resized.vertices = grown;
      resized.vertexCount = change.newCount;
      if (change.is3D && change.z) std::memcpy(chEdgeDepths(resized), change.z, depthBytes);
      detail::freeBlock(topology->elementHeap, record.vertices);
      record.vertices = grown;
      record.vertexCount = change.newCount;
      break;
    }
    case VertexPlan::Same:
      if (change.is3D && change.z) {
        std::int32_t* depths = chEdgeDepths(record);
        for (std::int32_t i = 0; i < change.newCount; ++i) {
          if (depths[i] != change.z[i]) depths[i] = change.z[i];
        }
      }
      break;
    case VertexPlan::InPlace:
      // The points may be the edge's own, where a split keeps the first ones.
      if (change.givenPoints()) std::memmove(record.vertices + change.offset, change.points, change.innerBytes());
      record.vertexCount = change.newCount;
      if (change.is3D) std::memcpy(chEdgeDepths(record), change.z, depthBytes);
      break;
  }
}

}  // namespace

int ch_SetEdgeGeometry(ChTopology* topology, std::int32_t edge, std::int32_t begin, std::int32_t end,
                       std::int32_t n, const _xy_* points, const std::int32_t* z) {
  if (const int checked = checkEdgeGeometryCall(topology, edge, begin, end); checked != CH_OK) return checked;
  ChElementTables* t = topology->tables;
  ChEdgeRecord& record = t->edges.records[edge];
  EdgeGeometryChange change;
  change.edge = edge;
  change.newBegin = begin < 0 ? record.beginNode : begin;
  change.newEnd = end < 0 ? record.endNode : end;
  change.n = n;
  change.points = points;
  change.z = z;
  change.is3D = record.flags & kChEdge3D;
  if (const int planned = planVertices(record, change); planned != CH_OK) return planned;

  detail::JournalEntry entry(topology, kChJournalModify, kChKindEdge,
                             16 + (change.givenPoints() ? 8 * static_cast<std::size_t>(n) : 0));
  if (entry.failed()) return CH_NO_MEMORY;
  journalEdgeGeometry(entry, change, begin, end);
  const int before = detail::callRecorder(topology, &EditRecorders::edgeGeometryClearing, edge, change.replacing());
  if (before != CH_OK) return before;

  // Everything that needs memory is had before anything changes.
  _xy_* grown = nullptr;
  if (change.plan == VertexPlan::Grow) {
    grown = static_cast<_xy_*>(Tool_HeapCalloc(topology->elementHeap, static_cast<std::size_t>(change.newCount),
                                               change.is3D ? 12 : 8));
    if (!grown) return CH_NO_MEMORY;
  }
  const bool beginChanged = change.newBegin != record.beginNode;
  const bool endChanged = change.newEnd != record.endNode;
  detail::UserListEdit nodeLists(topology);
  detail::StatusCascade cascade(topology);
  if (!queueEndNodeLists(topology, nodeLists, record, change) || !nodeLists.prepare() || !cascade.reserve()) {
    detail::freeBlock(topology->elementHeap, grown);
    return CH_NO_MEMORY;
  }

  writeVertices(topology, record, change, grown);
  nodeLists.commit();
  const bool beginMoved = relinkEnd(topology, record, true, change.newBegin);
  const bool endMoved = relinkEnd(topology, record, false, change.newEnd);

  // A new end node changes the ring and chain state even where no point moved.
  const bool verticesChanged = change.replacing();
  if (verticesChanged || beginMoved || endMoved || beginChanged || endChanged) {
    const bool boxChanged = ch_UpdateEdgeExtent(topology, edge) != 0;
    ch_UpdateEdgeClosure(topology, edge);
    cascade.addEdgeUsers(edge);
    cascade.run(boxChanged);
  }
  entry.commit();
  ++t->modifications;
  const int after =
      detail::callRecorder(topology, &EditRecorders::edgeGeometrySet, edge, beginChanged, endChanged, verticesChanged);
  chart::model::notifyElementChange(topology, kChKindEdge, edge, 0);
  return after;
}

namespace {

// The line holding the edge where a split may insert its new part in one
// step: the edge's only user, on no area, with every other edge of it on it
// alone. Then ch_EditLine would leave every user list as it is but the new
// part's (the unchanged references at both ends are kept). 0 when the edge is
// on no line; -1 otherwise.
std::int32_t soleLineOf(const ChTopology* topology, std::int32_t edge) {
  const ChElementTables* t = topology->tables;
  const ChCrossRef& users = t->edges.crossRefs[edge];
  if (users.elementUserCount == 0) return 0;
  const std::uint32_t user = users.elementUsers[0];
  const std::int32_t line = chRefIndex(user);
  if (users.elementUserCount != 1 || user != chMakeRef(line, kChKindLine) ||
      checkElementIndex(topology, kChKindLine, line) != CH_OK || !detail::lineHoldsItsEdgesAlone(topology, line))
    return -1;
  return line;
}

std::int32_t firstEntry(const ChCrossRef& users, std::uint32_t value) {
  for (std::int32_t i = 0; i < users.elementUserCount; ++i)
    if (users.elementUsers[i] == value) return i;
  return -1;
}

// The exact-size lists and references a split installs, all had before
// anything changes and filled once the new part has its index; those not
// installed are freed.
class SplitBlocks {
 public:
  explicit SplitBlocks(ToolHeap* heap) : m_heap(heap) {}
  ~SplitBlocks() {
    for (void* block : {static_cast<void*>(nodeUsers), static_cast<void*>(lineRefs), static_cast<void*>(partUsers)})
      detail::freeBlock(m_heap, block);
  }
  SplitBlocks(const SplitBlocks&) = delete;
  SplitBlocks& operator=(const SplitBlocks&) = delete;

  bool take(std::int32_t nodeUserCount, const ChLineRecord* line) {
    nodeUsers = takeList(nodeUserCount + 2);
    if (!nodeUsers || !line) return nodeUsers != nullptr;
    lineRefs = takeList(line->refCount + 1);
    partUsers = takeList(1);
    return lineRefs && partUsers;
  }

  // The node's edges, then the part, then the edge: the part was made from
  // the node, then the edge was ended there.
  void fillNodeUsers(const ChCrossRef& node, std::uint32_t part, std::uint32_t edge) {
    copy(nodeUsers, node.elementUsers, node.elementUserCount);
    nodeUsers[node.elementUserCount] = part;
    nodeUsers[node.elementUserCount + 1] = edge;
  }

  // The line's references with the part's after (before, reversed) each of
  // the edge's, as stored; the part lists the line.
  void fillLineInsert(const ChLineRecord& line, std::int32_t edge, std::int32_t part, std::uint32_t lineUser) {
    std::int32_t n = 0;
    for (std::int32_t i = 0; i < line.refCount; ++i) {
      const ChElementRef ref = line.refs[i];
      const bool isEdge = chRefIndex(ref) == edge;
      const ChElementRef inserted = detail::storedLineRef(chMakeRef(part, chRefBits(ref)));
      if (isEdge && (ref & kChRefReversed)) lineRefs[n++] = inserted;
      lineRefs[n++] = ref;
      if (isEdge && !(ref & kChRefReversed)) lineRefs[n++] = inserted;
    }
    partUsers[0] = lineUser;
  }

  // Puts a made list in place of the old one, which is freed.
  template <class T>
  void install(T*& made, T*& list, std::int32_t& count, std::int32_t madeCount) {
    detail::freeBlock(m_heap, list);
    list = made;
    count = madeCount;
    made = nullptr;
  }

  std::uint32_t* nodeUsers = nullptr;
  ChElementRef* lineRefs = nullptr;
  std::uint32_t* partUsers = nullptr;

 private:
  std::uint32_t* takeList(std::int32_t count) {
    return static_cast<std::uint32_t*>(
        Tool_HeapAlloc(m_heap, static_cast<std::size_t>(count) * sizeof(std::uint32_t)));
  }
  static void copy(std::uint32_t* to, const std::uint32_t* from, std::int32_t count) {
    if (count > 0) std::memcpy(to, from, static_cast<std::size_t>(count) * sizeof(std::uint32_t));
  }

  ToolHeap* m_heap;
};

// The old end's edges lose the edge's first entry and end with the part:
// the part was added, then the edge left. The count stays, so the list is
// rewritten where it is.
void passEndToPart(ChCrossRef& end, std::int32_t entry, std::uint32_t part) {
  std::uint32_t* users = end.elementUsers;
  std::memmove(users + entry, users + entry + 1, static_cast<std::size_t>(end.elementUserCount - entry - 1) * 4);
  users[end.elementUserCount - 1] = part;
}

}  // namespace

namespace chart::model {

bool splitEdgeInTwo(ChTopology* topology, std::int32_t edge, std::int32_t node, std::int32_t n1, const _xy_* points1,
                    std::int32_t n2, const _xy_* points2, std::int32_t* added) {
  if (!detail::hasCrossRefs(topology) || !detail::editsUnwatched(topology)) return false;
  ChElementTables* t = topology->tables;
  if (!t->nodes.crossRefs || !t->edges.crossRefs || !t->lines.crossRefs) return false;
  if (checkElementIndex(topology, kChKindEdge, edge) != CH_OK || node <= 0 || checkNewEnd(topology, node) != CH_OK)
    return false;
  const ChEdgeRecord& before = t->edges.records[edge];
  const std::int32_t begin = before.beginNode, end = before.endNode;
  // Nodes that meet or a free end take the general edits' other branches.
  if ((before.flags & kChEdge3D) || begin == 0 || end <= 0 || node == begin || node == end ||
      checkNewEnd(topology, end) != CH_OK)
    return false;
  EdgeGeometryChange change;
  change.edge = edge;
  change.newBegin = begin;
  change.newEnd = node;
  change.n = n1;
  change.points = points1;
  if (planVertices(before, change) != CH_OK || change.plan == VertexPlan::Grow) return false;
  const std::int32_t line = soleLineOf(topology, edge);
  const std::int32_t endEntry = firstEntry(t->nodes.crossRefs[end], static_cast<std::uint32_t>(edge));
  if (line < 0 || endEntry < 0) return false;
  SplitBlocks blocks(topology->elementHeap);
  if (!blocks.take(t->nodes.crossRefs[node].elementUserCount, line != 0 ? &t->lines.records[line] : nullptr))
    return false;
  std::int32_t part = 0;
  if (detail::createEdgeOffLists(topology, &part, node, end, n2, points2) != CH_OK) return false;

  // Making the part may have moved the edge tables.
  ChEdgeRecord& record = t->edges.records[edge];
  ChCrossRef& nodeUsers = t->nodes.crossRefs[node];
  blocks.fillNodeUsers(nodeUsers, static_cast<std::uint32_t>(part), static_cast<std::uint32_t>(edge));
  blocks.install(blocks.nodeUsers, nodeUsers.elementUsers, nodeUsers.elementUserCount,
                 nodeUsers.elementUserCount + 2);
  passEndToPart(t->nodes.crossRefs[end], endEntry, static_cast<std::uint32_t>(part));
  writeVertices(topology, record, change, nullptr);
  relinkEnd(topology, record, true, begin);
  relinkEnd(topology, record, false, node);
  ch_UpdateEdgeExtent(topology, edge);
  ch_UpdateEdgeClosure(topology, edge);
  ++t->modifications;
  *added = part;
  if (line == 0) return true;
  ChLineRecord& lineRecord = t->lines.records[line];
  ChCrossRef& partUsers = t->edges.crossRefs[part];
  blocks.fillLineInsert(lineRecord, edge, part, chMakeRef(line, kChKindLine));
  blocks.install(blocks.lineRefs, lineRecord.refs, lineRecord.refCount, lineRecord.refCount + 1);
  blocks.install(blocks.partUsers, partUsers.elementUsers, partUsers.elementUserCount, 1);
  ch_UpdateLineExtent(topology, line);
  ch_InvalidateLine(topology, line);
  ++t->modifications;
  return true;
}

}  // namespace chart::model

int ch_SetEdgeVertices(ChTopology* topology, std::int32_t edge, std::int32_t n, const _xy_* points,
                       const std::int32_t* z) {
  if (!detail::hasTables(topology)) return CH_BAD_TABLES;
  if (n <= 0) return CH_EMPTY_LIST;
  if (checkElementIndex(topology, kChKindEdge, edge) != CH_OK) return CH_BAD_INDEX;
  if (!points || !z) return CH_EMPTY_LIST;
  if (n >= kMaxPointSet) return CH_NO_MEMORY;
  for (std::int32_t i = 0; i < n; ++i) {
    if (ch_PointOutsideExtent(topology, points[i])) return CH_OUTSIDE;
  }
  ChElementTables* t = topology->tables;
  ChEdgeRecord& record = t->edges.records[edge];
  if (!(record.flags & kChEdge3D)) return CH_WRONG_KIND;
  const std::int32_t oldCount = record.vertexCount;
  const std::size_t pointBytes = 8 * static_cast<std::size_t>(n);
  const std::size_t depthBytes = 4 * static_cast<std::size_t>(n);
  if (n == oldCount && record.vertices && std::memcmp(record.vertices, points, pointBytes) == 0 &&
      std::memcmp(chEdgeDepths(record), z, depthBytes) == 0)
    return CH_OK;
  detail::JournalEntry entry(topology, kChJournalModify, kChJournalPointSet, 8 + pointBytes + depthBytes);
  if (entry.failed()) return CH_NO_MEMORY;
  entry.i32(edge);
  entry.i32(n);
  entry.points(points, n);
  entry.values(z, n);
  if (n > oldCount) {
    auto* grown = static_cast<_xy_*>(Tool_HeapAlloc(topology->elementHeap, pointBytes + depthBytes));
    if (!grown) return CH_NO_MEMORY;
    detail::freeBlock(topology->elementHeap, record.vertices);
    record.vertices = grown;
  }
  record.vertexCount = n;
  std::memcpy(record.vertices, points, pointBytes);
  std::memcpy(chEdgeDepths(record), z, depthBytes);
  ch_UpdateEdgeExtent(topology, edge);
  entry.commit();
  ++t->modifications;
  ch_LogChange(topology, kChKindEdge, edge);
  const int recorded = detail::callRecorder(topology, &EditRecorders::edge3DPointsSet, edge, oldCount);
  chart::model::notifyElementChange(topology, kChKindEdge, edge, 0);
  return recorded;
}

int ch_MakeEdge3D(ChTopology* topology, std::int32_t edge) {
  if (!detail::hasTables(topology)) return CH_BAD_TABLES;
  if (checkElementIndex(topology, kChKindEdge, edge) != CH_OK) return CH_BAD_INDEX;
  ChElementTables* t = topology->tables;
  ChEdgeRecord& record = t->edges.records[edge];
  if (record.flags & kChEdge3D) return CH_OK;
  if (record.vertexCount > 0) {
    const auto count = static_cast<std::size_t>(record.vertexCount);
    void* grown = Tool_HeapRealloc(topology->elementHeap, record.vertices, 12 * count);
    if (!grown) return CH_NO_MEMORY;
    record.vertices = static_cast<_xy_*>(grown);
    std::memset(chEdgeDepths(record), 0, 4 * count);
  }
  record.flags |= kChEdge3D;
  ch_UpdateEdgeExtent(topology, edge);  // the degenerate rule depends on the 3D mark
  ++t->modifications;
  ch_LogChange(topology, kChKindEdge, edge);
  ++t->edges3DMade;
  return CH_OK;
}

int ch_MakeEdge2D(ChTopology* topology, std::int32_t edge) {
  if (!detail::hasTables(topology)) return CH_BAD_TABLES;
  if (checkElementIndex(topology, kChKindEdge, edge) != CH_OK) return CH_BAD_INDEX;
  ChElementTables* t = topology->tables;
  ChEdgeRecord& record = t->edges.records[edge];
  // A point set without nodes has no other form than 3D.
  if (!(record.flags & kChEdgeConnected)) return CH_WRONG_KIND;
  if (!(record.flags & kChEdge3D)) return CH_OK;
  if (record.vertexCount > 0) {
    // Giving the depths back is an economy; the points are whole without it.
    if (void* shrunk = Tool_HeapRealloc(topology->elementHeap, record.vertices,
                                        8 * static_cast<std::size_t>(record.vertexCount)))
      record.vertices = static_cast<_xy_*>(shrunk);
  }
  record.flags &= static_cast<std::uint16_t>(~kChEdge3D);
  ch_UpdateEdgeExtent(topology, edge);
  ++t->modifications;
  ch_LogChange(topology, kChKindEdge, edge);
  --t->edges3DMade;
  return CH_OK;
}
