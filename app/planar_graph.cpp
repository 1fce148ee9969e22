#include "app/planar_graph.h"

#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "bridge/application_proc.h"
#include "chart/algorithms/edge_splitting.h"
#include "chart/geometry/predicates.h"
#include "chart/geometry/spatial_search.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_view.h"
#include "support/tool/tool_heap.h"

namespace app {
namespace {

// Below this the approach is taken for a touch at a vertex.
constexpr long double kTouching = 0.1L;
constexpr long double kFarAway = 4.6116860141324206e18L;

using chart::model::EdgeRow;
using chart::model::Elements;

bool pointBox(const EdgeRow& edge) { return edge.box().xmin == edge.box().xmax && edge.box().ymin == edge.box().ymax; }

std::int32_t split(_chart_* chart, std::int32_t edge, std::int32_t position, const _xy_* point) {
  return ch_SplitEdgeAt(chart, &chart->topology, edge, position, point);
}

// The segments (start, end) of the vertices first..last, zero-length steps
// passed over: a segment starts at the last vertex that differs from its end.
template <class Visit>
bool forEachSegment(const std::vector<_xy_>& p, std::size_t first, std::size_t last, Visit visit) {
  std::size_t start = first;
  for (std::size_t end = first + 1; end <= last; ++end) {
    if (p[end] == p[start]) continue;
    if (visit(start, end)) return true;
    start = end;
  }
  return false;
}

// The first vertex against the segments from (P1, P2) on: handled when a
// split was tried (its result returned); the closing point of a closed edge
// is not handled, the last vertex is tried next.
std::int32_t firstVertexApproach(_chart_* chart, std::int32_t edge, const std::vector<_xy_>& p, long double t2,
                                 bool& handled) {
  const std::size_t n = p.size();
  std::int32_t result = 0;
  bool closing = false;
  handled = forEachSegment(p, 1, n - 1, [&](std::size_t start, std::size_t end) {
    const long double e = SquaredSegmentDistance(p[0], p[start], p[end]);
    if (e > t2) return false;
    if (e < kTouching && p[0] == p[start]) {
      result = split(chart, edge, static_cast<std::int32_t>(start), nullptr);
    } else if (e < kTouching && p[0] == p[end]) {
      closing = end == n - 1;  // a closed edge: its closing point
      if (closing) return true;
      result = split(chart, edge, static_cast<std::int32_t>(end), nullptr);
    } else {
      result = split(chart, edge, static_cast<std::int32_t>(start), &p[0]);
    }
    return true;
  });
  handled = handled && !closing;
  return result;
}

std::int32_t lastVertexApproach(_chart_* chart, std::int32_t edge, const std::vector<_xy_>& p, long double t2,
                                bool& handled) {
  const std::size_t n = p.size();
  const _xy_ last = p[n - 1];
  std::int32_t result = 0;
  handled = forEachSegment(p, 0, n - 2, [&](std::size_t start, std::size_t end) {
    const long double e = SquaredSegmentDistance(last, p[start], p[end]);
    if (e > t2) return false;
    if (e < kTouching && last == p[end]) {
      result = split(chart, edge, static_cast<std::int32_t>(end), nullptr);
    } else if (e < kTouching && last == p[start]) {
      if (start == 0) return false;  // a closed edge: its opening point
      result = split(chart, edge, static_cast<std::int32_t>(start), nullptr);
    } else {
      result = split(chart, edge, static_cast<std::int32_t>(start), &last);
    }
    return true;
  });
  return result;
}

// An inner vertex near a segment that is not next to it.
std::int32_t innerVertexApproach(_chart_* chart, std::int32_t edge, const std::vector<_xy_>& p, long double t2,
                                 bool& handled) {
  const std::size_t n = p.size();
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const auto near = [&](std::size_t start, std::size_t end) {
      return SquaredSegmentDistance(p[i], p[start], p[end]) <= t2;
    };
    const bool before = i >= 3 && forEachSegment(p, 0, i - 2, near);
    const bool after = !before && i + 2 < n - 1 && forEachSegment(p, i + 2, n - 1, near);
    if (before || after) {
      handled = true;
      return split(chart, edge, static_cast<std::int32_t>(i), nullptr);
    }
  }
  handled = false;
  return 0;
}

bool insideSquare(_xy_ p, _xy_ low, _xy_ high) { return p.x >= low.x && p.x <= high.x && p.y >= low.y && p.y <= high.y; }

bool boxTouchesSquare(const ChExtent& box, _xy_ low, _xy_ high) {
  return box.xmin <= high.x && box.xmax >= low.x && box.ymin <= high.y && box.ymax >= low.y;
}

// The indexes of a search result list, the list freed.
std::vector<std::int32_t> takeList(std::uint32_t* list) {
  std::vector<std::int32_t> indexes;
  if (!list) return indexes;
  indexes.assign(list + 1, list + 1 + list[0]);
  Tool_HeapFree(Tool_ProcessHeap(), list);
  return indexes;
}

class Preparation {
 public:
  Preparation(_chart_* chart, double tolerance, ApplicationProc* progress)
      : m_chart(chart), m_topology(&chart->topology), m_progress(progress),
        m_t2(static_cast<long double>(tolerance) * tolerance),
        m_r(static_cast<std::int32_t>(std::floor(tolerance + 0.5))) {}

