// Edge input (modes 521 and 542): the snap target under the cursor with its
// rubber band, and the clicks that draw edges. Edges are drawn in the edit
// chart and made in the active chart as soon as they end at a node, each
// edit-chart element mirroring its active-chart source.

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "chart/algorithms/edge_splitting.h"
#include "chart/geometry/predicates.h"
#include "chart/geometry/spatial_search.h"
#include "chart/model/change_log.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_ids.h"
#include "chart/model/index_build.h"
#include "editor/drask_editor_doc.h"
#include "editor/edge_geometry.h"
#include "editor/edit_step_support.h"
#include "editor/element_access.h"
#include "editor/edit_mirrors.h"
#include "editor/editor_settings.h"
#include "support/tool/tool_heap.h"

using namespace editor;
using SelEntry = CtxSelectionSet::Entry;

namespace {

using chart::model::Elements;

bool liveNode(const ChTopology* t, std::int32_t node) { return Elements(t).nodes().isLive(node); }

bool liveEdge(const ChTopology* t, std::int32_t edge) { return Elements(t).edges().isLive(edge); }

_xy_ nodeAt(const ChTopology* t, std::int32_t node) { return Elements(t).nodes()[node].position(); }

std::int32_t edgesAtNode(const ChTopology* t, std::int32_t node) {
  if (!liveNode(t, node)) return 0;
  return static_cast<std::int32_t>(Elements(t).nodes().elementUsers(node).size());
}

bool withinSquare(const _xy_& a, const _xy_& b, std::int32_t tolerance) {
  return std::llabs(std::int64_t{a.x} - b.x) <= tolerance && std::llabs(std::int64_t{a.y} - b.y) <= tolerance;
}

chart::model::EdgeRow edgeRecord(const ChTopology* t, std::int32_t edge) { return Elements(t).edges()[edge]; }


}  // namespace

// ---- Shared services ------------------------------------------------------------------------


void DraskEditorDoc::viewsChanged() {
  if (m_repaintBatches > 0) {
    m_repaintPending = true;
    return;
  }
  RedrawViews(0);
}

_xy_ DraskEditorDoc::ChartPointToView(const _xy_& point, _chart_* chart) {
  _xy_ view{};
  PushChartTransform(chart ? chart : GetActiveChart());
  ChartToView(&point, &view, 1);
  PopChartTransform();
  return view;
}

bool DraskEditorDoc::PromptCursorOn() const { return Settings().promptCursor; }

int DraskEditorDoc::ChooseFoundObject(const std::vector<std::uint32_t>& entries, const char* caption) {
  (void)caption;
  // Without the found-object dialog the first (newest) entry is taken.
  return entries.empty() ? -1 : 0;
}

void DraskEditorDoc::RefreshAtCursor() {
  RedrawViews(0);
  _xy_ cursor{};
  if (CursorViewPoint(cursor)) OnEditMouseMove(nullptr, cursor);
}

std::int32_t DraskEditorDoc::pickTolerance(const _xy_& point) {
  PushChartTransform(GetActiveChart());
  const std::int32_t tolerance = GetPickTolerance(point);
  PopChartTransform();
  return tolerance;
}

std::int32_t DraskEditorDoc::sourceNodeOf(std::int32_t editNode) const {
  std::uint32_t source = 0;
  if (!m_editChart || ch_GetSourceIndex(&m_editChart->topology, kChKindNode, editNode, &source) != CH_OK) return 0;
  return static_cast<std::int32_t>(source);
}

void DraskEditorDoc::afterActiveChange() {
  SetModifiedFlag(true);
  RefreshTree();
  // The chart's drawing objects follow its new elements, or the next
  // rebuild of the picture finds them out of step.
  UpdateChartPresentation(GetActiveChart());
  RedrawViews(0);
}

// ---- Snap targets ----------------------------------------------------------------------------

