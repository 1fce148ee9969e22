/*
 * Removes nodes, edges, lines and areas from the chart tables: one at a time, with the parts they
 * leave unused, or in a single sweep. The single deletions share one path: check the index and the
 * users, open a journal entry, leave the user lists of what the element refers to, free and empty
 * the slot, then commit, log and notify. The deep deletions save the references first, delete the
 * element, then remove each part nothing uses any more. The sweep first notes a verdict per slot
 * without touching the tables, then edits the lists of staying elements, and only then releases
 * the rest.
 */
#include <cstring>
#include <new>
#include <vector>

#include "chart/model/change_log.h"
#include "chart/model/detail/element_purge.h"
#include "chart/model/detail/heap_arrays.h"
#include "chart/model/detail/ref_lists.h"
#include "chart/model/detail/user_lists.h"
#include "chart/model/edit_support.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_tables.h"
#include "chart/model/list_copy.h"
#include "chart/model/scratch_cache.h"

namespace detail = chart::model::detail;
using chart::model::EditRecorders;
using chart::model::checkElementIndex;
using chart::model::isLiveElement;
using chart::model::notifyElementChange;

namespace {

// The checks every deletion starts with: tables, index, the lists that tell
// whether the element is still used.
int checkDeletion(const ChTopology* topology, std::uint32_t kind, std::int32_t index) {
  if (!detail::hasTables(topology)) return CH_BAD_TABLES;
  if (checkElementIndex(topology, kind, index) != CH_OK) return CH_BAD_INDEX;
  // Without cross references nobody can tell whether the element is still used, so the deletion is
  // refused instead of leaving dangling references.
  return detail::hasCrossRefs(topology) ? CH_OK : CH_BAD_TABLES;
}

bool inUse(const ChCrossRef* crossRefs, std::int32_t index) {
  return crossRefs && (crossRefs[index].elementUserCount > 0 || crossRefs[index].featureUserCount > 0);
}

// Clears an entry unless it is zero already (see entryIsZero).
template <class T>
void clearEntry(T& entry) {
  if (!chart::model::entryIsZero(entry)) entry = T{};
}

void freeAttributes(ChTopology* topology, ChIdAttrRecord* idAttrs, std::int32_t index) {
  if (!idAttrs) return;
  detail::freeBlock(topology->elementHeap, idAttrs[index].attrs);
  clearEntry(idAttrs[index]);
}

template <class T>
void zeroEntry(T* table, std::int32_t index) {
  if (table) clearEntry(table[index]);
}

// What is left of a deletion once its element is out of every user list: the
// element's own blocks freed, its slot emptied and offered to the next creation.
// A line or area's reference list is freed here, its users having let go.
void releaseNode(ChTopology* topology, std::int32_t node) {
  ChElementTables* t = topology->tables;
  freeAttributes(topology, t->nodes.idAttrs, node);
  t->nodes.records[node] = ChNodeRecord{};
  // The node's user list must be freed or empty by now: zeroing the cross reference drops the
  // elementUsers pointer without freeing it. The same holds for the other release functions.
  zeroEntry(t->nodes.crossRefs, node);
  --t->nodes.live;
  chart::model::noteFreedSlot(t, kChKindNode, node);
}

void releaseEdge(ChTopology* topology, std::int32_t edge) {
  ChElementTables* t = topology->tables;
  detail::freeBlock(topology->elementHeap, t->edges.records[edge].vertices);
  freeAttributes(topology, t->edges.idAttrs, edge);
  t->edges.records[edge] = ChEdgeRecord{};
  zeroEntry(t->edges.crossRefs, edge);
  detail::clearProblemPoint(t->edges.problemPoints, edge);
  --t->edges.live;
  chart::model::noteFreedSlot(t, kChKindEdge, edge);
}

// Lines and areas keep the same tables: records holding references, sides, problem points.
template <class Table>
void releaseRefHolder(ChTopology* topology, Table& table, std::uint32_t kind, std::int32_t index) {
  // In the sweep the record still owns its list at this point; the list goes before the record
  // that points to it is emptied.
  detail::freeBlock(topology->elementHeap, table.records[index].refs);
  table.records[index] = {};
  zeroEntry(table.crossRefs, index);
  zeroEntry(table.side, index);
  detail::clearProblemPoint(table.problemPoints, index);
  --table.live;
  chart::model::noteFreedSlot(topology->tables, kind, index);
}

void releaseLine(ChTopology* topology, std::int32_t line) {
  releaseRefHolder(topology, topology->tables->lines, kChKindLine, line);
}

void releaseArea(ChTopology* topology, std::int32_t area) {
  releaseRefHolder(topology, topology->tables->areas, kChKindArea, area);
}

// Copies a reference list into a scratch block (null for an empty list).
ChElementRef* scratchCopy(ChTopology* topology, const ChElementRef* refs, std::int32_t count, bool* failed) {
  *failed = false;
  // Null with *failed false means an empty list, null with *failed true means no memory, so
  // callers must test the flag and not the pointer.
  if (count <= 0) return nullptr;
  auto* copy =
      static_cast<ChElementRef*>(ch_TempAlloc(topology, static_cast<std::size_t>(count) * sizeof(ChElementRef)));
  if (!copy) {
    *failed = true;
    return nullptr;
  }
  std::memcpy(copy, refs, static_cast<std::size_t>(count) * sizeof(ChElementRef));
  return copy;
}

// Whether a part can go now. An already deleted element answers false, so a part listed twice is
// not deleted twice. Any kind but node and edge is looked up among the lines, so areas must not be
// passed.
bool unused(const ChTopology* topology, std::uint32_t kind, std::int32_t index) {
  if (!isLiveElement(topology, kind, index)) return false;
  const ChElementTables* t = topology->tables;
  const ChCrossRef* crossRefs = kind == kChKindNode   ? t->nodes.crossRefs
                                : kind == kChKindEdge ? t->edges.crossRefs
                                                      : t->lines.crossRefs;
  return !inUse(crossRefs, index);
}

}  // namespace