  PlanarPreparation Run() {
    approachPhases();
    finalPhases();
    snapNodes();
    finish();
    return m_result;
  }

 private:
  Elements tables() const { return Elements(m_topology); }
  void start(const char* format, std::int32_t a, std::int32_t b = 0) {
    if (!m_progress) return;
    char caption[96];
    std::snprintf(caption, sizeof caption, format, a, b);
    m_progress->StartIndicator(caption, a);
  }
  void step() {
    if (m_progress) m_progress->StepIndicator();
  }
  void finish() {
    if (m_progress) m_progress->FinishIndicator();
  }

  void approachPhases() {
    std::vector<std::int32_t> work;
    const auto edges = tables().edges();
    for (const std::int32_t edge : edges.liveIndices())
      if (edges[edge].isConnected() && !pointBox(edges[edge])) work.push_back(edge);
    bool splitSome = true;
    while (splitSome) {
      ++m_result.phases;
      splitSome = false;
      start("Processing %d edges, phase %d", static_cast<std::int32_t>(work.size()), m_result.phases);
      for (std::size_t k = work.size(); k-- > 0;) {
        step();
        const std::int32_t edge = work[k];
        // Each split shortens the edge; the bound only guards against an
        // engine that would not.
        const std::int32_t bound = edges[edge].vertexCount() * 2 + 8;
        for (std::int32_t attempt = 0; attempt < bound; ++attempt) {
          const std::int32_t made = SplitEdgeAtApproach(m_chart, edge, m_t2);
          if (made == 0) break;
          if (!pointBox(edges[made])) {
            work.push_back(made);
            ++m_result.processed;
            splitSome = true;
          }
        }
        work.erase(work.begin() + static_cast<std::ptrdiff_t>(k));
      }
    }
  }

  void finalPhases() {
    const auto edges = tables().edges();
    start("Processing %d edges, final phase I", edges.live());
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
    for (const std::int32_t edge : edges.liveIndices()) {
      if (edges[edge].is3D()) continue;
      step();
      const auto vertices = edges[edge].vertices();
      for (std::size_t v = 1; v + 1 < vertices.size(); ++v)
        if (FindEdgeNearPoint(m_r, vertices[v], m_topology, edge) != 0)
          pairs.emplace_back(edge, static_cast<std::int32_t>(v));
    }
    start("Processing %d edges, final phase II", static_cast<std::int32_t>(pairs.size()));
    for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
      step();
      if (split(m_chart, it->first, it->second, nullptr) != 0) ++m_result.processed;
    }
  }

  void snapNodes() {
    const auto nodes = tables().nodes();
    start("Processing %d nodes", 2 * nodes.live());
    for (const std::int32_t node : nodes.liveIndices()) {
      step();
      const _xy_ at = nodes[node].position();
      for (const std::int32_t other : takeList(ch_FindInRect(m_topology, kChKindNode, low(at), high(at)))) {
        if (!(nodes[other].position() == at) && ch_MoveNode(m_topology, other, at) == 0) ++m_result.processed;
      }
    }
    for (const std::int32_t node : nodes.liveIndices()) {
      if (!used(node)) continue;
      step();
      const _xy_ at = nodes[node].position();
      for (const std::int32_t edge : takeList(ch_FindInRect(m_topology, kChKindEdge, low(at), high(at)))) {
        const std::int32_t segment = nearestSegment(edge, at);
        if (segment >= 0 && split(m_chart, edge, segment, &at) != 0) ++m_result.processed;
      }
    }
  }