DraskEditorDoc::SnapTarget DraskEditorDoc::findSnapTarget(const _xy_& point, std::int32_t tolerance) {
  _chart_* active = GetActiveChart();
  const ChTopology* t = &active->topology;
  std::int32_t vertex = 0;
  std::uint32_t kind = 0;
  std::int32_t first = ch_NearestVertex(t, point, kChKindNode | kChKindEdge | kChEdgeConnected, &vertex, &kind);
  _xy_ firstAt{};
  if (first) {
    firstAt = kind == kChKindNode ? nodeAt(t, first) : edgeRecord(t, first).vertices()[vertex];
    if (!withinSquare(firstAt, point, tolerance)) first = 0;
  }
  std::int32_t node = ch_NearestVertex(t, point, kChKindNode, nullptr, nullptr);
  if (node && !withinSquare(nodeAt(t, node), point, tolerance)) node = 0;

  SnapTarget target;
  target.chart = active;
  const bool vertexWins = first && kind != kChKindNode &&
                          (!node || ch_PointDistance(firstAt, point) < ch_PointDistance(nodeAt(t, node), point));
  if (vertexWins) {
    if (IsElementProtected(active, kChKindEdge, first)) return {};
    target.kind = kCtxSelectVertex;
    target.index = first;
    target.vertex = vertex;
    return target;
  }
  if (!node && first && kind == kChKindNode) node = first;
  if (!node) return {};
  if (edgesAtNode(t, node) == 0) {
    const _xy_ at = nodeAt(t, node);
    for (const std::int32_t other : Elements(t).nodes().liveIndicesDescending()) {
      if (other != node && edgesAtNode(t, other) > 0 && nodeAt(t, other) == at) {

        node = other;
        break;
      }
    }
  }
  target.kind = kCtxSelectNode;
  target.index = node;
  return target;
}

DraskEditorDoc::SnapTarget DraskEditorDoc::nearestSegment(const _xy_& point, std::int32_t tolerance) {
  _chart_* active = GetActiveChart();
  std::int32_t segment = 0;
  const std::int32_t edge = ch_SearchEdges(&active->topology, point, &segment, tolerance, nullptr);
  if (!edge || IsElementProtected(active, kChKindEdge, edge)) return {};
  SnapTarget target;
  target.kind = kCtxSelectVertex;
  target.index = edge;
  target.vertex = segment;
  target.segment = true;
  target.chart = active;
  return target;
}

DraskEditorDoc::SnapTarget DraskEditorDoc::highlightedTarget() const {
  const int first = (m_startNode || m_edgeInProgress) ? 1 : 0;
  if (m_selection.Count() <= first) return {};
  const SelEntry& entry = m_selection.At(first);
  if (entry.kind != kCtxSelectNode && entry.kind != kCtxSelectVertex) return {};
  SnapTarget target;
  target.kind = entry.kind;
  target.index = entry.index;
  target.vertex = entry.subIndex;
  target.chart = entry.chart;
  target.segment = entry.kind == kCtxSelectVertex && m_selection.Count() > first + 1 &&
                   m_selection.At(first + 1).kind == kCtxSelectVertex;
  return target;
}

// ---- Moves -------------------------------------------------------------------------------------

// A start node or edge in progress that no longer lives in the edit chart
// (the chart was emptied under the input) is forgotten.
void DraskEditorDoc::dropDeadInput() {
  const ChTopology* et = m_editChart ? &m_editChart->topology : nullptr;
  if (m_startNode && !liveNode(et, m_startNode)) m_startNode = 0;
  if (m_edgeInProgress && !liveEdge(et, m_edgeInProgress)) m_edgeInProgress = 0;
}

void DraskEditorDoc::OnMoveEdgeInput(platform::ui::View* view, const _xy_& viewPoint) {
  (void)view;
  if (!m_editChart || (m_objectInEdit & 0xFF) == 0 || !GetActiveChart()) return;
  RepaintBatch batch(*this);
  dropDeadInput();
  _xy_ point{};
  if (!ViewPointToChart(viewPoint, point)) return;
  const std::int32_t tolerance = pickTolerance(point);
  if (m_startNode) {
    moveFromStartNode(point, tolerance);
  } else if (m_edgeInProgress) {
    moveWithEdge(point, tolerance);
  } else {
    moveWithoutAnchor(point, tolerance);
  }
  UpdatePrompt();
}

