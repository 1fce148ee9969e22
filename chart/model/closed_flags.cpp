#include "chart/model/change_log.h"
#include "chart/model/edit_support.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_tables.h"
#include "chart/model/ring_status.h"

namespace detail = chart::model::detail;

namespace {

constexpr std::uint16_t kClosureBits = kChElemClosedRing | kChElemOrientation;

std::uint16_t closedFlags(std::uint16_t flags, int orientation) {
  flags |= kChElemClosedRing;
  if (orientation != 0) flags |= kChElemOrientation;
  else flags &= static_cast<std::uint16_t>(~kChElemOrientation);
  return flags;
}

}  // namespace

int ch_SetEdgeClosed(ChTopology* topology, std::int32_t edge, int orientation) {
  if (!detail::hasTables(topology)) return CH_BAD_TABLES;
  if (chart::model::checkElementIndex(topology, kChKindEdge, edge) != CH_OK) return CH_BAD_INDEX;
  ChElementTables* t = topology->tables;
  ChEdgeRecord& record = t->edges.records[edge];
  const std::uint16_t flags = closedFlags(record.flags, orientation);
  if (((flags ^ record.flags) & kClosureBits) == 0) return CH_OK;
  // The areas to refresh are found through the edge's user list.
  if (!detail::hasCrossRefs(topology)) return CH_BAD_TABLES;
  {
    // A journal entry that finds no memory is left out; the change is made anyway.
    detail::JournalEntry entry(topology, kChJournalModify, kChJournalEdgeFlags, 6);
    entry.i32(edge);
    entry.u16(flags);
    entry.commit();
  }
  record.flags = static_cast<std::uint16_t>(flags & ~kChElemChecked);
  const detail::UserSpan users = detail::elementUsers(topology, kChKindEdge, edge);
  for (std::int32_t i = 0; i < users.count; ++i) {
    if (users.users[i] & kChKindArea) ch_RefreshAreaRings(topology, chRefIndex(users.users[i]));
  }
  ++t->modifications;
  ch_LogChange(topology, kChKindEdge, edge);
  return CH_OK;
}

int ch_SetLineClosed(ChTopology* topology, std::int32_t line, int orientation) {
  if (!detail::hasTables(topology)) return CH_BAD_TABLES;
  if (chart::model::checkElementIndex(topology, kChKindLine, line) != CH_OK) return CH_BAD_INDEX;
  ChElementTables* t = topology->tables;
  ChLineRecord& record = t->lines.records[line];
  const std::uint16_t flags = closedFlags(record.flags, orientation);
  if (((flags ^ record.flags) & kClosureBits) == 0) return CH_OK;
  {
    detail::JournalEntry entry(topology, kChJournalModify, kChJournalLineFlags,
                               6 + static_cast<std::size_t>(record.refCount));
    entry.i32(line);
    entry.u16(flags);
    for (std::int32_t i = 0; i < record.refCount; ++i) entry.u8(static_cast<std::uint8_t>(chRefBits(record.refs[i])));
    entry.commit();
  }
  record.flags = static_cast<std::uint16_t>(flags & ~kChElemChecked);
  const detail::UserSpan areas = detail::elementUsers(topology, kChKindLine, line);
  for (std::int32_t i = 0; i < areas.count; ++i) ch_RefreshAreaRings(topology, static_cast<std::int32_t>(areas.users[i]));
  ++t->modifications;
  ch_LogChange(topology, kChKindLine, line);
  return CH_OK;
}
