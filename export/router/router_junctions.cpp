#include "export/router/router_junctions.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <vector>

#include "chart/model/cross_refs.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_tables.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_table.h"
#include "chart/model/topology_edit.h"
#include "export/route_index/road_lookup.h"
#include "export/router/router_access.h"
#include "export/router/router_graph.h"
#include "export/router/router_saving.h"

namespace {

using export_router::FeatureOf;
using export_router::LineOf;
using export_router::LineRefsOf;
using export_router::RowsOnEdge;

// A few rounds suffice: a merge can leave a junction close to the next
// one only where a cluster of them lay within a few metres.
constexpr int kMostRounds = 8;
// Steps along an edge tried for a move, per spacing.
constexpr double kMoveStepsPerSpacing = 8;

class CloseJunctions {
 public:
  CloseJunctions(_chart_* router, double limit)
      : m_router(router),
        m_topology(router->topology),
        m_elements(&m_topology),
        m_edges(m_elements.edges()),
        m_limit(limit) {}

  // One round over the edges in index order; true when something changed.
  // Whether an edge is short depends on its own record alone, so a round
  // after the first looks only at the edges that were short when last
  // looked at or that a merge or move has changed since: a full pass for
  // each round made a large router's few late rounds as dear as the first.
  bool round(CloseJunctionCounts& counts) {
    bool changed = false;
    const auto visit = [&](std::int32_t e) {
      m_current = e;
      if (!isShort(e, counts)) return;
      m_again.insert(e);
      if (canMerge(e) && merge(e)) {
        ++counts.merged;
        changed = true;
      } else if (moveApart(e)) {
        ++counts.moved;
        changed = true;
      }
    };
    std::set<std::int32_t> now;
    now.swap(m_again);
    if (m_firstRound) {
      for (std::int32_t e = 1; e < m_edges.count(); ++e) visit(e);
      m_firstRound = false;
    } else {
      m_later = &now;
      for (auto next = now.begin(); next != now.end(); next = now.upper_bound(m_current)) visit(*next);
      m_later = nullptr;
    }
    return changed;
  }

  // The short edges left: any other edge was not short when last looked at
  // and has not changed since.
  std::int32_t shortEdges(CloseJunctionCounts& counts) const {
    std::int32_t count = 0;
    for (const std::int32_t e : m_again) count += isShort(e, counts);
    return count;
  }

 private:
  chart::model::EdgeRow edge(std::int32_t e) const { return m_edges[e]; }

  // An edge between two junctions whose points the spacing thins down to
  // its two ends, and those lie too close.
  bool isShort(std::int32_t e, CloseJunctionCounts& counts) const {
    ++counts.examined;
    const chart::model::EdgeRow r = edge(e);
    if (!r.isLive() || r.beginNode() <= 0 || r.endNode() <= 0 || r.beginNode() == r.endNode() || r.vertexCount() < 2)
      return false;
    const std::span<const _xy_> points = r.vertices();
    const _xy_& end = points.back();
    const _xy_ kept = points[0];
    for (std::size_t k = 1; k + 1 < points.size(); ++k) {
      if (!RouterInnerPointGoes(points[k], kept, end, m_limit)) return false;
    }
    return RouterPointsTooClose(points[0], end, m_limit);
  }

  // An edge whose record a merge or move changed is looked at again: later
  // in this round when the round has not reached it yet, else in the next.
  void changed(std::int32_t e) {
    if (e > m_current && m_later) m_later->insert(e);
    else if (e <= m_current) m_again.insert(e);
  }

  std::vector<std::int32_t> edgesAt(std::int32_t node) const {
    std::vector<std::int32_t> out;
    for (const std::uint32_t user : m_elements.nodes().elementUsers(node)) {
      const auto other = static_cast<std::int32_t>(user);
      if (std::find(out.begin(), out.end(), other) == out.end()) out.push_back(other);
    }
    return out;
  }

  std::int32_t otherEnd(std::int32_t e, std::int32_t node) const {
    return edge(e).beginNode() == node ? edge(e).endNode() : edge(e).beginNode();
  }

  // A turn restriction that begins or ends on the edge names a turn onto or
  // off it, which one junction in its place cannot keep apart from the others.
  bool restrictionEndsOn(std::int32_t e) const {
    for (const std::int32_t row : RowsOnEdge(m_router, e)) {
      const ChFeature* record = FeatureOf(m_router, row);
      if (!export_route::IsNoPassage(record)) continue;
      const std::int32_t line = LineOf(m_router, record);
      if (line == 0) return true;
      const std::span<const ChElementRef> refs = LineRefsOf(m_router, line);
      if (refs.size() <= 1 || chRefIndex(refs.front()) == e || chRefIndex(refs.back()) == e) return true;
    }
    return false;
  }

  // A point object on the node (a barrier) stays on its junction.
  bool carriesObjects(std::int32_t node) const {
    return !m_elements.nodes().featureUsers(node).empty();
  }