void DraskEditorDoc::moveWithoutAnchor(const _xy_& point, std::int32_t tolerance) {
  if (const SnapTarget target = findSnapTarget(point, tolerance)) {
    const std::vector<SelEntry> wanted = target.entries();
    if (m_selection.Entries() != wanted) {
      m_selection.ClearAll();
      m_selection.Add(wanted.front());
    }
    return;
  }
  if (const SnapTarget segment = nearestSegment(point, tolerance)) {
    const std::vector<SelEntry> wanted = segment.entries();
    if (m_selection.Entries() != wanted) {
      m_selection.ClearAll();
      for (const SelEntry& entry : wanted) m_selection.Add(entry);
      m_selection.StartBand(0, nullptr, kBandSegment);
    }
    return;
  }
  if (m_selection.Count() > 0) m_selection.ClearAll();
}

void DraskEditorDoc::highlightAnchor(const SelEntry& anchor) {
  m_selection.ClearAll();
  m_selection.Add(anchor);
  const int anchorEntry = 0;
  if (m_edgeSubMode == kSubModeArc) {
    m_selection.StartBand(1, &anchorEntry, m_edgeSubMode, &m_arcCentre);
  } else {
    m_selection.StartBand(1, &anchorEntry, m_edgeSubMode);
  }
}

// Edges at the start node's source near the cursor (mode 542, free input):
// true when any were collected (they are then highlighted after S).
bool DraskEditorDoc::collectNodeEdges(const _xy_& point, std::int32_t tolerance) {
  _chart_* active = GetActiveChart();
  const std::int32_t source = sourceNodeOf(m_startNode);
  std::uint32_t* list = liveNode(&active->topology, source) ? ch_GetNodeEdges(&active->topology, source) : nullptr;
  if (!list) return false;
  std::vector<std::int32_t> collected;
  do {
    std::int32_t segment = 0;
    const std::int32_t edge = ch_SearchEdges(&active->topology, point, &segment, tolerance, list);
    if (!edge) break;
    collected.push_back(edge);
    std::uint32_t* end = std::remove(list + 1, list + 1 + list[0], static_cast<std::uint32_t>(edge));
    list[0] = static_cast<std::uint32_t>(end - (list + 1));
  } while (list[0] > 1);
  Tool_HeapFree(Tool_ProcessHeap(), list);

  std::vector<std::int32_t> highlighted;
  for (const SelEntry& entry : m_selection.Entries())
    if (entry.kind == kCtxSelectEdge) highlighted.push_back(entry.index);
  std::vector<std::int32_t> sorted = collected;
  std::sort(sorted.begin(), sorted.end());
  std::sort(highlighted.begin(), highlighted.end());
  if (sorted != highlighted) {
    highlightAnchor({kCtxSelectNode, m_startNode, 0, m_editChart});
    for (const std::int32_t edge : collected) m_selection.Add({kCtxSelectEdge, edge, 0, active});
  }
  return !collected.empty();
}

void DraskEditorDoc::moveFromStartNode(const _xy_& point, std::int32_t tolerance) {
  const SelEntry anchor{kCtxSelectNode, m_startNode, 0, m_editChart};
  if (m_selection.Count() == 0 || !(m_selection.At(0) == anchor)) highlightAnchor(anchor);
  if (m_edgeSubMode == kSubModeArc) return;
  if (m_editMode == kModeAddEdge && m_edgeSubMode == kSubModeFree && collectNodeEdges(point, tolerance)) return;
  const auto& entries = m_selection.Entries();
  if (std::any_of(entries.begin(), entries.end(), [](const SelEntry& e) { return e.kind == kCtxSelectEdge; }))
    highlightAnchor(anchor);
  if (m_edgeSubMode == kSubModeDiagonal || m_edgeSubMode == kSubModeArcCentre) return;
  offerTarget(anchor, point, tolerance, m_edgeSubMode == kSubModeFree);
}

void DraskEditorDoc::moveWithEdge(const _xy_& point, std::int32_t tolerance) {
  const auto edge = edgeRecord(&m_editChart->topology, m_edgeInProgress);
  const SelEntry anchor{kCtxSelectVertex, m_edgeInProgress, edge.vertexCount() - 1, m_editChart};
  if (m_selection.Count() == 0 || !(m_selection.At(0) == anchor)) highlightAnchor(anchor);
  if (m_edgeSubMode == kSubModeDiagonal || m_edgeSubMode == kSubModeRectangle) return;
  offerTarget(anchor, point, tolerance, m_edgeSubMode == kSubModeFree || m_edgeSubMode == kSubModeCircle);
}

