/*
 * Computes the records that the route index stores per edge, through three makers that read router
 * charts. The first packs a road's class, restrictions and directions into cache records, the
 * second gives edge lengths and the turns at an arrival, and the third builds direction words for
 * a sub-router and ties its junctions to the main router's edges. They find roads through the
 * lookup functions and keep what they learn per road, edge or junction point. The second maker may
 * fill its tables ahead on several threads, while the third collects classes and junctions in its
 * constructor, before words are asked for.
 */
#include "export/route_index/route_makers.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "chart/model/element_view.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "convert/conv_callbacks.h"
#include "convert/conv_text.h"
#include "export/route_index/road_lookup.h"
#include "export/route_index/router_codes.h"
#include "platform/win/parallel_jobs.h"
#include "support/geodesy/projection_ops.h"

using export_route::ArrivalOf;
using export_route::EdgeRunsAgainstLine;
using export_route::FeaturesOfEdge;
using export_route::FindRoadOfEdge;
using export_route::ForbiddenManoeuvre;
using export_route::IsNoPassage;
using export_route::IsRoad;
using export_route::LastRoadOnEdge;
using export_route::LeavingPointOf;
using export_route::MeasureEdge;
using export_route::MercatorMainCos;
using export_route::RoadOfEdge;
using export_route::FeatureAttrInt;
using export_route::FeatureAttrIntOr;
using export_route::FeatureAttrListEach;
using export_route::FeatureAttrListHas;
using export_route::Heading;
using export_route::TurnAngleOfHeadings;
using export_route::TurnTypeOfAngle;
using export_route::kEdgeFeatureLimit;
using export_route::kTravelAgainst;
using export_route::kTravelAlong;
using export_route::kTravelBoth;
using export_route::kTravelNone;
using export_route::kRouterClassNumber;
using export_route::kRouterDirection;
using export_route::kRouterJunctionMark;
using export_route::kRouterRestrictions;
using export_route::kRouterRoadMarks;
using export_route::kRouterRoadType;
using export_route::kRouterWayForm;
using export_route::kDirectionAgainst;
using export_route::kDirectionAlong;
using export_route::kDirectionBoth;

namespace {

constexpr double kShortEdgeLatitudeStep = 0.0017453292519943296;  // 0.1 degree
constexpr std::uint8_t kRoadOpen = 0x01;

// The casts to 32 unsigned bits stop a negative y from spreading its sign over the x half: (1, -1)
// becomes 0x00000001FFFFFFFF.
std::uint64_t pointKey(_xy_ point) {
  return std::uint64_t(static_cast<std::uint32_t>(point.x)) << 32 | static_cast<std::uint32_t>(point.y);
}

// The centre of the chart's extent; an unbounded extent takes the live
// edges' boxes instead.
GeodXY chartCentre(const _chart_* chart) {
  const ChTopology& topology = chart->topology;
  if (topology.width != 0 && topology.height != 0)
    return GeodXY{(double(topology.xmin) + topology.xmax) / 2, (double(topology.ymin) + topology.ymax) / 2};
  // The box starts inside out, so the first live edge replaces all four sides; if it is still
  // inside out afterwards there was no live edge and the centre is the origin.
  ChExtent box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  const chart::model::EdgeTable edges = chart::model::Elements(&topology).edges();
  for (const std::int32_t i : edges.liveIndices()) {
    const ChExtent& b = edges[i].box();
    box = ChExtent{std::min(box.xmin, b.xmin), std::min(box.ymin, b.ymin), std::max(box.xmax, b.xmax),
                   std::max(box.ymax, b.ymax)};
  }
  if (box.xmin > box.xmax) return GeodXY{0, 0};
  return GeodXY{(double(box.xmin) + box.xmax) / 2, (double(box.ymin) + box.ymax) / 2};
}

// Strips the travel direction from a signed edge number, leaving the index into the edge table.
std::int32_t magnitude(std::int32_t signedEdge) { return signedEdge < 0 ? -signedEdge : signedEdge; }

chart::model::EdgeRow edgeRow(const ChTopology& topology, std::int32_t edge) {
  return chart::model::Elements(&topology).edges()[edge];
}

// The slots of the topology's edge table (one more than the highest edge).
std::int32_t edgeSlots(const ChTopology& topology) { return chart::model::Elements(&topology).edges().count(); }

// The edges ending at a node, in the node's list order (an edge whose both
// ends are the node twice).
std::span<const std::uint32_t> edgesAtNode(const ChTopology& topology, std::int32_t node) {
  return chart::model::Elements(&topology).nodes().elementUsers(node);
}

}  // namespace

