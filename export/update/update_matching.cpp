#include "export/update/update_matching.h"

#include <algorithm>
#include <cmath>

#include "chart/model/element_users.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "codes/city_plan_codes.h"
#include "export/route_index/feature_attrs.h"

namespace export_update {

namespace {

// One degree, and a full turn less one degree: directions closer than
// that agree.
constexpr double kDirectionTolerance = 0.017453292519943295;
constexpr double kDirectionToleranceFar = 6.265732014659642;

using chart::model::EdgeRow;

EdgeRow edgeOf(const _chart_* chart, std::int32_t edge) { return chart::model::Elements(&chart->topology).edges()[edge]; }

bool samePoint(_xy_ a, _xy_ b) { return a.x == b.x && a.y == b.y; }

// A strict total order of vertex runs: count first, then the points.
int compareRuns(EdgeRow a, EdgeRow b) {
  if (a.vertexCount() != b.vertexCount()) return a.vertexCount() < b.vertexCount() ? -1 : 1;
  const std::span<const _xy_> first = a.vertices(), second = b.vertices();
  for (std::size_t k = 0; k < first.size(); ++k) {
    const _xy_ p = first[k], q = second[k];
    if (p.x != q.x) return p.x < q.x ? -1 : 1;
    if (p.y != q.y) return p.y < q.y ? -1 : 1;
  }
  return 0;
}

bool boxesOverlap(const ChExtent& a, const ChExtent& b) {
  return a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax;
}

double directionOf(_xy_ from, _xy_ to) { return std::atan2(double(to.y) - from.y, double(to.x) - from.x); }

bool directionsAgree(_xy_ a0, _xy_ a1, _xy_ b0, _xy_ b1) {
  const double difference = std::fabs(directionOf(a0, a1) - directionOf(b0, b1));
  return difference < kDirectionTolerance || difference > kDirectionToleranceFar;
}

// The street edge's vertices occur in the router edge as one run, in the
// same order or reversed.
bool containedRun(EdgeRow streetEdge, EdgeRow routerEdge) {
  const std::span<const _xy_> street = streetEdge.vertices(), router = routerEdge.vertices();
  const auto m = static_cast<std::int32_t>(street.size()), n = static_cast<std::int32_t>(router.size());
  for (std::int32_t start = 0; start + m <= n; ++start) {
    bool forward = true, backward = true;
    for (std::int32_t k = 0; k < m && (forward || backward); ++k) {
      forward = forward && samePoint(street[k], router[start + k]);
      backward = backward && samePoint(street[m - 1 - k], router[start + k]);
    }
    if (forward || backward) return true;
  }
  return false;
}

// The router edge is the street edge's beginning or its end, cut inside the
// street edge's segment where the router edge ends or starts.
bool cutFromStreet(EdgeRow streetEdge, EdgeRow routerEdge) {
  const std::span<const _xy_> street = streetEdge.vertices(), router = routerEdge.vertices();
  const auto m = static_cast<std::int32_t>(street.size()), n = static_cast<std::int32_t>(router.size());
  if (n < 2) return false;
  bool beginning = true;
  for (std::int32_t k = 0; k < n - 1 && beginning; ++k) beginning = samePoint(street[k], router[k]);
  if (beginning && directionsAgree(router[n - 2], router[n - 1], street[n - 2], street[n - 1])) return true;
  bool ending = true;
  for (std::int32_t k = 1; k < n && ending; ++k) ending = samePoint(street[m - n + k], router[k]);
  return ending && directionsAgree(router[0], router[1], street[m - n], street[m - n + 1]);
}

}  // namespace

std::int64_t HighestStreetLevel(_chart_* streets) {
  std::int64_t level = 0;
  bool any = false;
  ChFeatureTable* table = streets->featureTable;
  for (const ChFeature* record = ch_NextFeature(table, nullptr); record; record = ch_NextFeature(table, record)) {
    const int objectClass = ch_GetFeatureCode(record);
    std::int64_t value = 0;
    if ((objectClass != kStreetRoadClass && objectClass != kStreetFerryClass) ||
        !export_route::FeatureAttrInt(record, city_plan::kAttrLevelBits, &value))
      continue;
    const auto signedLevel = static_cast<std::int16_t>(value);
    if (!any || signedLevel > level) level = signedLevel;
    any = true;
  }
  return level;
}

StreetEdgeList::StreetEdgeList(_chart_* streets, std::int64_t level) : m_streets(streets), m_level(level) {
  const chart::model::EdgeTable edges = chart::model::Elements(&streets->topology).edges();
  std::uint32_t rows[kMatchLimit];
  for (std::int32_t e : edges.liveIndices()) {
    if (edges[e].vertexCount() < 2) continue;
    const std::int32_t count = ch_CopyElementFeatures(streets, kChKindEdge, e, rows, kMatchLimit);
    for (std::int32_t k = 0; k < count; ++k) {
      if (isStreet(ch_FeatureAt(streets->featureTable, static_cast<std::int32_t>(rows[k])))) {
        m_edges.push_back(e);
        break;
      }
    }
  }
  std::stable_sort(m_edges.begin(), m_edges.end(), [this](std::int32_t a, std::int32_t b) {
    return compareRuns(edgeOf(m_streets, a), edgeOf(m_streets, b)) < 0;
  });
}

bool StreetEdgeList::isStreet(const ChFeature* record) const {
  if (record == nullptr || !chart::model::FeatureRow(record).isLive()) return false;
  const int objectClass = ch_GetFeatureCode(record);
  return (objectClass == kStreetRoadClass || objectClass == kStreetFerryClass) &&
         static_cast<std::int16_t>(export_route::FeatureAttrIntOr(record, city_plan::kAttrLevelBits, 0)) == m_level;
}

void StreetEdgeList::collectPairs(std::int32_t edge, MatchMode mode, std::vector<MatchedPair>* pairs) const {
  std::uint32_t rows[kMatchLimit];
  const std::int32_t count = ch_CopyElementFeatures(m_streets, kChKindEdge, edge, rows, kMatchLimit);
  for (std::int32_t k = 0; k < count && pairs->size() < kMatchLimit; ++k) {
    const auto row = static_cast<std::int32_t>(rows[k]);
    const ChFeature* record = ch_FeatureAt(m_streets->featureTable, row);
    const bool wanted = mode == MatchMode::kStreets ? isStreet(record)
                                                    : record != nullptr && chart::model::FeatureRow(record).isLive() &&
                                                          ch_GetFeatureCode(record) == kNoPassageClass &&
                                                          static_cast<std::int16_t>(export_route::FeatureAttrIntOr(
                                                              record, city_plan::kAttrLevelBits, 0)) == m_level;
    if (!wanted) continue;
    const MatchedPair pair{row, edge};
    if (std::none_of(pairs->begin(), pairs->end(),
                     [&](const MatchedPair& p) { return p.row == pair.row && p.edge == pair.edge; }))
      pairs->push_back(pair);
  }
}

std::vector<MatchedPair> StreetEdgeList::match(EdgeRow routerEdge, MatchMode mode) const {
  std::vector<MatchedPair> pairs;
  if (routerEdge.vertexCount() < 2) return pairs;
  const auto first = std::lower_bound(m_edges.begin(), m_edges.end(), 0, [&](std::int32_t e, int) {
    return compareRuns(edgeOf(m_streets, e), routerEdge) < 0;
  });
  std::vector<std::int32_t> matched;
  for (auto it = first; it != m_edges.end() && compareRuns(edgeOf(m_streets, *it), routerEdge) == 0; ++it)
    matched.push_back(*it);
  if (matched.empty()) {
    for (auto it = m_edges.rbegin(); it != m_edges.rend(); ++it) {
      const EdgeRow street = edgeOf(m_streets, *it);
      if (!boxesOverlap(street.box(), routerEdge.box())) continue;
      const bool fewer = street.vertexCount() < routerEdge.vertexCount();
      if ((fewer && mode == MatchMode::kStreets && containedRun(street, routerEdge)) ||
          (!fewer && cutFromStreet(street, routerEdge)))
        matched.push_back(*it);
    }
  }
  for (const std::int32_t edge : matched) collectPairs(edge, mode, &pairs);
  return pairs;
}

Junction JoinEdges(std::int32_t s1, std::int32_t t1, std::int32_t s2, std::int32_t t2, bool a, bool b) {
  constexpr std::uint32_t kReversed = 0x10;
  if (s1 == s2 && t1 == t2) return (!a && b) ? Junction{true, 0, kReversed} : Junction{true, kReversed, 0};
  if (s1 == t2 && t1 == s2) return (!a && !b) ? Junction{true, 0, 0} : Junction{true, kReversed, kReversed};
  if (t1 == t2) return Junction{true, 0, kReversed};
  if (s1 == s2) return Junction{true, kReversed, 0};
  if (s1 == t2) return Junction{true, kReversed, kReversed};
  if (t1 == s2) return Junction{true, 0, 0};
  return Junction{};
}

}  // namespace export_update
