#include "chart/geometry/overlay_support.h"

#include <algorithm>
#include <cstring>

#include "chart/geometry/area_overlay.h"
#include "chart/geometry/ring_view.h"
#include "chart/model/edge_ref_lists.h"
#include "chart/model/element_tables.h"
#include "support/tool/tool_heap.h"

namespace chart::geometry::detail {

GrowableIndexList::~GrowableIndexList() {
  if (m_items) Tool_HeapFree(m_topology->scratchHeap, m_items);
}

bool GrowableIndexList::reserve(std::int32_t n) {
  if (m_failed) return false;
  if (n <= m_capacity) return true;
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
  m_items = items;
  m_capacity = static_cast<std::int32_t>(grown);
  return true;
}

void GrowableIndexList::push(std::int32_t index) {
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
      m_refs[i] = r > 0 ? (m_refs[i] | kChRefInnerRing) : (m_refs[i] & ~kChRefInnerRing);
      m_ringOf[i] = r;
    }
    m_count += n;
  }
}

void EdgeSet::add(ChElementRef ref) {
  if (!ok() || m_count >= m_capacity) return;
  ch_AddUniqueEdgeRef(m_topology, m_refs.data(), &m_count, ref);
}

bool EdgeSet::sameAs(const EdgeSet& other) const {
  return m_count == other.m_count && ch_SameEdgeSets(m_topology, m_count, data(), other.data()) == 0;
}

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
