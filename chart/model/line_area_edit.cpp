/*
 * Replaces the reference list of a line or an area, and cuts the tail of a line off into a new
 * line. The two ch_Edit functions share one course: check, open a journal entry, ask the recorder,
 * replace the references, refresh what depends on them, commit, then tell the recorder and the
 * listeners. cutLineTail takes a shorter way for lines that hold their edges alone: it writes the
 * records and user entries directly, and returns false with the line unchanged when its conditions
 * are not met.
 */
#include "chart/model/change_log.h"
#include "chart/model/detail/heap_arrays.h"
#include "chart/model/detail/ref_lists.h"
#include "chart/model/edit_support.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_extent.h"
#include "chart/model/element_tables.h"
#include "chart/model/ring_status.h"

namespace detail = chart::model::detail;
using chart::model::EditPhase;
using chart::model::EditRecorders;
using chart::model::checkElementIndex;
using chart::model::takeCreationSlot;

// The new references are checked before the old ones are touched: a refused
// edit leaves the line (area) with the geometry it had.

int ch_EditLine(ChTopology* topology, std::int32_t line, std::int32_t n, const ChElementRef* refs) {
  if (!detail::hasTables(topology)) return CH_BAD_TABLES;
  if (chart::model::checkElementIndex(topology, kChKindLine, line) != CH_OK) return CH_BAD_INDEX;
  if (n <= 0 || !refs) return CH_EMPTY_LIST;
  // The areas to refresh are found through the line's user list.
  if (!detail::hasCrossRefs(topology)) return CH_BAD_TABLES;
  // Every failed reference check comes back as CH_BAD_TABLES here, while ch_EditArea passes on the
  // code of the check itself.
  if (detail::checkLineRefs(topology, n, refs) != CH_OK) return CH_BAD_TABLES;
  // Eight bytes for the line number and the count, then four for each reference: three references
  // need 20.
  detail::JournalEntry entry(topology, kChJournalModify, kChKindLine, 8 + 4 * static_cast<std::size_t>(n));
  if (entry.failed()) return CH_NO_MEMORY;
  entry.i32(line);
  entry.i32(n);
  entry.refs(refs, n);
  detail::StatusCascade cascade(topology);
  // Reserved before anything changes, so that running out of memory refuses the edit while the
  // line is still whole.
  if (!cascade.reserve()) return CH_NO_MEMORY;
  // A code other than CH_OK stops the edit before the references are replaced and with the entry
  // uncommitted.
  const int before = detail::callRecorder(topology, &EditRecorders::lineEdited, line, EditPhase::Before);
  if (before != CH_OK) return before;
  const int replaced = detail::replaceLineRefs(topology, line, n, refs);
  if (replaced != CH_OK) return replaced;
  // The extent follows from the references, so it is updated only once the new ones are in place.
  ch_UpdateLineExtent(topology, line);
  ch_InvalidateLine(topology, line);
  const detail::UserSpan areas = detail::elementUsers(topology, kChKindLine, line);
  for (std::int32_t i = 0; i < areas.count; ++i) cascade.addArea(static_cast<std::int32_t>(areas.users[i]));
  cascade.run(false);
  entry.commit();
  ++topology->tables->modifications;
  const int after = detail::callRecorder(topology, &EditRecorders::lineEdited, line, EditPhase::After);
  chart::model::notifyElementChange(topology, kChKindLine, line, 0);
  // The recorder's code is returned although the edit stands; the listeners have been told either
  // way.
  return after;
}

