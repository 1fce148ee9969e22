/*
 * Backs the area overlays with scratch-heap storage and duplicate-free edge lists. An area's edges
 * are gathered ring by ring, while EdgeSet keeps its entries in arrival order and files each
 * position in two hash tables, one keyed by edge index and one by shape. Adding and membership
 * testing both probe the index table first and turn to shapes only for live edges. Allocation
 * failure shows through ok(), which callers need to ask before relying on the contents.
 */
#include "chart/geometry/overlay_support.h"

#include <algorithm>
#include <cstring>

#include "chart/geometry/area_overlay.h"
#include "chart/geometry/ring_view.h"
#include "chart/model/edge_ref_lists.h"
#include "chart/model/element_tables.h"
#include "support/tool/tool_heap.h"

namespace chart::geometry::detail {

namespace {

thread_local std::uint64_t t_edgeSetComparisons = 0;
thread_local std::uint64_t t_indexListEntries = 0;

}  // namespace

// Frees through this list's own topology, which swap() does not exchange, so lists that swap must
// share one scratch heap.
GrowableIndexList::~GrowableIndexList() {
  if (m_items) Tool_HeapFree(m_topology->scratchHeap, m_items);
}

bool GrowableIndexList::reserve(std::int32_t n) {
  if (m_failed) return false;
  if (n <= m_capacity) return true;
  // Roughly doubling keeps repeated pushes cheap: capacity runs 0, 16, 48, 112. The 64-bit sum
  // cannot overflow before the limit test below, which keeps the byte size under 2^31.
  const std::int64_t grown = std::max<std::int64_t>(n, 2 * static_cast<std::int64_t>(m_capacity) + 16);
  if (grown > INT32_MAX / 4) {
    m_failed = true;
    return false;
  }
  auto* items = static_cast<std::int32_t*>(
      Tool_HeapRealloc(m_topology->scratchHeap, m_items, static_cast<std::size_t>(grown) * sizeof(std::int32_t)));
  if (!items) {
    m_failed = true;
    return false;
  }
  // Replaced only after success, so a failed growth leaves the pointer, count and capacity as they
  // were.
  m_items = items;
  m_capacity = static_cast<std::int32_t>(grown);
  return true;
}

void GrowableIndexList::push(std::int32_t index) {
  // Counted before room is sought, so a push that fails for memory counts too.
  ++t_indexListEntries;
  if (reserve(m_count + 1)) m_items[m_count++] = index;
}

AreaEdges::AreaEdges(ChTopology* topology, std::int32_t area)
    : m_refs(topology, ch_CountEdgeRefs(topology, kChKindArea, area)),
      m_ringOf(topology, ch_CountEdgeRefs(topology, kChKindArea, area)) {
  if (!ok()) return;
  const AreaRings rings = areaRings(topology, area);
  for (std::int32_t r = 0; r < rings.count; ++r) {
    const std::int32_t n = ch_GetRingEdgeRefs(topology, m_refs.data() + m_count, area, r);
    for (std::int32_t i = m_count; i < m_count + n; ++i) {
      // The ring's position alone decides the inner bit: ring 0 has it cleared, later rings have
      // it set. With rings of 4 and 3 edges, entries 0 to 3 get ring 0 and entries 4 to 6 get ring
      // 1.
      m_refs[i] = r > 0 ? (m_refs[i] | kChRefInnerRing) : (m_refs[i] & ~kChRefInnerRing);
      m_ringOf[i] = r;
    }
    m_count += n;
  }
}

namespace {


// Capacity 10 gives 32 slots and mask 31; capacities up to 8 give the minimum of 16. At least half
// the slots stay free, so every probe ends.
std::uint32_t tableMask(std::int32_t capacity) {
  std::uint32_t size = 16;
  while (size < 2u * static_cast<std::uint32_t>(std::max(capacity, 1))) size <<= 1;
  return size - 1;
}

// Folds the high bits down, because the callers' mask keeps only low bits.
std::uint32_t mixed(std::uint64_t key) {
  key ^= key >> 33;
  key *= 0xff51afd7ed558ccdULL;
  key ^= key >> 33;
  return static_cast<std::uint32_t>(key);
}

// Hashes just the fields mayHaveOneShape compares, so edges of one shape start probing at the same
// slot whatever their index or direction.
std::uint32_t shapeKey(const ChEdgeRecord& edge) {
  const ChExtent& b = edge.box;
  const std::uint64_t corners = (std::uint64_t{static_cast<std::uint32_t>(b.xmin)} << 32) ^
                                static_cast<std::uint32_t>(b.ymin) ^
                                (std::uint64_t{static_cast<std::uint32_t>(b.xmax)} * 0x9E3779B97F4A7C15ULL) ^
                                (std::uint64_t{static_cast<std::uint32_t>(b.ymax)} << 17);
  return mixed(corners ^ static_cast<std::uint32_t>(edge.vertexCount));
}

// The edge record of a live edge, else null.
const ChEdgeRecord* liveEdge(const ChTopology* topology, std::int32_t index) {
  return chart::model::isLiveElement(topology, kChKindEdge, index) ? &topology->tables->edges.records[index] : nullptr;
}

}  // namespace

std::uint64_t edgeSetComparisons() { return t_edgeSetComparisons; }
std::uint64_t indexListEntries() { return t_indexListEntries; }

EdgeSet::EdgeSet(ChTopology* topology, std::int32_t capacity)
    : m_topology(topology),
      m_capacity(capacity),
      m_mask(tableMask(capacity)),
      m_refs(topology, capacity),
      m_byIndex(topology, static_cast<std::int32_t>(m_mask + 1)),
      m_byShape(topology, static_cast<std::int32_t>(m_mask + 1)) {
  if (!ok()) return;
  // Zero marks a free slot and ends a probe, so both tables must be cleared before the first
  // lookup.
  std::fill(m_byIndex.data(), m_byIndex.data() + m_mask + 1, 0);
  std::fill(m_byShape.data(), m_byShape.data() + m_mask + 1, 0);
}

std::uint32_t EdgeSet::indexSlot(std::int32_t index, bool* found) const {
  std::uint32_t slot = mixed(static_cast<std::uint32_t>(index)) & m_mask;
  for (; m_byIndex[static_cast<std::int32_t>(slot)] != 0; slot = (slot + 1) & m_mask) {
    ++t_edgeSetComparisons;
    if (chRefIndex(m_refs[m_byIndex[static_cast<std::int32_t>(slot)] - 1]) == index) return *found = true, slot;
  }
  *found = false;
  return slot;
}

std::uint32_t EdgeSet::shapeSlot(ChElementRef ref, const ChEdgeRecord& edge, bool* found) const {
  const ChEdgeRecord* records = m_topology->tables->edges.records;
  std::uint32_t slot = shapeKey(edge) & m_mask;
  for (; m_byShape[static_cast<std::int32_t>(slot)] != 0; slot = (slot + 1) & m_mask) {
    ++t_edgeSetComparisons;
    const ChElementRef listed = m_refs[m_byShape[static_cast<std::int32_t>(slot)] - 1];
    // The cheap test of count and box comes first and spares most full comparisons. Reading the
    // listed record needs no liveness check here, since add files only live edges by shape.
    if (mayHaveOneShape(records[chRefIndex(listed)], edge) && sameEdge(m_topology, listed, ref))
      return *found = true, slot;
  }
  *found = false;
  return slot;
}

void EdgeSet::add(ChElementRef ref) {
  if (!ok() || m_count >= m_capacity) return;
  const std::int32_t index = chRefIndex(ref);
  bool found = false;
  const std::uint32_t byIndex = indexSlot(index, &found);
  if (found) return;
  const ChEdgeRecord* edge = liveEdge(m_topology, index);
  std::uint32_t byShape = 0;
  if (edge) {
    byShape = shapeSlot(ref, *edge, &found);
    if (found) return;
  }
  // Both slots were found before anything is written, so they are still the right free ones.
  // Storing the count after the increment gives position + 1: the first entry is filed as 1, never
  // as the free mark 0.
  m_refs[m_count++] = ref;
  m_byIndex[static_cast<std::int32_t>(byIndex)] = m_count;
  if (edge) m_byShape[static_cast<std::int32_t>(byShape)] = m_count;
}

bool EdgeSet::holds(ChElementRef ref) const {
  bool found = false;
  indexSlot(chRefIndex(ref), &found);
  if (found) return true;
  // An edge that is not live has no usable shape and can match by index only.
  const ChEdgeRecord* edge = liveEdge(m_topology, chRefIndex(ref));
  if (edge) shapeSlot(ref, *edge, &found);
  return found;
}

// Each edge of one distinct-edge list names at most one of another (two of
// the other naming it would name each other), so lists of one length that
// hold each other's edges pair off, as ch_SameEdgeSets pairs them.
bool EdgeSet::sameAs(const EdgeSet& other) const {
  if (m_count != other.m_count) return false;
  for (std::int32_t i = 0; i < m_count; ++i)
    if (!other.holds(m_refs[i])) return false;
  return true;
}

// Takes ring 0 as the outer ring; box is left untouched when the result is false.
bool outerRingBox(const ChTopology* topology, std::int32_t area, ChExtent* box) {
  const AreaRings rings = areaRings(topology, area);
  if (rings.count <= 0) return false;
  RingView view;
  viewRing(topology, rings.refs[0], view);
  if (!view.live) return false;
  *box = view.box;
  return true;
}

}  // namespace chart::geometry::detail
