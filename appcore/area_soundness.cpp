#include "appcore/area_soundness.h"

#include "chart/model/element_view.h"
#include "chart/model/ring_status.h"

namespace appcore {
namespace {

std::uint16_t ringElementFlags(const chart::model::Elements& t, ChElementRef ref) {
  const std::int32_t index = chRefIndex(ref);
  if (ref & kChKindEdge) return index < t.edges().count() ? t.edges()[index].flags() : 0;
  return index < t.lines().count() ? t.lines()[index].flags() : 0;
}

bool ringSound(const chart::model::Elements& t, ChElementRef ref) {
  if (!(ref & kChRingValid)) return false;
  if (!(ref & kChRingChecked)) return true;
  if (ref & (kChRingCrosses | kChRingTouches | kChRingMisplaced)) return false;
  return !(ringElementFlags(t, ref) & kChElemOverlapping);
}

}  // namespace

bool IsAreaSound(const ChTopology* topology, std::int32_t area) {
  const chart::model::Elements t(topology);
  if (!t.areas().contains(area)) return false;
  for (const ChElementRef ring : t.areas()[area].refs())
    if (!ringSound(t, ring)) return false;
  return true;
}

}  // namespace appcore
