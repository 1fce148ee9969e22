// CtxProc's built-ins on the current edge of the active dataset (its
// vertices and end nodes, positions from 1, coordinates in degrees) and on
// the soundings of the current feature: the points and depths of its
// three-dimensional edge.

#include <algorithm>
#include <vector>

#include "bridge/ctx_proc.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"

namespace {

constexpr int kSiteMoveVertexNode = 7242;
constexpr int kSiteMoveVertexStore = 7247;
constexpr int kSiteInsertVertexNode = 7470;
constexpr int kSiteInsertVertexStore = 7475;
constexpr int kSiteDeleteVertexNode = 7525;
constexpr int kSiteDeleteVertexStore = 7530;
constexpr int kSiteReattachEdge = 7183;
constexpr int kSiteMoveEndNode = 7190;
constexpr int kSiteNewSounding = 7278;
constexpr int kSiteInsertSounding = 7305;
constexpr int kSiteDeleteSounding = 7346;

bool samePoint(_xy_ a, _xy_ b) { return a.x == b.x && a.y == b.y; }

}  // namespace

// --- The current edge -----------------------------------------------------------------------

std::int32_t CtxProc::UseEdge(std::int32_t edge) {
  if (edge == 0) {
    m_currentEdge = 0;
  } else if (RequireActiveDataset()) {
    if (IsLiveEdge(edge))
      m_currentEdge = edge;
    else
      ReportError("illegal edge: %d", edge);
  }
  return m_currentEdge;
}

_chart_* CtxProc::RequireCurrentEdge() {
  _chart_* chart = RequireActiveDataset();
  if (!chart) return nullptr;
  // An edge deleted or made 3D by other means is no longer current.
  if (m_currentEdge != 0 && !IsLiveEdge(m_currentEdge)) m_currentEdge = 0;
  if (m_currentEdge == 0) {
    ReportError("no active edge");
    return nullptr;
  }
  EnsureIndexes(chart);
  return chart;
}

chart::model::EdgeRow CtxProc::CurrentEdgeRecord(_chart_* chart) {
  return chart::model::Elements(&chart->topology).edges()[m_currentEdge];
}

int CtxProc::RunUseEdge() {
  PushInt(UseEdge(PopInt()));
  return 0;
}

int CtxProc::RunCreateEdge() {
  // Named for scripts, without an effect: what its numbers describe is unknown.
  for (int k = 0; k < 4; ++k) PopValue();
  PushInt(0);
  return 0;
}

int CtxProc::RunNextCurEdge() {
  const std::int32_t after = PopInt();
  _chart_* chart = ActiveDataset();
  std::int32_t next = 0;
  const std::int32_t count = chart ? chart::model::Elements(&chart->topology).edges().count() : 0;
  if (after >= 0)
    for (std::int32_t edge = after + 1; !next && edge < count; ++edge)
      if (IsLiveEdge(edge)) next = edge;
  PushInt(next);
  return 0;
}

int CtxProc::RunGetEdgeSize() {
  _chart_* chart = RequireCurrentEdge();
  PushInt(chart ? CurrentEdgeRecord(chart).vertexCount() : 0);
  return 0;
}

int CtxProc::VertexOfCurrent(bool window) {
  kwxVariant& outB = PopVarRef();
  kwxVariant& outA = PopVarRef();
  const std::int32_t position = PopInt();
  _chart_* chart = RequireCurrentEdge();
  int result = 0;
  if (chart) {
    const auto record = CurrentEdgeRecord(chart);
    if (position >= 1 && position <= record.vertexCount())
      result = PushPointOut(record.vertices()[static_cast<std::size_t>(position - 1)], window, outA, outB);
  }
  PushInt(result);
  return 0;
}

int CtxProc::RunGetVertex() { return VertexOfCurrent(false); }
int CtxProc::RunGetWinVertex() { return VertexOfCurrent(true); }

// --- Editing the current edge -----------------------------------------------------------------