// ---- Edge cache ------------------------------------------------------------------------

RgNdxCacheMakerBase::RgNdxCacheMakerBase(_chart_* router, std::span<const std::uint32_t> edgeTable)
    : m_router(router), m_edgeTable(edgeTable) {}

// Counts slots, slot 0 and dead edges included, so the record methods must cope with numbers that
// have no road.
std::uint32_t RgNdxCacheMakerBase::edgeCount() { return static_cast<std::uint32_t>(edgeSlots(m_router->topology)); }

// The threshold is measured near the middle of the chart: 0.1 degree of latitude, about 11.1 km,
// is converted to chart units and divided by 370.4, which leaves the units of about 30 m on the
// ground. A step of 74080 units gives 200. A failed conversion gives the smallest threshold, 1.
std::uint32_t RgNdxCacheMakerBase::lengthThreshold() {
  const GeodProjection& projection = *m_router->projection;
  GeodGeoPoint geo;
  GeodXY start, north;
  // The centre goes to a geographic point and back, so that both ends of the step come from the
  // same conversion and differ by latitude alone.
  if (Geod_PlaneToGeo(chartCentre(m_router), &geo, projection) != 0 || Geod_GeoToPlane(geo, &start, projection) != 0)
    return 1;
  geo.lat += kShortEdgeLatitudeStep;
  if (Geod_GeoToPlane(geo, &north, projection) != 0) return 1;
  const double length = std::floor(std::fabs(north.y - start.y) * 5 / 1852 + 0.5);
  // The cache keeps 1 .. 0x0FFFFFFF; readers refuse anything else.
  if (!(length >= 1)) return 1;
  return length > kNdxCacheMaxLengthLimit ? kNdxCacheMaxLengthLimit : static_cast<std::uint32_t>(length);
}

double RgNdxCacheMakerBase::unitScale() {
  const GeodProjection& projection = *m_router->projection;
  // Metres on the ground per chart unit: at scale 100000 with 100 units per millimetre the result
  // is 1.
  return projection.scale / (1000 * projection.unitsPerMm);
}

// Facts are kept by feature row, because the edges of one road share them and three of the record
// methods ask for them. The table gets its size at the first call and is not resized later, so
// returned references stay good. Filling takes no lock, so calls on one maker must not overlap.
const RgNdxCacheMakerBase::RoadFacts& RgNdxCacheMakerBase::factsOf(const ChFeature* road, std::int32_t row) {
  static const RoadFacts kNone{};
  const chart::model::FeatureRows rows(m_router->featureTable);
  // A row outside the feature table gets shared empty facts, which read as a road without class or
  // restrictions.
  if (!rows.contains(row)) return kNone;
  if (m_roads.empty()) m_roads.resize(static_cast<std::size_t>(rows.rowCount()));
  RoadFacts& facts = m_roads[static_cast<std::size_t>(row)];
  if (facts.known) return facts;
  facts.known = true;
  // Seven bits of class number move up by one to leave bit 0 for the open flag that
  // directionRecord adds: class 5 becomes 0x0A, or 0x0B when open.
  facts.grade = static_cast<std::uint8_t>((FeatureAttrIntOr(road, kRouterClassNumber, 0) & 0x7F) << 1);
  if (FeatureAttrListHas(road, kRouterRestrictions, 1)) facts.flags |= 0x20;
  if (FeatureAttrListHas(road, kRouterRestrictions, 2)) facts.flags |= 0x10;
  if (FeatureAttrListHas(road, kRouterRoadMarks, 1)) facts.flags |= 0x40;
  // Five bits are kept because attributeWord packs this value into a five-bit field.
  facts.wayForm = static_cast<std::uint32_t>(FeatureAttrIntOr(road, kRouterWayForm, 0)) & 31;
  const std::int64_t roadType = FeatureAttrIntOr(road, kRouterRoadType, 0);
  facts.roadType = static_cast<std::uint32_t>(roadType) & 31;
  std::uint8_t mask = 0;
  // The road type sets the starting mask and the restriction list can only add bits. Type 6 with
  // restriction 11 gives 0x07 | 0x08 = 0x0F. The switch tests the full value, not the five bits
  // kept in the facts.
  switch (roadType) {
    case 6:
    case 7:
    case 14: mask = 0x07; break;
    case 15: mask = 0x1F; break;
    default: break;
  }
  FeatureAttrListEach(road, kRouterRestrictions, [&](std::uint32_t value) {
    switch (value) {
      case 3: mask |= 0x04; break;
      case 4: mask |= 0x1F; break;
      case 5: mask |= 0x0F; break;
      case 6: mask |= 0x17; break;
      case 9: mask |= 0x01; break;
      case 10: mask |= 0x02; break;
      case 11: mask |= 0x08; break;
      case 12: mask |= 0x10; break;
      default: break;
    }
  });
  facts.access = mask;
  return facts;
}

