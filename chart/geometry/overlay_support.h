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

// Two references name the same edge: one index, or two live edges of one
// shape (ch_AddUniqueEdgeRef's test).
bool sameEdge(const ChTopology* topology, ChElementRef a, ChElementRef b);

// Edges of one shape have one vertex count and one box: only edges that
// agree in both need the full comparison.
inline bool mayHaveOneShape(const ChEdgeRecord& a, const ChEdgeRecord& b) {
  return a.vertexCount == b.vertexCount && a.box == b.box;
}

// Edges compared with edges of a distinct-edge list (EdgeSet) on this thread
// since it started: the work of keeping overlay results distinct, which a
// test can watch grow with the areas.
std::uint64_t edgeSetComparisons();
// The entries this thread has pushed onto growable index lists since it
// started: the work of listing edges for splits and overlays, which a test
// can watch grow with the edges that matter rather than with the chart.
std::uint64_t indexListEntries();

// A fixed-capacity list of distinct edges, as ch_AddUniqueEdgeRef keeps one,
// with its entries also filed by edge index and by shape (vertex count and
// box) in open-addressed tables: an addition and a membership test compare
// the new edge with the few entries filed alike instead of every entry, which
// made an overlay of two areas grow with the square of their edges.
class EdgeSet {
 public:
  EdgeSet(ChTopology* topology, std::int32_t capacity);

  bool ok() const { return m_refs.ok() && m_byIndex.ok() && m_byShape.ok(); }
  std::int32_t size() const { return m_count; }
  ChElementRef* data() const { return m_refs.data(); }
  ChElementRef operator[](std::int32_t i) const { return m_refs[i]; }
  // Adds the edge unless the list holds it (by index or shape) or is full.
  void add(ChElementRef ref);
  // The same edges as other (both distinct-edge lists).
  bool sameAs(const EdgeSet& other) const;

 private:
  // The slot of the entry that names the edge (or the free slot where it
  // would go), by index and by shape; *found tells which.
  std::uint32_t indexSlot(std::int32_t index, bool* found) const;
  std::uint32_t shapeSlot(ChElementRef ref, const ChEdgeRecord& edge, bool* found) const;
  bool holds(ChElementRef ref) const;

  ChTopology* m_topology;
  std::int32_t m_capacity;
  std::uint32_t m_mask;  // table size less one (a power of two, at least twice the capacity)
  chart::model::detail::ScratchArray<ChElementRef> m_refs;
  chart::model::detail::ScratchArray<std::int32_t> m_byIndex;  // entry position + 1, 0 free
  chart::model::detail::ScratchArray<std::int32_t> m_byShape;  // entry position + 1 of live edges, 0 free
  std::int32_t m_count = 0;
};

// The outer ring extent of an area (false without one).
bool outerRingBox(const ChTopology* topology, std::int32_t area, ChExtent* box);

}  // namespace chart::geometry::detail