  bool used(std::int32_t node) const {
    return !tables().nodes().elementUsers(node).empty() || !tables().nodes().featureUsers(node).empty();
  }
  // The first vertex of the edge's segment nearest to the point; -1 when the
  // edge begins or ends at the point, or has no segment of any length.
  std::int32_t nearestSegment(std::int32_t edge, _xy_ at) const {
    const auto vertices = tables().edges()[edge].vertices();
    if (vertices.size() < 2 || vertices.front() == at || vertices.back() == at) return -1;
    long double best = kFarAway;
    std::int32_t found = -1;
    for (std::size_t v = 0; v + 1 < vertices.size(); ++v) {
      if (vertices[v] == vertices[v + 1]) continue;
      const long double d = SquaredSegmentDistance(at, vertices[v], vertices[v + 1]);
      if (d < best) {
        best = d;
        found = static_cast<std::int32_t>(v);
      }
    }
    return found;
  }
  _xy_ low(_xy_ p) const { return {p.x - m_r, p.y - m_r}; }
  _xy_ high(_xy_ p) const { return {p.x + m_r, p.y + m_r}; }

  _chart_* m_chart;
  ChTopology* m_topology;
  ApplicationProc* m_progress;
  long double m_t2;
  std::int32_t m_r;
  PlanarPreparation m_result;
};

}  // namespace

long double SquaredSegmentDistance(_xy_ p, _xy_ a, _xy_ b) {
  const long double ax = a.x, ay = a.y, bx = b.x, by = b.y, px = p.x, py = p.y;
  const long double lengthSquared = (ax - bx) * (ax - bx) + (ay - by) * (ay - by);
  long double qx = ax, qy = ay;
  if (lengthSquared > 0) {
    const long double u = ((ax - px) * (ax - bx) + (ay - py) * (ay - by)) / lengthSquared;
    if (u >= 1) {
      qx = bx;
      qy = by;
    } else if (u > 0) {
      qx = ax + u * (bx - ax);
      qy = ay + u * (by - ay);
    }
  }
  return (px - qx) * (px - qx) + (py - qy) * (py - qy);
}

std::int32_t SplitEdgeAtApproach(_chart_* chart, std::int32_t edge, long double squaredTolerance) {
  const auto record = Elements(chart ? &chart->topology : nullptr).edges().liveRow(edge);
  if (!record || !record->isConnected() || record->vertexCount() < 3) return 0;
  // A copy: a split rewrites the edge's vertices.
  const std::vector<_xy_> p(record->vertices().begin(), record->vertices().end());
  bool handled = false;
  std::int32_t made = firstVertexApproach(chart, edge, p, squaredTolerance, handled);
  if (handled) return made;
  made = lastVertexApproach(chart, edge, p, squaredTolerance, handled);
  if (handled) return made;
  return innerVertexApproach(chart, edge, p, squaredTolerance, handled);
}

std::int32_t FindEdgeNearPoint(std::int32_t r, _xy_ point, const ChTopology* topology, std::int32_t excluded) {
  const auto edges = Elements(topology).edges();
  const _xy_ low{point.x - r, point.y - r}, high{point.x + r, point.y + r};
  const _xy_ upperLeft{point.x - r, point.y + r}, lowerRight{point.x + r, point.y - r};
  for (const std::int32_t edge : edges.liveIndicesDescending()) {
    const auto record = edges[edge];
    if (edge == excluded || record.is3D() || !boxTouchesSquare(record.box(), low, high)) continue;
    const auto vertices = record.vertices();
    for (const _xy_& vertex : vertices)
      if (insideSquare(vertex, low, high)) return edge;
    for (std::size_t v = 0; v + 1 < vertices.size(); ++v) {
      const _xy_ a = vertices[v], b = vertices[v + 1];
      if (ch_SegmentsCross(a, b, low, high) || ch_SegmentsCross(a, b, upperLeft, lowerRight)) return edge;
    }
  }
  return 0;
}

PlanarPreparation PrepareChartForPlanarGraph(_chart_* chart, double tolerance, ApplicationProc* progress) {
  if (!chart || !Elements(&chart->topology).present()) return {};
  return Preparation(chart, tolerance, progress).Run();

}

}  // namespace app