void RgNdxCacheMakerBase::directionRecord(std::uint32_t edge, std::uint8_t* record) {
  // Cleared first, so an edge without a travelled road leaves three zero bytes.
  record[0] = record[1] = record[2] = 0;
  const RoadOfEdge road = FindRoadOfEdge(m_router, m_edgeTable, static_cast<std::int32_t>(edge));
  if (road.travel == kTravelNone) return;
  const RoadFacts& facts = factsOf(road.road, road.row);
  // The first byte is for travel along the edge, the second against it. A class 5 road open only
  // along the edge gives 0x0B and 0x0A; one open both ways gives 0x0B twice.
  record[0] = static_cast<std::uint8_t>(facts.grade | (road.travel == kTravelAgainst ? 0 : kRoadOpen));
  record[1] = static_cast<std::uint8_t>(facts.grade | (road.travel == kTravelAlong ? 0 : kRoadOpen));
  record[2] = facts.flags;
}

std::uint32_t RgNdxCacheMakerBase::attributeWord(std::uint32_t edge) {
  const RoadOfEdge road = FindRoadOfEdge(m_router, m_edgeTable, static_cast<std::int32_t>(edge));
  if (road.travel == kTravelNone) return 0;
  const RoadFacts& facts = factsOf(road.road, road.row);
  // The row is stored plus one so that 0 can mean no road even though row 0 is a valid row. Way
  // form 1 and road type 2 contribute 0x02080000 above the row bits.
  return (static_cast<std::uint32_t>(road.row + 1) & kNdxCacheObjectBits) | facts.wayForm << 19 | facts.roadType << 24;
}

bool RgNdxCacheMakerBase::edgeTest(std::uint32_t edge) {
  const RoadOfEdge road = FindRoadOfEdge(m_router, m_edgeTable, static_cast<std::int32_t>(edge));
  // True when the road's line uses the edge in the edge's own direction; an edge without a road
  // gives false, as a reversed one does.
  return road.travel != kTravelNone && !road.againstLine;
}

std::uint8_t RgNdxCacheMakerBase::accessByte(std::uint32_t edge) {
  const RoadOfEdge road = FindRoadOfEdge(m_router, m_edgeTable, static_cast<std::int32_t>(edge));
  // An edge without a road gives 0, the same byte as a road without restrictions.
  if (road.travel == kTravelNone) return 0;
  return factsOf(road.road, road.row).access;
}

// ---- Edge and turn data ------------------------------------------------------------------

RgNdxDataXiMaker::RgNdxDataXiMaker(_chart_* router, std::span<const std::uint32_t> edgeTable, unsigned threads)
    : m_router(router),
      m_edgeTable(edgeTable),
      m_mainCos(MercatorMainCos(*router->projection)),
      m_threads(std::max(1u, threads)) {}

std::uint32_t RgNdxDataXiMaker::edgeCount() { return static_cast<std::uint32_t>(edgeSlots(m_router->topology)); }

std::uint32_t RgNdxDataXiMaker::edgeLength(std::uint32_t edge) {
  const auto index = static_cast<std::int32_t>(edge);
  // Edges that cannot be travelled report length 0 without being measured.
  if (FindRoadOfEdge(m_router, m_edgeTable, index).travel == kTravelNone) return 0;
  return MeasureEdge(m_router, index, m_mainCos);
}

// Works out an edge's facts at the first request, unless prepareThreads has already done so. After
// that preparation the entries are all marked known, so calls only read and may run side by side.
// The edge must be a valid slot number.
const RgNdxDataXiMaker::EdgeFacts& RgNdxDataXiMaker::factsOf(std::int32_t edge) {
  if (m_edgeFacts.empty()) m_edgeFacts.resize(static_cast<std::size_t>(edgeSlots(m_router->topology)));
  EdgeFacts& facts = m_edgeFacts[static_cast<std::size_t>(edge)];
  if (!facts.known) findFacts(edge, &facts);
  return facts;
}

void RgNdxDataXiMaker::findFacts(std::int32_t edge, EdgeFacts* facts) {
  facts->known = true;
  std::uint32_t rows[kEdgeFeatureLimit];
  const std::int32_t count = FeaturesOfEdge(m_router, edge, rows);
  for (std::int32_t k = 0; k < count; ++k) {
    const ChFeature* record = ch_FeatureAt(m_router->featureTable, static_cast<std::int32_t>(rows[k]));
    // A negative row means no road yet, so the first road in list order is kept. The loop still
    // runs on, because a no-passage object may come later.
    if (facts->roadRow < 0 && IsRoad(record)) facts->roadRow = static_cast<std::int32_t>(rows[k]);
    if (IsNoPassage(record)) facts->noPassage = true;
  }
}

