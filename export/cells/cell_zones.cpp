#include "export/cells/cell_zones.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "appcore/app_paths.h"
#include "chart/algorithms/compaction.h"
#include "chart/algorithms/edge_splitting.h"
#include "chart/algorithms/feature_cutting.h"
#include "chart/geometry/ring_view.h"
#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "chart/model/index_build.h"
#include "chart/model/left_out.h"
#include "chart/model/topology_edit.h"
#include "convert/work_chart.h"
#include "export/job/export_codes.h"
#include "export/job/export_state.h"
#include "formats/opener/chart_opener.h"
#include "formats/registry/load_library.h"
#include "support/tool/object_store.h"
#include "support/tool/tool_heap.h"

namespace {

using chart::model::EdgeRow;
using chart::model::Elements;
using chart::model::FeatureRow;
using chart::model::FeatureRows;

constexpr std::uint16_t kZoneClass = export_codes::kAreaObject;
constexpr std::uint32_t kAttrListHead = 6;

ChExtent extentOf(const _chart_* chart) {
  const ChTopology& t = chart->topology;
  return ChExtent{t.xmin, t.ymin, t.xmax, t.ymax};
}

// The zone number of a zone polygon, or -1 for any other object.
int zoneOf(const _chart_* chart, std::int32_t row) {
  const FeatureRow record = FeatureRows(chart->featureTable)[row];
  if (!record.isLive() || record.classCode() != kZoneClass) return -1;
  const DictHandle* dictionary = ch_ChartDictionary(chart->featureTable, record.dictIndex());
  const ChFeature* stored = ch_FeatureAt(chart->featureTable, row);
  const auto* text = reinterpret_cast<const char*>(ch_GetFeatureAttr(stored, export_codes::kStyle, dictionary, nullptr, nullptr));
  if (!text || text[0] < '0' || text[0] > '4' || text[1] != 0) return -1;
  return text[0] - '0';
}

// The box of an element of a feature's geometry: an edge's or line's, an
// area's first ring's. False for a node or no geometry.
bool elementBox(const Elements& elements, ChElementRef ref, ChExtent* box) {
  std::uint32_t kind = ref & 0x0F;
  std::int32_t index = chRefIndex(ref);
  if (kind == kChKindArea) {
    if (!elements.areas().contains(index) || elements.areas()[index].refs().empty()) return false;
    const ChElementRef ring = elements.areas()[index].refs().front();
    kind = (ring & kChKindEdge) ? kChKindEdge : kChKindLine;
    index = chRefIndex(ring);
  }
  if (kind == kChKindEdge && elements.edges().contains(index)) {
    *box = elements.edges()[index].box();
    return true;
  }
  if (kind == kChKindLine && elements.lines().contains(index)) {
    *box = elements.lines()[index].box();
    return true;
  }
  return false;
}

// The reference point of an object: a node's position, else the centre of
// its element's box. False without one.
bool referencePoint(const Elements& elements, FeatureRow record, _xy_* point) {
  if (!record.hasGeometry()) return false;
  const ChElementRef ref = record.geometry();
  if ((ref & 0x0F) == kChKindNode) {
    const std::int32_t node = chRefIndex(ref);
    if (!elements.nodes().contains(node)) return false;
    *point = elements.nodes()[node].position();
    return true;
  }
  ChExtent box;
  if (!elementBox(elements, ref, &box)) return false;
  *point = _xy_{static_cast<std::int32_t>((std::int64_t{box.xmin} + box.xmax) / 2),
                static_cast<std::int32_t>((std::int64_t{box.ymin} + box.ymax) / 2)};
  return true;
}

struct Window {
  std::int64_t x0, x1, y0, y1;
  bool holds(_xy_ p) const { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; }
};

bool zoneWindow(const ChExtent& e, int direction, int zone, Window* w) {
  const std::int64_t cx = (std::int64_t{e.xmin} + e.xmax) / 2, cy = (std::int64_t{e.ymin} + e.ymax) / 2;
  const std::int64_t left = std::int64_t{e.xmin} - 1, right = std::int64_t{e.xmax} + 1;
  const std::int64_t bottom = std::int64_t{e.ymin} - 1, top = std::int64_t{e.ymax} + 1;
  if (direction == -1 && (zone == 1 || zone == 2)) {
    *w = zone == 1 ? Window{left, right, bottom, cy} : Window{left, right, cy + 1, top};
    return true;
  }
  if (direction == 1 && (zone == 1 || zone == 2)) {
    *w = zone == 1 ? Window{left, cx, bottom, top} : Window{cx + 1, right, bottom, top};
    return true;
  }
  if (direction == 0 && zone >= 1 && zone <= 4) {
    const bool west = zone == 1 || zone == 3, south = zone <= 2;
    *w = Window{west ? left : cx + 1, west ? cx : right, south ? bottom : cy + 1, south ? cy : top};
    return true;
  }
  return false;
}

// The edges of an area's rings in ring order; false for a dead area or a
// reference outside the tables.
bool ringEdges(const Elements& elements, std::int32_t area, std::vector<std::int32_t>* edges) {
  if (!elements.areas().isLive(area)) return false;
  for (const ChElementRef ring : elements.areas()[area].refs()) {
    const std::int32_t index = chRefIndex(ring);
    if (ring & kChKindEdge) {
      edges->push_back(index);
      continue;
    }
    if (!elements.lines().contains(index)) return false;
    for (const ChElementRef ref : elements.lines()[index].refs()) edges->push_back(chRefIndex(ref));
  }
  for (const std::int32_t edge : *edges)
    if (!elements.edges().contains(edge) || elements.edges()[edge].vertexCount() < 1) return false;
  return !edges->empty();
}

// The box a zone polygon covers when its one ring runs along the border of
// its extent, as the zone polygons made here do; false for any other area.
bool zoneRectangle(const Elements& elements, std::int32_t area, ChExtent* box) {
  std::vector<std::int32_t> edges;
  if (!ringEdges(elements, area, &edges) || elements.areas()[area].refCount() != 1) return false;
  const _xy_ first = elements.edges()[edges[0]].vertices()[0];
  ChExtent e{first.x, first.y, first.x, first.y};
  for (const std::int32_t edge : edges) {
    for (const _xy_ p : elements.edges()[edge].vertices())
      e = ChExtent{std::min(e.xmin, p.x), std::min(e.ymin, p.y), std::max(e.xmax, p.x), std::max(e.ymax, p.y)};
  }
  for (const std::int32_t edge : edges) {
    const std::span<const _xy_> vertices = elements.edges()[edge].vertices();
    for (std::size_t v = 1; v < vertices.size(); ++v) {
      const _xy_ a = vertices[v - 1], b = vertices[v];
      const bool onSide = (a.x == b.x && (a.x == e.xmin || a.x == e.xmax)) ||
                          (a.y == b.y && (a.y == e.ymin || a.y == e.ymax));
      if (!onSide) return false;
    }
  }
  *box = e;
  return true;
}

void widen(ChExtent& extent, _xy_ p) {
  extent = ChExtent{std::min(extent.xmin, p.x), std::min(extent.ymin, p.y), std::max(extent.xmax, p.x),
                    std::max(extent.ymax, p.y)};
}

// By the edge's box, which the edits keep to the extent of its vertices:
// walking every object's vertices at every halving took a tenth of the
// cutting's instructions.
bool widenByEdge(const Elements& elements, std::int32_t edge, ChExtent& extent) {
  if (!elements.edges().contains(edge)) return false;
  const EdgeRow record = elements.edges()[edge];
  if (record.vertices().empty()) return false;
  widen(extent, _xy_{record.box().xmin, record.box().ymin});
  widen(extent, _xy_{record.box().xmax, record.box().ymax});
  return true;
}

bool widenByLine(const Elements& elements, std::int32_t line, ChExtent& extent) {
  if (!elements.lines().contains(line) || elements.lines()[line].refs().empty()) return false;
  for (const ChElementRef ref : elements.lines()[line].refs())
    if (!widenByEdge(elements, chRefIndex(ref), extent)) return false;
  return true;
}

// Every ring of a live area, inner rings too: a hole need not lie within its
// outer ring, and the overlay looks at each ring's edges. Only live elements:
// the overlay reads a dead one differently.
bool widenByArea(const Elements& elements, std::int32_t area, ChExtent& extent) {
  if (!elements.areas().isLive(area) || elements.areas()[area].refs().empty()) return false;
  const auto widenByLiveEdge = [&](std::int32_t edge) {
    return elements.edges().isLive(edge) && widenByEdge(elements, edge, extent);
  };
  for (const ChElementRef ring : elements.areas()[area].refs()) {
    const std::int32_t index = chRefIndex(ring);
    if (ring & kChKindEdge) {
      if (!widenByLiveEdge(index)) return false;
      continue;
    }
    if (!elements.lines().isLive(index) || elements.lines()[index].refs().empty()) return false;
    for (const ChElementRef ref : elements.lines()[index].refs())
      if (!widenByLiveEdge(chRefIndex(ref))) return false;
  }
  return true;
}

// The extent of the vertices of an object; false for an object without
// geometry or with an element the tables do not hold.
bool objectExtent(const Elements& elements, FeatureRow record, ChExtent* extent) {
  if (!record.hasGeometry()) return false;
  const std::int32_t index = record.geometryIndex();
  ChExtent e{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  switch (record.geometryElementKind()) {
    case kChKindNode:
      if (!elements.nodes().contains(index)) return false;
      widen(e, elements.nodes()[index].position());
      break;
    case kChKindEdge:
      if (!widenByEdge(elements, index, e)) return false;
      break;
    case kChKindLine:
      if (!widenByLine(elements, index, e)) return false;
      break;
    case kChKindArea:
      if (!widenByArea(elements, index, e)) return false;
      break;
    default: return false;
  }
  *extent = e;
  return true;
}

void deleteRows(_chart_* zone, const std::vector<std::int32_t>& rows) {
  const chart::model::ScopedUseCounts useCounts(zone->featureTable);
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) ch_DeleteFeature(zone, *row);
}

// What a cut keeping a rectangle does to an object, known from its extent.
enum class ZoneSide { kCut, kKept, kGone };

ZoneSide sideOf(const ChExtent& e, const ChExtent& zone) {
  if (e.xmin > zone.xmin && e.xmax < zone.xmax && e.ymin > zone.ymin && e.ymax < zone.ymax) return ZoneSide::kKept;
  if (e.xmax < zone.xmin || e.xmin > zone.xmax || e.ymax < zone.ymin || e.ymin > zone.ymax) return ZoneSide::kGone;
  return ZoneSide::kCut;
}

// The nodes of a zone polygon's ring, sorted: the zone polygons split every
// edge they meet, so an edge ending on the ring ends at one of them.
std::vector<std::int32_t> ringNodes(const Elements& elements, std::int32_t area) {
  std::vector<std::int32_t> edges, nodes;
  if (!ringEdges(elements, area, &edges)) return nodes;
  for (const std::int32_t edge : edges) {
    nodes.push_back(elements.edges()[edge].beginNode());
    nodes.push_back(elements.edges()[edge].endNode());
  }
  std::sort(nodes.begin(), nodes.end());
  nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
  return nodes;
}

// Whether every vertex of the edge lies where placed(vertex) says or is one of
// its ends on a node of the zone's ring; *placedAny, when asked for, tells
// whether a vertex lay there.
template <typename Placed>
bool placedButForRingNodes(EdgeRow record, const std::vector<std::int32_t>& nodes, Placed placed,
                           bool* placedAny = nullptr) {
  const std::span<const _xy_> vertices = record.vertices();
  const auto onRing = [&](std::int32_t node) {
    return node != 0 && std::binary_search(nodes.begin(), nodes.end(), node);
  };
  if (placedAny) *placedAny = false;
  for (std::size_t v = 0; v < vertices.size(); ++v) {
    if (placed(vertices[v])) {
      if (placedAny) *placedAny = true;
      continue;
    }
    const bool ringEnd = (v == 0 && onRing(record.beginNode())) || (v + 1 == vertices.size() && onRing(record.endNode()));
    if (!ringEnd) return false;
  }
  return true;
}

// An edge inside the zone but for end nodes it shares with the zone's ring:
// it meets the ring only at those nodes, which is no crossing, and a vertex
// strictly inside tells the cut that it lies inside. A flat edge only: the
// cut takes soundings point by point.
bool edgeInsideButForRingNodes(const Elements& elements, std::int32_t edge, const ChExtent& zone,
                               const std::vector<std::int32_t>& nodes) {
  if (!elements.edges().isLive(edge)) return false;
  const EdgeRow record = elements.edges()[edge];
  if (record.is3D() || record.vertices().size() < 2) return false;
  const auto strictlyInside = [&](_xy_ p) {
    return p.x > zone.xmin && p.x < zone.xmax && p.y > zone.ymin && p.y < zone.ymax;
  };
  bool inside = false;
  return placedButForRingNodes(record, nodes, strictlyInside, &inside) && inside;
}

// An edge's end on the zone's ring is no crossing and no part of its inside:
// such an edge lies outside the zone but for those ends.
bool edgeOutsideButForRingNodes(const Elements& elements, std::int32_t edge, const ChExtent& zone,
                                const std::vector<std::int32_t>& nodes) {
  const auto outside = [&](_xy_ p) { return p.x < zone.xmin || p.x > zone.xmax || p.y < zone.ymin || p.y > zone.ymax; };
  return placedButForRingNodes(elements.edges()[edge], nodes, outside);
}

// The edges of an area's one ring when that ring is a line, else empty.
std::span<const ChElementRef> ringLineRefs(const Elements& elements, std::int32_t area) {
  if (!elements.areas().isLive(area) || elements.areas()[area].refCount() != 1) return {};
  const ChElementRef ring = elements.areas()[area].refs().front();
  if ((ring & kChKindEdge) || !elements.lines().isLive(chRefIndex(ring))) return {};
  return elements.lines()[chRefIndex(ring)].refs();
}

// Whether the area's one ring is the line of these edges.
bool hasRing(const Elements& elements, std::int32_t area, std::span<const ChElementRef> edges) {
  const std::span<const ChElementRef> ring = ringLineRefs(elements, area);
  return !ring.empty() && std::equal(ring.begin(), ring.end(), edges.begin(), edges.end());
}

// What a rectangular zone's cut keeps as it is though its extent reaches the
// zone's border: a line or edge inside but for nodes on the zone's ring (the
// objects cut at the halvings before end on the border of every zone cut
// from their side), and an area of the zone's own ring (the zone's repeated
// polygon), which an intersection with the zone gives back. Locating them
// again at every level made most of a cut's work, the repeated polygon's
// ring against the zone's in proportion to the square of its edges.
struct ZoneBorder {
  ChExtent box;
  std::vector<std::int32_t> nodes;
  std::span<const ChElementRef> ring;
};

bool keptWholeByZone(const Elements& elements, FeatureRow record, const ZoneBorder& border) {
  if (!record.hasGeometry()) return false;
  const std::int32_t index = record.geometryIndex();
  switch (record.geometryElementKind()) {
    case kChKindEdge: return edgeInsideButForRingNodes(elements, index, border.box, border.nodes);
    case kChKindLine: {
      if (!elements.lines().isLive(index) || elements.lines()[index].refs().empty()) return false;
      for (const ChElementRef ref : elements.lines()[index].refs())
        if (!edgeInsideButForRingNodes(elements, chRefIndex(ref), border.box, border.nodes)) return false;
      return true;
    }
    case kChKindArea: return hasRing(elements, index, border.ring);
    default: return false;
  }
}

// The other zone's polygons, which the zone's cut would delete: their ring
// is the other zone's, a rectangle whose inside is apart from the zone's, and
// each edge of that ring is an edge of the zone's ring or lies outside the
// zone but for end nodes on its ring. The intersection of such an area with
// the zone is empty, and no edge of it crosses the zone's ring, so the cut
// would split nothing at them. Intersecting them made a fifth of a cut's
// work: every vertex of the one ring located against the other, and every
// edge along the middle compared with every edge of the zone's ring.
struct OtherZone {
  std::span<const ChElementRef> ring;
};

bool otherZoneApart(const Elements& elements, std::int32_t zoneArea, const ZoneBorder& border, std::int32_t otherArea,
                    OtherZone* other) {
  ChExtent box;
  if (otherArea == 0 || otherArea == zoneArea || !zoneRectangle(elements, otherArea, &box)) return false;
  const ChExtent& zone = border.box;
  if (box.xmin >= box.xmax || box.ymin >= box.ymax || zone.xmin >= zone.xmax || zone.ymin >= zone.ymax) return false;
  if (box.xmin < zone.xmax && box.xmax > zone.xmin && box.ymin < zone.ymax && box.ymax > zone.ymin) return false;
  std::vector<std::int32_t> zoneEdges, otherEdges;
  if (!ringEdges(elements, zoneArea, &zoneEdges) || !ringEdges(elements, otherArea, &otherEdges)) return false;
  std::sort(zoneEdges.begin(), zoneEdges.end());
  for (const std::int32_t edge : otherEdges) {
    if (std::binary_search(zoneEdges.begin(), zoneEdges.end(), edge)) continue;
    if (!edgeOutsideButForRingNodes(elements, edge, zone, border.nodes)) return false;
  }
  other->ring = ringLineRefs(elements, otherArea);
  return !other->ring.empty();
}

bool ofOtherZone(const Elements& elements, FeatureRow record, const OtherZone& other) {
  if (other.ring.empty() || !record.hasGeometry() || record.geometryElementKind() != kChKindArea) return false;
  return hasRing(elements, record.geometryIndex(), other.ring);
}

// The zones of one halving are planned in one pass over the chart's rows,
// which reads each object's extent or reference point once for both.
constexpr std::size_t kZonesPlannedAtOnce = 2;

// Split type 1: the rows whose reference point lies outside a zone's window
// go, for each of the count windows.
void planWindowCuts(const _chart_* chart, const Window* windows, ZoneCut* plans, std::size_t count) {
  const FeatureRows table(chart->featureTable);
  const Elements elements(&chart->topology);
  for (const std::int32_t row : table.liveRows()) {
    _xy_ point;
    if (!referencePoint(elements, table[row], &point)) continue;
    for (std::size_t k = 0; k < count; ++k)
      if (!windows[k].holds(point)) plans[k].gone.push_back(row);
  }
}

// Split type 2: the zone polygon of the number is deleted and every other
// object is cut with its area, keeping what lies inside. Objects clear of a
// rectangular zone's border are left out of the cut: it would keep those well
// inside as they are (an area's intersection with the zone is the area
// itself) and drop those outside, but locating each of their edges walks the
// zone's ring, which grows with every line the halving crosses, and an area's
// overlay also lists every edge of that ring. Those outside are deleted after
// the cut (gone), which makes nothing after its deletions (it would reuse
// their rows for copies of cut lines); rows without geometry or with links
// keep them in the cut, whose last step asks which rows its deletions left
// bare. The cuts of the count zone numbers are planned; planned[k]: zone
// polygon numbers[k] was found.
void planZoneCuts(const _chart_* chart, const int* numbers, ZoneCut* plans, bool* planned, std::size_t count) {
  const FeatureRows table(chart->featureTable);
  // The polygon of each zone, the last row of its number (zones 1 and 2).
  std::int32_t zoneAreas[3] = {};
  const auto allFound = [&] {
    for (std::size_t k = 0; k < count; ++k) {
      const int other = 3 - numbers[k];
      if (zoneAreas[numbers[k]] == 0 || (other >= 1 && other <= 2 && zoneAreas[other] == 0)) return false;
    }
    return true;
  };
  for (std::int32_t row = table.rowCount() - 1; row >= 0 && !allFound(); --row) {
    const int number = zoneOf(chart, row);
    if (number < 1 || number > 2 || zoneAreas[number] != 0 || table[row].geometryElementKind() != kChKindArea) continue;
    zoneAreas[number] = table[row].geometryIndex();
    for (std::size_t k = 0; k < count; ++k) {
      if (number != numbers[k]) continue;
      plans[k].zoneRow = row;
      plans[k].area = zoneAreas[number];
    }
  }
  const Elements elements(&chart->topology);
  ZoneBorder borders[kZonesPlannedAtOnce]{};
  OtherZone others[kZonesPlannedAtOnce]{};
  bool rectangle[kZonesPlannedAtOnce] = {}, bareOrLinked[kZonesPlannedAtOnce] = {};
  std::vector<std::int32_t> live[kZonesPlannedAtOnce], ofOther[kZonesPlannedAtOnce];
  for (std::size_t k = 0; k < count; ++k) {
    planned[k] = plans[k].area != 0;
    rectangle[k] = planned[k] && zoneRectangle(elements, plans[k].area, &borders[k].box);
    if (!rectangle[k]) continue;
    borders[k].nodes = ringNodes(elements, plans[k].area);
    borders[k].ring = ringLineRefs(elements, plans[k].area);
    const int other = 3 - numbers[k];
    if (other >= 1 && other <= 2) otherZoneApart(elements, plans[k].area, borders[k], zoneAreas[other], &others[k]);
  }
  for (const std::int32_t row : table.liveRows()) {
    const FeatureRow record = table[row];
    ChExtent extent;
    int extentRead = -1;  // unread; then 0 or 1 as objectExtent answered
    for (std::size_t k = 0; k < count; ++k) {
      if (!planned[k] || row == plans[k].zoneRow) continue;
      live[k].push_back(row);
      bareOrLinked[k] = bareOrLinked[k] || !record.hasGeometry() || record.linkCount() > 0;
      if (rectangle[k] && extentRead < 0) extentRead = objectExtent(elements, record, &extent) ? 1 : 0;
      ZoneSide side = rectangle[k] && extentRead == 1 ? sideOf(extent, borders[k].box) : ZoneSide::kCut;
      if (side == ZoneSide::kCut && rectangle[k] && keptWholeByZone(elements, record, borders[k]))
        side = ZoneSide::kKept;
      if (side == ZoneSide::kCut && ofOtherZone(elements, record, others[k])) {
        side = ZoneSide::kGone;
        ofOther[k].push_back(row);
      }
      if (side == ZoneSide::kGone) plans[k].gone.push_back(row);
      if (side == ZoneSide::kCut) plans[k].rows.push_back(row);
    }
  }
  for (std::size_t k = 0; k < count; ++k) {
    ZoneCut& plan = plans[k];
    if (!planned[k]) continue;
    if (bareOrLinked[k] && !plan.gone.empty()) {
      plan.rows.insert(plan.rows.end(), plan.gone.begin(), plan.gone.end());
      std::sort(plan.rows.begin(), plan.rows.end());
      plan.gone.clear();
    }
    // With nothing else to cut the other zone's polygons are cut as before:
    // the cut still checks the zone's area.
    if (plan.rows.empty() && !ofOther[k].empty()) {
      plan.rows = std::move(ofOther[k]);
      std::vector<std::int32_t> gone;
      std::set_difference(plan.gone.begin(), plan.gone.end(), plan.rows.begin(), plan.rows.end(), std::back_inserter(gone));
      plan.gone = std::move(gone);
    }
    // With nothing left to cut the cut would still check the zone's area.
    if (plan.rows.empty()) {
      plan.rows = std::move(live[k]);
      plan.gone.clear();
    }
  }
}

// What an edit of the chart changes: its rows and live objects, the feature
// table's change counter and the element tables' count of modifications.
std::array<std::int64_t, 4> editStamp(const _chart_* chart) {
  const FeatureRows table(chart->featureTable);
  const Elements elements(&chart->topology);
  return {table.rowCount(), ch_FeatureCount(chart->featureTable), table.changeCounter(),
          elements.present() ? std::int64_t{elements.modifications()} : -1};
}

// The cut of the zone, planned on the chart before the zone's copy is made:
// the rows it deletes need not be copied whole. The chart is not edited
// between its zones' cuts, so the first zone cut from a copy plans the
// second's with its own, and the second takes that plan. False when the
// zone has no window (split type 1) or no zone polygon (split type 2).
bool planZone(CellSplitState& state, int zone, int direction, int splitType, bool takeOver, ZoneCut* plan) {
  std::optional<PlannedZone> stored = std::exchange(state.secondZone, std::nullopt);
  if (stored && stored->of == state.chart && zone == 2 && stored->splitType == splitType &&
      stored->direction == direction && stored->stamp == editStamp(state.chart)) {
    *plan = std::move(stored->cut);
    return stored->found;
  }
  const std::size_t count = zone == 1 && !takeOver ? 2 : 1;
  const int numbers[kZonesPlannedAtOnce] = {zone, 2};
  ZoneCut plans[kZonesPlannedAtOnce];
  bool planned[kZonesPlannedAtOnce] = {};
  if (splitType == 2) {
    planZoneCuts(state.chart, numbers, plans, planned, count);
  } else {
    Window windows[kZonesPlannedAtOnce]{};
    for (std::size_t k = 0; k < count; ++k)
      planned[k] = zoneWindow(extentOf(state.chart), direction, numbers[k], &windows[k]);
    if (!planned[0]) return false;
    planWindowCuts(state.chart, windows, plans, planned[count - 1] ? count : 1);
  }
  if (count == 2) state.secondZone = PlannedZone{state.chart, splitType, direction, planned[1], {}, std::move(plans[1])};
  *plan = std::move(plans[0]);
  return planned[0];
}

bool cutAlongZone(_chart_* zone, const ZoneCut& plan) {
  ch_DeleteFeature(zone, plan.zoneRow);
  std::int32_t area = plan.area;
  // The cut's deletions and those after it share one count of the rows.
  const chart::model::ScopedUseCounts useCounts(zone->featureTable);
  if (ch_Cut(zone, static_cast<std::int32_t>(plan.rows.size()), plan.rows.data(), 1, &area, 1) != 0) return false;
  deleteRows(zone, plan.gone);
  return true;
}

}  // namespace