int ch_DeleteNode(ChTopology* topology, std::int32_t node) {
  const int checked = checkDeletion(topology, kChKindNode, node);
  if (checked != CH_OK) return checked;
  ChElementTables* t = topology->tables;
  if (inUse(t->nodes.crossRefs, node)) return CH_IN_USE;
  detail::JournalEntry entry(topology, kChJournalDelete, kChKindNode, 4);
  if (entry.failed()) return CH_NO_MEMORY;
  entry.i32(node);
  // The recorder runs while the node is intact and can refuse the deletion; the node's record has
  // not been touched when it does.
  const int recorded = detail::callRecorder(topology, &EditRecorders::nodeDeleted, node);
  if (recorded != CH_OK) return recorded;
  releaseNode(topology, node);
  entry.commit();
  ++t->modifications;
  ch_LogChange(topology, kChKindNode, node);
  notifyElementChange(topology, kChKindNode, node, -1);
  return CH_OK;
}

int ch_DeleteEdge(ChTopology* topology, std::int32_t edge) {
  const int checked = checkDeletion(topology, kChKindEdge, edge);
  if (checked != CH_OK) return checked;
  ChElementTables* t = topology->tables;
  if (inUse(t->edges.crossRefs, edge)) return CH_IN_USE;
  ChEdgeRecord& record = t->edges.records[edge];
  detail::JournalEntry entry(topology, kChJournalDelete, kChKindEdge, 4);
  if (entry.failed()) return CH_NO_MEMORY;
  entry.i32(edge);
  // The recorder names the edge by its identifier, so it runs while the
  // records are still there.
  const int recorded = detail::callRecorder(topology, &EditRecorders::edgeDeleted, edge);
  if (recorded != CH_OK) return recorded;
  const bool connected = record.flags & kChEdgeConnected;
  detail::UserListEdit nodeLists(topology);
  // Only connected edges are listed at their end nodes, so for others there is no list to edit.
  if (connected && t->nodes.crossRefs) {
    bool ok = nodeLists.start(2);
    for (const std::int32_t node : {record.beginNode, record.endNode}) {
      if (ok && node > 0 && node < t->nodes.count)
        nodeLists.remove(&t->nodes.crossRefs[node], detail::kMatchWhole, static_cast<std::uint32_t>(edge),
                         kChKindNode, node);
    }
    // What can fail happens in prepare, before a list is changed, so running out of memory leaves
    // both nodes' lists as they were.
    if (!ok || !nodeLists.prepare()) return CH_NO_MEMORY;
    nodeLists.commit();
    // The counts are read after commit, so 0 means this was the node's last edge. A node that
    // still has other edges stays marked connected. When both ends are the same node, the second
    // pass changes nothing.
    for (const std::int32_t node : {record.beginNode, record.endNode}) {
      if (node > 0 && node < t->nodes.count && t->nodes.crossRefs[node].elementUserCount == 0)
        t->nodes.records[node].flags &= static_cast<std::uint8_t>(~kChNodeConnected);
    }
  }
  releaseEdge(topology, edge);
  entry.commit();
  ++t->modifications;
  ch_LogChange(topology, kChKindEdge, edge);
  notifyElementChange(topology, kChKindEdge, edge, -1);
  return CH_OK;
}