// Finds the vertex where a signed edge begins its travel: the first vertex for +e, the last for
// -e.
bool RgNdxDataXiMaker::leavesFrom(std::int32_t target, _xy_* start) const {
  const std::optional<chart::model::EdgeRow> row =
      chart::model::Elements(&m_router->topology).edges().liveRow(magnitude(target));
  if (!row || row->vertexCount() < 1) return false;
  const std::span<const _xy_> points = row->vertices();
  *start = target > 0 ? points.front() : points.back();
  return true;
}

double RgNdxDataXiMaker::leavingHeading(_xy_ from, std::int32_t target) const {
  _xy_ start{};
  // The prepared heading was measured from the target's own first vertex, so it is used only if
  // the arrival lies exactly there; otherwise the heading is worked out from the arrival point.
  if (!m_leaving.empty() && leavesFrom(target, &start) && start == from)
    return m_leaving[static_cast<std::size_t>(edgeSlots(m_router->topology) + target)];
  return Heading(from, LeavingPointOf(m_router->topology, target));
}

unsigned RgNdxDataXiMaker::prepareThreads() {
  // With one thread nothing is prepared, and facts and headings are found as they are asked for.
  if (m_threads < 2) return 1;
  // Prepared once: the router may prepare ahead, beside the edge cache.
  if (!m_leaving.empty()) return m_threads;
  const auto edges = static_cast<std::size_t>(edgeSlots(m_router->topology));
  // The table is sized before the jobs start and each job writes just the slots of its own edges,
  // so no lock is needed.
  m_edgeFacts.assign(edges, EdgeFacts{});
  if (edges > 0) m_edgeFacts[0].known = true;  // slot 0 is no edge
  std::vector<double> leaving(2 * edges, 0.0);
  constexpr std::size_t kEdgesPerJob = 4096;
  // The division rounds up so that the last, partly filled block gets a job: 10000 slots make 3
  // jobs, the third covering 8192 to 9999. The first job starts at 1 to pass over slot 0.
  ParallelJobs_Run((edges + kEdgesPerJob - 1) / kEdgesPerJob, m_threads, [&](std::size_t job) {
    const std::size_t end = std::min(edges, (job + 1) * kEdgesPerJob);
    for (std::size_t e = std::max<std::size_t>(1, job * kEdgesPerJob); e < end; ++e) {
      findFacts(static_cast<std::int32_t>(e), &m_edgeFacts[e]);
      for (const auto target : {static_cast<std::int32_t>(e), -static_cast<std::int32_t>(e)})
        if (_xy_ start{}; leavesFrom(target, &start))
          leaving[static_cast<std::size_t>(std::int64_t(edges) + target)] =
              Heading(start, LeavingPointOf(m_router->topology, target));
    }
  });
  // Stored only after the jobs are done, since a filled m_leaving is the sign that preparation is
  // complete.
  m_leaving = std::move(leaving);
  return m_threads;
}

// Walks the turns possible where a signed edge arrives, calling back with the edge, its signed
// number for leaving the node and its facts. Both turns and turnCount use it, so the count agrees
// with the length of the list. An arrival that cannot be found yields 0 turns.
template <class Turn>
std::uint32_t RgNdxDataXiMaker::forEachTurn(std::int32_t signedEdge, Turn&& turn) {
  const ChTopology& topology = m_router->topology;
  std::int32_t node = 0;
  _xy_ arrival{}, previous{};
  if (!ArrivalOf(topology, signedEdge, &node, &arrival, &previous)) return 0;
  const std::int32_t edge = magnitude(signedEdge);
  std::uint32_t found = 0;
  bool loopSeen = false;
  for (const std::uint32_t other : edgesAtNode(topology, node)) {
    const auto d = static_cast<std::int32_t>(other);
    // The count stops at 255, the largest value a byte can hold; further edges in the node's order
    // are left out.
    if (found >= 255) break;
    // Turning back onto the arriving edge is not listed, and for an arriving loop this skips both
    // of its entries.
    if (d == edge) continue;
    const EdgeFacts& facts = factsOf(d);
    if (facts.roadRow < 0) continue;
    const chart::model::EdgeRow record = edgeRow(topology, d);
    // The sign says how the node is left: +d when edge d begins here, -d when it ends here. A loop
    // does both and is listed twice, so its first entry becomes +d and its second -d.
    std::int32_t target = record.beginNode() == node ? d : -d;
    if (record.beginNode() == node && record.endNode() == node) {
      target = loopSeen ? -d : d;
      loopSeen = true;
    }
    turn(d, target, facts);
    ++found;
  }
  return found;
}