// The snap target (or, with segments, the nearest segment) after the anchor.
void DraskEditorDoc::offerTarget(const SelEntry& anchor, const _xy_& point, std::int32_t tolerance, bool segments) {
  SnapTarget target = findSnapTarget(point, tolerance);
  if (target && (m_edgeSubMode == kSubModeRectangle || m_edgeSubMode == kSubModeCircle)) {
    const SelEntry first = target.entries().front();
    m_selection.MoveBand(ChartPointToView(CtxSelectionSet::EntryPoint(first), first.chart));
  }
  if (!target && segments) target = nearestSegment(point, tolerance);
  if (!target) {
    if (m_selection.Count() >= 2) highlightAnchor(anchor);
    return;
  }
  std::vector<SelEntry> wanted{anchor};
  for (const SelEntry& entry : target.entries()) wanted.push_back(entry);
  if (m_selection.Entries() == wanted) return;
  if (m_selection.Count() != 1) highlightAnchor(anchor);
  for (std::size_t i = 1; i < wanted.size(); ++i) m_selection.Add(wanted[i]);
  if (target.segment) m_selection.SetBandMode(kBandSegment);
}

// ---- Clicks -----------------------------------------------------------------------------------

void DraskEditorDoc::CancelEdgeInputStep(const _xy_& point, bool clearHighlightFirst) {
  if (!GetActiveChart()) return;
  if (clearHighlightFirst) clearHighlight();
  RepaintBatch batch(*this);
  rightClickEdgeInput(point);
  UpdatePrompt();
}

void DraskEditorDoc::OnClickEdgeInput(const _xy_& point, int) {
  if (!GetActiveChart()) return;
  RepaintBatch batch(*this);
  if ((m_objectInEdit & 0xFF) == 0) {
    if (m_editMode == kModeAddEdge) pickObject(point);
    UpdatePrompt();
    return;
  }
  if (!m_editChart && !PrepareEditChart(GetActiveChart())) return;
  dropDeadInput();
  EnsureCrossRefs(m_editChart);
  EnsureCrossRefs(GetActiveChart());
  const SnapTarget target = highlightedTarget();
  if (m_edgeInProgress) {
    clickWithEdge(point, target);
  } else if (!m_startNode) {
    clickFirstPoint(point, target);
  } else if (m_edgeSubMode == kSubModeArc) {
    clickArc(point);
  } else if (m_selection.Count() > 1 && m_selection.At(1).kind == kCtxSelectEdge) {
    clickHighlightedEdges();
  } else {
    clickFromStartNode(point, target);
  }
  UpdatePrompt();
}

// Splits the target's edge in the edit chart (its mirror) and in the active
// chart at the vertex or at the segment's point nearest to the click: the
// new node of the active chart, 0 when a split failed.
std::int32_t DraskEditorDoc::splitAtTarget(const SnapTarget& target, const _xy_& point) {
  _chart_* active = GetActiveChart();
  ChTopology* at = &active->topology;
  ChTopology* et = &m_editChart->topology;
  _xy_ cut{};
  const _xy_* cutPoint = nullptr;
  if (target.segment) {
    const auto edge = edgeRecord(at, target.index);
    cut = NearestPointOnSegment(point, edge.vertices()[target.vertex], edge.vertices()[target.vertex + 1]);
    cutPoint = &cut;
  }
  const std::int32_t mirror = FindMirror(kChKindEdge, target.index);
  std::int32_t mirrorHalf = 0;
  if (mirror) {
    mirrorHalf = ch_SplitEdgeAt(m_editChart, et, mirror, target.vertex, cutPoint);
    if (!mirrorHalf) return 0;
  }
  const std::int32_t half = ch_SplitEdgeAt(active, at, target.index, target.vertex, cutPoint);
  if (!half) return 0;
  if (mirror) {
    LinkMirrorEdge(et, mirror, at, target.index);
    LinkMirrorEdge(et, mirrorHalf, at, half);
    UpdateProtection(active, kChKindEdge, target.index, mirror);
    UpdateProtection(active, kChKindEdge, half, mirrorHalf);
  }
  return edgeRecord(at, target.index).endNode();
}

