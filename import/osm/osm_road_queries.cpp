/*
 * Answers road network questions by combining two sources in the chart: the topology, for edges,
 * nodes and vertices, and the feature table, for the roads on an edge and their attributes. Travel
 * direction runs through the code as the sign of an edge number, so the absolute value is taken
 * before a table is indexed. TurnAngle relies on EdgePassable, which relies on the road rows of an
 * edge and on the edge order of each road's line; ChainViaLines is repeated use of ConnectLines.
 * Nothing is kept between calls, and 0 serves as "no node" or "no road" in the results.
 */
#include "import/osm/osm_road_queries.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <span>

#include "chart/geometry/spatial_search.h"
#include "chart/model/attr_list.h"
#include "chart/model/element_users.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "codes/city_plan_codes.h"
#include "import/chart_queries.h"

namespace {

// Takes an unsigned edge number and does no liveness check; TurnAngle calls validEdge first for
// that reason.
chart::model::EdgeRow edgeRecord(_chart_* chart, std::int32_t edge) {
  return chart::model::Elements(&chart->topology).edges()[edge];
}

bool validEdge(_chart_* chart, std::int32_t edge) { return chart::model::Elements(&chart->topology).edges().isLive(edge); }

// Nodes of a signed edge in travel order.
std::int32_t fromNode(_chart_* chart, std::int32_t signedEdge) {
  const chart::model::EdgeRow e = edgeRecord(chart, std::abs(signedEdge));
  return signedEdge > 0 ? e.beginNode() : e.endNode();
}
std::int32_t toNode(_chart_* chart, std::int32_t signedEdge) {
  const chart::model::EdgeRow e = edgeRecord(chart, std::abs(signedEdge));
  return signedEdge > 0 ? e.endNode() : e.beginNode();
}

// Turning a path round needs both steps: the order flips and so does each sign. For example {3,
// -4} becomes {4, -3}.
std::vector<std::int32_t> reversed(const std::vector<std::int32_t>& edges) {
  std::vector<std::int32_t> out(edges.rbegin(), edges.rend());
  for (std::int32_t& e : out) e = -e;
  return out;
}

ChElementRef refOf(std::int32_t signedEdge) {
  return chMakeRef(std::abs(signedEdge), signedEdge < 0 ? kChRefReversed : 0);
}

// Reads at most kRoadQueryListMax features of the edge and keeps the rows of class road in the
// order delivered, so callers that take the front depend on that order.
std::vector<std::int32_t> roadRowsOnEdge(_chart_* chart, std::int32_t edge) {
  std::vector<std::uint32_t> rows(kRoadQueryListMax);
  const std::int32_t n = ch_CopyElementFeatures(chart, kChKindEdge, edge, rows.data(), static_cast<std::int32_t>(rows.size()));
  std::vector<std::int32_t> roads;
  for (std::int32_t i = 0; i < n; ++i) {
    ChFeature* f = ch_FeatureAt(chart->featureTable, static_cast<std::int32_t>(rows[static_cast<std::size_t>(i)]));
    if (f && ch_GetFeatureCode(f) == city_plan::kClassRoad)
      roads.push_back(static_cast<std::int32_t>(rows[static_cast<std::size_t>(i)]));
  }
  return roads;
}

// Decodes by the stored type: 4 and 1 are one unsigned byte, 5 is a signed 16-bit value, anything
// else is read as four bytes, low byte first. With type 5 the bytes FE FF give -2. The fallback is
// used only when the attribute is absent.
std::int32_t integerAttr(_chart_* chart, std::int32_t row, int code, std::int32_t fallback) {
  std::uint8_t type = 0;
  const std::uint8_t* d = ch_FindAttrValue(ch_GetRowAttrList(row, chart->featureTable), static_cast<std::int16_t>(code), &type);
  if (!d) return fallback;
  if (type == 4 || type == 1) return d[0];
  if (type == 5) return static_cast<std::int16_t>(d[0] | (d[1] << 8));
  return static_cast<std::int32_t>(d[0] | (d[1] << 8) | (d[2] << 16) | (static_cast<std::uint32_t>(d[3]) << 24));
}

// Whether the road's line holds the edge reversed; -1 when it does not hold it.
int edgeReversedIn(_chart_* chart, std::int32_t row, std::int32_t edge) {
  for (const std::int32_t e : LineObjectEdges(chart, row)) {
    // The first occurrence decides if a line holds the edge more than once.
    if (std::abs(e) == edge) return e < 0 ? 1 : 0;
  }
  return -1;
}

// Finds the vertex nearest the node at which travel along the edge ends, searching from the front
// when travelling against the edge and from the back otherwise. Vertices lying on the node are
// skipped because they give no direction. Returning the node itself means there was no other
// vertex, which TurnAngle tests for.
_xy_ lastDistinctVertex(const chart::model::EdgeRow& e, bool against, _xy_ node) {
  const std::span<const _xy_> vertices = e.vertices();
  if (against) {
    for (const _xy_ vertex : vertices)
      if (!(vertex == node)) return vertex;
  } else {
    for (auto vertex = vertices.rbegin(); vertex != vertices.rend(); ++vertex)
      if (!(*vertex == node)) return *vertex;
  }
  return node;
}

// Leaving a node along an edge looks at the same end as arriving there along the edge reversed,
// hence the flipped flag.
_xy_ firstDistinctVertex(const chart::model::EdgeRow& e, bool against, _xy_ node) {
  return lastDistinctVertex(e, !against, node);
}

}  // namespace