namespace {

std::uint32_t edgeBytes(EdgeRow edge) { return 8 + 8 * static_cast<std::uint32_t>(edge.vertexCount()) + 16; }
std::uint32_t referenceBytes(std::int32_t refCount) { return 5 * static_cast<std::uint32_t>(refCount) + 16; }

std::uint32_t attributeBytes(FeatureRow record) {
  if (!record.isLive() || !record.attributes()) return 0;
  const auto* list = reinterpret_cast<const std::uint8_t*>(record.attributes());
  const std::uint32_t total = static_cast<std::uint32_t>(list[0] | list[1] << 8 | list[2] << 16) |
                              static_cast<std::uint32_t>(list[3]) << 24;
  return total > kAttrListHead ? total - kAttrListHead : 0;
}

// A line with its edges.
std::uint64_t lineBytes(const Elements& elements, std::int32_t index) {
  if (!elements.lines().contains(index)) return 0;
  const chart::model::LineRow line = elements.lines()[index];
  std::uint64_t size = referenceBytes(line.refCount());
  for (const ChElementRef ref : line.refs())
    if (const std::int32_t edge = chRefIndex(ref); elements.edges().contains(edge))
      size += edgeBytes(elements.edges()[edge]);
  return size;
}

// An area with its rings' lines and edges.
std::uint64_t areaBytes(const Elements& elements, std::int32_t index) {
  if (!elements.areas().contains(index)) return 0;
  const chart::model::AreaRow area = elements.areas()[index];
  std::uint64_t size = referenceBytes(area.refCount());
  for (const ChElementRef ref : area.refs()) {
    const std::int32_t ring = chRefIndex(ref);
    if (!(ref & 2))
      size += lineBytes(elements, ring);
    else if (elements.edges().contains(ring))
      size += edgeBytes(elements.edges()[ring]);
  }
  return size;
}

}  // namespace

