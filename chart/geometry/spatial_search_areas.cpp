/*
 * Finds the areas at a point, in a rectangle or near a point. Two sources feed one hit list:
 * addAreasHolding tests every searchable area against a single point, and addAreasOfLinesAndEdges
 * goes from the lines and edges meeting a rectangle through the cross-references to the areas
 * built from them. Both are needed, because an area may surround the rectangle with no boundary in
 * it, or cross it without holding its centre. The list has one place per area slot, so hits go in
 * through addUnique.
 */
#include <algorithm>

#include "chart/geometry/detail/search_hits.h"
#include "chart/geometry/detail/search_walks.h"
#include "chart/geometry/geometry_checks.h"
#include "chart/geometry/rings.h"
#include "chart/geometry/spatial_search.h"
#include "chart/model/element_tables.h"

namespace gd = chart::geometry::detail;

namespace {

bool areaSearchable(const ChAreaRecord& area) {
  // The refCount test is what allows the other functions to read refs[0], the outer ring, without
  // checking again.
  return (area.flags & kChElemLive) && !(area.flags & kChElemMarked) && area.refCount > 0;
}

bool ringBoxHolds(const ChTopology* topology, ChElementRef ringRef, _xy_ point) {
  gd::RingView view;
  gd::viewRing(topology, ringRef, view);
  return view.live && gd::pointInExtent(view.box, point);
}

// The area contains the point: inside or on its outer ring, and not strictly
// inside a usable hole (a point on a hole's boundary belongs to the area).
bool areaHoldsPoint(const ChTopology* topology, const ChAreaRecord& area, _xy_ point) {
  if (!ringBoxHolds(topology, area.refs[0], point)) return false;
  const int outer = ch_PointInRing(topology, area.refs[0], point);
  // Being on the outer ring settles the matter at once, and so does being outside it; only a point
  // strictly inside goes on to the holes.
  if (outer != 1) return outer == -1;
  for (std::int32_t r = 1; r < area.refCount; ++r) {
    // With an outer square from 0 to 100 and a hole from 40 to 60, the point (50, 50) is rejected,
    // (40, 50) is accepted on the hole's boundary, and (10, 10) fails the hole's box test and is
    // accepted at the end.
    if (!ch_IsAreaFlagsValid(&area.refs[r]) || !ringBoxHolds(topology, area.refs[r], point)) continue;
    const int inner = ch_PointInRing(topology, area.refs[r], point);
    if (inner == -1) return true;
    if (inner == 1) return false;
  }
  return true;
}

void addAreasHolding(const ChTopology* topology, _xy_ point, gd::SearchHits& hits) {
  const ChAreaGroup& areas = topology->tables->areas;
  for (std::int32_t i = areas.count - 1; i >= 1; --i) {
    if (areaSearchable(areas.records[i]) && areaHoldsPoint(topology, areas.records[i], point)) hits.addUnique(i);
  }
}

void addSearchableArea(const ChTopology* topology, std::int32_t area, gd::SearchHits& hits) {
  // The index comes from a cross-reference, so it is checked before the record is read.
  if (chart::model::isLiveElement(topology, kChKindArea, area) && areaSearchable(topology->tables->areas.records[area]))
    hits.addUnique(area);
}

// The areas built from the lines and connected edges that meet a rectangle.
void addAreasOfLinesAndEdges(const ChTopology* topology, const ChExtent& rect, gd::SearchHits& hits) {
  const ChElementTables* t = topology->tables;
  const gd::HeapList lines(ch_FindLinesInRect(rect, topology));
  for (std::int32_t i = 0; i < lines.size() && t->lines.crossRefs; ++i) {
    const ChCrossRef& users = t->lines.crossRefs[lines[i]];
    for (std::int32_t u = 0; u < users.elementUserCount; ++u)
      addSearchableArea(topology, static_cast<std::int32_t>(users.elementUsers[u]), hits);
  }
  const gd::HeapList edges(ch_FindEdgesInRect(topology, rect, kChKindConnectedEdge));
  for (std::int32_t i = 0; i < edges.size() && t->edges.crossRefs; ++i) {
    const ChCrossRef& users = t->edges.crossRefs[edges[i]];
    for (std::int32_t u = 0; u < users.elementUserCount; ++u) {
      // Users of an edge can be lines as well as areas, so the kind bit is tested and the index
      // extracted. Users of a line are taken as plain area indices above.
      if (users.elementUsers[u] & kChKindArea) addSearchableArea(topology, chRefIndex(users.elementUsers[u]), hits);
    }
  }
}

double outerBoxArea(const ChTopology* topology, std::int32_t area) {
  gd::RingView view;
  gd::viewRing(topology, topology->tables->areas.records[area].refs[0], view);
  // Widened before subtracting, since both the side lengths and their product can exceed the
  // integer range.
  return (static_cast<double>(view.box.xmax) - view.box.xmin) * (static_cast<double>(view.box.ymax) - view.box.ymin);
}

}  // namespace

std::uint32_t* ch_FindAreasAtPoint(_xy_ point, const ChTopology* topology) {
  if (!topology || !topology->tables) return nullptr;
  gd::SearchHits hits(topology, topology->tables->areas.count - 1);
  if (!hits.ok()) return nullptr;
  addAreasHolding(topology, point, hits);
  return hits.release();
}

std::uint32_t* ch_FindAreasInRect(const ChTopology* topology, const ChExtent& rect) {
  if (!topology || !topology->tables) return nullptr;
  gd::SearchHits hits(topology, topology->tables->areas.count - 1);
  if (!hits.ok()) return nullptr;
  // An area from 0 to 1000 has no boundary in a rectangle from 400 to 410; only this test of the
  // centre finds it.
  addAreasHolding(topology, gd::rectCentre(rect), hits);
  addAreasOfLinesAndEdges(topology, rect, hits);
  return hits.release();
}

std::uint32_t* ch_FindAreasNearPoint(const ChTopology* topology, _xy_ point, std::int32_t tolerance) {
  if (!topology || !topology->tables) return nullptr;
  gd::SearchHits hits(topology, topology->tables->areas.count - 1);
  if (!hits.ok()) return nullptr;
  addAreasHolding(topology, point, hits);
  addAreasOfLinesAndEdges(topology, gd::squareAround(point, tolerance), hits);
  // Areas with equal boxes keep the order in which they were added, those holding the point first.
  std::stable_sort(hits.begin(), hits.end(), [&](std::int32_t a, std::int32_t b) {
    return outerBoxArea(topology, a) > outerBoxArea(topology, b);
  });
  return hits.release();
}