std::vector<std::int32_t> LineObjectEdges(_chart_* chart, std::int32_t row) { return ConvLineObjectEdges(chart, row); }

std::int32_t FindLineConnections(_chart_* chart, std::int32_t rowA, std::int32_t rowB, const std::vector<_xy_>& points,
                                 std::vector<std::int32_t>& edgesA, std::vector<std::int32_t>& edgesB) {
  edgesA.clear();
  edgesB.clear();
  const std::vector<std::int32_t> a = LineObjectEdges(chart, rowA), b = LineObjectEdges(chart, rowB);
  if (a.empty() || b.empty()) return 0;
  std::vector<std::int32_t> nodes;
  const chart::model::NodeTable nodeTable = chart::model::Elements(&chart->topology).nodes();
  for (const std::int32_t ea : a) {
    for (const std::int32_t eb : b) {
      // The limit counts meetings before repeats are removed; once it is reached, the remaining
      // outer rounds add nothing.
      if (nodes.size() >= kRoadQueryListMax) break;
      const chart::model::EdgeRow ra = edgeRecord(chart, std::abs(ea));
      const chart::model::EdgeRow rb = edgeRecord(chart, std::abs(eb));
      const std::int32_t ia = std::abs(ea), ib = std::abs(eb);
      std::int32_t sa = 0, sb = 0, node = 0;
      // The signs are set from the shared node, not from the line's own order: A's edge arrives at
      // it and B's leaves it. If edges 5 and 7 share their end nodes, the result is 5 and -7.
      if (ra.endNode() == rb.beginNode()) sa = ia, sb = ib, node = ra.endNode();
      else if (ra.endNode() == rb.endNode()) sa = ia, sb = -ib, node = ra.endNode();
      else if (ra.beginNode() == rb.endNode()) sa = -ia, sb = -ib, node = ra.beginNode();
      else if (ra.beginNode() == rb.beginNode()) sa = -ia, sb = ib, node = ra.beginNode();
      if (node == 0) continue;
      if (!points.empty()) {
        const _xy_ at = nodeTable[node].position();
        if (std::find(points.begin(), points.end(), at) == points.end()) continue;
      }
      nodes.push_back(node);
      edgesA.push_back(sa);
      edgesB.push_back(sb);
    }
  }
  // Keeps first occurrences in order. The two lists are reduced separately, so their positions no
  // longer pair up: edge 5 meeting 7 and 8 leaves {5} and {7, 8}.
  const auto unique = [](std::vector<std::int32_t>& list) {
    std::vector<std::int32_t> out;
    for (const std::int32_t v : list)
      if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
    list = out;
  };
  unique(edgesA);
  unique(edgesB);
  return nodes.empty() ? 0 : nodes.front();
}