std::uint32_t EstimateChartSize(const _chart_* chart, std::uint64_t above) {
  const Elements elements(chart ? &chart->topology : nullptr);
  if (!elements.present()) return 0;
  std::uint32_t size = 0;
  for (const std::int32_t e : elements.edges().liveIndices())
    if ((size += edgeBytes(elements.edges()[e])) > above) return size;
  for (const std::int32_t l : elements.lines().liveIndices())
    if ((size += referenceBytes(elements.lines()[l].refCount())) > above) return size;
  for (const std::int32_t a : elements.areas().liveIndices())
    if ((size += referenceBytes(elements.areas()[a].refCount())) > above) return size;
  const FeatureRows table(chart->featureTable);
  for (const std::int32_t row : table.liveRows())
    if ((size += attributeBytes(table[row])) > above) return size;
  return size;
}

std::uint64_t EstimateObjectsSize(const _chart_* chart, std::int32_t count, const std::int32_t* rows) {
  const Elements elements(chart ? &chart->topology : nullptr);
  if (!elements.present() || !chart->featureTable) return 0;
  const FeatureRows table(chart->featureTable);
  std::uint64_t size = 0;
  for (std::int32_t k = 0; k < count; ++k) {
    if (!table.contains(rows[k])) continue;
    const FeatureRow record = table[rows[k]];
    size += attributeBytes(record);
    if (!record.isLive() || !record.hasGeometry()) continue;
    const std::int32_t element = record.geometryIndex();
    switch (record.geometryElementKind()) {
      case kChKindEdge:
        if (elements.edges().contains(element)) size += edgeBytes(elements.edges()[element]);
        break;
      case kChKindLine: size += lineBytes(elements, element); break;
      case kChKindArea: size += areaBytes(elements, element); break;
      default: break;
    }
  }
  return size;
}

