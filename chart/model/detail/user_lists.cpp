#include "chart/model/detail/user_lists.h"

#include <cstring>

#include "chart/model/change_log.h"
#include "chart/model/detail/heap_arrays.h"

namespace chart::model::detail {

namespace {

ToolHeap* workHeap(ChTopology* topology) {
  return topology->scratchHeap ? topology->scratchHeap : topology->elementHeap;
}

}  // namespace

UserListEdit::~UserListEdit() {
  for (std::int32_t i = 0; i < m_preparedCount; ++i) freeBlock(m_topology->elementHeap, m_prepared[i].list);
  freeBlock(workHeap(m_topology), m_changes);
  freeBlock(workHeap(m_topology), m_prepared);
}

bool UserListEdit::start(std::int32_t capacity) {
  if (capacity <= 0) return true;
  const auto entries = static_cast<std::size_t>(capacity);
  m_changes = static_cast<Change*>(Tool_HeapAlloc(workHeap(m_topology), entries * sizeof(Change)));
  m_prepared = static_cast<Prepared*>(Tool_HeapAlloc(workHeap(m_topology), entries * sizeof(Prepared)));
  if (!m_changes || !m_prepared) return false;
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

// Plays the target's queued changes on a scratch copy of its list, then
// makes the exact-size list.
bool UserListEdit::prepareTarget(ChCrossRef* target, Prepared& prepared) {
  std::int32_t additions = 0;
  for (std::int32_t i = 0; i < m_changeCount; ++i) {
    if (m_changes[i].target == target && m_changes[i].mask == 0) ++additions;
  }
  const std::int32_t room = target->elementUserCount + additions;
  prepared = Prepared{target, nullptr, 0};
  if (room == 0) return true;
  auto* work = static_cast<std::uint32_t*>(
      Tool_HeapAlloc(workHeap(m_topology), static_cast<std::size_t>(room) * sizeof(std::uint32_t)));
  if (!work) return false;
  std::int32_t count = target->elementUserCount;
  if (count > 0) std::memcpy(work, target->elementUsers, static_cast<std::size_t>(count) * sizeof(std::uint32_t));
  for (std::int32_t i = 0; i < m_changeCount; ++i) {
    const Change& change = m_changes[i];
    if (change.target != target) continue;
    if (change.mask == 0) {
      work[count++] = change.value;
      continue;
    }
    for (std::int32_t j = 0; j < count; ++j) {
      if ((work[j] & change.mask) != change.value) continue;
      std::memmove(work + j, work + j + 1, static_cast<std::size_t>(count - j - 1) * sizeof(std::uint32_t));
      --count;
      break;
    }
  }
  bool ok = true;
  if (count > 0) {
    prepared.list = static_cast<std::uint32_t*>(
        Tool_HeapAlloc(m_topology->elementHeap, static_cast<std::size_t>(count) * sizeof(std::uint32_t)));
    if (prepared.list) {
      std::memcpy(prepared.list, work, static_cast<std::size_t>(count) * sizeof(std::uint32_t));
      prepared.count = count;
    } else {
      ok = false;
    }
  }
  freeBlock(workHeap(m_topology), work);
  return ok;
}

bool UserListEdit::prepare() {
  for (std::int32_t i = 0; i < m_changeCount; ++i) {
    ChCrossRef* target = m_changes[i].target;
    if (!target) continue;
    bool seen = false;
    for (std::int32_t j = 0; j < m_preparedCount && !seen; ++j) seen = m_prepared[j].target == target;
    if (seen) continue;
    Prepared prepared{};
    if (!prepareTarget(target, prepared)) return false;
    m_prepared[m_preparedCount++] = prepared;
  }
  return true;
}

void UserListEdit::commit() {
  for (std::int32_t i = 0; i < m_preparedCount; ++i) {
    Prepared& prepared = m_prepared[i];
    freeBlock(m_topology->elementHeap, prepared.target->elementUsers);
    prepared.target->elementUsers = prepared.list;
    prepared.target->elementUserCount = prepared.count;
  }
  m_preparedCount = 0;
  for (std::int32_t i = 0; i < m_changeCount; ++i) ch_LogChange(m_topology, m_changes[i].logKind, m_changes[i].logIndex);
}

}  // namespace chart::model::detail
