#include "appcore/area_soundness.h"

#include "chart/model/ring_status.h"

namespace appcore {
namespace {

std::uint16_t ringElementFlags(const ChElementTables& t, ChElementRef ref) {
  const std::int32_t index = chRefIndex(ref);
  if (ref & kChKindEdge) return index < t.edges.count ? t.edges.records[index].flags : 0;
  return index < t.lines.count ? t.lines.records[index].flags : 0;
}

bool ringSound(const ChElementTables& t, ChElementRef ref) {
  if (!(ref & kChRingValid)) return false;
  if (!(ref & kChRingChecked)) return true;
  if (ref & (kChRingCrosses | kChRingTouches | kChRingMisplaced)) return false;
  return !(ringElementFlags(t, ref) & kChElemOverlapping);
}

}  // namespace

bool IsAreaSound(const ChTopology* topology, std::int32_t area) {
  if (!topology || !topology->tables) return false;
  const ChElementTables& t = *topology->tables;
  if (area <= 0 || area >= t.areas.count) return false;
  const ChAreaRecord& record = t.areas.records[area];
  for (std::int32_t k = 0; k < record.refCount; ++k)
    if (!ringSound(t, record.refs[k])) return false;
  return true;
}

}  // namespace appcore