void DeleteZoneAreas(_chart_* chart) {
  if (!chart || !chart->featureTable) return;
  const FeatureRows table(chart->featureTable);
  for (std::int32_t row = 0; row < table.rowCount(); ++row)
    if (zoneOf(chart, row) >= 0) ch_DeleteFeature(chart, row);
}

int HasLargeObject(const _chart_* chart) {
  const Elements elements(chart ? &chart->topology : nullptr);
  if (!elements.present() || !chart->featureTable) return 0;
  const ChExtent extent = extentOf(chart);
  const std::int64_t wide = (std::int64_t{extent.xmax} - extent.xmin) / 10;
  const std::int64_t high = (std::int64_t{extent.ymax} - extent.ymin) / 10;
  const FeatureRows table(chart->featureTable);
  for (const std::int32_t row : table.liveRows()) {
    const FeatureRow record = table[row];
    if (!record.hasGeometry() || zoneOf(chart, row) >= 0) continue;
    ChExtent box;
    if (!elementBox(elements, record.geometry(), &box)) continue;
    if (std::int64_t{box.xmax} - box.xmin > wide || std::int64_t{box.ymax} - box.ymin > high) return 1;
  }
  return 0;
}

ChFeature* MakeZoneArea(std::int32_t r1, std::int32_t r2, std::int32_t r3, std::int32_t r4, _chart_* chart,
                        const char* text) {
  ChFeatureTable* table = chart->featureTable;
  DictHandle* dictionary = ch_ChartDictionary(table, 0);
  ChFeature* record = ch_CreateFeature(kZoneClass, table, dictionary);
  if (!record) return nullptr;
  const std::int32_t row = ch_FeatureRow(table, record);
  if (ch_EditSetAttr(record, export_codes::kStyle, text, dictionary, table, kChSetReplace) != 0) return nullptr;
  const ChElementRef refs[4] = {chMakeRef(r1, 0), chMakeRef(r2, 0), chMakeRef(r3, kChRefReversed),
                                chMakeRef(r4, kChRefReversed)};
  std::int32_t line = 0, area = 0;
  if (ch_CreateLine(&chart->topology, &line, 4, refs) != CH_OK) return nullptr;
  const ChElementRef ring = chMakeRef(line, 0);
  if (ch_CreateArea(&chart->topology, &area, 1, &ring) != CH_OK) return nullptr;
  record = ch_FeatureAt(table, row);
  const ChElementRef geometry = chMakeRef(area, kChKindArea);
  if (ch_SetFeatureGeometry(record, 1, &geometry, chart) != 0) return nullptr;
  return record;
}