namespace chart::model {

// The general edits leave each edge of the tail listing the new line alone
// (it is added, then the line removed), and those of the head as they
// were: the tail's entries are rewritten where they are.
bool cutLineTail(ChTopology* topology, std::int32_t line, std::int32_t k, std::int32_t* tailLine) {
  if (!detail::hasCrossRefs(topology) || !detail::editsUnwatched(topology)) return false;
  ChElementTables* t = topology->tables;
  if (!t->edges.crossRefs || !t->lines.crossRefs || checkElementIndex(topology, kChKindLine, line) != CH_OK)
    return false;
  const std::int32_t count = t->lines.records[line].refCount;
  // Both parts must keep at least one reference, so k runs from 1 to count - 1.
  if (k <= 0 || k >= count || !detail::lineHoldsItsEdgesAlone(topology, line)) return false;
  // The references are stored already: their stored form is themselves.
  bool headFailed = false, tailFailed = false;
  ChElementRef* head = detail::storedCopy(topology, k, t->lines.records[line].refs, detail::storedLineRef, &headFailed);
  ChElementRef* tail =
      detail::storedCopy(topology, count - k, t->lines.records[line].refs + k, detail::storedLineRef, &tailFailed);
  std::int32_t made = 0;
  // The slot is asked for last, and only if both copies succeeded, so a failed copy uses up no
  // slot. Freeing both covers the case where just one was made.
  if (headFailed || tailFailed || takeCreationSlot(topology, kChKindLine, &made) != CH_OK) {
    detail::freeBlock(topology->elementHeap, head);
    detail::freeBlock(topology->elementHeap, tail);
    return false;
  }
  // Taking the slot may have moved the tables: the records are read anew.
  ++t->lines.live;
  ChLineRecord& cut = t->lines.records[made];
  cut.flags = kChElemLive;
  detail::clearProblemPoint(t->lines.problemPoints, made);
  // The slot's record may still own a reference list, which has to be freed before the pointer is
  // overwritten.
  detail::freeBlock(topology->elementHeap, cut.refs);
  cut.refs = tail;
  cut.refCount = count - k;
  const std::uint32_t tailUser = chMakeRef(made, kChKindLine);
  // Rests on the lineHoldsItsEdgesAlone test above: entry 0 is the line's own, so it can be
  // overwritten without resizing any list. With five references and k = 2, the edges of references
  // 2, 3 and 4 now name the new line.
  for (std::int32_t i = 0; i < cut.refCount; ++i) t->edges.crossRefs[chRefIndex(tail[i])].elementUsers[0] = tailUser;
  ch_UpdateLineExtent(topology, made);
  ch_InvalidateLine(topology, made);
  ++t->modifications;
  ChLineRecord& kept = t->lines.records[line];
  // The old list can go now, as head and tail are copies of its two parts. The head's edges
  // already name this line and need no change.
  detail::freeBlock(topology->elementHeap, kept.refs);
  kept.refs = head;
  kept.refCount = k;
  ch_UpdateLineExtent(topology, line);
  ch_InvalidateLine(topology, line);
  // Counted a second time: once for the line made, once for the line shortened.
  ++t->modifications;
  *tailLine = made;
  return true;
}

}  // namespace chart::model

// Runs in the order of ch_EditLine but without a cascade: the only rings refreshed are those of
// this area, so its user lists are not asked for here.
int ch_EditArea(ChTopology* topology, std::int32_t area, std::int32_t n, const ChElementRef* refs) {
  if (!detail::hasTables(topology)) return CH_BAD_TABLES;
  if (chart::model::checkElementIndex(topology, kChKindArea, area) != CH_OK) return CH_BAD_INDEX;
  if (n <= 0 || !refs) return CH_EMPTY_LIST;
  const int checked = detail::checkAreaRefs(topology, n, refs);
  if (checked != CH_OK) return checked;
  detail::JournalEntry entry(topology, kChJournalModify, kChKindArea, 8 + 4 * static_cast<std::size_t>(n));
  if (entry.failed()) return CH_NO_MEMORY;
  entry.i32(area);
  entry.i32(n);
  entry.refs(refs, n);
  const int before = detail::callRecorder(topology, &EditRecorders::areaEdited, area, EditPhase::Before);
  if (before != CH_OK) return before;
  const int replaced = detail::replaceAreaRefs(topology, area, n, refs);
  if (replaced != CH_OK) return replaced;
  ch_RefreshAreaRings(topology, area);
  entry.commit();
  ++topology->tables->modifications;
  const int after = detail::callRecorder(topology, &EditRecorders::areaEdited, area, EditPhase::After);
  chart::model::notifyElementChange(topology, kChKindArea, area, 0);
  return after;
}