void CtxProc::DropNodeIfUnused(_chart_* chart, std::int32_t node) {
  // The engine refuses a node that anything still uses.
  if (node > 0 && IsLiveElement(chart, kChKindNode, node)) ch_DeleteNode(&chart->topology, node);
}

bool CtxProc::StoreCurrentEdge(_chart_* chart, std::int32_t begin, std::int32_t end,
                               const std::vector<_xy_>& vertices, int site) {
  const auto inner = static_cast<std::int32_t>(vertices.size()) - 2;
  const int code = ch_SetEdgeGeometry(&chart->topology, m_currentEdge, begin, end, inner,
                                      inner > 0 ? vertices.data() + 1 : nullptr, nullptr);
  if (code != 0) ReportLibraryFailure(site, code);
  return code == 0;
}

bool CtxProc::ReplaceCurrentEdge(_chart_* chart, std::vector<_xy_> vertices, bool newBegin, bool newEnd,
                                 int nodeSite, int storeSite) {
  const auto record = CurrentEdgeRecord(chart);
  const std::int32_t oldBegin = record.beginNode(), oldEnd = record.endNode();
  std::int32_t begin = -1, end = -1;
  bool created = false;
  if (newBegin) begin = NodeForPoint(chart, vertices.front(), true, nodeSite, &created);
  if (newEnd) end = NodeForPoint(chart, vertices.back(), true, nodeSite, &created);
  if (begin == 0 || end == 0) return false;
  if (!StoreCurrentEdge(chart, begin, end, vertices, storeSite)) {
    if (created) DropNodeIfUnused(chart, newBegin ? begin : end);
    return false;
  }
  if (newBegin) DropNodeIfUnused(chart, oldBegin);
  if (newEnd) DropNodeIfUnused(chart, oldEnd);
  return true;
}

int CtxProc::RunMoveVertex() {
  const double lon = PopDouble(), lat = PopDouble();
  const std::int32_t position = PopInt();
  _chart_* chart = RequireCurrentEdge();
  _xy_ point{};
  int result = 0;
  if (chart) {
    const auto record = CurrentEdgeRecord(chart);
    const std::int32_t count = record.vertexCount();
    if (position < 1 || position > count) {
      ReportError("edge #%d - illegal vertex position %d", m_currentEdge, position);
    } else if (GeoToChartPoint(lat, lon, &point, false, chart)) {
      std::vector<_xy_> vertices(record.vertices().begin(), record.vertices().end());
      vertices[static_cast<std::size_t>(position - 1)] = point;
      if (ReplaceCurrentEdge(chart, vertices, position == 1, position == count, kSiteMoveVertexNode,
                             kSiteMoveVertexStore))
        result = position;
    }
  }
  PushInt(result);
  return 0;
}

int CtxProc::RunInsertVertex() {
  const double lon = PopDouble(), lat = PopDouble();
  const std::int32_t position = PopInt();
  _chart_* chart = RequireCurrentEdge();
  _xy_ point{};
  int result = 0;
  if (chart && GeoToChartPoint(lat, lon, &point, false, chart)) {
    const auto record = CurrentEdgeRecord(chart);
    const std::int32_t count = record.vertexCount();
    std::vector<_xy_> vertices(record.vertices().begin(), record.vertices().end());
    // Before the first vertex or after the last the new point becomes an
    // end, and the old end an inner vertex.
    const std::int32_t at = std::min(std::max(position, 1), count + 1) - 1;
    vertices.insert(vertices.begin() + at, point);
    if (ReplaceCurrentEdge(chart, vertices, at == 0, at == count, kSiteInsertVertexNode, kSiteInsertVertexStore))
      result = count + 1;
  }
  PushInt(result);
  return 0;
}

