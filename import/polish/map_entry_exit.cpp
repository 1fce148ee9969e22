/*
 * Finds the nodes where a road of the highest level value in the chart ends on or near an object's
 * outline, and places a point feature on each. SetMapEntryExit drives the work: it takes the
 * outline as a ring reference, turns both distances into squared chart units and then tests the
 * live nodes. SingleRoadAtNode runs first because it supplies the road that AddEntryExitPoint
 * needs. Distances stay squared throughout, so limits and results must be compared in that form.
 */
#include "import/polish/map_entry_exit.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "chart/geometry/edge_crossing.h"
#include "chart/geometry/rings.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_users.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "codes/city_plan_codes.h"
#include "convert/attr_values.h"
#include "import/chart_queries.h"

namespace {
constexpr std::int32_t kEntryFeaturesPerEdge = 256;
// Ceiling of a squared limit. Its root is about 46340, so a distance of more chart units than that
// reaches no further.
constexpr double kEntryLimitMax = 2147483647.0;
constexpr std::int32_t kEntryNoGeometry = -2;
constexpr std::int32_t kEntryNoLevelledRoad = -3;
constexpr std::int32_t kEntryNoMemory = -1;

// Gives -1 for a missing feature, another class or a road without the attribute, so a maximum that
// starts at -1 stays there when no road has a level.
std::int32_t roadLevel(_chart_* chart, std::int32_t row) {
  ChFeature* f = ch_FeatureAt(chart->featureTable, row);
  if (!f || ch_GetFeatureCode(f) != city_plan::kClassRoad) return -1;
  const auto level = ConvNumberAttr(f, city_plan::kAttrLevelBits);
  return level ? static_cast<std::int32_t>(*level) : -1;
}

// The outline ring of the object: its line, or its area's first ring.
bool outlineRing(_chart_* chart, std::int32_t row, ChElementRef& ring) {
  ChFeature* f = row >= 0 ? ch_FeatureAt(chart->featureTable, row) : nullptr;
  const ChElementRef* geometry = f && !ch_IsRowFree(chart->featureTable, row) ? ch_GetFeatureGeomRef(f) : nullptr;
  if (!geometry) return false;
  const std::uint32_t kind = chRefBits(*geometry) & 0x0F;
  if (kind == kChKindLine) {
    // The kind bits are left at zero, which tells the caller that this is a line ring and not an
    // edge ring.
    ring = chMakeRef(chRefIndex(*geometry), 0);
    return true;
  }
  if (kind != kChKindArea) return false;
  const chart::model::AreaRow area = chart::model::Elements(&chart->topology).areas()[chRefIndex(*geometry)];
  if (area.refCount() < 1) return false;
  // Of the low byte only the kChKindEdge bits survive; the caller tests them to choose between
  // edge and line calls.
  ring = area.refs()[0] & (~0xFFu | kChKindEdge);
  return true;
}

// Metres become millimetres on the map, then chart units: at scale 10000 with 100 units per mm a
// metre is 10 units, so 50 m gives 500 and the limit 250000. A scale of zero or less gives 0,
// which no distance is below.
double squaredLimit(const GeodProjection& projection, double metres) {
  const double unitsPerMetre = projection.scale > 0 ? projection.unitsPerMm * 1000.0 / projection.scale : 0;
  const double d = metres * unitsPerMetre;
  return std::min(d * d, kEntryLimitMax);
}

}  // namespace

double SegmentDistance2(double ax, double ay, double bx, double by, double px, double py) {
  const double dx = bx - ax, dy = by - ay;
  const double length2 = dx * dx + dy * dy;
  // t is the place of P's foot along AB, 0 at A and 1 at B; beyond either end the end itself
  // counts. For A (0,0), B (10,0), P (13,4) t is 1.3, so B is nearest and the result is 25. A
  // segment of no length is measured from A.
  const double t = length2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / length2 : 0;
  double qx = ax, qy = ay;
  if (t >= 1) {
    qx = bx;
    qy = by;
  } else if (t > 0) {
    qx = ax + t * dx;
    qy = ay + t * dy;
  }
  return (px - qx) * (px - qx) + (py - qy) * (py - qy);
}

int NearPolyline(_xy_ point, const _xy_* points, std::int32_t count, double limit2) {
  for (std::int32_t i = 1; points && i < count; ++i) {
    if (SegmentDistance2(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, point.x, point.y) < limit2)
      return 1;
  }
  return 0;
}

