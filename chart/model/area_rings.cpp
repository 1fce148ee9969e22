/*
 * Adds a ring to an area's reference list or takes one out, where a ring is a single edge or line
 * element. Removals, and additions while the chart is tracking, build a complete new list and hand
 * it to ch_EditArea. An untracked addition instead updates the record, the element's user list and
 * the modification counter directly. Position 0 of the list is never removed here.
 */
#include "chart/model/change_log.h"
#include "chart/model/detail/heap_arrays.h"
#include "chart/model/edit_support.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_tables.h"
#include "chart/model/list_copy.h"
#include "chart/model/ring_status.h"
#include "chart/model/topology_edit.h"

namespace detail = chart::model::detail;
using chart::model::isLiveElement;

namespace {

// Stores a new ring list through ch_EditArea (journalled, recorded).
int editAreaRings(ChTopology* topology, std::int32_t area, const detail::ListCopy& rings, std::int32_t skip,
                  ChElementRef append, bool appending) {
  // With three rings, skip 1 and nothing appended this gives 2; skip -1 with an appended ring
  // gives 4.
  const std::int32_t count = rings.count() - (skip >= 0 ? 1 : 0) + (appending ? 1 : 0);
  detail::ScratchArray<ChElementRef> list(topology, count);
  if (!list.ok()) return CH_NO_MEMORY;
  std::int32_t n = 0;
  for (std::int32_t i = 0; i < rings.count(); ++i) {
    if (i != skip) list[n++] = rings[i];
  }
  if (appending) list[n++] = append;
  return ch_EditArea(topology, area, n, list.data());
}

}  // namespace

int ch_AddAreaRing(ChTopology* topology, std::int32_t area, std::uint32_t kind, std::int32_t index) {
  if (!detail::hasTables(topology) || !isLiveElement(topology, kChKindArea, area)) return CH_BAD_INDEX;
  // Any kind without the edge bit, 0 included, is taken as a line.
  const bool edgeRing = kind & kChKindEdge;
  if (!isLiveElement(topology, edgeRing ? kChKindEdge : kChKindLine, index)) return CH_BAD_INDEX;
  // A line reference carries no kind bit; ch_RemoveAreaRing tells the two apart by the edge bit
  // alone.
  const ChElementRef ring = chMakeRef(index, edgeRing ? kChKindEdge : 0);
  ChAreaRecord& record = topology->tables->areas.records[area];
  if (topology->tracking) {
    // A tracked chart records the change as an edit of the whole ring list.
    const detail::ListCopy rings(topology, record.refs, record.refCount);
    if (!rings.ok()) return CH_NO_MEMORY;
    return editAreaRings(topology, area, rings, -1, ring, true);
  }
  ToolHeap* heap = topology->elementHeap;
  // Allocated before anything is changed, so running out of memory here leaves the area and the
  // element's users as they were.
  auto* refs = static_cast<ChElementRef*>(
      Tool_HeapAlloc(heap, (static_cast<std::size_t>(record.refCount) + 1) * sizeof(ChElementRef)));
  if (!refs) return CH_NO_MEMORY;
  if (detail::hasCrossRefs(topology)) {
    ChElementTables* t = topology->tables;
    ChCrossRef* users = edgeRing ? t->edges.crossRefs : t->lines.crossRefs;
    // An edge's user entry is tagged with the area kind, while a line's is the bare area number.
    const std::uint32_t user = edgeRing ? chMakeRef(area, kChKindArea) : static_cast<std::uint32_t>(area);
    if (users && !detail::appendToList(heap, users[index].elementUsers, users[index].elementUserCount, user)) {
      Tool_HeapFree(heap, refs);
      return CH_NO_MEMORY;
    }
    ch_LogChange(topology, edgeRing ? kChKindEdge : kChKindLine, index);
  }
  for (std::int32_t i = 0; i < record.refCount; ++i) refs[i] = record.refs[i];
  refs[record.refCount] = ring;
  // The old block can go only now that its references are copied.
  detail::freeBlock(heap, record.refs);
  record.refs = refs;
  ++record.refCount;
  ch_RefreshAreaRings(topology, area);
  ++topology->tables->modifications;
  return CH_OK;
}

int ch_RemoveAreaRing(ChTopology* topology, std::int32_t area, std::uint32_t kind, std::int32_t indexOrPosition) {
  if (!detail::hasTables(topology) || !isLiveElement(topology, kChKindArea, area)) return CH_BAD_INDEX;
  const ChAreaRecord& record = topology->tables->areas.records[area];
  if (record.refCount <= 1) return CH_EMPTY_LIST;
  std::int32_t position = -1;
  if (kind == 0) {
    // With three references, positions 1 and 2 are accepted; 0 and 3 end in CH_BAD_INDEX.
    if (indexOrPosition >= 1 && indexOrPosition < record.refCount) position = indexOrPosition;
  } else {
    const std::uint32_t table = chart::model::tableKind(kind);
    // Searching from the end removes the last of repeated rings: for edges 5, 7, 7 and index 7,
    // position 2 goes.
    for (std::int32_t i = record.refCount - 1; i >= 1 && position < 0; --i) {
      const bool edgeRing = record.refs[i] & kChKindEdge;
      const bool kindMatches = table == (edgeRing ? kChKindEdge : kChKindLine);
      if (kindMatches && chRefIndex(record.refs[i]) == indexOrPosition) position = i;
    }
  }
  if (position < 0) return CH_BAD_INDEX;
  const detail::ListCopy rings(topology, record.refs, record.refCount);
  if (!rings.ok()) return CH_NO_MEMORY;
  return editAreaRings(topology, area, rings, position, 0, false);
}