int ch_DeleteLine(ChTopology* topology, std::int32_t line) {
  const int checked = checkDeletion(topology, kChKindLine, line);
  if (checked != CH_OK) return checked;
  ChElementTables* t = topology->tables;
  if (inUse(t->lines.crossRefs, line)) return CH_IN_USE;
  detail::JournalEntry entry(topology, kChJournalDelete, kChKindLine, 4);
  if (entry.failed()) return CH_NO_MEMORY;
  entry.i32(line);
  // An empty replacement takes the line out of the user lists of the elements it refers to. It has
  // to succeed before the slot is emptied, or they would go on listing a line that is gone.
  const int cleared = detail::replaceLineRefs(topology, line, 0, nullptr);
  if (cleared != CH_OK) return cleared;
  releaseLine(topology, line);
  entry.commit();
  ++t->modifications;
  ch_LogChange(topology, kChKindLine, line);
  notifyElementChange(topology, kChKindLine, line, -1);
  return CH_OK;
}

int ch_DeleteArea(ChTopology* topology, std::int32_t area) {
  const int checked = checkDeletion(topology, kChKindArea, area);
  if (checked != CH_OK) return checked;
  ChElementTables* t = topology->tables;
  // Only feature users are checked: areas are the top kind, and no element refers to one.
  if (t->areas.crossRefs && t->areas.crossRefs[area].featureUserCount > 0) return CH_IN_USE;
  detail::JournalEntry entry(topology, kChJournalDelete, kChKindArea, 4);
  if (entry.failed()) return CH_NO_MEMORY;
  entry.i32(area);
  const int cleared = detail::replaceAreaRefs(topology, area, 0, nullptr);
  if (cleared != CH_OK) return cleared;
  releaseArea(topology, area);
  entry.commit();
  ++t->modifications;
  ch_LogChange(topology, kChKindArea, area);
  notifyElementChange(topology, kChKindArea, area, -1);
  return CH_OK;
}

int ch_DeleteEdgeAndNodes(ChTopology* topology, std::int32_t edge) {
  if (!detail::hasTables(topology)) return CH_BAD_TABLES;
  if (checkElementIndex(topology, kChKindEdge, edge) != CH_OK) return CH_BAD_INDEX;
  const ChEdgeRecord& record = topology->tables->edges.records[edge];
  // The ends are read now because ch_DeleteEdge empties the record this reference points at.
  const std::int32_t begin = record.beginNode;
  const std::int32_t end = record.endNode;
  const int deleted = ch_DeleteEdge(topology, edge);
  if (deleted != CH_OK) return deleted;
  int result = CH_OK;
  for (const std::int32_t node : {begin, end}) {
    // The edge is already off the nodes' lists here, so a node with no other users can go. For an
    // edge closed on node 7, the first pass deletes the node and the second finds it no longer
    // live and skips it.
    if (node == 0 || !unused(topology, kChKindNode, node)) continue;
    const int status = ch_DeleteNode(topology, node);
    // The first failure is the one reported, yet the other node is still tried.
    if (result == CH_OK) result = status;
  }
  return result;
}

int ch_DeleteLineDeep(ChTopology* topology, std::int32_t line) {
  if (!detail::hasTables(topology)) return CH_BAD_TABLES;
  if (checkElementIndex(topology, kChKindLine, line) != CH_OK) return CH_BAD_INDEX;
  const ChLineRecord& record = topology->tables->lines.records[line];
  // Both the count and the references are taken before ch_DeleteLine, which empties the record.
  const std::int32_t count = record.refCount;
  bool failed = false;
  ChElementRef* refs = scratchCopy(topology, record.refs, count, &failed);
  if (failed) return CH_NO_MEMORY;
  int result = ch_DeleteLine(topology, line);
  if (result == CH_OK) {
    for (std::int32_t i = 0; i < count; ++i) {
      const std::int32_t edge = chRefIndex(refs[i]);
      if (!unused(topology, kChKindEdge, edge)) continue;
      const int status = ch_DeleteEdgeAndNodes(topology, edge);
      if (result == CH_OK) result = status;
    }
  }
  if (refs) ch_TempFree(topology, refs);
  return result;
}

