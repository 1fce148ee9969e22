#include "chart/geometry/predicates.h"
#include "chart/geometry/ring_view.h"
#include "chart/geometry/rings.h"
#include "chart/model/element_tables.h"

using chart::geometry::detail::RingView;

namespace {

// The first vertex of a ring that has no segment of non-zero length.
bool zeroLengthRingPoint(const ChTopology* topology, const ChRingCursor& cursor, _xy_* point) {
  for (std::int32_t pos = 0; pos < cursor.refCount; ++pos) {
    const ChElementRef ref = cursor.refs ? cursor.refs[pos] : cursor.inlineRef;
    const std::int32_t edge = chRefIndex(ref);
    if (!chart::model::isLiveElement(topology, kChKindEdge, edge)) continue;
    const ChEdgeRecord& record = topology->tables->edges.records[edge];
    if (record.vertexCount > 0 && record.vertices) {
      *point = record.vertices[0];
      return true;
    }
  }
  return false;
}

// Appends e to the outline, first dropping every point that lies on the
// line through its predecessor and e (a turn back counts too); the first
// point always stays, and e is not written when it would repeat a lone first point.
void appendOutlinePoint(_xy_* points, std::int32_t& count, _xy_ e) {
  while (count > 1 && ch_Orientation(points[count - 2], points[count - 1], e) == 0) --count;
  if (count == 1 && points[0] == e) return;
  points[count++] = e;
}

bool liveRing(const ChTopology* topology, std::int32_t index, std::uint32_t kind) {
  return chart::model::isLiveElement(topology, (kind & kChKindEdge) ? kChKindEdge : kChKindLine, index);
}

}  // namespace

std::int32_t ch_GetRingOutline(_xy_* points, const ChTopology* topology, std::int32_t index, std::uint32_t kind) {
  if (!points || !liveRing(topology, index, kind)) return 0;
  ChRingCursor cursor;
  if (ch_RingCursorInitRing(&cursor, index, topology, kind) != 0) {
    _xy_ point{};
    if (!zeroLengthRingPoint(topology, cursor, &point)) return 0;
    points[0] = points[1] = point;
    return 2;
  }
  points[0] = *cursor.start;
  points[1] = *cursor.end;
  std::int32_t count = 2;
  while (ch_RingCursorNext(&cursor) == 0) appendOutlinePoint(points, count, *cursor.end);
  if (count > 1 && points[count - 1] == points[0]) return count;
  while (count > 1 && ch_Orientation(points[count - 2], points[count - 1], points[0]) == 0) --count;
  points[count] = points[0];
  return count + 1;
}

std::int32_t ch_GetRingPoints(const ChTopology* topology, ChElementRef ringRef, _xy_* points) {
  RingView view;
  chart::geometry::detail::viewRing(topology, ringRef, view);
  ChRingCursor cursor;
  if (!points || view.cursor(topology, &cursor) != 0) return 0;
  points[0] = *cursor.start;
  std::int32_t count = 1;
  do {
    points[count++] = *cursor.end;
  } while (ch_RingCursorNext(&cursor) == 0);
  return count;
}

namespace chart::geometry::detail {

bool firstRingPoint(const ChTopology* topology, const RingView& view, _xy_* point) {
  ChRingCursor cursor;
  if (view.cursor(topology, &cursor) == 0) {
    *point = *cursor.start;
    return true;
  }
  return view.live && zeroLengthRingPoint(topology, cursor, point);
}

}  // namespace chart::geometry::detail
