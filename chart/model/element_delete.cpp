#include <cstring>

#include "chart/model/change_log.h"
#include "chart/model/detail/heap_arrays.h"
#include "chart/model/detail/ref_lists.h"
#include "chart/model/detail/user_lists.h"
#include "chart/model/edit_support.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_tables.h"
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

// Copies a reference list into a scratch block (null for an empty list).
ChElementRef* scratchCopy(ChTopology* topology, const ChElementRef* refs, std::int32_t count, bool* failed) {
  *failed = false;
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
  const int recorded = detail::callRecorder(topology, &EditRecorders::nodeDeleted, node);
  if (recorded != CH_OK) return recorded;
  freeAttributes(topology, t->nodes.idAttrs, node);
  t->nodes.records[node] = ChNodeRecord{};
  zeroEntry(t->nodes.crossRefs, node);
  --t->nodes.live;
  chart::model::noteFreedSlot(t, kChKindNode, node);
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
  if (connected && t->nodes.crossRefs) {
    bool ok = nodeLists.start(2);
    for (const std::int32_t node : {record.beginNode, record.endNode}) {
      if (ok && node > 0 && node < t->nodes.count)
        nodeLists.remove(&t->nodes.crossRefs[node], detail::kMatchWhole, static_cast<std::uint32_t>(edge),
                         kChKindNode, node);
    }
    if (!ok || !nodeLists.prepare()) return CH_NO_MEMORY;
    nodeLists.commit();
    for (const std::int32_t node : {record.beginNode, record.endNode}) {
      if (node > 0 && node < t->nodes.count && t->nodes.crossRefs[node].elementUserCount == 0)
        t->nodes.records[node].flags &= static_cast<std::uint8_t>(~kChNodeConnected);
    }
  }
  detail::freeBlock(topology->elementHeap, record.vertices);
  freeAttributes(topology, t->edges.idAttrs, edge);
  record = ChEdgeRecord{};
  zeroEntry(t->edges.crossRefs, edge);
  detail::clearProblemPoint(t->edges.problemPoints, edge);
  --t->edges.live;
  chart::model::noteFreedSlot(t, kChKindEdge, edge);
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
  const int cleared = detail::replaceLineRefs(topology, line, 0, nullptr);
  if (cleared != CH_OK) return cleared;
  t->lines.records[line] = ChLineRecord{};
  zeroEntry(t->lines.crossRefs, line);
  zeroEntry(t->lines.side, line);
  detail::clearProblemPoint(t->lines.problemPoints, line);
  --t->lines.live;
  chart::model::noteFreedSlot(t, kChKindLine, line);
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
  if (t->areas.crossRefs && t->areas.crossRefs[area].featureUserCount > 0) return CH_IN_USE;
  detail::JournalEntry entry(topology, kChJournalDelete, kChKindArea, 4);
  if (entry.failed()) return CH_NO_MEMORY;
  entry.i32(area);
  const int cleared = detail::replaceAreaRefs(topology, area, 0, nullptr);
  if (cleared != CH_OK) return cleared;
  t->areas.records[area] = ChAreaRecord{};
  zeroEntry(t->areas.crossRefs, area);
  zeroEntry(t->areas.side, area);
  detail::clearProblemPoint(t->areas.problemPoints, area);
  --t->areas.live;
  chart::model::noteFreedSlot(t, kChKindArea, area);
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
  const std::int32_t begin = record.beginNode;
  const std::int32_t end = record.endNode;
  const int deleted = ch_DeleteEdge(topology, edge);
  if (deleted != CH_OK) return deleted;
  int result = CH_OK;
  for (const std::int32_t node : {begin, end}) {
    if (node == 0 || !unused(topology, kChKindNode, node)) continue;
    const int status = ch_DeleteNode(topology, node);
    if (result == CH_OK) result = status;
  }
  return result;
}

int ch_DeleteLineDeep(ChTopology* topology, std::int32_t line) {
  if (!detail::hasTables(topology)) return CH_BAD_TABLES;
  if (checkElementIndex(topology, kChKindLine, line) != CH_OK) return CH_BAD_INDEX;
  const ChLineRecord& record = topology->tables->lines.records[line];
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