int ch_DeleteAreaDeep(ChTopology* topology, std::int32_t area) {
  if (!detail::hasTables(topology)) return CH_BAD_TABLES;
  if (checkElementIndex(topology, kChKindArea, area) != CH_OK) return CH_BAD_INDEX;
  const ChAreaRecord& record = topology->tables->areas.records[area];
  const std::int32_t count = record.refCount;
  bool failed = false;
  ChElementRef* refs = scratchCopy(topology, record.refs, count, &failed);
  if (failed) return CH_NO_MEMORY;
  int result = ch_DeleteArea(topology, area);
  if (result == CH_OK) {
    for (std::int32_t i = 0; i < count; ++i) {
      const std::int32_t index = chRefIndex(refs[i]);
      int status = CH_OK;
      // The edge bit tells the two sorts of ring entry apart. A line is deleted deep in turn,
      // taking its own unused edges and their unused nodes with it.
      if (refs[i] & kChKindEdge) {
        if (unused(topology, kChKindEdge, index)) status = ch_DeleteEdgeAndNodes(topology, index);
      } else if (unused(topology, kChKindLine, index)) {
        status = ch_DeleteLineDeep(topology, index);
      }
      if (result == CH_OK) result = status;
    }
  }
  if (refs) ch_TempFree(topology, refs);
  return result;
}

// ---- Purging in one sweep -------------------------------------------------------------

namespace {

// What the sweep decided for a slot. A connected edge is also listed at its
// end nodes; only its leaving takes it off theirs.
constexpr std::uint8_t kStays = 0;
constexpr std::uint8_t kGoes = 1;
constexpr std::uint8_t kGoesConnected = 2;

using Verdicts = detail::ScratchArray<std::uint8_t>;

// Index 0 and indices past the table never count as leaving, so a user entry outside the table
// keeps its element in place. Slot 0 gets no verdict of its own either.
bool goes(const Verdicts& verdicts, std::int32_t count, std::uint32_t index) {
  return index > 0 && index < static_cast<std::uint32_t>(count) && verdicts[static_cast<std::int32_t>(index)] != kStays;
}

// The users of a node, edge or line that leave with the purge. Element users
// of a line are plain area indices; an edge lists lines (bit 8 clear) and
// areas by index << 8; a node lists the edges connected to it.
struct Leaving {
  // These refer to the arrays decide is still filling, so an answer is right only once the users'
  // kind has been decided.
  const Verdicts& edges;
  const Verdicts& lines;
  const Verdicts& areas;
  const ChElementTables* t;