std::uint32_t RgNdxDataXiMaker::turns(std::int32_t signedEdge, std::vector<jRgNdxTurnItem>* items) {
  items->clear();
  const ChTopology& topology = m_router->topology;
  std::int32_t node = 0;
  _xy_ arrival{}, previous{};
  if (!ArrivalOf(topology, signedEdge, &node, &arrival, &previous)) return 0;
  const ChFeature* ownRoad = FindRoadOfEdge(m_router, m_edgeTable, magnitude(signedEdge)).road;
  // Without a road the fallback 0 makes this false, so a null road needs no test of its own.
  const bool ownStraight = FeatureAttrIntOr(ownRoad, kRouterWayForm, 0) == 1;
  // Every turn leaves the same arrival.
  const double arriving = Heading(previous, arrival);
  forEachTurn(signedEdge, [&](std::int32_t d, std::int32_t target, const EdgeFacts& facts) {
    jRgNdxTurnItem item;
    item.target = target;
    item.flag = 0;
    // The features are fetched again only for edges known to carry a no-passage object, which
    // spares the other edges the query. Direction 0 is passed because the node already fixes how
    // the edge is left.
    if (facts.noPassage) {
      std::uint32_t rows[kEdgeFeatureLimit];
      const std::int32_t count = FeaturesOfEdge(m_router, d, rows);
      item.flag = ForbiddenManoeuvre(m_router, signedEdge, d, 0, rows, count) ? 1 : 0;
    }
    item.type = static_cast<std::uint8_t>(TurnTypeOfAngle(TurnAngleOfHeadings(arriving, leavingHeading(arrival, target))));
    const ChFeature* road = ch_FeatureAt(m_router->featureTable, facts.roadRow);
    // Between two roads of way form 1 the turn counts as straight whatever the angle is.
    if (ownStraight && FeatureAttrIntOr(road, kRouterWayForm, 0) == 1) item.type = 0;
    items->push_back(item);
  });
  return static_cast<std::uint32_t>(items->size());
}

// Counts without computing headings or checking for forbidden turns, and leaves the item list
// untouched.
std::uint32_t RgNdxDataXiMaker::turnCount(std::int32_t signedEdge, std::vector<jRgNdxTurnItem>*) {
  return forEachTurn(signedEdge, [](std::int32_t, std::int32_t, const EdgeFacts&) {});
}

bool RgNdxDataXiMaker::closed(std::int32_t signedEdge) {
  // An edge open only along itself is closed for -e, and one open only against itself is closed
  // for +e. An edge without a road is closed both ways.
  switch (FindRoadOfEdge(m_router, m_edgeTable, magnitude(signedEdge)).travel) {
    case kTravelBoth: return false;
    case kTravelAlong: return signedEdge < 0;
    case kTravelAgainst: return signedEdge > 0;
    default: return true;
  }
}

// ---- Yard graph ----------------------------------------------------------------------------

namespace {

// A junction mark with its last digit cut off; isJunction reads that digit separately as direction
// bits.
constexpr std::int64_t kJunctionMarkTens = 2011110;
// Limits the main edges that junctionEntries lists at a node, so the count fits the three bits
// below the class index in the word.
constexpr std::uint32_t kJunctionNodeEntries = 6;
constexpr std::int64_t kClosedRoadType = 14;

}  // namespace

RgYardGraphMakerTraits::RgYardGraphMakerTraits(ConversionJob& job, _chart_* subRouter, const ChTopology* mainRouter,
                                               SubRouterErrorFn onError)
    : m_job(job),
      m_subRouter(subRouter),
      m_mainRouter(mainRouter),
      m_onError(std::move(onError)),
      m_mainCos(MercatorMainCos(*subRouter->projection)) {
  // Both tables must be complete before directionWord is called: it looks up class indexes in one
  // and junction points in the other.
  collectClasses();
  findJunctionPoints();
}

