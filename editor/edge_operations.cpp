// Edges of the active chart and their use in lines: Merge Edges (522),
// Split Edge (523), Remove Edge from Object (543), Hide/Show Edge (564),
// Reverse Edge in Object (565) and Reverse Linear Object (566). Each move
// highlights what a left click would act on; a right click leaves the mode
// (543 hands it to the object in edit instead).

#include <algorithm>
#include <climits>
#include <vector>

#include "chart/algorithms/edge_merging.h"
#include "chart/algorithms/edge_splitting.h"
#include "chart/geometry/predicates.h"
#include "chart/geometry/spatial_search.h"
#include "chart/model/edge_ref_lists.h"
#include "chart/model/element_attrs.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_users.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "chart/model/index_build.h"
#include "editor/drask_editor_doc.h"
#include "editor/edge_geometry.h"
#include "editor/edit_mirrors.h"
#include "editor/edit_step_support.h"
#include "editor/element_access.h"
#include "editor/editor_settings.h"
#include "editor/undo_scope.h"
#include "platform/ui/message_box.h"
#include "support/tool/tool_heap.h"

using namespace editor;
using SelEntry = CtxSelectionSet::Entry;
using chart::model::FeatureRow;

namespace {

// Mode 579 turns over the same bit as mode 564, but toggleEdgeReference then leaves the lines of
// other features alone.
constexpr int kModeCutHide = 579;
// This is the bit of a line's edge reference that hides the edge within that one line. It belongs
// to the reference, not the edge, so other lines through the same edge keep their own state.
constexpr std::uint32_t kRefMasked = 0x40;
constexpr const char* kObjectToEdit = "Object to edit";
constexpr const char* kAttributesDiffer = "Edges differ in attributes... Merge anyway?";


// The lines and areas that use the edge.
std::span<const std::uint32_t> edgeOwners(const ChTopology* t, std::int32_t edge) {
  // The result is a view of the topology's user lists, not a copy. The move handlers that reach
  // this call EnsureCrossRefs first, so that the lists are there to read.
  return chart::model::Elements(t).edges().elementUsers(edge);
}

// The rows of the features using the element, through its containers too.
std::vector<std::int32_t> featuresOf(_chart_* chart, std::uint32_t kind, std::int32_t index) {
  std::vector<std::int32_t> rows;
  // The block holds a count followed by that many rows, and it belongs to the caller, so it is
  // freed here once the rows are copied out.
  if (std::uint32_t* users = ch_GetElementFeatures(chart, kind, index)) {
    for (std::uint32_t i = 0; i < users[0]; ++i) rows.push_back(static_cast<std::int32_t>(users[i + 1]));
    Tool_HeapFree(Tool_ProcessHeap(), users);
  }
  // unique drops only neighbouring duplicates, so the rows are sorted first: {7, 3, 7} becomes {3,
  // 7}. A feature that reaches the element by more than one way is then offered and logged once.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

int featureClass(_chart_* chart, std::int32_t row) {
  // A row without a feature gives 0 instead of a class code.
  const ChFeature* f = ch_FeatureAt(chart->featureTable, row);
  return f ? ch_GetFeatureCode(f) : 0;
}

// The feature's line: its geometry, or for an area the first line ring
// holding the edge.
std::int32_t lineHoldingEdge(_chart_* chart, std::int32_t row, std::int32_t edge) {
  const ChFeature* f = ch_FeatureAt(chart->featureTable, row);
  // 0 stands for "no line" throughout, and toggleEdgeReference gives up on it.
  if (!f || !FeatureRow(f).hasGeometry()) return 0;
  const ChTopology* t = &chart->topology;
  const std::uint32_t kind = FeatureRow(f).geometryElementKind();
  // For a line feature the edge is not looked for here. toggleEdgeReference does that when it asks
  // firstRefTo for the reference.
  if (kind == kChKindLine) return FeatureRow(f).geometryIndex();
  // Any other geometry, such as a single edge or a node, has no list of references to alter.
  if (kind != kChKindArea || !IsLiveElement(t, kChKindArea, FeatureRow(f).geometryIndex())) return 0;
  const auto area = chart::model::Elements(t).areas()[FeatureRow(f).geometryIndex()];
  for (std::int32_t k = 0; k < area.refCount(); ++k) {
    // An area's boundary may refer to elements other than lines. Those have no per-line reference
    // to the edge and are passed over.
    if (RingKind(area.refs()[k]) != kChKindLine) continue;
    const std::int32_t line = chRefIndex(area.refs()[k]);
    if (!IsLiveElement(t, kChKindLine, line)) continue;
    const auto r = chart::model::Elements(t).lines()[line];
    for (std::int32_t i = 0; i < r.refCount(); ++i)
      if (chRefIndex(r.refs()[i]) == edge) return line;
  }
  return 0;
}

std::vector<ChElementRef> lineRefsOf(const ChTopology* t, std::int32_t line) {
  // The references are copied so that the callers can change them freely. The topology sees
  // nothing until ch_EditLine accepts the whole list.
  const auto r = chart::model::Elements(t).lines()[line];
  return {r.refs().begin(), r.refs().end()};
}

// The first reference to the edge in the list, or null.
ChElementRef* firstRefTo(std::vector<ChElementRef>& refs, std::int32_t edge) {
  // The loop variable must be a reference, since the returned pointer is used to change the entry
  // in the caller's vector. It is valid only as long as that vector is not resized.
  for (ChElementRef& ref : refs)
    if (chRefIndex(ref) == edge) return &ref;
  return nullptr;
}

}  // namespace

// Compares the users of two edges by index without regard to order, so {5, 9} and {9, 5} do not
// differ. Both lists must hold count entries, which mergeCandidate checks beforehand. An entry
// with the area bit in either list counts as a difference straight away.
int editor::RefListsDiffer(const std::uint32_t* a, std::int32_t count, const std::uint32_t* b) {
  for (std::int32_t i = 0; i < count; ++i)
    if ((a[i] & kChKindArea) || (b[i] & kChKindArea)) return 1;
  for (std::int32_t i = 0; i < count; ++i) {
    bool found = false;
    for (std::int32_t j = 0; j < count && !found; ++j) found = chRefIndex(a[i]) == chRefIndex(b[j]);
    if (!found) return 1;
  }
  return 0;
}

void DraskEditorDoc::logUsersUnlessFullTopology(std::uint32_t kind, std::int32_t index) {
  // With full topology on, nothing is logged here. Otherwise each feature that uses the element is
  // entered in the change log, so callers do this while their ChangeLogBracket is still open.
  if (Settings().fullTopology) return;
  _chart_* active = GetActiveChart();
  for (const std::int32_t row : featuresOf(active, kind, index))
    ch_LogChange(&active->topology, kChObjectFeature, row);
}

// ---- Merge Edges (522) ---------------------------------------------------------------------

// The node and its two edges when the node may be merged away, else empty.
std::vector<std::int32_t> DraskEditorDoc::mergeCandidate(const _xy_& point, std::int32_t tolerance) {
  _chart_* active = GetActiveChart();
  const ChTopology* at = &active->topology;
  const std::int32_t node = ch_NearestVertex(at, point, kChKindNode, nullptr, nullptr);
  if (!node || ch_PointDistance(NodePosition(at, node), point) > tolerance) return {};
  // Protection is tested on the node here and on both edges below. One protected element is enough
  // to refuse the merge.
  if (IsElementProtected(active, kChKindNode, node)) return {};
  const std::vector<std::int32_t> edges = EdgesAtNode(at, node);
  if (edges.size() != 2) return {};
  int ends = 0;
  // Two distinct edges must touch the node with exactly one end each. If one of them is closed on
  // the node it counts twice, giving 2 + 1 = 3, and the node is refused.
  for (const std::int32_t e : edges) ends += (EdgeAt(at, e).beginNode() == node) + (EdgeAt(at, e).endNode() == node);
  if (ends != 2) return {};
  for (const std::int32_t e : edges)
    if (IsElementProtected(active, kChKindEdge, e)) return {};
  const auto table = chart::model::Elements(at).edges();
  // A feature that uses one of the edges directly would lose its geometry or see it grow, so only
  // edges used through lines qualify. Without user lists this can't be told, and the answer is no.
  if (!table.hasUserLists() || !table.featureUsers(edges[0]).empty() || !table.featureUsers(edges[1]).empty()) return {};
  // Both edges must serve the same lines. If a line used only one of them, the merged edge would
  // carry it along a stretch it never had.
  const auto first = edgeOwners(at, edges[0]), second = edgeOwners(at, edges[1]);
  if (first.size() != second.size()) return {};
  if (RefListsDiffer(first.data(), static_cast<std::int32_t>(first.size()), second.data())) return {};
  // The order matters: OnMoveMergeEdges selects the three in this order, and the click keeps the
  // second entry and removes the third.
  return {node, edges[0], edges[1]};
}

void DraskEditorDoc::OnMoveMergeEdges(platform::ui::View*, int x, int y) {
  _xy_ point{};
  if (!chartPointOf(x, y, point)) return;
  RepaintBatch batch(*this);
  _chart_* active = GetActiveChart();
  // mergeCandidate reads the user lists of nodes and edges, so they must be up to date before it
  // runs.
  EnsureCrossRefs(active);
  // The result is either empty or exactly three indices, so found[1] and found[2] need no further
  // check.
  const std::vector<std::int32_t> found = mergeCandidate(point, pickTolerance(point));
  if (found.empty()) {
    clearHighlight();
  } else if (!(m_selection.Count() > 0 && m_selection.At(0).kind == kCtxSelectNode &&
               m_selection.At(0).index == found[0])) {
    // The selection is rebuilt only when the node changes. While the pointer stays near the same
    // node the highlight is left as it is.
    m_selection.ClearAll();
    m_selection.Add({kCtxSelectNode, found[0], 0, active});
    m_selection.Add({kCtxSelectEdge, found[1], 0, active});
    m_selection.Add({kCtxSelectEdge, found[2], 0, active});
  }
  UpdatePrompt();
}

void DraskEditorDoc::OnClickMergeEdges(const _xy_&, int) {
  _chart_* active = GetActiveChart();
  if (!active) return;
  RepaintBatch batch(*this);
  // The click ignores its position and acts on what the last move highlighted. Three entries mean
  // a node and its two edges; anything else means there was no candidate.
  if (m_selection.Count() != 3) return;
  const std::int32_t node = m_selection.At(0).index;
  const std::int32_t kept = m_selection.At(1).index;
  const std::int32_t removed = m_selection.At(2).index;
  // The entries name elements that are about to be deleted, so the indices are taken out first and
  // the selection emptied. Answering no to the question below therefore also leaves nothing
  // highlighted.
  m_selection.ClearAll();
  ChTopology* at = &active->topology;
  const chart::model::Elements elements(at);
  // Attributes are compared only when the topology has identifiers. Without them the merge goes
  // ahead with no question.
  if (elements.hasIdentifiers() && elements.edges().attributesDiffer(kept, removed) &&
      platform::ui::messageBox(kAttributesDiffer, {}, platform::ui::kYesNo | platform::ui::kIconQuestion) !=
          platform::ui::kIdYes) {
    return;
  }
  {
    ChangeLogBracket log(at);
    if (ShowChartError(ch_MergeTwoEdges(active, node, kept, removed)) == CH_OK) {
      // The removed edge and the node go only after the engine has accepted the merge. A refusal
      // leaves both in place.
      ch_DeleteEdge(at, removed);
      ch_DeleteNode(at, node);
      // Logging the users of the kept edge is enough, because mergeCandidate let through only
      // edges with the same users.
      logUsersUnlessFullTopology(kChKindEdge, kept);
      afterActiveChange();
    }
  }
  editor::UndoScope::StartModeStep(*this, "Merge edges");
  UpdatePrompt();
}

// ---- Split Edge (523) ----------------------------------------------------------------------

namespace {

// The best place found so far; edge 0 means none. With atVertex set, k is the vertex to split at,
// otherwise the place lies in the segment from vertex k to vertex k + 1.
struct SplitCandidate {
  std::int32_t edge = 0;
  std::int32_t k = 0;
  std::int64_t distance = INT64_MAX;
  bool atVertex = false;
};

// The larger of the horizontal and vertical gaps between the point and the box, 0 inside it. For a
// box from 0 to 10 both ways and the point (13, 4) the gaps are 3 and 0, giving 3. This is never
// more than the straight-line distance to anything in the box, so it can rule out an edge without
// reading its vertices. The differences are taken in 64 bits, since two 32-bit coordinates can lie
// further apart than 32 bits hold.
std::int64_t boxDistance(const ChExtent& box, const _xy_& p) {
  const std::int64_t dx = std::max<std::int64_t>({std::int64_t{box.xmin} - p.x, 0, std::int64_t{p.x} - box.xmax});
  const std::int64_t dy = std::max<std::int64_t>({std::int64_t{box.ymin} - p.y, 0, std::int64_t{p.y} - box.ymax});
  return std::max(dx, dy);
}

// From the last connected edge to the first: the nearest segment, unless a
// vertex lies within the tolerance (the first such vertex, then only
// strictly nearer places count).
SplitCandidate findSplitCandidate(const ChTopology* t, const _xy_& p, std::int32_t tolerance) {
  SplitCandidate best;
  const auto edges = chart::model::Elements(t).edges();
  // Distances are compared with a strict less-than, so of two edges equally near, the one met
  // first, with the higher index, wins.
  for (const std::int32_t i : edges.liveIndicesDescending()) {
    const auto r = edges[i];
    if (!r.isConnected() || r.vertexCount() < 2) continue;
    const std::int64_t bound = boxDistance(r.box(), p);
    // A box no nearer than the best place is skipped, with one exception. While the best is only a
    // segment, a box within the tolerance must still be searched, because a vertex there beats a
    // nearer segment. With a segment at distance 2 and a tolerance of 10, a box at distance 5 is
    // still read.
    if (bound >= best.distance && (best.atVertex || bound > tolerance)) continue;
    const auto vertices = r.vertices();
    // The first segment is handled apart because the loop below starts at vertex 1. Once a vertex
    // has been found, this segment is no longer considered.
    if (!best.atVertex) {
      const std::int64_t d = ch_PointSegmentDistance(vertices[0], vertices[1], p);
      if (d < best.distance) best = {i, 0, d, false};
    }
    // The loop leaves out the first and last vertices, because they are the ends of the edge and
    // splitting there would divide nothing.
    for (std::int32_t v = 1; v + 1 < r.vertexCount(); ++v) {
      const std::int64_t d = ch_PointDistance(vertices[v], p);
      if (d <= tolerance && (!best.atVertex || d < best.distance)) best = {i, v, d, true};
      const std::int64_t s = ch_PointSegmentDistance(vertices[v], vertices[v + 1], p);

      if (s < best.distance) {
        best.edge = i;
        best.k = v;
        best.distance = s;
      }
    }
  }
  return best;
}

}  // namespace

void DraskEditorDoc::OnMoveSplitEdge(platform::ui::View*, int x, int y) {
  _xy_ point{};
  if (!chartPointOf(x, y, point)) return;
  RepaintBatch batch(*this);
  _chart_* active = GetActiveChart();
  const std::int32_t tolerance = pickTolerance(point);
  // The tolerance only decides whether a vertex is preferred. A segment is found at any distance,
  // so there is a candidate wherever the pointer is, as long as the chart has a connected edge.
  const SplitCandidate found = findSplitCandidate(&active->topology, point, tolerance);
  if (!found.edge || IsElementProtected(active, kChKindEdge, found.edge)) {
    clearHighlight();
    UpdatePrompt();
    return;
  }
  // The number of entries tells OnClickSplitEdge what to do: edge and one vertex mean a split at
  // that vertex, edge and two vertices mean a new point between them.
  std::vector<SelEntry> wanted{{kCtxSelectEdge, found.edge, 0, active}, {kCtxSelectVertex, found.edge, found.k, active}};
  if (found.atVertex) {
    // The whole list is compared, not just the edge, because moving along one edge changes the
    // vertices to highlight.
    if (m_selection.Entries() != wanted) {
      m_selection.ClearAll();
      for (const SelEntry& entry : wanted) m_selection.Add(entry);
    }
  } else {
    wanted.push_back({kCtxSelectVertex, found.edge, found.k + 1, active});
    if (m_selection.Entries() != wanted) {
      m_selection.ClearAll();
      for (const SelEntry& entry : wanted) m_selection.Add(entry);
    } else {
      // The entries stay, but the band from the previous move may be of the other style, so it is
      // ended before one is started below.
      m_selection.EndBand();
    }
    if (found.distance <= tolerance) {
      m_selection.StartBand(0, nullptr, kBandSegment);
    } else {
      // These are positions in the selection: entry 0 is the edge, entries 1 and 2 are the two
      // ends of the segment.
      const int anchors[] = {1, 2};
      m_selection.StartBand(2, anchors, kBandLines);
    }
  }
  UpdatePrompt();
}

void DraskEditorDoc::OnClickSplitEdge(const _xy_& point, int) {
  _chart_* active = GetActiveChart();
  if (!active) return;
  RepaintBatch batch(*this);
  const int count = m_selection.Count();
  if (count < 2) return;
  const std::int32_t edge = m_selection.At(0).index;
  const std::int32_t k = m_selection.At(1).subIndex;
  ChTopology* at = &active->topology;
  // The indices come from an earlier move, so they are checked again against the topology as it is
  // now.
  if (!IsLiveElement(at, kChKindEdge, edge) || k < 0 || k >= EdgeAt(at, edge).vertexCount()) return;
  _xy_ splitPoint{};
  // A null position asks for a split at vertex k itself; otherwise the edge is split at the given
  // point in the segment that starts at k.
  const _xy_* where = nullptr;
  if (count >= 3) {
    const auto r = EdgeAt(at, edge);
    // With a band active the clicked point itself is used, so the edge bends to it. Otherwise the
    // point is moved to the nearest place on the segment, and the shape stays the same.
    splitPoint = m_selection.IsBandActive() ? point : NearestPointOnSegment(point, r.vertices()[k], r.vertices()[k + 1]);
    // A click outside the chart's extent is brought back to its border, so the new node never lies
    // outside.
    splitPoint = ClampPointToRect(splitPoint, at->xmin, at->ymin, at->xmax, at->ymax);
    where = &splitPoint;
  }
  // The selection is cleared only now, since its count, its entries and its band state were all
  // needed above.
  m_selection.ClearAll();
  {
    ChangeLogBracket log(at);
    const std::int32_t second = ch_SplitEdgeAt(active, at, edge, k, where);
    // 0 means that the edge was not split. Returning here starts no undo step.
    if (second == 0) return;
    // Both halves are logged: edge keeps its index for one part and second is the index of the
    // other.
    logUsersUnlessFullTopology(kChKindEdge, edge);
    logUsersUnlessFullTopology(kChKindEdge, second);
    afterActiveChange();
  }
  editor::UndoScope::StartModeStep(*this, "Split edge");
  UpdatePrompt();
}

// ---- Remove Edge from Object (543) ---------------------------------------------------------

void DraskEditorDoc::OnMoveRemoveEdge(platform::ui::View*, int x, int y) {
  _xy_ point{};
  // This mode searches the edit chart, not the active one, so there is nothing to highlight until
  // an object is in edit.
  if (!IsObjectInEdit() || !m_editChart || !chartPointOf(x, y, point)) return;
  RepaintBatch batch(*this);
  std::int32_t segment = 0;
  const std::int32_t edge = ch_SearchEdges(&m_editChart->topology, point, &segment, pickTolerance(point), nullptr);
  if (!edge) {
    clearHighlight();
  } else if (!(m_selection.Count() > 0 && m_selection.At(0).kind == kCtxSelectEdge &&
               m_selection.At(0).index == edge && m_selection.At(0).chart == m_editChart)) {
    highlightOnly({kCtxSelectEdge, edge, 0, m_editChart});
  }
  UpdatePrompt();
}

void DraskEditorDoc::OnClickRemoveEdge(const _xy_& point, int) {
  if (!GetActiveChart()) return;
  // Without an object in edit there is no edge to remove yet, so the click is passed on to the
  // edge input handler.
  if (!IsObjectInEdit()) {
    OnClickEdgeInput(point, kLeftButtonUp);
    return;
  }
  if (m_selection.Count() == 0 || m_selection.At(0).kind != kCtxSelectEdge || m_selection.At(0).chart != m_editChart)
    return;
  RepaintBatch batch(*this);
  const std::int32_t edge = m_selection.At(0).index;
  m_selection.ClearAll();
  const auto r = EdgeAt(&m_editChart->topology, edge);
  // The end nodes are read before the toggle, because the edge may no longer be in the edit chart
  // afterwards.
  const std::int32_t begin = r.beginNode(), end = r.endNode();
  if (ToggleEdgeInObject(edge) == -1) {
    RedrawViews(0);
    KeepInView(begin, end);
  }
  UpdatePrompt();
}

// ---- Hide/Show Edge (564), Reverse Edge in Object (565) ---------------------------------------

void DraskEditorDoc::OnMoveEdgeInObject(platform::ui::View*, int x, int y) {
  _xy_ point{};
  if (!chartPointOf(x, y, point)) return;
  RepaintBatch batch(*this);
  _chart_* active = GetActiveChart();
  // usedByLines below reads the user lists, so they are brought up to date first.
  EnsureCrossRefs(active);
  const ChTopology* at = &active->topology;
  const std::int32_t tolerance = pickTolerance(point);
  // The nearest edge of all, when some line or area uses it; else the
  // nearest among the used ones.
  auto usedByLines = [&](std::int32_t e) { return !edgeOwners(at, e).empty(); };
  std::int32_t nearestSegment = 0;
  const std::int32_t nearest = ch_SearchEdges(at, point, &nearestSegment, tolerance, nullptr);
  std::vector<std::uint32_t> used{0};
  for (const std::int32_t e : chart::model::Elements(at).edges().liveIndices()) {
    // The list is needed only when the nearest edge exists but no line or area uses it. In the
    // other cases the loop stops at its first pass.
    if (!nearest || usedByLines(nearest)) break;
    if (!EdgeAt(at, e).isConnected() || !usedByLines(e)) continue;
    // Only edges within the tolerance are collected, which keeps the list for the second search
    // short.
    if (EdgeDistance
(at, e, tolerance, point) < tolerance) used.push_back(static_cast<std::uint32_t>(e));
  }
  // Entry 0 was kept free for the count that the search expects in front: edges 12 and 30 give {2,
  // 12, 30}.
  used[0] = static_cast<std::uint32_t>(used.size() - 1);
  std::int32_t segment = 0;
  const std::int32_t edge = nearest && usedByLines(nearest)
                                ? nearest
                                : (used[0] ? ch_SearchEdges(at, point, &segment, tolerance, used.data()) : 0);
  if (!edge) {
    clearHighlight();
  } else if (!(m_selection.Count() > 0 && m_selection.At(0).kind == kCtxSelectEdge &&
               m_selection.At(0).index == edge)) {
    highlightOnly({kCtxSelectEdge, edge, 0, active});
  }
  UpdatePrompt();
}

void DraskEditorDoc::OnClickEdgeInObject(const _xy_&, int) {
  _chart_* active = GetActiveChart();
  if (!active) return;
  if (m_selection.Count() == 0 || m_selection.At(0).kind != kCtxSelectEdge || m_selection.At(0).index == 0) return;
  RepaintBatch batch(*this);
  const std::int32_t edge = m_selection.At(0).index;
  m_selection.ClearAll();
  std::vector<std::uint32_t> offered;
  for (const std::int32_t row : featuresOf(active, kChKindEdge, edge)) {
    const int code = featureClass(active, row);
    // Features of these two classes are not offered. The row goes above the low eight bits and the
    // object kind into them, and pickIndexOf takes the row out again.
    if (code != paper_chart::kClassVisualTableRuleOrDescriptor && code != paper_chart::kClassAreaObject)
      offered.push_back(static_cast<std::uint32_t>(row) << 8 | kChObjectFeature);
  }
  if (offered.empty()) return;
  const int chosen = ChooseFoundObject(offered, m_chooserStyle == 0 ? kObjectToEdit : "");
  // The answer is a position in offered, not a row. Anything outside the list counts as no choice.
  if (chosen < 0 || chosen >= static_cast<int>(offered.size())) return;
  toggleEdgeReference(pickIndexOf(offered[static_cast<std::size_t>(chosen)]), edge);
}

// Undoes the packing done for the chooser. With eight bits taken by the kind, 24 remain for the
// row.
std::int32_t DraskEditorDoc::pickIndexOf(std::uint32_t word) { return static_cast<std::int32_t>(word >> 8); }

// The first reference to the edge in the feature's line gets its hidden
// (564, 579) or reversed (565) bit turned over.
void DraskEditorDoc::toggleEdgeReference(std::int32_t row, std::int32_t edge) {
  _chart_* active = GetActiveChart();
  ChTopology* at = &active->topology;
  const std::int32_t line = lineHoldingEdge(active, row, edge);
  if (!line) return;
  std::vector<ChElementRef> refs = lineRefsOf(at, line);
  ChElementRef* ref = firstRefTo(refs, edge);
  if (!ref) return;
  // The mode is read here and not passed in, so this must run while the mode of the click is still
  // set.
  const bool hide = m_editMode == kModeHideShowEdge || m_editMode == kModeCutHide;
  *ref ^= hide ? kRefMasked : kChRefReversed;
  {
    ChangeLogBracket log(at);
    if (m_editMode == kModeHideShowEdge && featureClass(active, row) == paper_chart::kClassLineObject) {
      // This is the state after the bit was turned over above, not before.
      const std::uint32_t hidden = *ref & kRefMasked;
      for (const std::int32_t other : featuresOf(active, kChKindEdge, edge)) {
        if (featureClass(active, other) != paper_chart::kClassSounding) continue;
        const ChFeature* f = ch_FeatureAt(active->featureTable, other);
        if (FeatureRow(f).geometryElementKind() != kChKindLine) continue;
        const std::int32_t annotation = FeatureRow(f).geometryIndex();
        // A feature on the very same line is covered by the edit of that line below. Editing it
        // here as well would work on a second copy of the same references.
        if (annotation == line) continue;
        std::vector<ChElementRef> theirs = lineRefsOf(at, annotation);
        ChElementRef* their = firstRefTo(theirs, edge);
        // Only lines whose bit equals the new state are turned over, so they end up opposite to
        // the chosen line. If the chosen line now hides the edge (0x40), a sounding line that also
        // hid it shows it again (0), and one that already showed it is left alone.
        if (!their || (*their & kRefMasked) != hidden) continue;
        *their ^= kRefMasked;
        if (ShowChartError(ch_EditLine(at, annotation, static_cast<std::int32_t>(theirs.size()), theirs.data())) ==
            CH_OK)
          logUsersUnlessFullTopology(kChKindLine, annotation);
      }
    }
    if (ShowChartError(ch_EditLine(at, line, static_cast<std::int32_t>(refs.size()), refs.data())) != CH_OK) return;
    // Only the chosen feature is logged for its own line, unlike the sounding lines above, where
    // all users are logged.
    if (!Settings().fullTopology) ch_LogChange(at, kChObjectFeature, row);
    afterActiveChange();
  }
  editor::UndoScope::StartModeStep(*this, "Toggle edge in object");
}

// ---- Reverse Linear Object (566) -----------------------------------------------------------

void DraskEditorDoc::OnClickReverseObject(const _xy_& point, int) {
  _chart_* active = GetActiveChart();
  if (!active) return;
  RepaintBatch batch(*this);
  std::vector<std::uint32_t> found, offered;
  // This mode does not depend on a highlight: the objects are looked up at the clicked point.
  FindObjectsAtPoint(active, point, found);
  for (const std::uint32_t entry : found) {
    const ChFeature* f = ch_FeatureAt(active->featureTable, chRefIndex(entry));
    // Only features whose geometry is a line are offered. Areas and features on a single edge have
    // no line of their own to reverse.
    if (f && FeatureRow(f).hasGeometry() && FeatureRow(f).geometryElementKind() == kChKindLine)
      offered.push_back(static_cast<std::uint32_t>(chRefIndex(entry)) << 8 | kChObjectFeature);
  }
  if (offered.empty()) return;
  const int chosen = ChooseFoundObject(offered, m_chooserStyle == 0 ? kObjectToEdit : "");
  if (chosen < 0 || chosen >= static_cast<int>(offered.size())) return;
  const ChFeature* f = ch_FeatureAt(active->featureTable, pickIndexOf(offered[static_cast<std::size_t>(chosen)]));
  const std::int32_t line = FeatureRow(f).geometryIndex();
  ChTopology* at = &active->topology;
  // The feature can name a line that is no longer live, and its references must not be read then.
  if (!IsLiveElement(at, kChKindLine, line)) return;
  std::vector<ChElementRef> refs = lineRefsOf(at, line);
  ch_ReverseEdgeRefs(static_cast<std::int32_t>(refs.size()), refs.data());
  {
    ChangeLogBracket log(at);
    if (ShowChartError(ch_EditLine(at, line, static_cast<std::int32_t>(refs.size()), refs.data())) != CH_OK) return;
    // Every feature on the line is logged, not just the chosen one, because they share its
    // references and are reversed along with it.
    logUsersUnlessFullTopology(kChKindLine, line);
    afterActiveChange();
  }
  // One undo step, as for the other edge operations.
  editor::UndoScope::StartModeStep(*this, "Reverse object");
}