// A new edge of the active chart between two of its nodes, taken into the
// object through its mirror: the engine's code.
int DraskEditorDoc::addActiveEdge(std::int32_t begin, std::int32_t end, const std::vector<_xy_>& inner) {
  std::int32_t edge = 0;
  const int status = ch_CreateEdge(&GetActiveChart()->topology, &edge, begin, end,
                                   static_cast<std::int32_t>(inner.size()), inner.empty() ? nullptr : inner.data(),
                                   nullptr);
  if (status != CH_OK) return status;
  const std::int32_t mirror = ImportElement(kChKindEdge, edge);
  if (!mirror) return CH_BAD_TABLES;
  ToggleEdgeInObject(mirror);
  return CH_OK;
}

void DraskEditorDoc::clickFirstPoint(const _xy_& clicked, const SnapTarget& target) {
  _chart_* active = GetActiveChart();
  ChangeLogBracket log(&active->topology);
  std::int32_t start = 0;
  if (target.kind == kCtxSelectNode && target.chart == m_editChart) {
    start = target.index;
  } else if (target.kind == kCtxSelectNode) {
    MergeCoincidentNodes(target.index);
    start = ImportElement(kChKindNode, target.index);
  } else if (target) {
    const std::int32_t node = splitAtTarget(target, clicked);
    if (!node) return;
    start = ImportElement(kChKindNode, node);
    afterActiveChange();
  } else {
    _xy_ point = clicked;
    if (!ConfirmPointInChart(m_editChart, point, "vertex")) return;
    std::int32_t activeNode = 0;
    if (ShowChartError(ch_CreateNode(&m_editChart->topology, &start, point)) != CH_OK) return;
    if (const int status = ch_CreateNode(&active->topology, &activeNode, point); status != CH_OK) {
      ch_DeleteNode(&m_editChart->topology, start);
      ShowChartError(status);
      return;
    }
    SetMirrorSource(&m_editChart->topology, start, static_cast<std::uint32_t>(activeNode));
    afterActiveChange();
  }
  if (!start) return;
  m_selection.ClearAll();
  m_startNode = start;
}

void DraskEditorDoc::clickArc(const _xy_& point) {
  _chart_* active = GetActiveChart();
  std::vector<_xy_> arc;
  if (MakeArcPoints(m_arcCentre, nodeAt(&m_editChart->topology, m_startNode), &point, arc, active) < 2) return;
  ChangeLogBracket log(&active->topology);
  std::int32_t end = 0;
  if (ShowChartError(ch_CreateNode(&active->topology, &end, arc.back())) != CH_OK) return;
  const std::vector<_xy_> inner(arc.begin() + 1, arc.end() - 1);
  std::int32_t edge = 0;
  if (ShowChartError(ch_CreateEdge(&active->topology, &edge, sourceNodeOf(m_startNode), end,
                                   static_cast<std::int32_t>(inner.size()), inner.data(), nullptr)) != CH_OK) {
    ch_DeleteNode(&active->topology, end);
    return;
  }
  const std::int32_t mirror = ImportElement(kChKindEdge, edge);
  afterActiveChange();
  if (!mirror) return;
  ToggleEdgeInObject(mirror);
  m_selection.ClearAll();
  m_startNode = edgeRecord(&m_editChart->topology, mirror).endNode();
}

