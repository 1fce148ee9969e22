#include "chart/model/detail/edit_support.h"
#include "chart/model/detail/heap_arrays.h"
#include "chart/model/detail/ref_lists.h"
#include "chart/model/detail/user_lists.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_tables.h"

namespace detail = chart::model::detail;
using chart::model::isLiveElement;

namespace {

// The cross-reference record of a table slot, or null when there is none.
ChCrossRef* crossRefOf(ChCrossRef* table, std::int32_t count, std::int32_t index) {
  return table && index > 0 && index < count ? &table[index] : nullptr;
}

// Where a ring reference of an area is listed: the edge's or the line's users.
struct RingUser {
  ChCrossRef* target;
  std::uint32_t value;  // the entry added
  std::uint32_t mask;   // how the entry is found again
  std::uint32_t logKind;
  std::int32_t logIndex;
};

RingUser ringUser(ChTopology* topology, std::int32_t area, ChElementRef ref) {
  ChElementTables* t = topology->tables;
  const std::int32_t index = chRefIndex(ref);
  if (ref & kChKindEdge) {
    return {crossRefOf(t->edges.crossRefs, t->edges.count, index), chMakeRef(area, kChKindArea),
            detail::kMatchAreaAtEdge, kChKindEdge, index};
  }
  return {crossRefOf(t->lines.crossRefs, t->lines.count, index), static_cast<std::uint32_t>(area),
          detail::kMatchWhole, kChKindLine, index};
}

// A new exact-size reference array holding the stored form of refs; null
// (and *failed) when memory fails, null for an empty list.
ChElementRef* storedCopy(ChTopology* topology, std::int32_t n, const ChElementRef* refs,
                         ChElementRef (*stored)(ChElementRef), bool* failed) {
  *failed = false;
  if (n <= 0) return nullptr;
  auto* copy = static_cast<ChElementRef*>(
      Tool_HeapAlloc(topology->elementHeap, static_cast<std::size_t>(n) * sizeof(ChElementRef)));
  if (!copy) {
    *failed = true;
    return nullptr;
  }
  for (std::int32_t i = 0; i < n; ++i) copy[i] = stored(refs[i]);
  return copy;
}

}  // namespace

namespace chart::model::detail {

int checkLineRefs(const ChTopology* topology, std::int32_t n, const ChElementRef* refs) {
  for (std::int32_t i = 0; i < n; ++i) {
    if (!isLiveElement(topology, kChKindEdge, chRefIndex(refs[i]))) return CH_BAD_INDEX;
  }
  return CH_OK;
}

int checkAreaRefs(const ChTopology* topology, std::int32_t n, const ChElementRef* refs) {
  for (std::int32_t i = 0; i < n; ++i) {
    const std::uint32_t kind = (refs[i] & kChKindEdge) ? kChKindEdge : kChKindLine;
    if (!isLiveElement(topology, kind, chRefIndex(refs[i]))) return CH_BAD_INDEX;
  }
  return CH_OK;
}

int replaceLineRefs(ChTopology* topology, std::int32_t line, std::int32_t n, const ChElementRef* refs) {
  ChElementTables* t = topology->tables;
  ChLineRecord& record = t->lines.records[line];
  bool failed = false;
  ChElementRef* fresh = storedCopy(topology, n, refs, storedLineRef, &failed);
  if (failed) return CH_NO_MEMORY;
  UserListEdit lists(topology);
  if (hasCrossRefs(topology)) {
    bool ok = lists.start(record.refCount + n);
    for (std::int32_t i = 0; ok && i < record.refCount; ++i) {
      const std::int32_t edge = chRefIndex(record.refs[i]);
      lists.remove(crossRefOf(t->edges.crossRefs, t->edges.count, edge), kMatchLineAtEdge, chMakeRef(line, 0),
                   kChKindEdge, edge);
    }
    for (std::int32_t i = 0; ok && i < n; ++i) {
      const std::int32_t edge = chRefIndex(refs[i]);
      lists.add(crossRefOf(t->edges.crossRefs, t->edges.count, edge), chMakeRef(line, kChKindLine), kChKindEdge,
                edge);
    }
    if (!ok || !lists.prepare()) {
      freeBlock(topology->elementHeap, fresh);
      return CH_NO_MEMORY;
    }
    lists.commit();
  }
  freeBlock(topology->elementHeap, record.refs);
  record.refs = fresh;
  record.refCount = n > 0 ? n : 0;
  return CH_OK;
}

int replaceAreaRefs(ChTopology* topology, std::int32_t area, std::int32_t n, const ChElementRef* refs) {
  ChAreaRecord& record = topology->tables->areas.records[area];
  bool failed = false;
  ChElementRef* fresh = storedCopy(topology, n, refs, storedAreaRef, &failed);
  if (failed) return CH_NO_MEMORY;
  UserListEdit lists(topology);
  if (hasCrossRefs(topology)) {
    bool ok = lists.start(record.refCount + n);
    for (std::int32_t i = 0; ok && i < record.refCount; ++i) {
      const RingUser user = ringUser(topology, area, record.refs[i]);
      lists.remove(user.target, user.mask, user.value & user.mask, user.logKind, user.logIndex);
    }
    for (std::int32_t i = 0; ok && i < n; ++i) {
      const RingUser user = ringUser(topology, area, refs[i]);
      lists.add(user.target, user.value, user.logKind, user.logIndex);
    }
    if (!ok || !lists.prepare()) {
      freeBlock(topology->elementHeap, fresh);
      return CH_NO_MEMORY;
    }
    lists.commit();
  }
  freeBlock(topology->elementHeap, record.refs);
  record.refs = fresh;
  record.refCount = n > 0 ? n : 0;
  return CH_OK;
}

}  // namespace chart::model::detail

int ch_SetLineEdgeRefs(ChTopology* topology, std::int32_t line, std::int32_t n, const ChElementRef* refs) {
  if (!detail::hasTables(topology)) return CH_BAD_TABLES;
  if (!isLiveElement(topology, kChKindLine, line)) return CH_BAD_INDEX;
  if (n < 0 || (n > 0 && !refs)) return CH_EMPTY_LIST;
  const int checked = detail::checkLineRefs(topology, n, refs);
  if (checked != CH_OK) return checked;
  return detail::replaceLineRefs(topology, line, n, refs);
}

int ch_SetAreaRingRefs(ChTopology* topology, std::int32_t area, std::int32_t n, const ChElementRef* refs) {
  if (!detail::hasTables(topology)) return CH_BAD_TABLES;
  if (!isLiveElement(topology, kChKindArea, area)) return CH_BAD_INDEX;
  if (n < 0 || (n > 0 && !refs)) return CH_EMPTY_LIST;
  const int checked = detail::checkAreaRefs(topology, n, refs);
  if (checked != CH_OK) return checked;
  return detail::replaceAreaRefs(topology, area, n, refs);
}

int ch_ClearLineEdgeRefs(ChTopology* topology, std::int32_t line) {
  if (!detail::hasTables(topology)) return CH_BAD_TABLES;
  if (!isLiveElement(topology, kChKindLine, line)) return CH_BAD_INDEX;
  return detail::replaceLineRefs(topology, line, 0, nullptr);
}

int ch_ClearAreaRingRefs(ChTopology* topology, std::int32_t area) {
  if (!detail::hasTables(topology)) return CH_BAD_TABLES;
  if (!isLiveElement(topology, kChKindArea, area)) return CH_BAD_INDEX;
  return detail::replaceAreaRefs(topology, area, 0, nullptr);
}
