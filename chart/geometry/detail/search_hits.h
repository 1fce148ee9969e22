#pragma once
// The work list of a search: indices collected in a scratch block sized to
// the table, handed to the caller as a count-first list on the process heap.

#include <cstdint>

#include "chart/model/topology.h"

namespace chart::geometry::detail {

class SearchHits {
 public:
  // Room for capacity hits. The scratch cache is a work area of the
  // topology, not part of the chart, so searches over a const topology use it.
  SearchHits(const ChTopology* topology, std::int32_t capacity);
  ~SearchHits();
  SearchHits(const SearchHits&) = delete;
  SearchHits& operator=(const SearchHits&) = delete;

  bool ok() const { return m_hits != nullptr; }
  std::int32_t size() const { return m_count; }
  std::int32_t* begin() const { return m_hits; }
  std::int32_t* end() const { return m_hits + m_count; }
  std::int32_t operator[](std::int32_t i) const { return m_hits[i]; }

  // Appends (nothing beyond the capacity).
  void add(std::int32_t value);
  // Appends unless present.
  void addUnique(std::int32_t value);
  // Keeps the first n hits.
  void truncate(std::int32_t n) {
    if (n >= 0 && n < m_count) m_count = n;
  }

  // The hits as a count-first list on the process heap; null when there are
  // none or no memory.
  std::uint32_t* release() const;

 private:
  ChTopology* m_topology;
  std::int32_t* m_hits = nullptr;
  std::int32_t m_capacity;
  std::int32_t m_count = 0;
};

// A count-first list on the process heap owned until it goes out of scope.
class HeapList {
 public:
  explicit HeapList(std::uint32_t* list) : m_list(list) {}
  ~HeapList();
  HeapList(const HeapList&) = delete;
  HeapList& operator=(const HeapList&) = delete;

  std::int32_t size() const { return m_list ? static_cast<std::int32_t>(m_list[0]) : 0; }
  std::uint32_t operator[](std::int32_t i) const { return m_list[i + 1]; }
  const std::uint32_t* get() const { return m_list; }

 private:
  std::uint32_t* m_list;
};

}  // namespace chart::geometry::detail
