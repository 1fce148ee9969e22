#include "chart/model/detail/user_lists.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "chart/model/change_log.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/heap_arrays.h"

namespace chart::model::detail {

namespace {

ToolHeap* workHeap(ChTopology* topology) {
  return topology->scratchHeap ? topology->scratchHeap : topology->elementHeap;
}

thread_local std::uint64_t t_userListsMade = 0;

// A target's new list of count entries on the element heap, counted as made.
std::uint32_t* newList(ChTopology* topology, std::int32_t count) {
  ++t_userListsMade;
  return static_cast<std::uint32_t*>(
      Tool_HeapAlloc(topology->elementHeap, static_cast<std::size_t>(count) * sizeof(std::uint32_t)));
}

// Takes the first entry e of users[0..count) with (e & mask) == value out.
void removeFirstMatch(std::uint32_t* users, std::int32_t& count, std::uint32_t mask, std::uint32_t value) {
  for (std::int32_t j = 0; j < count; ++j) {
    if ((users[j] & mask) != value) continue;
    std::memmove(users + j, users + j + 1, static_cast<std::size_t>(count - j - 1) * sizeof(std::uint32_t));
    --count;
    return;
  }
}

}  // namespace

std::uint64_t userListsMade() { return t_userListsMade; }

UserListEdit::~UserListEdit() {
  for (std::int32_t i = 0; i < m_preparedCount; ++i) freeBlock(m_topology->elementHeap, m_prepared[i].list);
  if (m_changes != m_inlineChanges) freeBlock(workHeap(m_topology), m_changes);
  if (m_prepared != m_inlinePrepared) freeBlock(workHeap(m_topology), m_prepared);
  if (m_order != m_inlineOrder) freeBlock(workHeap(m_topology), m_order);
}

bool UserListEdit::start(std::int32_t capacity) {
  if (capacity <= 0) return true;
  if (capacity <= kInlineChanges) {
    m_changes = m_inlineChanges;
    m_prepared = m_inlinePrepared;
    m_order = m_inlineOrder;
    m_capacity = capacity;
    return true;
  }
  const auto entries = static_cast<std::size_t>(capacity);
  m_changes = static_cast<Change*>(Tool_HeapAlloc(workHeap(m_topology), entries * sizeof(Change)));
  m_prepared = static_cast<Prepared*>(Tool_HeapAlloc(workHeap(m_topology), entries * sizeof(Prepared)));
  m_order = static_cast<Queued*>(Tool_HeapAlloc(workHeap(m_topology), entries * sizeof(Queued)));
  if (!m_changes || !m_prepared || !m_order) return false;
  m_capacity = capacity;
  return true;
}

void UserListEdit::add(ChCrossRef* target, std::uint32_t value, std::uint32_t logKind, std::int32_t logIndex) {
  if (m_changeCount < m_capacity) m_changes[m_changeCount++] = Change{target, 0, value, logKind, logIndex};
}

void UserListEdit::remove(ChCrossRef* target, std::uint32_t mask, std::uint32_t value, std::uint32_t logKind,
                          std::int32_t logIndex) {
  if (m_changeCount < m_capacity) m_changes[m_changeCount++] = Change{target, mask, value, logKind, logIndex};
}

// Plays the queued changes order[0..n) of one target (in queue order) on a
// copy of its list in work, then makes the exact-size list. A list that only
// gains entries knows its size at once and is made directly, without the copy.
bool UserListEdit::prepareTarget(const Queued* order, std::int32_t n, std::uint32_t* work, Prepared& prepared) {
  ChCrossRef* target = prepared.target;
  std::int32_t count = target->elementUserCount;
  if (prepared.count == kOnlyGains) {
    prepared.list = newList(m_topology, count + n);
    if (!prepared.list) return false;
    if (count > 0)
      std::memcpy(prepared.list, target->elementUsers, static_cast<std::size_t>(count) * sizeof(std::uint32_t));
    for (std::int32_t i = 0; i < n; ++i) prepared.list[count++] = m_changes[order[i].change].value;
    prepared.count = count;
    return true;
  }
  if (count > 0) std::memcpy(work, target->elementUsers, static_cast<std::size_t>(count) * sizeof(std::uint32_t));
  for (std::int32_t i = 0; i < n; ++i) {
    const Change& change = m_changes[order[i].change];
    if (change.mask == 0) {
      work[count++] = change.value;
      continue;
    }
    removeFirstMatch(work, count, change.mask, change.value);
  }
  if (count == 0) return true;
  prepared.list = newList(m_topology, count);
  if (!prepared.list) return false;
  std::memcpy(prepared.list, work, static_cast<std::size_t>(count) * sizeof(std::uint32_t));
  prepared.count = count;
  return true;
}

// The queued changes are grouped by target (queue order kept within each
// group) so that an edit touching thousands of lists, as replacing the edges
// of a long line does, costs a sort rather than a pass over the queue per
// list.
bool UserListEdit::prepare() {
  ToolHeap* heap = workHeap(m_topology);
  // The scratch list of a small edit on the stack.
  constexpr std::int32_t kInlineWork = 64;
  std::uint32_t inlineWork[kInlineWork];
  Queued* const order = m_order;
  std::int32_t queued = 0;
  for (std::int32_t i = 0; i < m_changeCount; ++i) {
    if (m_changes[i].target) order[queued++] = Queued{m_changes[i].target, i};
  }
  std::sort(order, order + queued, [](const Queued& a, const Queued& b) {
    const std::less<const ChCrossRef*> before;
    if (a.target != b.target) return before(a.target, b.target);
    return a.change < b.change;
  });
  // The targets' groups, and one scratch list as long as the longest any
  // target that gains entries needs.
  std::int32_t room = 0;
  for (std::int32_t first = 0, last = 0; first < queued; first = last) {
    ChCrossRef* target = order[first].target;
    std::int32_t added = 0;
    for (last = first; last < queued && order[last].target == target; ++last) {
      if (m_changes[order[last].change].mask == 0) ++added;
    }
    if (added > 0) room = std::max(room, target->elementUserCount + added);
    const std::int32_t count = added == 0 ? kInPlace : added == last - first ? kOnlyGains : 0;
    m_prepared[m_preparedCount++] = Prepared{target, nullptr, count, first, last - first};
  }
  std::uint32_t* work = room <= kInlineWork ? inlineWork
                                            : static_cast<std::uint32_t*>(Tool_HeapAlloc(
                                                  heap, static_cast<std::size_t>(room) * sizeof(std::uint32_t)));
  bool ok = room == 0 || work;
  for (std::int32_t i = 0; ok && i < m_preparedCount; ++i) {
    Prepared& prepared = m_prepared[i];
    if (prepared.count != kInPlace) ok = prepareTarget(order + prepared.first, prepared.n, work, prepared);
  }
  if (work != inlineWork) freeBlock(heap, work);
  return ok;
}

void UserListEdit::commit() {
  for (std::int32_t i = 0; i < m_preparedCount; ++i) {
    Prepared& prepared = m_prepared[i];
    ChCrossRef* target = prepared.target;
    if (prepared.count == kInPlace) {
      std::int32_t count = target->elementUserCount;
      for (std::int32_t k = 0; k < prepared.n; ++k) {
        const Change& change = m_changes[m_order[prepared.first + k].change];
        removeFirstMatch(target->elementUsers, count, change.mask, change.value);
      }
      if (count == 0) {
        freeBlock(m_topology->elementHeap, target->elementUsers);
        target->elementUsers = nullptr;
      } else {
        ++t_userListsMade;
      }
      target->elementUserCount = count;
      continue;
    }
    freeBlock(m_topology->elementHeap, target->elementUsers);
    target->elementUsers = prepared.list;
    target->elementUserCount = prepared.count;
  }
  m_preparedCount = 0;
  for (std::int32_t i = 0; i < m_changeCount; ++i) ch_LogChange(m_topology, m_changes[i].logKind, m_changes[i].logIndex);
}

}  // namespace chart::model::detail