// The class values of the sub-router's roads (attribute 1653, the one the
// words look their class up by), the lowest 8 of them.
void RgYardGraphMakerTraits::collectClasses() {
  ChFeatureTable* table = m_subRouter->featureTable;
  for (const ChFeature* record = ch_NextFeature(table, nullptr); record; record = ch_NextFeature(table, record)) {
    if (!IsRoad(record)) continue;
    const std::int64_t value = FeatureAttrIntOr(record, kRouterClassNumber, 0);
    // Only the low byte is kept, and classAndClosing cuts its class number the same way before it
    // searches the list.
    if (value != 0) m_classes.push_back(static_cast<std::uint8_t>(value));
  }
  // The position in this sorted list without duplicates is what the words store: classes 3, 1, 3
  // become 1, 3, and class 3 gets index 1. Reordering the list would change the meaning of the
  // words.
  std::sort(m_classes.begin(), m_classes.end());
  m_classes.erase(std::unique(m_classes.begin(), m_classes.end()), m_classes.end());
  // The higher classes drop out; a road of such a class is later not found and gets index 0.
  if (m_classes.size() > kYardMaxClasses) m_classes.resize(kYardMaxClasses);
}

bool RgYardGraphMakerTraits::isJunction(const ChFeature* road, std::int32_t signedEdge) const {
  std::int64_t mark = 0;
  // The mark 20111102 divides to 2011110 and has last digit 2, so it marks a junction for the
  // reversed direction only; the digit 3 would mark both.
  if (road == nullptr || !FeatureAttrInt(road, kRouterJunctionMark, &mark) || mark / 10 != kJunctionMarkTens)
    return false;
  // The last digit holds the directions: value bit 1 (mask 1) the forward
  // direction, value bit 2 (mask 2) the reversed one.
  return (mark & (signedEdge < 0 ? 2 : 1)) != 0;
}

// Every arrival point that is a junction is looked up once: the main router
// is walked from its highest edge down, and a point takes the first edge
// (so the highest-numbered one) and the first of its vertices that hold it.
void RgYardGraphMakerTraits::findJunctionPoints() {
  const ChTopology& topology = m_subRouter->topology;
  for (std::int32_t e = 1; e < edgeSlots(topology); ++e) {
    const ChFeature* road = LastRoadOnEdge(m_subRouter, e);
    // Both directions are tried, as one road may mark a junction at either end of the edge or at
    // both.
    for (const std::int32_t signedEdge : {e, -e}) {
      std::int32_t node = 0;
      _xy_ arrival{}, previous{};
      // Arrivals at the same point share one entry, and its edge stays 0 until a main edge is
      // found there.
      if (isJunction(road, signedEdge) && ArrivalOf(topology, signedEdge, &node, &arrival, &previous))
        m_junctions.emplace(pointKey(arrival), MainVertex{});
    }
  }
  const chart::model::Elements mainRouter(m_mainRouter);
  // Without junctions or a main router the walk is skipped, and any junctions collected keep edge
  // 0, which directionWord reports.
  if (m_junctions.empty() || !mainRouter.present()) return;
  for (const std::int32_t m : mainRouter.edges().liveIndicesDescending()) {
    const std::span<const _xy_> points = mainRouter.edges()[m].vertices();
    for (std::size_t v = 0; v < points.size(); ++v) {
      const auto found = m_junctions.find(pointKey(points[v]));
      // The edge 0 test keeps the first match. If main edges 12 and 40 share the point, the
      // descending walk reaches 40 first and 12 does not replace it.
      if (found != m_junctions.end() && found->second.edge == 0)
        found->second = MainVertex{m, static_cast<std::int32_t>(v)};
    }
  }
}

std::uint32_t RgYardGraphMakerTraits::edgeCount() {
  return static_cast<std::uint32_t>(edgeSlots(m_subRouter->topology));
}

std::uint32_t RgYardGraphMakerTraits::edgeLength(std::uint32_t edge) {
  // Measured whether or not the edge carries a road, unlike the length in the turn data maker.
  return MeasureEdge(m_subRouter, static_cast<std::int32_t>(edge), m_mainCos);
}

void RgYardGraphMakerTraits::reportMissingJunction(std::int32_t signedEdge, _xy_ point) {
  GeodGeoPoint geo;
  // A failed conversion still leads to a report, with a reset position in place of the real one.
  if (Geod_PlaneToGeo(GeodXY{double(point.x), double(point.y)}, &geo, *m_subRouter->projection) != 0) geo = {};
  // The callback may be empty, in which case the error goes to the conversion report alone.
  if (m_onError) m_onError(kSubRouterJunctionError);
  const double degrees = 180 / std::numbers::pi;
  ConvReport(m_job, ConvSeverity::kError, ConvCode::kGeneral,
             ConvFormat("subrouter assert on edge #%d%c at %.6f %.6f", magnitude(signedEdge),
                        signedEdge < 0 ? 'R' : ' ', geo.lat * degrees, geo.lon * degrees));
}