  bool atLine(std::uint32_t user) const { return goes(areas, t->areas.count, user); }
  bool atEdge(std::uint32_t user) const {
    return (user & kChKindArea) ? goes(areas, t->areas.count, chRefIndex(user))
                                : goes(lines, t->lines.count, chRefIndex(user));
  }
  bool atNode(std::uint32_t user) const {
    // An entry for an edge that is not connected counts as staying, because deleting such an edge
    // would not take it off the node's list either.
    return user > 0 && user < static_cast<std::uint32_t>(t->edges.count) &&
           edges[static_cast<std::int32_t>(user)] == kGoesConnected;
  }
};

// True for an empty list, so an element without users passes.
template <class Leaves>
bool allLeave(const ChCrossRef& crossRef, Leaves leaves) {
  for (std::int32_t i = 0; i < crossRef.elementUserCount; ++i) {
    if (!leaves(crossRef.elementUsers[i])) return false;
  }
  return true;
}

template <class Leaves>
bool anyLeaves(const ChCrossRef& crossRef, Leaves leaves) {
  for (std::int32_t i = 0; i < crossRef.elementUserCount; ++i) {
    if (leaves(crossRef.elementUsers[i])) return true;
  }
  return false;
}

// Drops the leaving users from a staying element's list, keeping the order of
// the rest. Emptied lists are freed, as the one-by-one removal leaves them.
template <class Leaves>
void dropLeavingUsers(ChTopology* topology, ChCrossRef& crossRef, Leaves leaves) {
  // Packs the kept users to the front of the same block. Users 3, 8, 5 with 8 leaving become 3, 5
  // and kept ends at 2; writing never overtakes reading, since kept is at most i.
  std::int32_t kept = 0;
  for (std::int32_t i = 0; i < crossRef.elementUserCount; ++i) {
    const std::uint32_t user = crossRef.elementUsers[i];
    if (!leaves(user)) crossRef.elementUsers[kept++] = user;
  }
  if (kept == crossRef.elementUserCount) return;
  crossRef.elementUserCount = kept;
  if (kept == 0) {
    detail::freeBlock(topology->elementHeap, crossRef.elementUsers);
    crossRef.elementUsers = nullptr;
  }
}

// The users a leaving element still lists all leave with it.
void dropUserList(ChTopology* topology, ChCrossRef* crossRefs, std::int32_t index) {
  if (!crossRefs) return;
  detail::freeBlock(topology->elementHeap, crossRefs[index].elementUsers);
  crossRefs[index].elementUsers = nullptr;
  crossRefs[index].elementUserCount = 0;
}

// How many of each kind go; a kind's users need no sweep when none of them
// goes. losing: the staying lines, edges and nodes some of whose users go,
// in slot order, the only ones whose lists the sweep then edits.
struct Going {
  std::int32_t areas = 0;
  std::int32_t lines = 0;
  std::int32_t edges = 0;
  // Already included in edges: with 3 edges going, 2 of them connected, edges is 3 and
  // connectedEdges is 2.
  std::int32_t connectedEdges = 0;
  std::int32_t nodes = 0;
  std::vector<std::int32_t> losingLines, losingEdges, losingNodes;
};

// Whether the element stays (verdict) though one of its users goes: a
// kind's users are decided before it, so that is known as it is decided.
template <class Leaves>
bool losesUsers(std::uint8_t verdict, const ChCrossRef& users, Leaves leaves) {
  return verdict == kStays && users.elementUserCount > 0 && anyLeaves(users, leaves);
}

// Areas first: an area nothing uses goes, and with it goes its entry at its
// rings; a line then goes when no feature and only leaving areas use it, and
// so on down to the nodes, as the one-by-one purge meets them.
Going decide(const ChTopology* topology, const Leaving& leaving, Verdicts& nodes, Verdicts& edges, Verdicts& lines,
             Verdicts& areas) {
  const ChElementTables* t = topology->tables;
  Going going;
  // Slots start at 1, and a missing cross reference table makes every live area count as unused.
  // For the other kinds the tables must exist; purgeUnusedInBulk checks that first.
  for (std::int32_t i = 1; i < t->areas.count; ++i) {
    const bool unused = !t->areas.crossRefs || t->areas.crossRefs[i].featureUserCount == 0;
    areas[i] = (t->areas.records[i].flags & kChElemLive) && unused ? kGoes : kStays;
    going.areas += areas[i] != kStays;
  }
  const auto atLine = [&](std::uint32_t u) { return leaving.atLine(u); };
  for (std::int32_t i = 1; i < t->lines.count; ++i) {
    const ChCrossRef& users = t->lines.crossRefs[i];
    const bool unused = users.featureUserCount == 0 && allLeave(users, atLine);
    lines[i] = (t->lines.records[i].flags & kChElemLive) && unused ? kGoes : kStays;
    going.lines += lines[i] != kStays;
    if (going.areas > 0 && losesUsers(lines[i], users, atLine)) going.losingLines.push_back(i);
  }
  const auto atEdge = [&](std::uint32_t u) { return leaving.atEdge(u); };
  for (std::int32_t i = 1; i < t->edges.count; ++i) {
    const ChCrossRef& users = t->edges.crossRefs[i];
    const ChEdgeRecord& record = t->edges.records[i];
    const bool unused = users.featureUserCount == 0 && allLeave(users, atEdge);
    // A dead slot is noted as staying, just like a used one. Connected edges get their own verdict
    // since only they are listed at nodes.
    edges[i] = !(record.flags & kChElemLive) || !unused ? kStays
               : (record.flags & kChEdgeConnected)      ? kGoesConnected
                                                        : kGoes;
    going.edges += edges[i] != kStays;
    going.connectedEdges += edges[i] == kGoesConnected;
    // Both counts are final by now, so when neither areas nor lines go, the user lists need no
    // second scan.
    if (going.areas + going.lines > 0 && losesUsers(edges[i], users, atEdge)) going.losingEdges.push_back(i);
  }
  const auto atNode = [&](std::uint32_t u) { return leaving.atNode(u); };
  for (std::int32_t i = 1; i < t->nodes.count; ++i) {
    const ChCrossRef& users = t->nodes.crossRefs[i];
    const bool unused = users.featureUserCount == 0 && allLeave(users, atNode);
    nodes[i] = (t->nodes.records[i].flags & kChNodeLive) && unused ? kGoes : kStays;
    going.nodes += nodes[i] != kStays;
    if (going.connectedEdges > 0 && losesUsers(nodes[i], users, atNode)) going.losingNodes.push_back(i);
  }
  return going;
}

template <class Leaves>
void dropFromStaying(ChTopology* topology, ChCrossRef* crossRefs, const std::vector<std::int32_t>& losing,
                     Leaves leaves) {
  for (const std::int32_t i : losing) dropLeavingUsers(topology, crossRefs[i], leaves);
}

// A node no edge is connected to any more is no longer marked connected.
void clearLoneEndNodes(ChElementTables* t, const Verdicts& edges) {
  // Runs after the leaving edges are off the staying nodes' lists and before releaseEdge empties
  // the records that name the end nodes. A node that goes itself still has its count, and its
  // flags are cleared with its record.
  for (std::int32_t i = 1; i < t->edges.count; ++i) {
    if (edges[i] != kGoesConnected) continue;
    for (const std::int32_t node : {t->edges.records[i].beginNode, t->edges.records[i].endNode}) {
      if (node > 0 && node < t->nodes.count && t->nodes.crossRefs[node].elementUserCount == 0)
        t->nodes.records[node].flags &= static_cast<std::uint8_t>(~kChNodeConnected);
    }
  }
}

void releaseGoing(ChTopology* topology, std::int32_t count, const Verdicts& verdicts, ChCrossRef* crossRefs,
                  void (*release)(ChTopology*, std::int32_t)) {
  // Highest slot first, as ch_PurgeUnused goes, so noteFreedSlot sees the freed slots of a kind in
  // the same order.
  for (std::int32_t i = count - 1; i >= 1; --i) {
    if (verdicts[i] == kStays) continue;
    dropUserList(topology, crossRefs, i);
    release(topology, i);
    ++topology->tables->modifications;
  }
}

}  // namespace