void DraskEditorDoc::clickFromStartNode(_xy_ point, const SnapTarget& target) {
  _chart_* active = GetActiveChart();
  ChTopology* at = &active->topology;
  ChTopology* et = &m_editChart->topology;
  const _xy_ s = nodeAt(et, m_startNode);
  if (m_edgeSubMode == kSubModeArcCentre) {
    m_arcCentre = target ? CtxSelectionSet::EntryPoint(target.entries().front()) : point;
    m_selection.ClearAll();
    m_edgeSubMode = kSubModeArc;
    return;
  }
  const std::int32_t begin = sourceNodeOf(m_startNode);
  if (!liveNode(at, begin)) return;
  const _xy_ c = nodeAt(at, begin);
  ChangeLogBracket log(at);
  int status = CH_OK;
  std::int32_t endNode = 0;
  if (!target) {
    if (m_edgeSubMode == kSubModeDiagonal) point = SnapToAxisOrDiagonal(s, point);
    if (!ConfirmPointInChart(m_editChart, point, "vertex")) return;
    if (m_edgeSubMode == kSubModeCircle) {
      std::vector<_xy_> circle;
      if (MakeArcPoints(s, point, nullptr, circle, active) < 2) return;
      std::int32_t q = 0;
      if (ShowChartError(ch_CreateNode(at, &q, point)) != CH_OK) return;
      std::vector<_xy_> inner(circle.begin() + 1, circle.end());
      if (!inner.empty() && inner.back().x == point.x && inner.back().y == point.y) inner.pop_back();
      status = addActiveEdge(q, q, inner);
    } else if (m_edgeSubMode == kSubModeRectangle) {
      status = addActiveEdge(begin, begin, {{point.x, c.y}, {point.x, point.y}, {c.x, point.y}});
    } else {
      std::int32_t edge = 0;
      if (ShowChartError(ch_CreateEdge(et, &edge, m_startNode, 0, 1, &point, nullptr)) != CH_OK) return;
      ch_SetSourceIndex(et, kChKindEdge, edge, 0);
      m_edgeInProgress = edge;
      ToggleEdgeInObject(edge);
      m_startNode = 0;
      m_selection.ClearAll();
      return;
    }
  } else {
    if (m_edgeSubMode == kSubModeRectangle && target.kind == kCtxSelectVertex) {
      const _xy_ v = CtxSelectionSet::EntryPoint(target.entries().front());
      status = addActiveEdge(begin, begin, {{v.x, c.y}, {v.x, v.y}, {c.x, v.y}});
    } else {
      if (target.kind == kCtxSelectNode) {
        endNode = target.chart == m_editChart ? sourceNodeOf(target.index) : target.index;
        MergeCoincidentNodes(endNode);
      } else {
        endNode = splitAtTarget(target, point);
      }
      if (!liveNode(at, endNode)) return;
      const _xy_ n = nodeAt(at, endNode);
      if (m_edgeSubMode == kSubModeRectangle) {
        status = addActiveEdge(begin, endNode, {{n.x, c.y}});
        if (status == CH_OK) status = addActiveEdge(endNode, begin, {{c.x, n.y}});
      } else if (m_edgeSubMode == kSubModeCircle) {
        std::vector<_xy_> circle;
        if (MakeArcPoints(s, n, nullptr, circle, active) < 2) return;
        std::vector<_xy_> inner(circle.begin() + 1, circle.end());
        if (!inner.empty() && inner.back().x == n.x && inner.back().y == n.y) inner.pop_back();
        status = addActiveEdge(endNode, endNode, inner);
      } else {
        status = addActiveEdge(begin, endNode, {});
      }
    }
  }
  if (ShowChartError(status) != CH_OK) return;
  afterActiveChange();
  m_selection.ClearAll();
  if (endNode && m_edgeSubMode != kSubModeRectangle && m_edgeSubMode != kSubModeCircle)
    m_startNode = ImportElement(kChKindNode, endNode);
}

void DraskEditorDoc::clickHighlightedEdges() {
  std::vector<std::uint32_t> edges;
  for (const SelEntry& entry : m_selection.Entries())
    if (entry.kind == kCtxSelectEdge) edges.push_back(static_cast<std::uint32_t>(entry.index) << 8 | kChKindEdge);
  const int chosen = edges.size() == 1 ? 0 : ChooseFoundObject(edges, m_chooserStyle == 0 ? "Select Edge" : "");
  if (chosen < 0 || chosen >= static_cast<int>(edges.size())) return;
  const std::int32_t mirror = ImportElement(kChKindEdge, chRefIndex(edges[static_cast<std::size_t>(chosen)]));
  if (!mirror) return;
  const int toggled = ToggleEdgeInObject(mirror);
  const ChTopology* et = &m_editChart->topology;
  std::int32_t start = m_startNode;
  std::int32_t far = 0;
  if (liveEdge(et, mirror)) {
    const auto edge = edgeRecord(et, mirror);
    far = edge.beginNode() == m_startNode ? edge.endNode() : edge.beginNode();
    const std::int32_t other = far == edge.beginNode() ? edge.endNode() : edge.beginNode();
    if (toggled == 1 && far != other && edgesAtNode(et, far) == 1) {
      start = far;
      MergeCoincidentNodes(sourceNodeOf(far));
    } else {
      start = 0;
    }
  } else if (!liveNode(et, m_startNode)) {
    start = 0;
  }
  m_selection.ClearAll();
  m_startNode = start;
  RedrawViews(0);
  KeepInView(far, start);
}