int SingleRoadAtNode(std::int32_t node, _chart_* chart, std::int32_t level, std::int32_t& edge, std::int32_t& road) {
  int pairs = 0;
  std::uint32_t rows[kEntryFeaturesPerEdge];
  for (const std::int32_t e : ConvNodeEdges(&chart->topology, node)) {
    const std::int32_t n = ch_CopyElementFeatures(chart, kChKindEdge, e, rows, kEntryFeaturesPerEdge);
    // An edge that begins and ends at the node meets it twice.
    const chart::model::EdgeRow record = chart::model::Elements(&chart->topology).edges()[e];
    const int meetings = record.beginNode() == node && record.endNode() == node ? 2 : 1;
    for (std::int32_t i = 0; i < n; ++i) {
      const auto row = static_cast<std::int32_t>(rows[i]);
      if (roadLevel(chart, row) != level) continue;
      pairs += meetings;
      edge = e;
      road = row;
    }
  }
  // A road running through the node has two edges there and two roads may share one edge; both
  // count 2 and fail. The outputs hold the last pair met, so they mean something only when this
  // returns 1.
  return pairs == 1 ? 1 : 0;
}

int AddEntryExitPoint(std::int32_t road, _chart_* chart, std::int32_t node) {
  const std::vector<std::int32_t> edges = ConvLineObjectEdges(chart, road);
  if (edges.empty()) return 0;
  const chart::model::EdgeTable records = chart::model::Elements(&chart->topology).edges();
  // The sign of an edge number is its direction along the road: a negative one is walked from end
  // node to begin node, so the two nodes swap roles.
  const std::int32_t first = edges.front() > 0 ? records[edges.front()].beginNode() : records[-edges.front()].endNode();
  const std::int32_t last = edges.back() > 0 ? records[edges.back()].endNode() : records[-edges.back()].beginNode();
  if (node != first && node != last) return 0;
  ChFeatureTable* table = chart->featureTable;
  // An existing point on the node stops a second one, so repeating the call does not pile up
  // duplicates.
  for (const std::int32_t row : ConvElementFeatures(chart, kChKindNode, node)) {
    ChFeature* f = ch_FeatureAt(table, row);
    const ChElementRef* ref = f ? ch_GetFeatureGeomRef(f) : nullptr;
    if (ref && (chRefBits(*ref) & 0x0F) == kChKindNode && chRefIndex(*ref) == node &&
        ch_GetFeatureCode(f) == city_plan::kClassMapEntryOrExitPoint)
      return 0;
  }
  DictHandle* dictionary = ch_ChartDictionary(table, ch_GetFeatureDictIndex(ch_FeatureAt(table, road)));
  ChFeature* made = ch_CreateFeature(city_plan::kClassMapEntryOrExitPoint, table, dictionary);
  if (!made) return 0;
  const ChElementRef ref = chMakeRef(node, kChKindNode);
  // A feature that could not be tied to its node is removed again, leaving no row without
  // geometry.
  if (ch_SetFeatureGeometry(made, 1, &ref, chart) != 0) {
    ch_DeleteFeature(chart, ch_FeatureRow(table, made));
    return 0;
  }
  return 1;
}

std::int32_t SetMapEntryExit(_chart_* chart, std::int32_t objectNumber, double insideDistance,
                             double outsideDistance) {
  if (!chart || !chart->featureTable || !chart::model::Elements(&chart->topology).present() || !chart->projection)
    return kEntryNoGeometry;
  ChElementRef ring = 0;
  if (!outlineRing(chart, objectNumber - 1, ring)) return kEntryNoGeometry;
  std::int32_t level = -1;
  for (std::int32_t row = 0; row < chart::model::FeatureRows(chart->featureTable).rowCount(); ++row)
    if (!ch_IsRowFree(chart->featureTable, row)) level = std::max(level, roadLevel(chart, row));
  if (level < 0) return kEntryNoLevelledRoad;
  ChTopology* topology = &chart->topology;
  const bool edgeRing = (ring & kChKindEdge) != 0;
  const std::int32_t index = chRefIndex(ring);
  const chart::model::Elements elements(topology);
  const std::int32_t room = edgeRing ? elements.edges()[index].vertexCount() + 1 : ch_LinePointCount(topology, index);
  std::vector<_xy_> outline;
  try {
    outline.resize(static_cast<std::size_t>(std::max(room, 2)));
  } catch (const std::bad_alloc&) {
    return kEntryNoMemory;
  }
  const std::int32_t count = ch_GetRingOutline(outline.data(), topology, index, edgeRing ? kChKindEdge : kChKindLine);
  const double inside2 = squaredLimit(*chart->projection, insideDistance);
  const double outside2 = squaredLimit(*chart->projection, outsideDistance);
  std::int32_t made = 0;
  for (const std::int32_t node : elements.nodes().liveIndicesDescending()) {
    std::int32_t edge = 0, road = -1;
    if (!SingleRoadAtNode(node, chart, level, edge, road)) continue;
    const _xy_ point = elements.nodes()[node].position();
    const int position = ch_PointInRing(topology, ring, point);
    // -1 is on the outline and qualifies at once; 1 is inside and 0 outside, each with its own
    // limit. An inside limit of 0 admits no inside node, because NearPolyline compares strictly.
    const bool qualifies = position == -1 || (position == 1 && NearPolyline(point, outline.data(), count, inside2)) ||
                           (position == 0 && outside2 != 0 && NearPolyline(point, outline.data(), count, outside2));
    if (qualifies) made += AddEntryExitPoint(road, chart, node);
  }
  return made;
}