namespace chart::model::detail {

// Returns false, with the tables unchanged, when the sweep cannot be used, so a caller can fall
// back on single deletions. The sweep writes no journal entry, calls no recorder and neither logs
// nor notifies, so it steps aside while tracking is set, the change log has entries or changes are
// watched.
bool purgeUnusedInBulk(ChTopology* topology) {
  if (!hasCrossRefs(topology) || topology->tracking || topology->tables->changeLogCount != 0 ||
      chart::model::elementChangesWatched(topology))
    return false;
  ChElementTables* t = topology->tables;
  if (!t->nodes.crossRefs || !t->edges.crossRefs || !t->lines.crossRefs) return false;
  Verdicts nodes(topology, t->nodes.count), edges(topology, t->edges.count), lines(topology, t->lines.count),
      areas(topology, t->areas.count);
  if (!nodes.ok() || !edges.ok() || !lines.ok() || !areas.ok()) return false;
  const Leaving leaving{edges, lines, areas, t};
  Going going;
  // The vectors in decide can run out of memory. Just the verdicts have been written so far, so
  // the tables are still as they were.
  try {
    going = decide(topology, leaving, nodes, edges, lines, areas);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // From here the tables change and there is no way back. Lists of staying elements are edited
  // first, and end nodes are settled while the edge records still name them.
  dropFromStaying(topology, t->lines.crossRefs, going.losingLines, [&](std::uint32_t u) { return leaving.atLine(u); });
  dropFromStaying(topology, t->edges.crossRefs, going.losingEdges, [&](std::uint32_t u) { return leaving.atEdge(u); });
  if (going.connectedEdges > 0) {
    dropFromStaying(topology, t->nodes.crossRefs, going.losingNodes, [&](std::uint32_t u) { return leaving.atNode(u); });
    clearLoneEndNodes(t, edges);
  }
  if (going.areas > 0) releaseGoing(topology, t->areas.count, areas, nullptr, releaseArea);
  if (going.lines > 0) releaseGoing(topology, t->lines.count, lines, t->lines.crossRefs, releaseLine);
  if (going.edges > 0) releaseGoing(topology, t->edges.count, edges, t->edges.crossRefs, releaseEdge);
  if (going.nodes > 0) releaseGoing(topology, t->nodes.count, nodes, t->nodes.crossRefs, releaseNode);
  return true;
}

}  // namespace chart::model::detail
