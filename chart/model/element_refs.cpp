#include <algorithm>

#include "chart/model/detail/heap_arrays.h"
#include "chart/model/detail/ref_lists.h"
#include "chart/model/detail/user_lists.h"
#include "chart/model/edit_support.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_tables.h"

namespace detail = chart::model::detail;
using chart::model::isLiveElement;

namespace {

// The cross-reference record of a table slot, or null when there is none.
ChCrossRef* crossRefOf(ChCrossRef* table, std::int32_t count, std::int32_t index) {
  return table && index > 0 && index < count ? &table[index] : nullptr;
}

// Where a reference of a line or area is listed: the user list of the edge or
// line it names.
struct RefUser {
  ChCrossRef* target;
  std::uint32_t value;  // the entry added
  std::uint32_t mask;   // how the entry is found again
  std::uint32_t logKind;
  std::int32_t logIndex;
};

// An edge of a line lists the line.
RefUser lineUser(ChTopology* topology, std::int32_t line, ChElementRef ref) {
  ChElementTables* t = topology->tables;
  const std::int32_t edge = chRefIndex(ref);
  return {crossRefOf(t->edges.crossRefs, t->edges.count, edge), chMakeRef(line, kChKindLine),
          detail::kMatchLineAtEdge, kChKindEdge, edge};
}

// A ring of an area is an edge or a line, and lists the area.
RefUser ringUser(ChTopology* topology, std::int32_t area, ChElementRef ref) {
  ChElementTables* t = topology->tables;
  const std::int32_t index = chRefIndex(ref);
  if (ref & kChKindEdge) {
    return {crossRefOf(t->edges.crossRefs, t->edges.count, index), chMakeRef(area, kChKindArea),
            detail::kMatchAreaAtEdge, kChKindEdge, index};
  }
  return {crossRefOf(t->lines.crossRefs, t->lines.count, index), static_cast<std::uint32_t>(area),
          detail::kMatchWhole, kChKindLine, index};
}

// How many leading and trailing references an edit leaves as they were and
// whose users list the element once. For such a user the edit only takes the
// element's entry out and appends it again, which moves that entry to the
// end of the list (nothing, when it is the list's only or last entry): it is
// moved where it is, so an edit that inserts one edge into a long line (as
// every split does) makes and sorts one user list instead of all of them,
// also where the line shares its edges (zone polygons on one cut). With the
// change log recording, every user is still touched, so the log stays as
// before.
struct KeptRefs {
  std::int32_t head = 0;
  std::int32_t tail = 0;
};

bool matches(const RefUser& user, std::uint32_t entry) { return (entry & user.mask) == (user.value & user.mask); }

bool listedOnce(const RefUser& user) {
  if (!user.target) return false;
  const std::uint32_t* users = user.target->elementUsers;
  return std::count_if(users, users + user.target->elementUserCount,
                       [&](std::uint32_t entry) { return matches(user, entry); }) == 1;
}

// What taking the entry out and appending the element's does to a list that
// holds it once, or once before entries appended since.
void moveEntryToEnd(const RefUser& user) {
  std::uint32_t* users = user.target->elementUsers;
  std::uint32_t* const end = users + user.target->elementUserCount;
  std::uint32_t* const entry = std::find_if(users, end, [&](std::uint32_t e) { return matches(user, e); });
  if (entry == end) return;
  std::move(entry + 1, end, entry);
  end[-1] = user.value;
}

template <class Record>
KeptRefs keptRefs(ChTopology* topology, const Record& record, std::int32_t index, const ChElementRef* fresh,
                  std::int32_t n, RefUser (*userOf)(ChTopology*, std::int32_t, ChElementRef)) {
  KeptRefs kept;
  if (topology->tables->changeLogCount != 0 || !fresh) return kept;
  const auto once = [&](ChElementRef ref) { return listedOnce(userOf(topology, index, ref)); };
  const std::int32_t common = std::min(record.refCount, n);
  while (kept.head < common && record.refs[kept.head] == fresh[kept.head] && once(fresh[kept.head])) ++kept.head;
  while (kept.head + kept.tail < common && record.refs[record.refCount - 1 - kept.tail] == fresh[n - 1 - kept.tail] &&
         once(fresh[n - 1 - kept.tail])) {
    ++kept.tail;
  }
  return kept;
}

// Gives the line or area `index` the stored form of refs. With cross
// references, the users of the old references lose it and those of the new
// ones gain it; every new list is made before anything changes, so failing
// memory leaves the record and its users as they were.
template <class Record>
int replaceRefs(ChTopology* topology, Record& record, std::int32_t index, std::int32_t n, const ChElementRef* refs,
                ChElementRef (*stored)(ChElementRef), RefUser (*userOf)(ChTopology*, std::int32_t, ChElementRef)) {
  bool failed = false;
  ChElementRef* fresh = detail::storedCopy(topology, n, refs, stored, &failed);
  if (failed) return CH_NO_MEMORY;
  detail::UserListEdit lists(topology);
  if (detail::hasCrossRefs(topology)) {
    const KeptRefs kept = keptRefs(topology, record, index, fresh, n, userOf);
    bool ok = lists.start(record.refCount + n - 2 * (kept.head + kept.tail));
    for (std::int32_t i = kept.head; ok && i < record.refCount - kept.tail; ++i) {
      const RefUser user = userOf(topology, index, record.refs[i]);
      lists.remove(user.target, user.mask, user.value & user.mask, user.logKind, user.logIndex);
    }
    for (std::int32_t i = kept.head; ok && i < n - kept.tail; ++i) {
      const RefUser user = userOf(topology, index, refs[i]);
      lists.add(user.target, user.value, user.logKind, user.logIndex);
    }
    if (!ok || !lists.prepare()) {
      detail::freeBlock(topology->elementHeap, fresh);
      return CH_NO_MEMORY;
    }
    lists.commit();
    // After the other lists' changes: where a list also gained the element
    // (the edit repeats it), that entry follows the one moved, as it would.
    for (std::int32_t i = 0; i < kept.head; ++i) moveEntryToEnd(userOf(topology, index, fresh[i]));
    for (std::int32_t i = n - kept.tail; i < n; ++i) moveEntryToEnd(userOf(topology, index, fresh[i]));
  }
  detail::freeBlock(topology->elementHeap, record.refs);
  record.refs = fresh;
  record.refCount = n > 0 ? n : 0;
  return CH_OK;
}

}  // namespace

namespace chart::model::detail {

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

bool lineHoldsItsEdgesAlone(const ChTopology* topology, std::int32_t line) {
  const ChElementTables* t = topology->tables;
  if (t->lines.crossRefs[line].elementUserCount != 0) return false;
  const std::uint32_t user = chMakeRef(line, kChKindLine);
  const ChLineRecord& record = t->lines.records[line];
  for (std::int32_t i = 0; i < record.refCount; ++i) {
    const ChCrossRef& users = t->edges.crossRefs[chRefIndex(record.refs[i])];
    if (users.elementUserCount != 1 || users.elementUsers[0] != user) return false;
  }
  return true;
}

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
  return replaceRefs(topology, topology->tables->lines.records[line], line, n, refs, storedLineRef, lineUser);
}

int replaceAreaRefs(ChTopology* topology, std::int32_t area, std::int32_t n, const ChElementRef* refs) {
  return replaceRefs(topology, topology->tables->areas.records[area], area, n, refs, storedAreaRef, ringUser);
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