int MakeZoneAreas(ConversionJob& job, _chart_* chart) {
  const Elements elements(chart ? &chart->topology : nullptr);
  if (!elements.present() || !chart->featureTable) return 0;
  if (ExportStepFails(job, ExportFaultStep::kZoneAreas)) return 0;
  ChTopology* topology = &chart->topology;
  const ChExtent e = extentOf(chart);
  const std::int32_t X = e.xmax - 1, Y = e.ymax - 1;
  // The chart's own edges lie below this; a zone edge may still take a
  // free slot among them.
  const std::int32_t chartEdges = elements.edges().count();
  int direction = 0;
  _xy_ p[6];
  if (std::int64_t{Y} - e.ymin < std::int64_t{X} - e.xmin) {
    direction = 1;
    const std::int32_t mx = static_cast<std::int32_t>((std::int64_t{e.xmin} + X) / 2);
    p[0] = {mx, e.ymin}, p[1] = {mx, Y}, p[2] = {e.xmin, Y}, p[3] = {e.xmin, e.ymin}, p[4] = {X, Y}, p[5] = {X, e.ymin};
  } else {
    direction = -1;
    const std::int32_t my = static_cast<std::int32_t>((std::int64_t{e.ymin} + Y) / 2);
    p[0] = {e.xmin, my}, p[1] = {X, my}, p[2] = {X, e.ymin}, p[3] = {e.xmin, e.ymin}, p[4] = {X, Y}, p[5] = {e.xmin, Y};
  }
  std::int32_t node[6];
  for (int k = 0; k < 6; ++k)
    if (ch_CreateNode(topology, &node[k], p[k]) != CH_OK) return 0;
  const int ends[7][2] = {{0, 1}, {1, 2}, {3, 2}, {0, 3}, {1, 4}, {5, 4}, {0, 5}};
  std::int32_t edge[7];
  for (int k = 0; k < 7; ++k)
    if (ch_CreateEdge(topology, &edge[k], node[ends[k][0]], node[ends[k][1]], 0, nullptr, nullptr) != CH_OK) return 0;
  if (!MakeZoneArea(edge[0], edge[1], edge[2], edge[3], chart, "1") ||
      !MakeZoneArea(edge[0], edge[4], edge[5], edge[6], chart, "2") ||
      !MakeZoneArea(edge[0], edge[1], edge[2], edge[3], chart, "0") ||
      !MakeZoneArea(edge[0], edge[4], edge[5], edge[6], chart, "0"))
    return 0;
  // Only edges whose boxes meet a zone edge's can be split by it; the others
  // would only swell the split's index. Taken in one pass over the table: a
  // list of every live edge first was as dear again at each halving.
  // An edge strictly inside either zone's rectangle meets none of those
  // boxes, which lie on the rectangles' borders: most edges are told so by
  // four comparisons, the others by the boxes themselves.
  const chart::model::EdgeTable records = elements.edges();
  ChExtent zoneBoxes[7];
  for (int k = 0; k < 7; ++k) zoneBoxes[k] = records[edge[k]].box();
  ChExtent halves[2] = {{p[0].x, p[0].y, p[0].x, p[0].y}, {p[0].x, p[0].y, p[0].x, p[0].y}};
  for (const int k : {1, 2, 3}) widen(halves[0], p[k]);
  for (const int k : {1, 4, 5}) widen(halves[1], p[k]);
  const auto strictlyInside = [](const ChExtent& box, const ChExtent& half) {
    return box.xmin > half.xmin && box.xmax < half.xmax && box.ymin > half.ymin && box.ymax < half.ymax;
  };
  std::vector<std::int32_t> edges;
  for (const std::int32_t k : records.liveIndices()) {
    if (k >= chartEdges) break;
    const ChExtent box = records[k].box();
    if (strictlyInside(box, halves[0]) || strictlyInside(box, halves[1])) continue;
    if (std::find(std::begin(edge), std::end(edge), k) != std::end(edge)) continue;
    if (std::any_of(std::begin(zoneBoxes), std::end(zoneBoxes),
                    [&](const ChExtent& zone) { return chart::geometry::detail::extentsOverlap(box, zone); }))
      edges.push_back(k);
  }
  ch_SplitEdgesAtCrossings(chart, 7, edge, static_cast<std::int32_t>(edges.size()), edges.data());
  return direction;
}