std::int32_t ConnectLines(_chart_* chart, std::int32_t rowA, std::int32_t rowB, std::vector<std::int32_t>& edgesA,
                          std::vector<std::int32_t>& edgesB) {
  const std::vector<std::int32_t> a = LineObjectEdges(chart, rowA), b = LineObjectEdges(chart, rowB);
  // The emptiness test must precede the front and back calls below. On any 0 result the output
  // lists keep their former contents.
  if (a.empty() || b.empty() || a.size() >= kRoadQueryListMax || b.size() >= kRoadQueryListMax) return 0;
  const std::int32_t aFirst = fromNode(chart, a.front()), aLast = toNode(chart, a.back());
  const std::int32_t bFirst = fromNode(chart, b.front()), bLast = toNode(chart, b.back());
  // The cases are tried in this order, so lines that share both ends take the first match, and A
  // keeps its stored direction where possible. With b = {7, -6} ending where A ends, B is left as
  // {6, -7}.
  if (aLast == bFirst) {
    edgesA = a, edgesB = b;
    return aLast;
  }
  if (aLast == bLast) {
    edgesA = a, edgesB = reversed(b);
    return aLast;
  }
  if (aFirst == bLast) {
    edgesA = reversed(a), edgesB = reversed(b);
    return aFirst;
  }
  if (aFirst == bFirst) {
    edgesA = reversed(a), edgesB = b;
    return aFirst;
  }
  return 0;
}

// Takes viaRows by value because it reorders them: the rows before used are already chained, the
// rest are candidates in any order. The first candidate that joins is taken without backtracking.
// With a from line {1, 2}, a via line {5, -6} and a to line {9}, all running the right way, edges
// becomes {2, 5, -6} and toEdges {9}. After a 0 result the lists may hold a partial chain, so go
// by the return value.
std::int32_t ChainViaLines(_chart_* chart, std::int32_t fromRow, std::int32_t toRow, std::vector<std::int32_t> viaRows,
                           std::vector<std::int32_t>& edges, std::vector<std::int32_t>& toEdges) {
  edges.clear();
  toEdges.clear();
  std::vector<std::int32_t> piece, joined;
  std::size_t used = 0;
  std::int32_t previousJoin = 0, current = fromRow;
  bool first = true;
  while (used < viaRows.size()) {
    std::int32_t join = 0;
    std::size_t at = used;
    for (; at < viaRows.size(); ++at) {
      std::vector<std::int32_t> a, b;
      join = ConnectLines(chart, current, viaRows[at], a, b);
      if (join != 0) {
        // Each round appends the line being left, since its direction is known only once the next
        // join is found. Of the from line just the edge entering the join is kept.
        piece = first ? std::vector<std::int32_t>{a.back()} : a;
        joined = b;
        break;
      }
    }
    // Joining again at the previous node would mean the current line was entered and left at the
    // same place, not travelled through. A zero join also has to stop here, because at is then
    // past the end and the swap below would be out of range.
    if (join == 0 || join == previousJoin) return 0;
    edges.insert(edges.end(), piece.begin(), piece.end());
    if (edges.size() > 255) return 0;
    std::swap(viaRows[used], viaRows[at]);
    current = viaRows[used++];
    previousJoin = join;
    first = false;
  }
  // Without via rows there is no chain to build.
  if (first) return 0;
  std::vector<std::int32_t> a, b;
  const std::int32_t join = ConnectLines(chart, current, toRow, a, b);
  if (join == 0) return 0;
  edges.insert(edges.end(), a.begin(), a.end());
  if (edges.size() > 256) return 0;
  toEdges = b;
  return join == previousJoin ? 0 : join;
}

std::size_t OtherRoadEdgesAtNode(_chart_* chart, std::int32_t node, const ChElementRef pair[2], std::size_t max,
                                 std::vector<ChElementRef>& refs, std::vector<std::int32_t>& rows) {
  refs.clear();
  rows.clear();
  for (const std::int32_t edge : ConvNodeEdges(&chart->topology, node)) {
    if (edge == chRefIndex(pair[0]) || edge == chRefIndex(pair[1])) continue;
    const std::vector<std::int32_t> roads = roadRowsOnEdge(chart, edge);
    if (roads.empty()) continue;
    const chart::model::EdgeRow e = edgeRecord(chart, edge);
    // refs and rows are filled together, so equal positions describe the same edge.
    refs.push_back(chMakeRef(edge, e.beginNode() == node ? 0 : kChRefReversed));
    rows.push_back(roads.front());
    if (refs.size() >= max) break;
  }
  return refs.size();
}

