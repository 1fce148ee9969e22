#pragma once
// What the area overlay operations share: a growable list of area indices on
// the topology's scratch heap, the edges of an area ring by ring, and lists
// of distinct edges.

#include <cstdint>

#include <utility>

#include "chart/geometry/ring_view.h"
#include "chart/model/list_copy.h"
#include "chart/model/topology.h"

namespace chart::geometry::detail {

// Element indices (areas, edges) without a fixed limit, on the topology's
// scratch heap; ok() turns false for good when memory fails.
class GrowableIndexList {
 public:
  explicit GrowableIndexList(ChTopology* topology) : m_topology(topology) {}
  ~GrowableIndexList();
  GrowableIndexList(const GrowableIndexList&) = delete;
  GrowableIndexList& operator=(const GrowableIndexList&) = delete;

  bool ok() const { return !m_failed; }
  std::int32_t size() const { return m_count; }
  std::int32_t* data() const { return m_items; }
  std::int32_t& operator[](std::int32_t i) const { return m_items[i]; }

  void push(std::int32_t index);
  void clear() { m_count = 0; }
  // Room for n entries written through data(); false when memory fails.
  bool reserve(std::int32_t n);
  // Takes the entries written through data() up to n (within the room reserved).
  void resize(std::int32_t n) {
    if (n >= 0 && n <= m_capacity) m_count = n;
  }
  void swap(GrowableIndexList& other) {
    std::swap(m_items, other.m_items);
    std::swap(m_count, other.m_count);
    std::swap(m_capacity, other.m_capacity);
    std::swap(m_failed, other.m_failed);
  }

 private:
  ChTopology* m_topology;
  std::int32_t* m_items = nullptr;
  std::int32_t m_count = 0;
  std::int32_t m_capacity = 0;
  bool m_failed = false;
};

// The edge references of an area, ring by ring, oriented as ch_GetEdgeRefs
// gives them (0x80 on inner rings); rings can be left out.
class AreaEdges {
 public:
  AreaEdges(ChTopology* topology, std::int32_t area);

  bool ok() const { return m_refs.ok() && m_ringOf.ok(); }
  std::int32_t size() const { return m_count; }
  ChElementRef operator[](std::int32_t i) const { return m_refs[i]; }
  const ChElementRef* data() const { return m_refs.data(); }
  std::int32_t ringOf(std::int32_t i) const { return m_ringOf[i]; }

 private:
  chart::model::detail::ScratchArray<ChElementRef> m_refs;
  chart::model::detail::ScratchArray<std::int32_t> m_ringOf;
  std::int32_t m_count = 0;
};

// A fixed-capacity list of distinct edges (ch_AddUniqueEdgeRef).
class EdgeSet {
 public:
  EdgeSet(ChTopology* topology, std::int32_t capacity)
      : m_topology(topology), m_refs(topology, capacity), m_capacity(capacity) {}

  bool ok() const { return m_refs.ok(); }
  std::int32_t size() const { return m_count; }
  ChElementRef* data() const { return m_refs.data(); }
  ChElementRef operator[](std::int32_t i) const { return m_refs[i]; }
  void add(ChElementRef ref);
  // The same edges as other (both distinct-edge lists).
  bool sameAs(const EdgeSet& other) const;

 private:
  ChTopology* m_topology;
  chart::model::detail::ScratchArray<ChElementRef> m_refs;
  std::int32_t m_capacity;
  std::int32_t m_count = 0;
};

// The outer ring extent of an area (false without one).
bool outerRingBox(const ChTopology* topology, std::int32_t area, ChExtent* box);

}  // namespace chart::geometry::detail
