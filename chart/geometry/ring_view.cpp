/*
 * Turns ring and area references into views that borrow the topology's own lists, so a view holds
 * only while those records stay unchanged and in place.
 */
#include "chart/geometry/ring_view.h"

#include "chart/model/element_tables.h"

namespace chart::geometry::detail {

void viewRing(const ChTopology* topology, ChElementRef ringRef, RingView& view) {
  // Reset first, so a reused view that meets a dead element keeps nothing of its former ring's
  // list.
  view.refs = nullptr;
  view.count = 0;
  view.box = ChExtent{};
  view.live = false;
  const std::int32_t index = chRefIndex(ringRef);
  if (ringRef & kChKindEdge) {
    if (!chart::model::isLiveElement(topology, kChKindEdge, index)) return;
    // refs stays null here, which makes list() return this reference.
    view.single = chMakeRef(index, kChKindEdge);
    view.count = 1;
    view.box = topology->tables->edges.records[index].box;
  } else {
    if (!chart::model::isLiveElement(topology, kChKindLine, index)) return;
    const ChLineRecord& line = topology->tables->lines.records[index];
    view.refs = line.refs;
    view.count = line.refCount;
    view.box = line.box;
  }
  view.live = true;
}

AreaRings areaRings(const ChTopology* topology, std::int32_t area) {
  if (!chart::model::isLiveElement(topology, kChKindArea, area)) return {};
  const ChAreaRecord& record = topology->tables->areas.records[area];
  return {record.refs, record.refCount};
}

bool outerRingOverlaps(const ChTopology* topology, const AreaRings& rings, const ChExtent& box) {
  // Must precede refs[0]: a dead area gives a null list with count 0.
  if (rings.count <= 0) return false;
  RingView outer;
  viewRing(topology, rings.refs[0], outer);
  return outer.live && extentsOverlap(outer.box, box);
}

}  // namespace chart::geometry::detail
