/*
 * Gives element edits their shared bookkeeping: the installed recorder table, a journal entry that
 * is dropped unless committed, and a cascade that carries edge changes up to lines and areas. The
 * tracking record and one topology flag decide whether an edit goes to the journal or to the
 * recorders, never both. A JournalEntry is constructed, filled and then committed; a StatusCascade
 * is reserved, given its elements and then run. The cascade finds what to refresh through
 * elementUsers, which reads the cross-reference lists.
 */
#include "chart/model/edit_support.h"

#include "chart/model/change_log.h"
#include "chart/model/element_extent.h"
#include "chart/model/element_tables.h"
#include "chart/model/ring_status.h"
#include "chart/model/scratch_cache.h"

namespace {
const chart::model::EditRecorders* g_recorders = nullptr;
}  // namespace

namespace chart::model {

const EditRecorders* setEditRecorders(const EditRecorders* recorders) {
  const EditRecorders* previous = g_recorders;
  // Only the pointer is swapped, so a caller can put the former table back by passing the result
  // in again.
  g_recorders = recorders;
  return previous;
}

}  // namespace chart::model

namespace chart::model::detail {

bool journalling(const ChTopology* topology) {
  // Differs from recordingUpdates only in the flag test, so at most one of the two holds, and
  // neither does for a null or untracked topology.
  return topology && topology->tracking && !(topology->flags & kChTopoRecordUpdates);
}

bool recordingUpdates(const ChTopology* topology) {
  return topology && topology->tracking && (topology->flags & kChTopoRecordUpdates);
}

bool editsUnwatched(const ChTopology* topology) {
  // Unlike the two tests above, this one reads the topology and its tables unchecked, so both must
  // exist.
  return !topology->tracking && topology->tables->changeLogCount == 0 && !elementChangesWatched(topology);
}

const EditRecorders* editRecorders() { return g_recorders; }

// ---- JournalEntry -------------------------------------------------------------

JournalEntry::JournalEntry(ChTopology* topology, std::uint8_t operation, std::uint8_t kind,
                           std::size_t payloadBytes)
    : m_topology(topology), m_payloadBytes(payloadBytes) {
  // With no journalling the buffer stays null and failed() stays false, so callers can write
  // fields and commit without a branch of their own.
  if (!journalling(topology)) return;
  std::uint8_t* payload = nullptr;
  m_buffer = ch_BeginJournalEntry(topology, payloadBytes, operation, kind, &payload);
  if (!m_buffer) {
    // The field writers ignore a failed entry silently, so the caller has to ask failed() before
    // it changes anything.
    m_failed = true;
    return;
  }
  m_payload = BytePutter(payload);
}

JournalEntry::~JournalEntry() {
  // Reached only by an entry that was never committed, since commit clears the pointer.
  if (m_buffer) Tool_HeapFree(m_topology->elementHeap, m_buffer);
}

void JournalEntry::u32(std::uint32_t value) {
  // The bytes written are not counted here, so all fields together must fill exactly the payload
  // size given to the constructor.
  if (m_buffer) m_payload.u32le(value);
}

void JournalEntry::u16(std::uint16_t value) {
  if (m_buffer) m_payload.u16le(value);
}

void JournalEntry::u8(std::uint8_t value) {
  if (m_buffer) m_payload.u8(value);
}

void JournalEntry::points(const _xy_* points, std::int32_t count) {
  if (!m_buffer || !points) return;
  // Each point takes 8 payload bytes, x before y, so three points need 24.
  for (std::int32_t i = 0; i < count; ++i) {
    m_payload.i32le(points[i].x);
    m_payload.i32le(points[i].y);
  }
}

void JournalEntry::values(const std::int32_t* values, std::int32_t count) {
  if (!m_buffer || !values) return;
  for (std::int32_t i = 0; i < count; ++i) m_payload.i32le(values[i]);
}

void JournalEntry::refs(const ChElementRef* refs, std::int32_t count) {
  if (!m_buffer || !refs) return;
  // References go in whole, with their kind and direction bits, not as bare indices.
  for (std::int32_t i = 0; i < count; ++i) m_payload.u32le(refs[i]);
}

void JournalEntry::commit() {
  if (!m_buffer) return;
  ch_CommitJournalEntry(m_topology, m_buffer, m_payloadBytes);
  // Keeps the destructor from freeing the buffer after the commit, and turns later writes or a
  // second commit into no-ops.
  m_buffer = nullptr;
}

// ---- StatusCascade -------------------------------------------------------------

StatusCascade::~StatusCascade() {
  // Each list is tested by itself, because reserve may have failed after taking only the first.
  if (m_lines) ch_TempFree(m_topology, m_lines);
  if (m_areas) ch_TempFree(m_topology, m_areas);
}

bool StatusCascade::reserve() {
  const ChElementTables* t = m_topology->tables;
  // Room for every line and area once; empty tables need none.
  if (t->lines.count > 1) {
    // Slot 0 holds no element, so a count of 5 needs room for 4 indices. The list cannot overflow
    // because addLine takes only live lines, each once.
    m_lines = static_cast<std::int32_t*>(
        ch_TempAlloc(m_topology, static_cast<std::size_t>(t->lines.count - 1) * sizeof(std::int32_t)));
    if (!m_lines) return false;
  }
  if (t->areas.count > 1) {
    m_areas = static_cast<std::int32_t*>(
        ch_TempAlloc(m_topology, static_cast<std::size_t>(t->areas.count - 1) * sizeof(std::int32_t)));
    if (!m_areas) return false;
  }
  return true;
}

void StatusCascade::addLine(std::int32_t line) {
  // Without a reserved list the call does nothing, so reserve must succeed before elements are
  // added.
  if (m_lines && isLiveElement(m_topology, kChKindLine, line)) ch_AddUniqueIndex(&m_lineCount, line, m_lines);
}

void StatusCascade::addArea(std::int32_t area) {
  if (m_areas && isLiveElement(m_topology, kChKindArea, area)) ch_AddUniqueIndex(&m_areaCount, area, m_areas);
}

void StatusCascade::addEdgeUsers(std::int32_t edge) {
  const UserSpan users = elementUsers(m_topology, kChKindEdge, edge);
  for (std::int32_t i = 0; i < users.count; ++i) {
    const ChElementRef user = users.users[i];
    if (user & kChKindLine) addLine(chRefIndex(user));
    else if (user & kChKindArea) addArea(chRefIndex(user));
  }
}

void StatusCascade::run(bool lineBoxes) {
  for (std::int32_t i = 0; i < m_lineCount; ++i) {
    const std::int32_t line = m_lines[i];
    if (lineBoxes) ch_UpdateLineExtent(m_topology, line);
    ch_InvalidateLine(m_topology, line);
    const UserSpan areas = elementUsers(m_topology, kChKindLine, line);
    // A line's users are plain area indices, unlike the tagged references at an edge, so they are
    // not passed through chRefIndex.
    for (std::int32_t a = 0; a < areas.count; ++a) addArea(static_cast<std::int32_t>(areas.users[a]));
  }
  // Runs after the line loop because that loop still adds areas. An area using two changed lines
  // is refreshed once, after both.
  for (std::int32_t i = 0; i < m_areaCount; ++i) ch_RefreshAreaRings(m_topology, m_areas[i]);
}

// ---- Helpers -----------------------------------------------------------------

UserSpan elementUsers(const ChTopology* topology, std::uint32_t kind, std::int32_t index) {
  // The empty span has a count of 0, so callers can loop over the result without testing it.
  if (!hasCrossRefs(topology) || !isLiveElement(topology, kind, index)) return {};
  const ChElementTables* t = topology->tables;
  const ChCrossRef* crossRefs = nullptr;
  switch (tableKind(kind)) {
    case kChKindNode: crossRefs = t->nodes.crossRefs; break;
    case kChKindEdge: crossRefs = t->edges.crossRefs; break;
    case kChKindLine: crossRefs = t->lines.crossRefs; break;
    default: return {};
  }
  if (!crossRefs) return {};
  // The span points into the live table and is no copy, so it should be read before an edit
  // changes that list.
  return {crossRefs[index].elementUsers, crossRefs[index].elementUserCount};
}

void clearProblemPoint(_xy_* points, std::int32_t index) {
  if (points) points[index] = kChNullPoint;
}

}  // namespace chart::model::detail