void DraskEditorDoc::clickWithEdge(_xy_ point, const SnapTarget& target) {
  ChTopology* et = &m_editChart->topology;
  const auto edge = edgeRecord(et, m_edgeInProgress);
  const _xy_ last = edge.vertices()[edge.vertexCount() - 1];
  if (target) {
    _chart_* active = GetActiveChart();
    ChangeLogBracket log(&active->topology);
    std::int32_t node = 0;
    if (target.kind == kCtxSelectNode && target.chart == m_editChart) {
      node = sourceNodeOf(target.index);
    } else if (target.kind == kCtxSelectNode) {
      node = target.index;
      MergeCoincidentNodes(node);
    } else {
      node = splitAtTarget(target, point);
    }
    const std::int32_t end = node ? ImportElement(kChKindNode, node) : 0;
    if (!end) return;
    if (finishEdgeInProgress(end, false) == CH_OK) m_selection.ClearAll();
    return;
  }
  if (m_edgeSubMode == kSubModeDiagonal) point = SnapToAxisOrDiagonal(last, point);
  if (!ConfirmPointInChart(m_editChart, point, "vertex")) return;
  std::vector<_xy_> points(edge.vertices().begin() + 1, edge.vertices().end());
  if (m_edgeSubMode == kSubModeRectangle) {
    points.insert(points.end(), {{point.x, last.y}, point, {last.x, point.y}, last});
  } else {
    points.push_back(point);
  }
  std::vector<std::int32_t> heights;
  if (edge.is3D()) {
    heights.assign(edge.depths().begin(), edge.depths().end());
    heights.resize(points.size() + 1, 0);
  }
  ShowChartError(ch_SetEdgeGeometry(et, m_edgeInProgress, -1, 0, static_cast<std::int32_t>(points.size()),
                                    points.data(), heights.empty() ? nullptr : heights.data()));
  RedrawViews(0);
}

// Ends the edge in progress at an edit-chart node and makes the same edge
// in the active chart between the nodes' sources.
int DraskEditorDoc::finishEdgeInProgress(std::int32_t endNode, bool lastIsEnd) {
  _chart_* active = GetActiveChart();
  ChTopology* at = &active->topology;
  ChTopology* et = &m_editChart->topology;
  const bool hadEdges = edgesAtNode(et, endNode) > 0;
  const auto edge = edgeRecord(et, m_edgeInProgress);
  const std::int32_t kept = edge.vertexCount() - (lastIsEnd ? 1 : 0);
  const std::vector<_xy_> inner(edge.vertices().begin() + 1, edge.vertices().begin() + kept);
  std::vector<std::int32_t> heights;
  if (edge.is3D()) {
    heights.assign(edge.depths().begin(), edge.depths().end());
    if (!lastIsEnd) heights.push_back(0);
  }
  const std::int32_t begin = sourceNodeOf(edge.beginNode());
  const std::int32_t end = sourceNodeOf(endNode);
  if (!liveNode(at, begin) || !liveNode(at, end)) return ShowChartError(7);  // "No node"
  std::int32_t made = 0;
  int status = ch_CreateEdge(at, &made, begin, end, static_cast<std::int32_t>(inner.size()), inner.data(),
                             heights.empty() ? nullptr : heights.data());
  if (status != CH_OK) return ShowChartError(status);
  status = ch_SetEdgeGeometry(et, m_edgeInProgress, -1, endNode, static_cast<std::int32_t>(inner.size()),
                              inner.data(), heights.empty() ? nullptr : heights.data());
  if (status != CH_OK) {
    ch_DeleteEdge(at, made);
    return ShowChartError(status);
  }
  LinkMirrorEdge(et, m_edgeInProgress, at, made);
  UpdateProtection(active, kChKindEdge, made, m_edgeInProgress);
  m_startNode = hadEdges ? 0 : endNode;
  m_edgeInProgress = 0;
  afterActiveChange();
  return CH_OK;
}