int CtxProc::RunDeleteVertex() {
  std::int32_t removed = PopInt();
  const std::int32_t position = PopInt();
  _chart_* chart = RequireCurrentEdge();
  int result = 0;
  if (chart) {
    const auto record = CurrentEdgeRecord(chart);
    const std::int32_t count = record.vertexCount();
    removed = std::min(removed, count - position + 1);
    if (position < 1 || position > count) {
      ReportError("illegal vertex position");
    } else if (removed <= 0 || removed >= count - 1) {
      // An edge keeps at least its two ends.
      ReportError("cannot remove all vertexes");
    } else {
      std::vector<_xy_> vertices(record.vertices().begin(), record.vertices().end());
      vertices.erase(vertices.begin() + (position - 1), vertices.begin() + (position - 1 + removed));
      const bool newBegin = !samePoint(vertices.front(), record.vertices().front());
      const bool newEnd = !newBegin && !samePoint(vertices.back(), record.vertices().back());
      if (ReplaceCurrentEdge(chart, vertices, newBegin, newEnd, kSiteDeleteVertexNode, kSiteDeleteVertexStore))
        result = count - removed;
    }
  }
  PushInt(result);
  return 0;
}

int CtxProc::MoveEndOfCurrent(bool begin) {
  const double lon = PopDouble(), lat = PopDouble();
  _chart_* chart = RequireCurrentEdge();
  _xy_ point{};
  if (!chart || !GeoToChartPoint(lat, lon, &point, false, chart)) {
    PushInt(0);
    return 0;
  }
  ChTopology& topology = chart->topology;
  const chart::model::Elements elements(&topology);
  const std::int32_t old = begin ? CurrentEdgeRecord(chart).beginNode() : CurrentEdgeRecord(chart).endNode();
  std::int32_t resulting = old;
  const std::int32_t found = NodeAt(chart, point, true);
  if (old == 0 || (found != 0 && found != old)) {
    // The edges ending at the old node go to the node in use there; the
    // old node stays. A free end takes that node, or a new one.
    bool created = false;
    resulting = found ? found : NodeForPoint(chart, point, true, kSiteMoveEndNode, &created);
    if (resulting == 0) {
      PushInt(0);
      return 0;
    }
    std::vector<std::int32_t> edges = {m_currentEdge};
    if (old != 0) {
      const auto users = elements.nodes().elementUsers(old);
      edges.assign(users.begin(), users.end());
      std::sort(edges.begin(), edges.end());
      edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    }
    for (const std::int32_t edge : edges) {
      const auto attached = elements.edges()[edge];
      const bool atBegin = old == 0 ? begin : attached.beginNode() == old;
      const bool atEnd = old == 0 ? !begin : attached.endNode() == old;
      if (const int code = ch_SetEdgeGeometry(&topology, edge, atBegin ? resulting : -1, atEnd ? resulting : -1, -1,
                                              nullptr, nullptr);
          code != 0) {
        ReportLibraryFailure(kSiteReattachEdge, code);
        PushInt(0);
        return 0;
      }
    }
  } else if (const int code = ch_MoveNode(&topology, old, point); code != 0) {
    ReportLibraryFailure(kSiteMoveEndNode, code);
    PushInt(0);
    return 0;
  }
  PushInt(static_cast<std::int32_t>(elements.nodes().elementUsers(resulting).size()));
  return 0;
}

int CtxProc::RunMoveBeg() { return MoveEndOfCurrent(true); }
int CtxProc::RunMoveEnd() { return MoveEndOfCurrent(false); }

// --- Soundings of the current feature ----------------------------------------------------------

std::int32_t CtxProc::CurrentSoundings(_chart_** chart, bool noneIsOther) {
  const ChElementRef* geometry = CurrentGeometry(chart);
  if (!*chart || (!geometry && !noneIsOther)) return 0;
  const std::int32_t edge = geometry ? static_cast<std::int32_t>(*geometry >> 8) : 0;
  if (!geometry || (*geometry & 0xF) != kChKindEdge || !chart::model::Elements(&(*chart)->topology).edges()[edge].is3D()) {
    ReportError("feature has another type of geometry");
    return 0;
  }
  return edge;
}

int CtxProc::RunGetSoundingSize() {
  _chart_* chart = nullptr;
  const std::int32_t edge = CurrentSoundings(&chart, false);
  PushInt(edge ? chart::model::Elements(&chart->topology).edges()[edge].vertexCount() : 0);
  return 0;
}

