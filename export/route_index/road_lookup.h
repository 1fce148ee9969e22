#pragma once
// What the route-index makers read from a router chart: attribute values of
// its line objects, the road that carries an edge and how it may be
// travelled, edge lengths corrected for the Mercator scale, and turn types
// from the angle between two edges.
//
// Edge table (one u32 per edge slot, 0 = no entry): bits 0-23 the road's
// row, bits 24-27 its direction code, bit 28 the edge runs against the
// road's line.

#include <cstdint>
#include <span>

#include "chart/model/chart_handle.h"
#include "chart/model/feature_types.h"
#include "export/route_index/feature_attrs.h"

namespace export_route {

inline constexpr std::uint32_t kEdgeTableRowMask = 0xFFFFFF;
inline constexpr std::uint32_t kEdgeTableAgainst = 0x10000000;
inline std::uint32_t EdgeTable_Direction(std::uint32_t entry) { return entry >> 24 & 15; }

// Travel codes of an edge.
inline constexpr int kTravelNone = 0;
inline constexpr int kTravelBoth = 1;
inline constexpr int kTravelAlong = 2;    // along the edge only
inline constexpr int kTravelAgainst = 3;  // against the edge only

// At most this many features of one edge are looked at.
inline constexpr std::int32_t kEdgeFeatureLimit = 256;

// A live object of the router line class.
bool IsRouterLineObject(const ChFeature* record);
// A router line object whose direction code is 1 to 3.
bool IsRoad(const ChFeature* record);
// A router line object with direction code 4 (a forbidden manoeuvre).
bool IsNoPassage(const ChFeature* record);

// The first reference of the edge in the feature's line, or 0 when the
// feature's geometry is no line or the line does not use the edge.
ChElementRef RefOfEdgeInLine(const _chart_* chart, const ChFeature* record, std::int32_t edge);
// True when the feature's geometry is a line whose reference to the edge is
// reversed.
bool EdgeRunsAgainstLine(const _chart_* chart, const ChFeature* record, std::int32_t edge);

struct RoadOfEdge {
  ChFeature* road = nullptr;
  std::int32_t row = 0;
  int travel = kTravelNone;
  bool againstLine = false;
};

// The features that use an edge (directly or through lines and areas), at
// most kEdgeFeatureLimit of them; returns their number.
std::int32_t FeaturesOfEdge(_chart_* chart, std::int32_t edge, std::uint32_t* rows);

// The road of an edge: from the edge table when its entry is not 0, else the
// first road among the edge's features taken from the last to the first.
RoadOfEdge FindRoadOfEdge(_chart_* chart, std::span<const std::uint32_t> edgeTable, std::int32_t edge);
// The first road (class, direction 1 to 3) among the edge's features, from
// the last to the first, or null.
ChFeature* LastRoadOnEdge(_chart_* chart, std::int32_t edge);

// cos of the Mercator main latitude for the codes Rm and 2m, else 0.
double MercatorMainCos(const GeodProjection& projection);
// The edge's length in chart units: the sum of its segments, each scaled by
// cos(latitude) / mainCos when mainCos is not 0 (the latitude of the
// segment's first x and its mean y); rounded, 0x80000000 beyond 32 bits.
std::uint32_t MeasureEdge(const _chart_* chart, std::int32_t edge, double mainCos);

// Turn types: 0 straight, 1 counter-clockwise and 2 clockwise by more than 20
// degrees, from the angle in radians in (-pi, pi].
inline constexpr double kTurnAngleLimit = 0.3490658503988659;
int TurnTypeOfAngle(double angle);
// The angle between arriving along Q -> P and leaving along P -> R, brought
// into (-pi, pi].
double TurnAngle(_xy_ q, _xy_ p, _xy_ r);
// Its parts: the heading of the way from one point to another (atan2), and
// the angle between an arriving and a leaving heading.
double Heading(_xy_ from, _xy_ to);
double TurnAngleOfHeadings(double in, double out);

// The node where a signed edge arrives (+e its end node, -e its begin node)
// and the vertex before it; false for a dead edge or one without vertices.
bool ArrivalOf(const ChTopology& topology, std::int32_t signedEdge, std::int32_t* node, _xy_* arrival,
               _xy_* previous);
// The second vertex of an edge left in its travel direction (+d from its
// begin node, -d from its end node).
_xy_ LeavingPointOf(const ChTopology& topology, std::int32_t signedEdge);

// True when a No Passage object of the edge `to` has a line of exactly two
// references, the first `from` travelled as its sign says and the second
// `to` (with the direction that `toSign` asks for when it is not 0).
bool ForbiddenManoeuvre(_chart_* chart, std::int32_t from, std::int32_t to, int toSign, const std::uint32_t* rows,
                        std::int32_t count);

}  // namespace export_route
