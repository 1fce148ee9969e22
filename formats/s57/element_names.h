#pragma once
// Nodes and edges by name while a chart loads. The chart engine finds a name
// by walking its whole table, and a cell names thousands of elements that
// its edges and features then point to: one walk per pointer makes loading
// quadratic. The index keeps, for each name, the elements it was given to
// (lowest index first); a lookup checks each candidate as the engine would
// (live, identifier equal in the compared bytes), so it gives the engine's
// answer as long as every name given during the load passes through
// `named`.

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <unordered_map>
#include <vector>

#include "chart/model/topology.h"
#include "formats/s57/detail/lowest_first.h"

namespace formats::s57 {

// Record name and number: the part of an identifier edition 3 names compare.
inline constexpr std::size_t kRecordNameBytes = 5;

class ElementNames {
 public:
  // Indexes the named nodes and edges the topology holds already.
  explicit ElementNames(const ChTopology* topology);

  // After the element of that table (kChKindNode or kChKindEdge; 3D edges
  // live in the edge table) got its identifier.
  void named(std::uint32_t table, std::int32_t index);

  // The lowest live element of the table whose identifier matches in the
  // first compareBytes bytes (5 or 10; any other count asks the engine); 0
  // when none or without identifier tables.
  std::int32_t find(std::uint32_t table, const std::uint8_t* identifier, std::size_t compareBytes) const;

 private:
  // By record name and number: every element a whole identifier names is
  // among those its first five bytes name.
  struct Table {
    explicit Table(std::pmr::memory_resource* pool) : byRecord(pool) {}
    std::pmr::unordered_map<std::uint64_t, detail::LowestFirst> byRecord;
  };
  std::int32_t firstMatch(std::uint32_t table, const detail::LowestFirst& candidates, const std::uint8_t* identifier,
                          std::size_t compareBytes) const;
  Table& tableOf(std::uint32_t table) { return table == kChKindNode ? m_nodes : m_edges; }
  const Table& tableOf(std::uint32_t table) const { return table == kChKindNode ? m_nodes : m_edges; }

  const ChTopology* m_topology;
  // The names' entries, one for nearly every node and edge of the load, come
  // from one pool that goes with the index: they are never dropped one by one.
  std::pmr::monotonic_buffer_resource m_pool;
  Table m_nodes{&m_pool};
  Table m_edges{&m_pool};
};

}  // namespace formats::s57