int CtxProc::SoundingOfCurrent(bool window) {
  kwxVariant& outDepth = PopVarRef();
  kwxVariant& outB = PopVarRef();
  kwxVariant& outA = PopVarRef();
  const std::int32_t position = PopInt();
  _chart_* chart = nullptr;
  const std::int32_t edge = CurrentSoundings(&chart, false);
  int result = 0;
  if (edge) {
    const auto record = chart::model::Elements(&chart->topology).edges()[edge];
    const std::int32_t at = std::min(std::max(position, 1), record.vertexCount()) - 1;
    if (record.vertexCount() > 0 && PushPointOut(record.vertices()[static_cast<std::size_t>(at)], window, outA, outB)) {
      outDepth.InitInt(record.depths()[static_cast<std::size_t>(at)]);
      result = 1;
    }
  }
  PushInt(result);
  return 0;
}

int CtxProc::RunGetSounding() { return SoundingOfCurrent(false); }
int CtxProc::RunGetWinSounding() { return SoundingOfCurrent(true); }

int CtxProc::RunInsertSounding() {
  const std::int32_t depth = PopInt();
  const double lon = PopDouble(), lat = PopDouble();
  const std::int32_t position = PopInt();
  _chart_* chart = nullptr;
  const ChElementRef* geometry = CurrentGeometry(&chart);
  _xy_ point{};
  std::int32_t result = 0;
  if (!chart || !GeoToChartPoint(lat, lon, &point, false, chart)) {
    // Reported where it failed.
  } else if (!geometry) {
    std::int32_t edge = 0;
    if (const int code = ch_CreateEdge3D(&chart->topology, &edge, 1, &point, &depth); code != 0) {
      ReportLibraryFailure(kSiteNewSounding, code);
    } else if (BindGeometry(chart, CurrentRecord(chart), (static_cast<ChElementRef>(edge) << 8) | kChKindEdge | 0x20)) {
      result = 1;
    } else {
      ch_DeleteEdge(&chart->topology, edge);
    }
  } else if (const std::int32_t edge = CurrentSoundings(&chart, true)) {
    const auto record = chart::model::Elements(&chart->topology).edges()[edge];
    const std::int32_t count = record.vertexCount();
    std::vector<_xy_> points(record.vertices().begin(), record.vertices().end());
    std::vector<std::int32_t> depths(record.depths().begin(), record.depths().end());
    const std::int32_t at = std::min(std::max(position - 1, 0), count);
    points.insert(points.begin() + at, point);
    depths.insert(depths.begin() + at, depth);
    if (const int code = ch_SetEdgeVertices(&chart->topology, edge, count + 1, points.data(), depths.data()); code != 0)
      ReportLibraryFailure(kSiteInsertSounding, code);
    else
      result = count + 1;
  }
  PushInt(result);
  return 0;
}

int CtxProc::RunDeleteSounding() {
  std::int32_t removed = PopInt();
  const std::int32_t position = PopInt();
  _chart_* chart = nullptr;
  const std::int32_t edge = CurrentSoundings(&chart, true);
  std::int32_t result = 0;
  if (edge) {
    const auto record = chart::model::Elements(&chart->topology).edges()[edge];
    const std::int32_t count = record.vertexCount();
    removed = std::min(removed, count - position + 1);
    if (position < 1 || position > count) {
      ReportError("illegal depth position");
    } else if (removed <= 0 || removed == count) {
      ReportError("cannot remove all depthes");
    } else {
      std::vector<_xy_> points(record.vertices().begin(), record.vertices().end());
      std::vector<std::int32_t> depths(record.depths().begin(), record.depths().end());

      points.erase(points.begin() + (position - 1), points.begin() + (position - 1 + removed));
      depths.erase(depths.begin() + (position - 1), depths.begin() + (position - 1 + removed));
      const std::int32_t left = count - removed;
      if (const int code = ch_SetEdgeVertices(&chart->topology, edge, left, points.data(), depths.data()); code != 0)
        ReportLibraryFailure(kSiteDeleteSounding, code);
      else
        result = left;
    }
  }
  PushInt(result);
  return 0;
}
