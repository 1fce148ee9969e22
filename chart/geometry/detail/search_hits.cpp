/*
 * Collects indices in a fixed scratch block freed by the destructor; release copies them into a
 * separate heap block that outlives the collector and that a HeapList can free.
 */
#include "chart/geometry/detail/search_hits.h"

#include "chart/model/scratch_cache.h"
#include "support/tool/tool_heap.h"

namespace chart::geometry::detail {

SearchHits::SearchHits(const ChTopology* topology, std::int32_t capacity)
    : m_topology(const_cast<ChTopology*>(topology)), m_capacity(capacity > 0 ? capacity : 0) {
  // A capacity of 0 still requests one element, so ok() does not hinge on what a zero-byte request
  // returns.
  m_hits = static_cast<std::int32_t*>(
      ch_TempAlloc(m_topology, sizeof(std::int32_t) * static_cast<std::size_t>(m_capacity > 0 ? m_capacity : 1)));
}

SearchHits::~SearchHits() {
  if (m_hits) ch_TempFree(m_topology, m_hits);
}

void SearchHits::add(std::int32_t value) {
  if (m_hits && m_count < m_capacity) m_hits[m_count++] = value;
}

void SearchHits::addUnique(std::int32_t value) {
  if (!m_hits || m_count >= m_capacity) return;
  // The helper is not given the capacity, so the check for room must come first.
  ch_AddUniqueIndex(&m_count, value, m_hits);
}

std::uint32_t* SearchHits::release() const {
  if (!m_hits || m_count == 0) return nullptr;
  // The extra slot holds the count: hits 7 and 9 become 2, 7, 9.
  auto* list = static_cast<std::uint32_t*>(
      Tool_HeapAlloc(Tool_ProcessHeap(), sizeof(std::uint32_t) * (static_cast<std::size_t>(m_count) + 1)));
  if (!list) return nullptr;
  list[0] = static_cast<std::uint32_t>(m_count);
  for (std::int32_t i = 0; i < m_count; ++i) list[i + 1] = static_cast<std::uint32_t>(m_hits[i]);
  return list;
}

HeapList::~HeapList() {
  if (m_list) Tool_HeapFree(Tool_ProcessHeap(), m_list);
}

}  // namespace chart::geometry::detail