// One road that permits the direction is enough for 0. The node outputs may be null and are filled
// whatever the result; the edge must be live.
int EdgePassable(_chart_* chart, std::int32_t edge, bool against, std::int32_t* first, std::int32_t* second) {
  const chart::model::EdgeRow e = edgeRecord(chart, edge);
  if (first) *first = against ? e.endNode() : e.beginNode();
  if (second) *second = against ? e.beginNode() : e.endNode();
  const std::vector<std::int32_t> roads = roadRowsOnEdge(chart, edge);
  for (const std::int32_t row : roads) {
    const std::int32_t oneway = integerAttr(chart, row, city_plan::kAttrOneWay, 0);
    if (oneway != 1 && oneway != 2) return 0;
    const int reversedInLine = edgeReversedIn(chart, row, edge);
    // The one-way direction can't be related to the edge without its place in the line. The road
    // grants no passage but still counts, so the result can be 1 rather than 2.
    if (reversedInLine < 0) continue;
    // One-way 1 follows the line and 2 opposes it; a reversed edge flips that again, so two flips
    // cancel. With value 1 on an edge the line holds reversed, the permitted travel is against the
    // edge.
    if (against == ((oneway == 2) != (reversedInLine == 1))) return 0;
  }
  return roads.empty() ? 2 : 1;
}

int SignedTurnAngle(_xy_ previous, _xy_ node, _xy_ next) {
  const auto direction = [](_xy_ a, _xy_ b) {
    double d = std::atan2(static_cast<double>(b.y) - a.y, static_cast<double>(b.x) - a.x) * 180.0 / std::numbers::pi;
    if (d > 180) d -= 360;
    return d;
  };
  double e = direction(node, next) - direction(previous, node);
  // Both directions lie within -180 to 180, so one correction is enough. Going from 170 to -170
  // degrees gives -340, which becomes a turn of 20.
  if (e > 180) e -= 360;
  if (e < -180) e += 360;
  const bool roundUp = (e > 0 && e < 90) || e < -90;
  return static_cast<int>(roundUp ? e + 0.5 : e - 0.5);
}

int TurnAngle(_chart_* chart, std::int32_t fromEdge, std::int32_t toEdge, ChElementRef refs[2]) {
  // Set before the checks, so the caller has both references even when a code is returned.
  refs[0] = refOf(fromEdge);
  refs[1] = refOf(toEdge);
  if (!validEdge(chart, std::abs(fromEdge)) || !validEdge(chart, std::abs(toEdge))) return kTurnNotJoined;
  std::int32_t f1 = 0, f2 = 0, t1 = 0, t2 = 0;
  const int fromState = EdgePassable(chart, std::abs(fromEdge), fromEdge < 0, &f1, &f2);
  if (fromState == 1) return kTurnFromOneWay;
  if (fromState == 2) return kTurnNoFromRoad;
  const int toState = EdgePassable(chart, std::abs(toEdge), toEdge < 0, &t1, &t2);
  if (toState == 1) return kTurnToOneWay;
  if (toState == 2) return kTurnNoToRoad;
  // The arriving edge's last node in travel order must be the leaving edge's first; merely sharing
  // some node is not enough.
  if (f2 != t1) return kTurnNotJoined;
  const _xy_ node = chart::model::Elements(&chart->topology).nodes()[f2].position();
  const _xy_ previous = lastDistinctVertex(edgeRecord(chart, std::abs(fromEdge)), fromEdge < 0, node);
  const _xy_ next = firstDistinctVertex(edgeRecord(chart, std::abs(toEdge)), toEdge < 0, node);
  if (previous == node || next == node) return 0;
  return SignedTurnAngle(previous, node, next);
}

// A result of 0 stands for no road, and RoadEdgesWithSpeedAtNode tests for it before reading the
// speed.
std::int32_t FirstRoadOnEdge(_chart_* chart, std::int32_t edge) {
  const std::vector<std::int32_t> roads = roadRowsOnEdge(chart, edge);
  return roads.empty() ? 0 : roads.front();
}

// Counting goes on past two, so the result can exceed the references stored; with fewer than two,
// the unused entries of refs are left untouched. A missing speed reads as 0 and excludes the edge.
int RoadEdgesWithSpeedAtNode(_chart_* chart, std::int32_t node, ChElementRef refs[2]) {
  int count = 0;
  for (const std::int32_t edge : ConvNodeEdges(&chart->topology, node)) {
    const std::int32_t road = FirstRoadOnEdge(chart, edge);
    if (road == 0 || integerAttr(chart, road, city_plan::kAttrSpeed, 0) == 0) continue;
    const chart::model::EdgeRow e = edgeRecord(chart, edge);
    if (count == 0) refs[0] = chMakeRef(edge, e.beginNode() == node ? kChRefReversed : 0);
    else if (count == 1) refs[1] = chMakeRef(edge, e.endNode() == node ? kChRefReversed : 0);
    ++count;
  }
  return count;
}