// ---- Right clicks ---------------------------------------------------------------------------

void DraskEditorDoc::rightClickEdgeInput(const _xy_& point) {
  dropDeadInput();
  if (m_edgeSubMode == kSubModeArc) {
    m_edgeSubMode = kSubModeArcCentre;
    m_selection.SetBandMode(m_edgeSubMode);
    RedrawViews(0);
    return;
  }
  ChTopology* et = m_editChart ? &m_editChart->topology : nullptr;
  if (m_edgeInProgress && et) {
    const auto edge = edgeRecord(et, m_edgeInProgress);
    const _xy_ last = edge.vertices()[edge.vertexCount() - 1];
    if (ch_PointOutsideExtent(et, last)) {
      ShowChartError(CH_OUTSIDE);
      return;
    }
    m_selection.ClearAll();
    _chart_* active = GetActiveChart();
    ChangeLogBracket log(&active->topology);
    std::int32_t activeNode = 0, editNode = 0;
    if (ShowChartError(ch_CreateNode(&active->topology, &activeNode, last)) != CH_OK) return;
    if (ShowChartError(ch_CreateNode(et, &editNode, last)) != CH_OK) {
      ch_DeleteNode(&active->topology, activeNode);
      return;
    }
    SetMirrorSource(et, editNode, static_cast<std::uint32_t>(activeNode));
    // The last vertex becomes the new end node.
    if (finishEdgeInProgress(editNode, true) != CH_OK) {
      ch_DeleteNode(et, editNode);
      ch_DeleteNode(&active->topology, activeNode);
      return;
    }
    m_startNode = editNode;
    return;
  }
  if (m_startNode) {
    if (et) ch_DeleteNode(et, m_startNode);
    m_startNode = 0;
    m_selection.ClearAll();
    RedrawViews(0);
    return;
  }
  if (m_editMode == kModeCreateEdge) {
    SetEditMode(0);
    return;
  }
  if (Settings().addEdgeByRButton && addEdgeByRightButton(point)) return;
  acceptObject();
}

// "AddEdgeByRButton": the connected edge under the cursor is taken into the
// object as a highlighted edge would be. False when nothing was offered.
bool DraskEditorDoc::addEdgeByRightButton(const _xy_& point) {
  const int count = m_selection.Count();
  if ((count != 1 && count != 2) || m_selection.KindAt(0) != kCtxSelectVertex || !m_editChart) return false;
  _chart_* active = GetActiveChart();
  std::uint32_t* found = ch_FindAtPoint(&active->topology, 18, point, pickTolerance(point));
  std::vector<std::uint32_t> edges;
  for (std::uint32_t i = 1; found && i <= found[0]; ++i) edges.push_back(found[i] << 8 | kChKindEdge);
  if (found) Tool_HeapFree(Tool_ProcessHeap(), found);
  if (edges.empty()) return true;
  const int chosen = edges.size() == 1 ? 0 : ChooseFoundObject(edges, m_chooserStyle == 0 ? "Select Edge" : "");
  if (chosen < 0 || chosen >= static_cast<int>(edges.size())) return true;
  const std::int32_t edge = chRefIndex(edges[static_cast<std::size_t>(chosen)]);
  const auto record = edgeRecord(&active->topology, edge);
  std::int32_t start = FindMirror(kChKindNode, record.beginNode());
  if (!start) start = FindMirror(kChKindNode, record.endNode());
  if (!start) start = ImportElement(kChKindNode, record.beginNode());
  if (!start) return true;
  m_selection.ClearAll();
  m_startNode = start;
  m_selection.Add({kCtxSelectNode, start, 0, m_editChart});
  m_selection.Add({kCtxSelectEdge, edge, 0, active});
  OnClickEdgeInput(point, kLeftButtonUp);
  return true;
}