  bool canMerge(std::int32_t e) const {
    const std::int32_t a = edge(e).beginNode(), b = edge(e).endNode();
    if (restrictionEndsOn(e) || (carriesObjects(a) && carriesObjects(b))) return false;
    // Another edge between the two would close on itself.
    for (const std::int32_t other : edgesAt(a))
      if (other != e && otherEnd(other, a) == b) return false;
    return true;
  }

  bool merge(std::int32_t e) {
    const std::int32_t a = edge(e).beginNode(), b = edge(e).endNode();
    const std::vector<std::int32_t> atA = edgesAt(a), atB = edgesAt(b);
    const std::int32_t keep = carriesObjects(a) || (!carriesObjects(b) && atA.size() >= atB.size()) ? a : b;
    const std::int32_t gone = keep == a ? b : a;
    if (!LeaveLinesOfEdge(m_router, e)) return false;
    for (const std::int32_t other : keep == a ? atB : atA) {
      if (other == e) continue;
      const chart::model::EdgeRow r = edge(other);
      const int set = ch_SetEdgeGeometry(&m_topology, other, r.beginNode() == gone ? keep : -1,
                                         r.endNode() == gone ? keep : -1, -1, nullptr, nullptr);
      changed(other);
      if (set != CH_OK) return false;
    }
    if (ch_DeleteEdge(&m_topology, e) != CH_OK) return false;
    ch_DeleteNode(&m_topology, gone);
    return true;
  }

  // The point next to the node on the edge.
  _xy_ nextPoint(std::int32_t e, std::int32_t node) const {
    const chart::model::EdgeRow r = edge(e);
    const std::span<const _xy_> points = r.vertices();
    return r.beginNode() == node ? points[1] : points[points.size() - 2];
  }

  // Whether the node at the place keeps the spacing to the points next to
  // it on all its edges.
  bool spacedAt(std::int32_t node, const _xy_& place) const {
    for (const std::int32_t e : edgesAt(node)) {
      if (edge(e).beginNode() == edge(e).endNode()) continue;
      if (RouterPointsTooClose(place, nextPoint(e, node), m_limit)) return false;
    }
    return true;
  }

  // The nearest place along one of the node's other edges (on its first
  // segment) that keeps the spacing to all the node's neighbours.
  std::optional<_xy_> placeAlongEdges(std::int32_t node, std::int32_t shortEdge) const {
    const std::span<const _xy_> shortPoints = edge(shortEdge).vertices();
    const _xy_ from = edge(shortEdge).beginNode() == node ? shortPoints.front() : shortPoints.back();
    const double step = std::max(1.0, m_limit / kMoveStepsPerSpacing);
    for (const std::int32_t e : edgesAt(node)) {
      if (e == shortEdge || edge(e).beginNode() == edge(e).endNode()) continue;
      const _xy_ to = nextPoint(e, node);
      const double length = std::hypot(double(to.x) - from.x, double(to.y) - from.y);
      for (double t = step; t < length; t += step) {
        const _xy_ place{static_cast<std::int32_t>(std::lround(from.x + (to.x - from.x) * t / length)),
                         static_cast<std::int32_t>(std::lround(from.y + (to.y - from.y) * t / length))};
        if (spacedAt(node, place)) return place;
      }
    }
    return std::nullopt;
  }

  bool moveApart(std::int32_t e) {
    for (const std::int32_t node : {edge(e).endNode(), edge(e).beginNode()}) {
      if (const std::optional<_xy_> place = placeAlongEdges(node, e)) {
        const std::vector<std::int32_t> moving = edgesAt(node);
        const bool moved = ch_MoveNode(&m_topology, node, *place) == CH_OK;
        for (const std::int32_t other : moving) changed(other);
        return moved;
      }
    }
    return false;
  }

  _chart_* m_router;
  ChTopology& m_topology;
  chart::model::Elements m_elements;
  chart::model::EdgeTable m_edges;
  double m_limit;
  bool m_firstRound = true;
  std::int32_t m_current = 0;                 // the edge the round looks at
  std::set<std::int32_t> m_again;             // the edges the next round looks at
  std::set<std::int32_t>* m_later = nullptr;  // those this round has still to look at (after the first)
};

}  // namespace

CloseJunctionCounts SpreadCloseJunctions(_chart_* router) {
  CloseJunctionCounts counts;
  const double limit = RouterPointSpacingUnits(router);
  if (limit <= 0) return counts;
  ChTopology& topology = router->topology;
  if (!chart::model::Elements(&topology).nodes().hasUserLists() && ch_BuildNodeEdgeLists(&topology) != CH_OK)
    return counts;
  {
    // A road of a merged edge alone goes: without the use counts each such
    // deletion walked every row to learn whether its block was shared.
    const chart::model::ScopedUseCounts useCounts(router->featureTable);
    CloseJunctions junctions(router, limit);
    for (int round = 0; round < kMostRounds && junctions.round(counts); ++round) {
    }
    counts.kept = junctions.shortEdges(counts);
  }
  ch_PurgeUnused(&topology);
  return counts;
}
