/*
 * Answers the questions the index makers ask about one edge: which road carries it, how that road
 * lets it be travelled, how long it is and how one edge turns into another. Roads come from a
 * packed edge table or, where that has no entry, from a search of the edge's features. An edge
 * number with a sign stands for a travel direction, positive from begin node to end node, and the
 * turn functions combine the vertices at both sides of a node into headings. Except for the arrays
 * that callers pass in, results are computed afresh and nothing is cached here.
 */
#include "export/route_index/road_lookup.h"

#include <cmath>
#include <numbers>
#include <optional>

#include "chart/model/attr_list.h"
#include "chart/model/element_users.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "export/route_index/router_codes.h"
#include "platform/bytes/byte_io.h"
#include "support/geodesy/projection_ops.h"
#include "support/geodesy/projection_slots.h"

namespace export_route {

namespace {

// The live line the feature's line geometry names.
std::optional<chart::model::LineRow> lineOfFeature(const _chart_* chart, const ChFeature* record) {
  if (record == nullptr) return std::nullopt;
  const chart::model::FeatureRow feature(record);
  // Both tests are needed: the geometry kind has to be a line and the element it names has to be a
  // line too, because the index is looked up in the line table.
  if (feature.geometryKind() != kChGeomLine || feature.geometryElementKind() != kChKindLine) return std::nullopt;
  return chart::model::Elements(&chart->topology).lines().liveRow(feature.geometryIndex());
}

// The edge when it is live and has vertices.
std::optional<chart::model::EdgeRow> edgeWithPoints(const ChTopology& topology, std::int32_t edge) {
  const std::optional<chart::model::EdgeRow> row = chart::model::Elements(&topology).edges().liveRow(edge);
  if (!row || row->vertexCount() < 1) return std::nullopt;
  return row;
}

// Direction 2 travels along the road's line, 3 against it; the edge's own
// direction in the line turns that round.
int travelOfDirection(std::int64_t direction, bool againstLine) {
  switch (direction) {
    case kDirectionBoth: return kTravelBoth;
    case kDirectionAlong: return againstLine ? kTravelAgainst : kTravelAlong;
    case kDirectionAgainst: return againstLine ? kTravelAlong : kTravelAgainst;
    // A missing direction (0) and the no-passage code both end here, so such an object opens no
    // travel.
    default: return kTravelNone;
  }
}

}  // namespace

bool IsRouterLineObject(const ChFeature* record) {
  // Liveness is tested before the class is read, and null is refused first, so callers may pass
  // whatever a table lookup returned.
  return record != nullptr && chart::model::FeatureRow(record).isLive() &&
         ch_GetFeatureCode(record) == kRouterLineClass;
}

bool IsRoad(const ChFeature* record) {
  return IsRouterLineObject(record) && IsRoadDirection(FeatureAttrIntOr(record, kRouterDirection, 0));
}

bool IsNoPassage(const ChFeature* record) {
  return IsRouterLineObject(record) && FeatureAttrIntOr(record, kRouterDirection, 0) == kDirectionNoPassage;
}

ChElementRef RefOfEdgeInLine(const _chart_* chart, const ChFeature* record, std::int32_t edge) {
  const std::optional<chart::model::LineRow> line = lineOfFeature(chart, record);
  if (!line) return 0;
  for (const ChElementRef ref : line->refs())
    if (chRefIndex(ref) == edge) return ref;
  return 0;
}

bool EdgeRunsAgainstLine(const _chart_* chart, const ChFeature* record, std::int32_t edge) {
  // An edge that the line does not use yields reference 0, which reads as not reversed.
  return (RefOfEdgeInLine(chart, record, edge) & kChRefReversed) != 0;
}

std::int32_t FeaturesOfEdge(_chart_* chart, std::int32_t edge, std::uint32_t* rows) {
  // The caller's array must hold kEdgeFeatureLimit rows, since that is the limit passed on.
  return ch_CopyElementFeatures(chart, kChKindEdge, edge, rows, kEdgeFeatureLimit);
}

ChFeature* LastRoadOnEdge(_chart_* chart, std::int32_t edge) {
  std::uint32_t rows[kEdgeFeatureLimit];
  for (std::int32_t k = FeaturesOfEdge(chart, edge, rows) - 1; k >= 0; --k) {
    ChFeature* record = ch_FeatureAt(chart->featureTable, static_cast<std::int32_t>(rows[k]));
    if (IsRoad(record)) return record;
  }
  return nullptr;
}

RoadOfEdge FindRoadOfEdge(_chart_* chart, std::span<const std::uint32_t> edgeTable, std::int32_t edge) {
  RoadOfEdge result;
  // Slot 0 is no edge, and numbers beyond the table, an empty table included, count as having no
  // entry; these cases go on to the feature search below.
  const std::uint32_t entry = edge > 0 && std::size_t(edge) < edgeTable.size() ? edgeTable[std::size_t(edge)] : 0;
  if (entry != 0) {
    // Entry 0x12000005 unpacks to row 5, direction 2 and the against bit. Direction 2 follows the
    // road's line while the edge runs against it, so travel becomes kTravelAgainst.
    result.row = static_cast<std::int32_t>(entry & kEdgeTableRowMask);
    result.road = ch_FeatureAt(chart->featureTable, result.row);
    result.againstLine = (entry & kEdgeTableAgainst) != 0;
    result.travel = travelOfDirection(EdgeTable_Direction(entry), result.againstLine);
    return result;
  }
  ChFeature* road = LastRoadOnEdge(chart, edge);
  if (road == nullptr) return result;
  result.road = road;
  result.row = ch_FeatureRow(chart->featureTable, road);
  result.againstLine = EdgeRunsAgainstLine(chart, road, edge);
  result.travel = travelOfDirection(FeatureAttrIntOr(road, kRouterDirection, 0), result.againstLine);
  return result;
}

double MercatorMainCos(const GeodProjection& projection) {
  // Zero tells MeasureEdge to leave lengths uncorrected, and it also keeps that function from
  // dividing by it.
  if (projection.code != kGeodCodeRm && projection.code != kGeodCode2m) return 0;
  return std::cos(projection.params.f64(geod_slot::kMercatorMainLatitude));
}

std::uint32_t MeasureEdge(const _chart_* chart, std::int32_t edge, double mainCos) {
  const std::optional<chart::model::EdgeRow> row = edgeWithPoints(chart->topology, edge);
  if (!row) return 0;
  const std::span<const _xy_> points = row->vertices();
  double sum = 0;
  for (std::size_t k = 1; k < points.size(); ++k) {
    const _xy_ a = points[k - 1], b = points[k];
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    double length = std::sqrt(dx * dx + dy * dy);
    // With the main latitude at the equator mainCos is 1, so a segment of 1000 units at 60 degrees
    // counts as 500. When the conversion to latitude fails, the segment keeps its plane length.
    if (mainCos != 0 && chart->projection != nullptr) {
      GeodGeoPoint geo;
      if (Geod_PlaneToGeo(GeodXY{double(a.x), (double(a.y) + b.y) / 2}, &geo, *chart->projection) == 0)
        length = length * std::cos(geo.lat) / mainCos;
    }
    sum += length;
  }
  const double rounded = std::floor(sum + 0.5);
  // Written as a negated range test so that a NaN sum, which fails both comparisons, also gives
  // the overflow value instead of reaching the cast.
  if (!(rounded >= 0 && rounded <= 2147483647.0)) return 0x80000000u;
  return static_cast<std::uint32_t>(rounded);
}

int TurnTypeOfAngle(double angle) {
  if (angle < -kTurnAngleLimit) return 2;
  if (angle > kTurnAngleLimit) return 1;
  return 0;
}

double Heading(_xy_ from, _xy_ to) { return std::atan2(double(to.y) - from.y, double(to.x) - from.x); }

double TurnAngleOfHeadings(double in, double out) {
  // Headings of 3.0 and -3.0 differ by -6.0, which wraps to about 0.283; that is below the limit
  // of about 0.349, so TurnTypeOfAngle calls it straight. Without the wrap it would count as a
  // clockwise turn.
  double angle = out - in;
  while (angle <= -std::numbers::pi) angle += 2 * std::numbers::pi;
  while (angle > std::numbers::pi) angle -= 2 * std::numbers::pi;
  return angle;
}

double TurnAngle(_xy_ q, _xy_ p, _xy_ r) { return TurnAngleOfHeadings(Heading(q, p), Heading(p, r)); }

bool ArrivalOf(const ChTopology& topology, std::int32_t signedEdge, std::int32_t* node, _xy_* arrival,
               _xy_* previous) {
  const std::optional<chart::model::EdgeRow> row = edgeWithPoints(topology, signedEdge < 0 ? -signedEdge : signedEdge);
  if (!row) return false;
  const std::span<const _xy_> points = row->vertices();
  const std::size_t last = points.size() - 1;
  // With a single vertex the previous point equals the arrival, and the heading between them is
  // atan2(0, 0), which is 0.
  if (signedEdge > 0) {
    *node = row->endNode();
    *arrival = points[last];
    *previous = points[last > 0 ? last - 1 : 0];
  } else {
    *node = row->beginNode();
    *arrival = points[0];
    *previous = points[last > 0 ? 1 : 0];
  }
  return true;
}

_xy_ LeavingPointOf(const ChTopology& topology, std::int32_t signedEdge) {
  const std::optional<chart::model::EdgeRow> row = edgeWithPoints(topology, signedEdge < 0 ? -signedEdge : signedEdge);
  // The null point stands for a dead edge or one without vertices; with a single vertex the result
  // is that vertex itself.
  if (!row) return kChNullPoint;
  const std::span<const _xy_> points = row->vertices();
  const std::size_t last = points.size() - 1;
  if (signedEdge > 0) return points[last > 0 ? 1 : 0];
  return points[last > 0 ? last - 1 : 0];
}

// The rows are the features of `to`, gathered by the caller, so several checks can share one
// lookup. With from -5, to 9 and toSign 0, a match needs edge 5 reversed as the first reference
// and edge 9 in either direction as the second.
bool ForbiddenManoeuvre(_chart_* chart, std::int32_t from, std::int32_t to, int toSign, const std::uint32_t* rows,
                        std::int32_t count) {
  const std::int32_t fromEdge = from < 0 ? -from : from;
  for (std::int32_t k = 0; k < count; ++k) {
    const ChFeature* record = ch_FeatureAt(chart->featureTable, static_cast<std::int32_t>(rows[k]));
    if (!IsNoPassage(record)) continue;
    const std::optional<chart::model::LineRow> line = lineOfFeature(chart, record);
    // Longer chains of edges do not count as a ban on this single turn.
    if (!line || line->refCount() != 2) continue;
    const ChElementRef first = line->refs()[0], second = line->refs()[1];
    if (chRefIndex(first) != fromEdge || ((first & kChRefReversed) != 0) != (from < 0)) continue;
    if (chRefIndex(second) != to) continue;
    if (toSign != 0 && ((second & kChRefReversed) != 0) != (toSign < 0)) continue;
    return true;
  }
  return false;
}

}  // namespace export_route