// A junction at a node of the main router names every edge there (0 where
// it starts, 127 where it ends); inside a main edge it names that edge with
// the position of the vertex along it in 127ths.
std::uint32_t RgYardGraphMakerTraits::junctionEntries(_xy_ point, std::uint32_t* entries) const {
  // The point must already have a main edge: an unknown point would make at() throw, and edge 0 is
  // no edge. directionWord checks both before it calls.
  const MainVertex& at = m_junctions.at(pointKey(point));
  const chart::model::EdgeRow main = edgeRow(*m_mainRouter, at.edge);
  const std::span<const _xy_> points = main.vertices();
  const std::int32_t last = main.vertexCount() - 1;
  // Node 0 means that the vertex lies inside the edge, or at an end that has no node; the branches
  // below tell these apart.
  const std::int32_t node = at.vertex == 0 ? main.beginNode() : at.vertex == last ? main.endNode() : 0;
  if (node != 0) {
    std::uint32_t count = 0;
    bool loopSeen = false;
    for (const std::uint32_t other : edgesAtNode(*m_mainRouter, node)) {
      if (count == kJunctionNodeEntries) break;
      const chart::model::EdgeRow record = edgeRow(*m_mainRouter, static_cast<std::int32_t>(other));
      bool startsHere = record.beginNode() == node;
      if (startsHere && record.endNode() == node) {
        // A loop is listed twice at its node, so the first entry stands for its start and the
        // second for its end.
        startsHere = !loopSeen;
        loopSeen = true;
      }
      // The edge number takes the low 21 bits and the position the top 7. Edge 300 ending here
      // gives 0xFE00012C.
      entries[count++] = (other & 0x1FFFFF) | (startsHere ? 0u : 127u) << 25;
    }
    return count;
  }
  if (at.vertex == 0 || at.vertex == last) {
    // A free end of the main edge: its own end in place of a node.
    entries[0] = (static_cast<std::uint32_t>(at.edge) & 0x1FFFFF) | (at.vertex == 0 ? 0u : 127u) << 25;
    return 1;
  }
  double before = 0, total = 0;
  for (std::int32_t k = 1; k <= last; ++k) {
    const _xy_ a = points[static_cast<std::size_t>(k - 1)], b = points[static_cast<std::size_t>(k)];
    const double dx = double(b.x) - a.x;
    const double dy = double(b.y) - a.y;
    total += std::sqrt(dx * dx + dy * dy);
    // The running total when the junction vertex is reached is the length before it; the loop goes
    // on to get the whole length.
    if (k == at.vertex) before = total;
  }
  // A vertex 30 units along an edge of 120 gives 31.75, rounded to 32. An edge of no length takes
  // the middle, 64.
  const double share = total > 0 ? std::floor(before / total * 127 + 0.5) : 64;
  // Positions 0 and 127 mean the ends of an edge, so an inner vertex is held between 1 and 126
  // even when it rounds to either.
  const auto position = static_cast<std::uint32_t>(std::clamp(share, 1.0, 126.0));
  entries[0] = (static_cast<std::uint32_t>(at.edge) & 0x1FFFFF) | position << 25;
  return 1;
}

// Lists the edges that can be entered from an arrival inside the sub-router, with turns that a
// no-passage object forbids marked but not left out. The arriving edge itself and edges without a
// road are skipped.
std::uint32_t RgYardGraphMakerTraits::ordinaryEntries(std::int32_t signedEdge, std::int32_t node,
                                                      std::uint32_t* entries) {
  const ChTopology& topology = m_subRouter->topology;
  const auto n = static_cast<std::int64_t>(edgeSlots(topology));
  const std::int32_t edge = magnitude(signedEdge);
  std::uint32_t rows[kEdgeFeatureLimit];
  std::uint32_t count = 0;
  bool loopSeen = false;
  auto add = [&](std::int32_t target, bool forbidden) {
    // Entries beyond the limit are dropped, so the first ones in the node's order win. Adding the
    // slot count keeps the direction without a sign: with 100 slots, +7 is stored as 107 and -7 as
    // 93.
    if (count < kYardEntriesPerWord)
      entries[count++] = (static_cast<std::uint32_t>(n + target) & 0x1FFFFF) | (forbidden ? kYardEntryForbidden : 0);
  };
  for (const std::uint32_t other : edgesAtNode(topology, node)) {
    const auto d = static_cast<std::int32_t>(other);
    if (d == edge || LastRoadOnEdge(m_subRouter, d) == nullptr) continue;
    const std::int32_t featureCount = FeaturesOfEdge(m_subRouter, d, rows);
    const chart::model::EdgeRow record = edgeRow(topology, d);
    if (record.beginNode() == node && record.endNode() == node) {
      // A loop is listed twice at its node: both directions come with the first.
      if (loopSeen) continue;
      loopSeen = true;
      // Both directions of a loop leave the same node, so the ban is checked per direction with 1
      // and -1; for other edges the node decides the direction and 0 is enough.
      add(d, ForbiddenManoeuvre(m_subRouter, signedEdge, d, 1, rows, featureCount));
      add(-d, ForbiddenManoeuvre(m_subRouter, signedEdge, d, -1, rows, featureCount));
      continue;
    }
    add(record.beginNode() == node ? d : -d, ForbiddenManoeuvre(m_subRouter, signedEdge, d, 0, rows, featureCount));
  }
  return count;
}