std::string ZoneChartName(const char* chartName, int depth, int zone) {
  std::string name = chartName ? chartName : "";
  if (appcore::EndsWithNoCase(name, ".~.dcf")) name.resize(name.size() - 6);
  else if (appcore::EndsWithNoCase(name, ".dcf")) name.resize(name.size() - 4);
  while (name.size() > 1 && std::isdigit(static_cast<unsigned char>(name.back()))) name.pop_back();
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, "%02d%d", depth, zone);
  return name + suffix;
}

int ReadyChartForTakeOver(_chart_* chart) { return chart ? ch_OrderIndexesAsBuilt(chart) : CH_BAD_TABLES; }

_chart_* ExtractZone(ConversionJob& job, CellSplitState& state, int zone, int direction, int splitType, bool takeOver,
                     int depth, int zoneNumber) {
  if (!state.chart) return nullptr;
  // What the half deletes is known before it is made: a copy leaves those
  // rows, and the elements only they use, without their contents.
  ZoneCut plan;
  const bool planned = planZone(state, zone, direction, splitType, takeOver, &plan);
  if (splitType != 2 && !planned) return nullptr;
  const std::vector<std::int32_t>& gone = plan.gone;
  const std::string name = ZoneChartName(state.chart->name, depth, zoneNumber);
  _chart_* chart = nullptr;
  if (takeOver) {
    chart = state.chart;
    state.chart = nullptr;
    state.listsInBuildOrder = false;
    // Under its old name the zone would be written as the whole chart's cell.
    if (!RenameChart(chart, name.c_str())) {
      Load_CloseChart(chart);
      return nullptr;
    }
  } else {
    // The copy takes the chart's lists once they are in the order its own
    // build would give, instead of building every list again; the last
    // zone's take-over wants that order anyway.
    if (!state.listsInBuildOrder && ReadyChartForTakeOver(state.chart) != 0) return nullptr;
    state.listsInBuildOrder = true;
    // A cut's long-edge split walks every edge, left out or not.
    const std::int32_t longestEdge = splitType == 2 ? kChCutPieceVertices : INT32_MAX;
    chart = Load_DuplicateChartLeavingOut(state.chart, name.c_str(),
                                          chart::model::leftOutWith(*state.chart, gone, longestEdge));
    // The second zone's plan holds for the chart as it is now.
    if (state.secondZone) state.secondZone->stamp = editStamp(state.chart);
  }
  if (!chart) return nullptr;
  if (!chart->featureTable || !Elements(&chart->topology).present() || ExportStepFails(job, ExportFaultStep::kZoneExtraction)) {
    Load_CloseChart(chart);
    return nullptr;
  }
  if (splitType == 2) {
    ExportPhaseTimer timer(job, kPhaseZoneCut);
    if (!planned || !cutAlongZone(chart, plan)) {
      // A half that cannot be filled is not left open under its name.
      Load_CloseChart(chart);
      return nullptr;
    }
  } else {
    deleteRows(chart, gone);
  }
  {
    ExportPhaseTimer timer(job, kPhaseCompact);
    ch_PurgeUnused(&chart->topology);
  }
  ConvUpdateChartBounds(chart);
  ch_ShrinkChart(chart);
  return chart;
}

int RenameChart(_chart_* chart, const char* name) {
  if (!chart || !name) return 0;
  ToolRegFolder* folder = Tool_RegOpenFolder(nullptr, kChChartFolder, 1);
  if (!folder) return 0;
  const int renamed = chart->name ? Tool_RegRename(folder, chart->name, name) : 4004;
  Tool_RegUnlockFolder(folder, 1);
  if (renamed != 0) return 0;
  chart->name = Tool_HeapStrDup(chart->heap, name);
  return 1;
}