// The class index and the closed bit come from the edge's last road that
// has a class number.
std::uint32_t RgYardGraphMakerTraits::classAndClosing(std::int32_t signedEdge) {
  const std::int32_t edge = magnitude(signedEdge);
  std::uint32_t rows[kEdgeFeatureLimit];
  const std::int32_t count = FeaturesOfEdge(m_subRouter, edge, rows);
  for (std::int32_t k = count - 1; k >= 0; --k) {
    const ChFeature* record = ch_FeatureAt(m_subRouter->featureTable, static_cast<std::int32_t>(rows[k]));
    std::int64_t classNumber = 0;
    if (!IsRoad(record) || !FeatureAttrInt(record, kRouterClassNumber, &classNumber)) continue;
    // A stored class number of 0 closes the direction at once, whatever the road's direction code
    // is.
    if (classNumber == 0) return kYardWordClosed;
    const auto found = std::find(m_classes.begin(), m_classes.end(), static_cast<std::uint8_t>(classNumber));
    const auto classIndex = found == m_classes.end() ? 0u : static_cast<std::uint32_t>(found - m_classes.begin());
    bool closed = FeatureAttrIntOr(record, kRouterRoadType, 0) == kClosedRoadType;
    // True when the travel goes against the road's line. A reversed edge travelled in reverse
    // follows the line again, so the two reversals cancel.
    const bool againstLine = EdgeRunsAgainstLine(m_subRouter, record, edge) != (signedEdge < 0);
    // A road open both ways clears the closing that its road type asked for, while the one-way
    // codes keep it and also close the wrong direction.
    switch (FeatureAttrIntOr(record, kRouterDirection, 0)) {
      case kDirectionBoth: closed = false; break;
      case kDirectionAlong: closed = closed || againstLine; break;
      case kDirectionAgainst: closed = closed || !againstLine; break;
      default: break;
    }
    return classIndex << 27 | (closed ? kYardWordClosed : 0u);
  }
  // No road with a class number leaves the direction open with class index 0.
  return 0;
}

std::uint32_t RgYardGraphMakerTraits::directionWord(std::int32_t signedEdge, std::uint32_t* entries) {
  const ChTopology& topology = m_subRouter->topology;
  std::int32_t node = 0;
  _xy_ arrival{}, previous{};
  // A dead edge or one without vertices gets the word 0 and no entries.
  if (!ArrivalOf(topology, signedEdge, &node, &arrival, &previous)) return 0;
  std::uint32_t word = classAndClosing(signedEdge);
  std::uint32_t count = 0;
  if (isJunction(LastRoadOnEdge(m_subRouter, magnitude(signedEdge)), signedEdge)) {
    // A marked junction without a main edge at its point is reported but does not stop the work:
    // the junction bit stays clear and the word gets ordinary entries.
    const auto found = m_junctions.find(pointKey(arrival));
    if (found != m_junctions.end() && found->second.edge != 0) {
      word |= kYardWordJunction;
      count = junctionEntries(arrival, entries);
    } else {
      reportMissingJunction(signedEdge, arrival);
    }
  }
  // The junction bit also tells a reader how to take the entries: main edges with a position when
  // set, biased sub-router edges with a forbidden flag when clear.
  if ((word & kYardWordJunction) == 0) count = ordinaryEntries(signedEdge, node, entries);
  // The entry count goes in from bit 24, below the class index that starts at bit 27, so a count
  // above 7 would spill into the class.
  return (word | count << 24) & kYardWordKeptBits;
}

// ---- Messages --------------------------------------------------------------------------------

void KwAlarmInst::report(const char* text, bool warning) {
  // The text is passed on under the general code, and the flag alone decides between a warning and
  // an error.
  ConvReport(m_job, warning ? ConvSeverity::kWarning : ConvSeverity::kError, ConvCode::kGeneral, text);
}
