// Single nodes and vertices of the active chart: Create Node (511, also
// placing point objects), Edit Vertex (563: move, insert and delete
// vertices, move and merge nodes) and Set Node of Edge (583). Each previews
// the change on the element's mirror in the edit chart while the mouse
// moves and applies it to the active chart on a left click.

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "chart/algorithms/edge_splitting.h"
#include "chart/geometry/geometry_checks.h"
#include "chart/geometry/predicates.h"
#include "chart/geometry/ring_assembly.h"
#include "chart/geometry/spatial_search.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_ids.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_copy.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "chart/model/topology_edit.h"
#include "editor/drask_editor_doc.h"
#include "editor/edge_geometry.h"
#include "editor/edit_copies.h"
#include "editor/edit_mirrors.h"
#include "editor/edit_step_support.h"
#include "editor/element_access.h"
#include "editor/editor_settings.h"
#include "editor/undo_scope.h"

using namespace editor;
using SelEntry = CtxSelectionSet::Entry;
using chart::model::FeatureRow;

namespace {

// Two charts work together here: the active chart holds the real elements, the edit chart their
// mirrors, and sourceOf and FindMirror translate indexes between them. Move handlers alter mirrors
// and the highlight; click handlers read both back, so a click acts on what the last move left
// behind. The selection therefore doubles as the hover result: a highlighted node, vertex or
// nothing decides which action a click takes. m_pickState and m_objectInEdit pack an index and a
// kind in one word. m_pickedVertex is a vertex index in Edit Vertex, with -1 for none, but in Set
// Node of Edge it tells which end moves.
constexpr std::uint32_t kPickNode = 1;
constexpr std::uint32_t kPickEdge = 2;
constexpr const char* kObjectToEdit = "Object to edit";

// The low 8 bits hold the kind and the bits above them the index: edge 5 with kind 2 is 5 * 256 +
// 2 = 1282, and 1282 >> 8 gives 5 again.
std::uint32_t pickKind(std::uint32_t word) { return word & 0xFF; }
std::int32_t pickIndex(std::uint32_t word) { return static_cast<std::int32_t>(word >> 8); }
std::uint32_t pickWord(std::int32_t index, std::uint32_t kind) { return (static_cast<std::uint32_t>(index) << 8) | kind; }

_xy_ clampToExtent(const _xy_& p, const ChTopology& t) { return ClampPointToRect(p, t.xmin, t.ymin, t.xmax, t.ymax); }

std::int64_t distance(const _xy_& a, const _xy_& b) { return ch_PointDistance(a, b); }

// The status is not looked at; the flag starts at 0, so an element for which nothing is written
// counts as unprotected.
std::uint8_t protectedFlag(const ChTopology* t, std::uint32_t kind, std::int32_t index) {
  std::uint8_t flag = 0;
  ch_GetProtectedFlag(t, kind, index, &flag);
  return flag;
}

// Gives 0 when there is no source. The element loops in this code start at 1, so 0 can stand for
// none.
std::int32_t sourceOf(const ChTopology* t, std::uint32_t kind, std::int32_t index) {
  std::uint32_t source = 0;
  if (ch_GetSourceIndex(t, kind, index, &source) != CH_OK) return 0;
  return static_cast<std::int32_t>(source);
}

// The sums are made in 64 bits, since a box edge near the 32-bit limit plus or minus grow would
// overflow. Points exactly on the grown border count as inside.
bool growsToContain(const ChExtent& box, std::int32_t grow, const _xy_& p) {
  return std::int64_t{p.x} >= std::int64_t{box.xmin} - grow && std::int64_t{p.x} <= std::int64_t{box.xmax} + grow &&
         std::int64_t{p.y} >= std::int64_t{box.ymin} - grow && std::int64_t{p.y} <= std::int64_t{box.ymax} + grow;
}

// The live features whose geometry is the node itself.
std::vector<std::int32_t> pointFeaturesOf(_chart_* chart, std::int32_t node) {
  std::vector<std::int32_t> rows;
  const chart::model::FeatureRows features(chart->featureTable);
  const ChElementRef ref = chMakeRef(node, kChKindNode);
  for (const std::int32_t row : features.liveRows())
    if (features[row].hasGeometry() && features[row].geometry() == ref) rows.push_back(row);
  return rows;
}

}  // namespace

// ---- Shared steps ------------------------------------------------------------------------

std::int32_t DraskEditorDoc::viewPixelLength(const _xy_& point) { return std::max(1, pickTolerance(point) / 8); }

// Fails without an active chart, so the move handlers can use GetActiveChart() without a check
// once this has returned true.
bool DraskEditorDoc::chartPointOf(int x, int y, _xy_& point) {
  return GetActiveChart() && ViewPointToChart({x, y}, point);
}

// Does nothing if the entry is already the whole highlight, so repeated moves over one element do
// not clear and refill the selection.
void DraskEditorDoc::highlightOnly(const SelEntry& entry) {
  if (m_selection.Count() == 1 && m_selection.At(0) == entry) return;
  m_selection.ClearAll();
  m_selection.Add(entry);
}

void DraskEditorDoc::clearHighlight() {
  if (m_selection.Count() > 0) m_selection.ClearAll();
}

void DraskEditorDoc::afterElementEdit(bool snapshot) {
  afterActiveChange();
  if (snapshot) editor::UndoScope::StartModeStep(*this, "Edit element");
}

// Copies the source's geometry from the active chart back onto the mirror the word names, which
// undoes a preview. The word is then set to 0, even if either element is no longer live, so a
// caller that wants to keep its pick passes a copy. Returns 1 if the word named a node or an edge,
// else 0.
int DraskEditorDoc::restoreMirror(std::uint32_t& word) {
  _chart_* active = GetActiveChart();
  if (!m_editChart || !active) return 0;
  ChTopology* edit = &m_editChart->topology;
  const ChTopology* at = &active->topology;
  const std::int32_t mirror = pickIndex(word);
  if (pickKind(word) == kPickNode) {
    const std::int32_t source = sourceOf(edit, kChKindNode, mirror);
    if (IsLiveElement(edit, kChKindNode, mirror) && IsLiveElement(at, kChKindNode, source))
      ch_MoveNode(edit, mirror, NodePosition(at, source));
    word = 0;
    return 1;
  }
  if (pickKind(word) != kPickEdge) return 0;
  const std::int32_t source = sourceOf(edit, kChKindEdge, mirror);
  if (IsLiveElement(edit, kChKindEdge, mirror) && IsLiveElement(at, kChKindEdge, source)) {
    const auto from = EdgeAt(at, source);
    const auto to = EdgeAt(edit, mirror);
    const std::int32_t begin = to.beginNode(), end = to.endNode();
    if (begin) ch_MoveNode(edit, begin, from.vertices()[0]);
    // A closed edge has one node at both ends, which the line above has already moved.
    if (end && end != begin) ch_MoveNode(edit, end, from.vertices()[from.vertexCount() - 1]);
    // The end positions were set through the nodes, so the geometry call gets the points between
    // them: for 5 vertices, 3 points starting at vertex 1. The depths are passed from vertex 0.
    const std::int32_t inner = std::max(0, from.vertexCount() - 2);
    const std::int32_t* depths = from.is3D() ? from.depths().data() : nullptr;
    ch_SetEdgeGeometry(edit, mirror, -1, -1, inner, inner ? from.vertices().data() + 1 : nullptr, depths);
  }
  word = 0;
  return 1;
}

// Passes the member itself, so the pick is dropped along with the preview.
void DraskEditorDoc::RestoreMirror() { restoreMirror(m_pickState); }

// ---- Create Node (511) ---------------------------------------------------------------------

void DraskEditorDoc::OnMoveCreateNode(platform::ui::View*, int x, int y) {
  _chart_* active = GetActiveChart();
  _xy_ point{};
  if (!m_editChart || !chartPointOf(x, y, point)) return;
  RepaintBatch batch(*this);
  // Kept inside the chart's extent before snapping, so the free position shown, and later created,
  // lies within it.
  point = clampToExtent(point, active->topology);
  const std::int32_t tolerance = pickTolerance(point);
  ChTopology* edit = &m_editChart->topology;
  SnapTarget target = findSnapTarget(point, tolerance);
  const bool placing = (m_objectInEdit & 0xFF) == kChObjectFeature;
  // An existing node is a target only while a point object is being placed. For plain node
  // creation the click would just take over that node and create nothing.
  if (target.kind == kCtxSelectNode && !placing) target = {};
  if (target) {
    const _xy_ at = target.kind == kCtxSelectNode ? NodePosition(&active->topology, target.index)
                                                  : EdgeAt(&active->topology, target.index).vertices()[target.vertex];
    // Node 1 of the edit chart is the preview node; the click reads its position when nothing is
    // highlighted.
    if (IsLiveElement(edit, kChKindNode, 1)) ch_MoveNode(edit, 1, at);
    // This highlight decides the click: a node is reused, a vertex splits its edge, and no
    // highlight means a new node.
    highlightOnly(target.entries().front());
  } else {
    clearHighlight();
    if (IsLiveElement(edit, kChKindNode, 1)) ch_MoveNode(edit, 1, point);
  }
  viewsChanged();
  UpdatePrompt();
}

void DraskEditorDoc::OnClickCreateNode(const _xy_&, int) {
  _chart_* active = GetActiveChart();
  if (!active) return;
  RepaintBatch batch(*this);
  ChTopology* at = &active->topology;
  ChangeLogBracket log(at);
  std::int32_t node = 0;
  const int kind = m_selection.Count() > 0 ? m_selection.At(0).kind : 0;
  if (kind == kCtxSelectNode) {
    node = m_selection.At(0).index;
  } else if (kind == kCtxSelectVertex) {
    const std::int32_t edge = m_selection.At(0).index;
    // Splitting turns the highlighted vertex into a node, which is found as the begin node of the
    // second part; 0 means no split was made.
    const std::int32_t second = ch_SplitEdgeAt(active, at, edge, m_selection.At(0).subIndex, nullptr);
    if (second == 0) return;
    node = EdgeAt(at, second).beginNode();
    // The entry names a vertex by its index in the edge as it was before the split, so it must not
    // stay selected.
    m_selection.ClearAll();
  } else {
    if (!m_editChart || !IsLiveElement(&m_editChart->topology, kChKindNode, 1)) return;
    // Takes the preview node's position and not the click's, as that one is already clamped to the
    // extent.
    if (ShowChartError(ch_CreateNode(at, &node, NodePosition(&m_editChart->topology, 1))) != CH_OK) return;
  }
  if ((m_objectInEdit & 0xFF) == kChObjectFeature && !placePointObject(node)) return;
  afterActiveChange();
  UpdatePrompt();
}

// The feature being placed takes the node; one that has geometry already
// is copied first, so each click places another copy.
bool DraskEditorDoc::placePointObject(std::int32_t node) {
  _chart_* active = GetActiveChart();
  // For features the word holds the row plus 1: row 4 is stored as index 5, and the copy below is
  // stored the same way.
  std::int32_t row = static_cast<std::int32_t>(m_objectInEdit >> 8) - 1;
  if (!chart::model::FeatureRows(active->featureTable).isLive(row)) return false;
  ChFeature* feature = ch_FeatureAt(active->featureTable, row);
  if (!feature) return false;
  if (FeatureRow(feature).hasGeometry()) {
    const std::int32_t copy = ch_CloneFeature(active, row);
    if (copy < 0) return false;
    row = copy;
    // The copy becomes the object in edit, so the next click finds a feature with geometry and
    // copies again.
    m_objectInEdit = pickWord(row + 1, kChObjectFeature);
    // The pointer still refers to the original row, which would lose its own node if it were used
    // below.
    feature = ch_FeatureAt(active->featureTable, row);
  }
  if (ShowChartError(ReplaceFeatureGeometry(feature, chMakeRef(node, kChKindNode), active)) != CH_OK) return false;
  ch_LogChange(&active->topology, kChObjectFeature, row);
  return true;
}

// ---- Edit Vertex (563): moves ----------------------------------------------------------------

void DraskEditorDoc::OnMoveEditVertex(platform::ui::View*, int x, int y) {
  _xy_ point{};
  if (!chartPointOf(x, y, point)) return;
  RepaintBatch batch(*this);
  const std::int32_t tolerance = pickTolerance(point);
  // Without an edit chart in use there is nothing to preview, so the move just highlights what a
  // click could pick. Otherwise the kind in m_pickState chooses between work on an edge, a node
  // drag and the search over the whole object in edit.
  const bool editChart = m_dragChart || (IsObjectInEdit() && m_editChart);
  if (!editChart) {
    hoverElement(point, tolerance);
  } else if (pickKind(m_pickState) == kPickEdge) {
    const std::int32_t mirror = pickIndex(m_pickState);
    if (protectedFlag(&m_editChart->topology, kChKindEdge, mirror)) return;
    if (m_pickedVertex < 0) {
      // findEditVertex resets the word it is given; the copy keeps the edge picked even when this
      // move finds nothing on it.
      std::uint32_t word = m_pickState;
      findEditVertex({mirror}, false, word, point, tolerance);
    } else {
      dragVertex(point);
    }
  } else if (pickKind(m_pickState) == kPickNode) {
    dragNode(point, tolerance);
  } else if (IsObjectInEdit()) {
    std::vector<std::int32_t> edges;
    const std::int32_t count = chart::model::Elements(&m_editChart->topology).edges().count();
    for (std::int32_t i = 1; i < count; ++i) edges.push_back(i);
    // Here the member itself is passed, so the edge found becomes the pick.
    findEditVertex(edges, true, m_pickState, point, tolerance);
  }
  UpdatePrompt();
}

// Nothing picked: the node or edge a click would pick.
void DraskEditorDoc::hoverElement(const _xy_& point, std::int32_t tolerance) {
  _chart_* active = GetActiveChart();
  const ChTopology* at = &active->topology;
  std::int32_t vertex = 0;
  std::uint32_t kind = 0;
  // Vertices are tried first. The result is the nearest one at whatever distance, so the tolerance
  // is tested separately below.
  std::int32_t found = ch_NearestVertex(at, point, kChKindNode | kChKindEdge | kChEdgeConnected, &vertex, &kind);
  if (found) {
    const _xy_ where = kind == kChKindNode ? NodePosition(at, found) : EdgeAt(at, found).vertices()[vertex];
    if (distance(where, point) > tolerance) found = 0;
  }
  if (found) {
    // Whatever is not a node is reduced to the plain edge kind, as the entry below and the
    // protection test expect one of the two.
    kind = kind == kChKindNode ? kChKindNode : kChKindEdge;
  } else {
    std::int32_t segment = 0;
    // The middle of a long segment can be far from each vertex and still lie on the edge, so the
    // segments are searched when no vertex is close enough.
    found = ch_SearchEdges(at, point, &segment, tolerance, nullptr);
    kind = kChKindEdge;
  }
  if (found && !IsElementProtected(active, kind, found)) {
    highlightOnly({static_cast<int>(kind), found, 0, active});
  } else {
    clearHighlight();
  }
}

// Tries a node, then an inner vertex, then a place on a segment, and leaves the matching preview.
// A node is just highlighted. A vertex is highlighted and taken out of the mirror, showing what a
// right click would delete. Otherwise a vertex is inserted at the cursor, showing what a left
// click would add. word ends up naming the changed mirror edge, or 0 if none was changed.
void DraskEditorDoc::findEditVertex(const std::vector<std::int32_t>& edges, bool withNodes, std::uint32_t& word,
                                    const _xy_& point, std::int32_t tolerance) {
  _chart_* active = GetActiveChart();
  ChTopology* edit = &m_editChart->topology;
  if (withNodes) {
    std::int32_t best = 0;
    // Starting at the tolerance with a strict comparison means a node exactly that far away is not
    // taken, and the first of two equally near nodes wins.
    std::int64_t bestDistance = tolerance;
    for (const std::int32_t n : chart::model::Elements(edit).nodes().liveIndices()) {
      if (protectedFlag(edit, kChKindNode, n)) continue;
      const std::int64_t d = distance(NodePosition(edit, n), point);
      if (d < bestDistance) {
        best = n;
        bestDistance = d;
      }
    }
    const std::int32_t source = best ? sourceOf(edit, kChKindNode, best) : 0;
    if (source) {
      const SelEntry wanted{kCtxSelectNode, source, 0, active};
      // If this node is already the highlight, the mirror was restored when it became so, and
      // nothing is repeated.
      if (!(m_selection.Count() == 1 && m_selection.At(0) == wanted)) {
        restoreMirror(word);
        viewsChanged();
        highlightOnly(wanted);
      }
      return;
    }
  }
  // The last preview has to go before anything is measured: an inserted or removed vertex would
  // shift the vertex numbers and no longer match the source edge.
  restoreMirror(word);
  std::vector<std::int32_t> near;
  for (const std::int32_t edge : edges) {
    // The box test spares far edges the vertex loop below. Dead and protected edges drop out here
    // too, so callers may pass raw index ranges.
    if (IsLiveElement(edit, kChKindEdge, edge) && !protectedFlag(edit, kChKindEdge, edge) &&
        growsToContain(EdgeAt(edit, edge).box(), tolerance, point))
      near.push_back(edge);
  }
  std::int32_t bestEdge = 0, bestVertex = 0;
  std::int64_t bestDistance = tolerance;
  for (const std::int32_t edge : near) {
    const auto r = EdgeAt(edit, edge);
    // The first and last vertex are left out because they belong to nodes; an edge of two vertices
    // has nothing to offer here.
    for (std::int32_t v = 1; v + 1 < r.vertexCount(); ++v) {
      const std::int64_t d = distance(r.vertices()[v], point);
      if (d < bestDistance) {
        bestEdge = edge;
        bestVertex = v;
        bestDistance = d;
      }
    }
  }
  if (bestEdge) {
    word = pickWord(bestEdge, kPickEdge);
    // The vertex goes from the mirror, but the highlight keeps its index in the source edge, where
    // it still exists.
    ch_DeleteVertex(edit, bestEdge, bestVertex);
    const SelEntry wanted{kCtxSelectVertex, sourceOf(edit, kChKindEdge, bestEdge), bestVertex, active};
    if (!(m_selection.Count() == 1 && m_selection.At(0) == wanted)) highlightOnly(wanted);
    viewsChanged();
    return;
  }
  clearHighlight();
  // With no box near the cursor, all the given edges compete, so an insertion can be previewed
  // from farther away.
  if (near.empty()) near = edges;
  std::vector<std::uint32_t> list{0};
  for (const std::int32_t edge : near)
    if (IsLiveElement(edit, kChKindEdge, edge) && !protectedFlag(edit, kChKindEdge, edge))
      list.push_back(static_cast<std::uint32_t>(edge));
  // Slot 0 holds the count for ch_SearchEdges: edges 4 and 7 give 2, 4, 7.
  list[0] = static_cast<std::uint32_t>(list.size() - 1);
  if (list[0] == 0) return;
  std::int32_t segment = 0;
  const std::int32_t edge = ch_SearchEdges(edit, point, &segment, -1, list.data());
  if (!edge) return;
  word = pickWord(edge, kPickEdge);
  // The new vertex sits at the cursor, not on the segment, so the preview bends towards the mouse.
  ch_InsertVertex(edit, edge, segment, clampToExtent(point, active->topology));
  viewsChanged();
}

void DraskEditorDoc::dragVertex(_xy_ point) {
  _chart_* active = GetActiveChart();
  ChTopology* edit = &m_editChart->topology;
  // Each move starts again from the source's geometry. The copy is what gets zeroed, so the edge
  // stays picked.
  std::uint32_t copy = m_pickState;
  restoreMirror(copy);
  const std::int32_t mirror = pickIndex(m_pickState);
  if (!IsLiveElement(edit, kChKindEdge, mirror)) return;
  const std::int32_t source = sourceOf(edit, kChKindEdge, mirror);
  const auto r = EdgeAt(edit, mirror);
  const std::int32_t last = r.vertexCount() - 1;
  if (m_pickedVertex > last) return;
  if (m_edgeSubMode == kSubModeDiagonal && IsLiveElement(&active->topology, kChKindEdge, source)) {
    const auto s = EdgeAt(&active->topology, source);
    // Snapping is measured from the vertex's place in the active chart, so the direction refers to
    // the start of the drag and not to the last mouse position.
    if (m_pickedVertex < s.vertexCount())
      point = SnapToAxisOrDiagonal(s.vertices()[m_pickedVertex], clampToExtent(point, active->topology));
  }
  // Clamped once more, as snapping can push a point back out of the extent.
  point = clampToExtent(point, active->topology);
  if (m_pickedVertex > 0 && m_pickedVertex < last) {
    ch_MoveVertex(edit, kChKindEdge, mirror, m_pickedVertex, &point, nullptr);
  } else {
    // The end vertices follow their nodes, so dragging one means moving the node; vertex 0 is the
    // begin node.
    const std::int32_t node = m_pickedVertex == 0 ? r.beginNode() : r.endNode();
    if (node) ch_MoveNode(edit, node, point);
  }
  viewsChanged();
}

void DraskEditorDoc::dragNode(_xy_ point, std::int32_t tolerance) {
  _chart_* active = GetActiveChart();
  ChTopology* edit = &m_editChart->topology;
  const ChTopology* at = &active->topology;
  const std::int32_t mirror = pickIndex(m_pickState);
  if (!IsLiveElement(edit, kChKindNode, mirror) || protectedFlag(edit, kChKindNode, mirror)) return;
  const std::int32_t source = sourceOf(edit, kChKindNode, mirror);
  if (m_edgeSubMode == kSubModeDiagonal && IsLiveElement(at, kChKindNode, source))
    point = SnapToAxisOrDiagonal(NodePosition(at, source), clampToExtent(point, *at));
  point = clampToExtent(point, *at);
  // The mirror follows the mouse even when a merge target is near; the highlight set below is what
  // announces the merge.
  ch_MoveNode(edit, mirror, point);
  viewsChanged();
  // The nearest node is the target unless it is the dragged node's source
  // itself; only then are all nodes looked at.
  std::int32_t target = ch_NearestVertex(at, point, kChKindNode, nullptr, nullptr);
  if (target && target != source) {
    // >= matches the strict comparison in the loop below: a node exactly at the tolerance is no
    // target on either path.
    if (distance(NodePosition(at, target), point) >= tolerance) target = 0;
  } else {
    // The source keeps its old place in the active chart while its mirror is dragged, so near the
    // start of a drag it is the nearest node and would hide others within reach.
    target = 0;
    std::int64_t best = tolerance;
    for (std::int32_t n = 1; n < chart::model::Elements(at).nodes().count(); ++n) {
      if (n == source || !IsLiveElement(at, kChKindNode, n)) continue;
      const std::int64_t d = distance(NodePosition(at, n), point);
      if (d < best) {
        target = n;
        best = d;
      }
    }
  }
  if (target && !IsElementProtected(active, kChKindNode, target)) {
    // applyNodeMove merges into a highlighted node, so clearing the highlight in the other case is
    // what makes the click a plain move.
    highlightOnly({kCtxSelectNode, target, 0, active});
  } else {
    clearHighlight();
  }
}

// ---- Edit Vertex (563): clicks ---------------------------------------------------------------

void DraskEditorDoc::OnClickEditVertex(const _xy_& point, int) {
  _chart_* active = GetActiveChart();
  if (!active) return;
  RepaintBatch batch(*this);
  if (pickKind(m_pickState) == kPickNode) {
    applyNodeMove();
  } else if (pickKind(m_pickState) == kPickEdge) {
    clickPickedEdge();
  } else if (IsObjectInEdit()) {
    if (m_selection.Count() > 0 && m_selection.At(0).kind == kCtxSelectNode && m_selection.At(0).chart == active) {
      // The highlight names a node of the active chart while the drag works on its mirror; without
      // a mirror nothing is picked.
      if (const std::int32_t mirror = FindMirror(kChKindNode, m_selection.At(0).index)) {
        m_pickState = pickWord(mirror, kPickNode);
        m_pickedVertex = 0;
      }
    }
    clearHighlight();
  } else {
    pickForEditing(point);
  }
  UpdatePrompt();
}

void DraskEditorDoc::pickForEditing(const _xy_& point) {
  _chart_* active = GetActiveChart();
  const ChTopology* at = &active->topology;
  if (m_selection.Count() == 0 || m_selection.At(0).chart != active) return;
  const SelEntry picked = m_selection.At(0);
  std::vector<std::uint32_t> entries;
  if (picked.kind == kCtxSelectNode) {
    entries.push_back(pickWord(picked.index, kChKindNode));
    // Nodes lying at exactly the same coordinates cannot be told apart by the mouse, so they are
    // offered in the chooser with the highlighted one.
    const _xy_ at0 = NodePosition(at, picked.index);
    for (std::int32_t n = 1; n < chart::model::Elements(at).nodes().count(); ++n) {
      if (n == picked.index || !IsLiveElement(at, kChKindNode, n) || IsElementProtected(active, kChKindNode, n)) continue;
      const _xy_ p = NodePosition(at, n);
      if (p.x == at0.x && p.y == at0.y) entries.push_back(pickWord(n, kChKindNode));
    }
  } else if (picked.kind == kCtxSelectEdge) {
    const std::int32_t tolerance = pickTolerance(point);
    const std::int32_t own = EdgeDistance(at, picked.index, tolerance, point);
    if (own > tolerance) return;
    entries.push_back(pickWord(picked.index, kChKindEdge));
    // Other edges are offered if they are at most one view pixel farther than the highlighted one:
    // with an own distance of 12 and a tolerance of 24, the pixel is 24 / 8 = 3 and edges up to 15
    // join.
    const std::int64_t reach = std::int64_t{own} + viewPixelLength(point);
    for (std::int32_t e = 1; e < chart::model::Elements(at).edges().count(); ++e) {
      if (e == picked.index || !IsLiveElement(at, kChKindEdge, e)) continue;
      if (!EdgeAt(at, e).isConnected() || IsElementProtected(active, kChKindEdge, e)) continue;
      if (EdgeDistance(at, e, tolerance, point) <= reach) entries.push_back(pickWord(e, kChKindEdge));
    }
  } else {
    return;
  }
  const int chosen = ChooseFoundObject(entries, m_chooserStyle == 0 ? kObjectToEdit : "");
  // An answer outside the list leaves everything as it was, since no state has been changed yet.
  if (chosen < 0 || chosen >= static_cast<int>(entries.size())) return;
  const std::uint32_t kind = entries[static_cast<std::size_t>(chosen)] & 0xFF;
  const std::int32_t index = pickIndex(entries[static_cast<std::size_t>(chosen)]);
  if (!StartEditChart(kind, index)) return;
  const std::int32_t mirror = FindMirror(kind, index);
  // The mirror can be looked up only after the edit chart has been started, so a failed lookup has
  // to cancel what was just begun.
  if (!mirror) {
    CancelDrag();
    return;
  }
  clearHighlight();
  // kind is a chart kind here, while later tests compare it with kPickNode and kPickEdge, so the
  // two sets of numbers must agree.
  m_pickState = pickWord(mirror, kind);
  // No vertex yet: the next move over a picked edge searches it instead of dragging.
  m_pickedVertex = -1;
  RedrawViews(0);
}

// The picked node goes where it was dragged, or merges into the target.
void DraskEditorDoc::applyNodeMove() {
  _chart_* active = GetActiveChart();
  ChTopology* at = &active->topology;
  const ChTopology* edit = &m_editChart->topology;
  const std::int32_t mirror = pickIndex(m_pickState);
  const std::int32_t source = sourceOf(edit, kChKindNode, mirror);
  if (!IsLiveElement(at, kChKindNode, source) || !IsLiveElement(edit, kChKindNode, mirror)) return;
  {
    // The inner block closes the change log before StartModeStep begins the undo step below.
    ChangeLogBracket log(at);
    // The node's own source does not count as a target; merging a node into itself would end in
    // deleting it.
    const bool merge = m_selection.Count() > 0 && m_selection.At(0).kind == kCtxSelectNode &&
                       m_selection.At(0).chart == active && m_selection.At(0).index != source;
    if (!merge) {
      const _xy_ to = NodePosition(edit, mirror);
      if (ShowChartError(ch_MoveVertex(at, kChKindNode, source, 0, &to, nullptr)) != CH_OK) return;
    } else if (ShowChartError(mergeNodeInto(source, m_selection.At(0).index)) != CH_OK) {
      return;
    }
    clearHighlight();
    // The pick names a mirror in the edit chart, which may be dropped just below, so it is cleared
    // first.
    m_pickState = 0;
    m_pickedVertex = -1;
    // While an object is in edit its mirrors are still needed for the next pick; a single picked
    // node is finished after one move.
    if (!IsObjectInEdit()) {
      DropEditChart();
      UpdateChartPresentation(active);
    }
    afterActiveChange();
  }
  editor::UndoScope::StartModeStep(*this, "Move node");
}

// Features and edges of node go to target; node is deleted.
int DraskEditorDoc::mergeNodeInto(std::int32_t node, std::int32_t target) {
  _chart_* active = GetActiveChart();
  ChTopology* at = &active->topology;
  // The rows are gathered before the first is changed, so giving a feature a new geometry does not
  // disturb the search.
  for (const std::int32_t row : pointFeaturesOf(active, node)) {
    if (const int status = ReplaceFeatureGeometry(ch_FeatureAt(active->featureTable, row),
                                                  chMakeRef(target, kChKindNode), active);
        status != CH_OK)
      return status;
    ch_LogChange(at, kChObjectFeature, row);
  }
  for (const std::int32_t edge : EdgesAtNode(at, node)) {
    const auto r = EdgeAt(at, edge);
    // An end that is not at node is passed as -1. Merging 5 into 8 gives 8 and -1 for an edge from
    // 5 to 9, and 8 and 8 for a closed edge at 5.
    if (const int status = ch_SetEdgeGeometry(at, edge, r.beginNode() == node ? target : -1,
                                              r.endNode() == node ? target : -1, -1, nullptr, nullptr);
        status != CH_OK)
      return status;
  }
  // Comes last, when the features and edges found above no longer refer to the node.
  return ch_DeleteNode(at, node);
}

void DraskEditorDoc::clickPickedEdge() {
  _chart_* active = GetActiveChart();
  ChTopology* at = &active->topology;
  ChTopology* edit = &m_editChart->topology;
  const std::int32_t mirror = pickIndex(m_pickState);
  const std::int32_t source = sourceOf(edit, kChKindEdge, mirror);
  if (!IsLiveElement(edit, kChKindEdge, mirror) || !IsLiveElement(at, kChKindEdge, source)) return;
  // A click means one of three things: with a vertex in hand it is dropped, with a vertex
  // highlighted it is taken up, and otherwise the vertex previewed in the mirror is added to the
  // source edge.
  if (m_pickedVertex >= 0) {
    const auto r = EdgeAt(edit, mirror);
    if (m_pickedVertex >= r.vertexCount()) return;
    // Read from the mirror, so the position is the snapped and clamped one that was shown.
    const _xy_ to = r.vertices()[m_pickedVertex];
    {
      ChangeLogBracket log(at);
      if (ShowChartError(ch_MoveVertex(at, kChKindEdge, source, m_pickedVertex, &to, nullptr)) != CH_OK) return;
      afterActiveChange();
    }
    // Like every other applied change: one undo step per drag.
    editor::UndoScope::StartModeStep(*this, "Move edge");
    // Drops the vertex but keeps the edge picked, so the next vertex can be chosen at once.
    m_pickedVertex = -1;
    RefreshAtCursor();
    return;
  }
  if (m_selection.Count() == 1 && m_selection.At(0).kind == kCtxSelectVertex) {
    // The index counts in the source edge, because the mirror lacks the highlighted vertex at this
    // point; dragVertex restores the mirror before it uses the index.
    m_pickedVertex = m_selection.At(0).subIndex;
    RefreshAtCursor();
    return;
  }
  const auto r = EdgeAt(edit, mirror);
  // The mirror contains the inserted vertex: a source of 3 vertices has a mirror of 4, and its 2
  // inner points replace the source's one.
  const std::int32_t inner = std::max(0, r.vertexCount() - 2);
  const std::int32_t* depths = r.is3D() ? r.depths().data() : nullptr;
  const std::vector<_xy_> points(r.vertices().data() + (inner ? 1 : 0), r.vertices().data() + 1 + inner);
  std::vector<std::int32_t> heights;
  // Points and depths are copied out of the mirror before the active edge is rewritten; the depths
  // cover the whole edge, ends included.
  if (depths) heights.assign(depths, depths + r.vertexCount());
  bool changed = false;
  {
    ChangeLogBracket log(at);
    const int status = ch_SetEdgeGeometry(at, source, -1, -1, inner, inner ? points.data() : nullptr,
                                          depths ? heights.data() : nullptr);
    if (ShowChartError(status) != CH_OK) return;
    afterActiveChange();
    changed = true;
  }
  if (changed) editor::UndoScope::StartModeStep(*this, "Edit edge");
  RefreshAtCursor();
}

// Takes back one step at a time. Without an edit chart it leaves the mode, a picked node is let
// go, and a vertex in hand is put back with its edge still picked. A highlighted inner vertex is
// deleted from the active chart. With none of these, the picked edge is given up, and for an
// object in edit the edge input is stepped back too.
void DraskEditorDoc::rightClickEditVertex(const _xy_& point) {
  _chart_* active = GetActiveChart();
  const bool editChart = m_dragChart || (IsObjectInEdit() && m_editChart);
  if (!editChart) {
    SetEditMode(0);
    return;
  }
  if (pickKind(m_pickState) == kPickNode) {
    if (IsObjectInEdit()) {
      // For an object in edit just this node's preview is undone, as the edit chart stays in use;
      // otherwise the whole drag ends.
      restoreMirror(m_pickState);
    } else {
      CancelDrag();
    }
    clearHighlight();
    m_pickState = 0;
    m_pickedVertex = -1;
    RedrawViews(0);
    return;
  }
  if (pickKind(m_pickState) == kPickEdge) {
    if (m_pickedVertex >= 0) {
      m_pickedVertex = -1;
      // The copy takes the reset, so m_pickState still names the edge.
      std::uint32_t copy = m_pickState;
      restoreMirror(copy);
      RedrawViews(0);
      return;
    }
    ChTopology* at = &active->topology;
    const std::int32_t source = sourceOf(&m_editChart->topology, kChKindEdge, pickIndex(m_pickState));
    if (m_selection.Count() == 1 && m_selection.At(0).kind == kCtxSelectVertex &&
        IsLiveElement(at, kChKindEdge, source)) {
      const std::int32_t vertex = m_selection.At(0).subIndex;
      // The end vertices belong to nodes, so only those between them can be deleted: for 5
      // vertices, indexes 1 to 3.
      if (vertex > 0 && vertex < EdgeAt(at, source).vertexCount() - 1) {
        {
          ChangeLogBracket log(at);
          if (ShowChartError(ch_DeleteVertex(at, source, vertex)) != CH_OK) return;
          // The highlight names the vertex just deleted, so it goes before the change is passed
          // on.
          clearHighlight();
          afterActiveChange();
        }
        editor::UndoScope::StartModeStep(*this, "Delete vertex");
        RefreshAtCursor();
        return;
      }
    }
    if (!IsObjectInEdit()) {
      CancelDrag();
      m_pickState = 0;
      return;
    }
    // Also sets m_pickState to 0, so the input step below starts with nothing picked.
    restoreMirror(m_pickState);
  }
  if (IsObjectInEdit()) CancelEdgeInputStep(point, true);
}

// Holds the check for an active chart that rightClickEditVertex relies on.
void DraskEditorDoc::CancelVertexEditStep(const _xy_& point) {
  if (!GetActiveChart()) return;
  RepaintBatch batch(*this);
  rightClickEditVertex(point);
  UpdatePrompt();
}

// ---- Set Node of Edge (583) ------------------------------------------------------------------

void DraskEditorDoc::OnMoveNodeOfEdge(platform::ui::View*, int x, int y) {
  _xy_ point{};
  if (!chartPointOf(x, y, point)) return;
  RepaintBatch batch(*this);
  _chart_* active = GetActiveChart();
  const ChTopology* at = &active->topology;
  const std::int32_t tolerance = pickTolerance(point);
  // A kind of 0 means no edge has been chosen yet, so the move highlights an edge with the end
  // that would come loose. Afterwards the word names the mirror edge and the move drags that end.
  if ((m_objectInEdit & 0xFF) == 0) {
    std::int32_t segment = 0;
    const std::int32_t edge = ch_SearchEdges(at, point, &segment, tolerance, nullptr);
    if (!edge || IsElementProtected(active, kChKindEdge, edge)) {
      clearHighlight();
    } else {
      const auto r = EdgeAt(at, edge);
      const bool beginNearer = r.beginNode() && r.endNode() &&
                               distance(NodePosition(at, r.beginNode()), point) < distance(NodePosition(at, r.endNode()), point);
      // At equal distance the end node is taken. If an edge has only one of its nodes, that one is
      // shown wherever the cursor is.
      const std::int32_t node = beginNearer || !r.endNode() ? r.beginNode() : r.endNode();
      // The edge comes first because pickEdgeEnd reads entry 0 and expects an edge there.
      const std::vector<SelEntry> wanted{{kCtxSelectEdge, edge, 0, active}, {kCtxSelectNode, node, 0, active}};
      if (m_selection.Entries() != wanted) {
        m_selection.ClearAll();
        for (const SelEntry& entry : wanted) m_selection.Add(entry);
      }
    }
  } else if (m_editChart) {
    ChTopology* edit = &m_editChart->topology;
    const std::int32_t mirror = pickIndex(m_objectInEdit);
    if (!IsLiveElement(edit, kChKindEdge, mirror)) return;
    const auto r = EdgeAt(edit, mirror);
    // m_pickedVertex is 1 for the begin node and -1 for the end node, as set by pickEdgeEnd.
    const std::int32_t moving = m_pickedVertex >= 1 ? r.beginNode() : r.endNode();
    const std::int32_t node = ch_NearestVertex(at, point, kChKindNode, nullptr, nullptr);
    if (node && distance(NodePosition(at, node), point) <= tolerance) {
      // If this node is already the highlight, the mirror's end was put on it by an earlier move.
      if (!(m_selection.Count() == 1 && m_selection.At(0).index == node && m_selection.At(0).kind == kCtxSelectNode)) {
        if (moving) ch_MoveNode(edit, moving, NodePosition(at, node));
        viewsChanged();
        highlightOnly({kCtxSelectNode, node, 0, active});
      }
    } else {
      clearHighlight();
      if (moving) ch_MoveNode(edit, moving, clampToExtent(point, *at));
      viewsChanged();
    }
  }
  UpdatePrompt();
}

void DraskEditorDoc::OnClickNodeOfEdge(const _xy_& point, int) {
  _chart_* active = GetActiveChart();
  if (!active) return;
  RepaintBatch batch(*this);
  if ((m_objectInEdit & 0xFF) == 0) {
    pickEdgeEnd(point);
  } else {
    std::int32_t node = 0;
    // A highlighted node is reused as the new end; without one, a node is created at the click.
    if (m_selection.Count() > 0 && m_selection.At(0).kind == kCtxSelectNode && m_selection.At(0).chart == active) {
      node = m_selection.At(0).index;
    } else {
      ChangeLogBracket log(&active->topology);
      if (ShowChartError(ch_CreateNode(&active->topology, &node, point)) != CH_OK) return;
    }
    const std::int32_t source = sourceOf(&m_editChart->topology, kChKindEdge, pickIndex(m_objectInEdit));
    // The edit state is cleared only on success, so after an error the edge is still in hand for
    // another click.
    if (SetNodeOfEdge(source, m_pickedVertex, node) == CH_OK) {
      clearHighlight();
      CancelDrag();
      m_objectInEdit = 0;
      m_pickedVertex = 0;
      editor::UndoScope::StartModeStep(*this, "Set end node");
    }
  }
  UpdatePrompt();
}

// The edge and its moving end: the mirror's end is made its own, so
// dragging it moves no other edge of the preview.
void DraskEditorDoc::pickEdgeEnd(const _xy_& point) {
  _chart_* active = GetActiveChart();
  const ChTopology* at = &active->topology;
  if (m_selection.Count() == 0 || m_selection.At(0).kind != kCtxSelectEdge) return;
  const std::int32_t edge = m_selection.At(0).index;
  // The edge index has been read above, so the highlight can go; what the selection holds from
  // here on is a target node.
  clearHighlight();
  const auto r = EdgeAt(at, edge);
  const _xy_ first = r.vertices()[0], last = r.vertices()[r.vertexCount() - 1];
  if (r.beginNode() != r.endNode()) {
    m_pickedVertex = distance(point, first) < distance(point, last) ? 1 : -1;
  } else if (r.vertexCount() < 3) {
    m_pickedVertex = -1;
  } else {
    // A closed edge has both ends at one place, so the distances to its first and last segment
    // decide. With fewer than 3 vertices these are the same segment, and the end is taken.
    const std::int32_t toFirst = ch_PointSegmentDistance(r.vertices()[0], r.vertices()[1], point);
    const std::int32_t toLast =
        ch_PointSegmentDistance(r.vertices()[r.vertexCount() - 2], r.vertices()[r.vertexCount() - 1], point);
    m_pickedVertex = toFirst < toLast ? 1 : -1;
  }
  // Holds the active chart's edge while the edit chart is started and is replaced by the mirror's
  // index below, which the move and click handlers expect.
  m_objectInEdit = pickWord(edge, kChKindEdge);
  if (!StartEditChart(kChKindEdge, edge)) {
    m_objectInEdit = 0;
    return;
  }
  const std::int32_t mirror = FindMirror(kChKindEdge, edge);
  if (!mirror) {
    m_objectInEdit = 0;
    CancelDrag();
    return;
  }
  m_objectInEdit = pickWord(mirror, kChKindEdge);
  // Needs m_pickedVertex, set above, to know which end to free.
  detachMovingEnd(mirror);
  UpdatePrompt();
  RefreshAtCursor();
}

// Frees the end by moving the others away: the mirror keeps its node, and the other edges there
// are put on a fresh node at the same position. The picture does not change until the drag begins.
void DraskEditorDoc::detachMovingEnd(std::int32_t mirror) {
  ChTopology* edit = &m_editChart->topology;
  const auto r = EdgeAt(edit, mirror);
  const std::int32_t moving = m_pickedVertex >= 1 ? r.beginNode() : r.endNode();
  if (!moving) return;
  std::int32_t fresh = 0;
  if (ch_CreateNode(edit, &fresh, NodePosition(edit, moving)) != CH_OK) return;
  for (const std::int32_t other : EdgesAtNode(edit, moving)) {
    if (other == mirror) continue;
    const auto o = EdgeAt(edit, other);
    ch_SetEdgeGeometry(edit, other, o.beginNode() == moving ? fresh : -1, o.endNode() == moving ? fresh : -1, -1, nullptr,
                       nullptr);
  }
  const auto again = EdgeAt(edit, mirror);
  // Both ends of a closed edge still share the old node, so the moving end alone is put on the
  // fresh one and the other end stays where it is.
  if (again.beginNode() == again.endNode()) {
    ch_SetEdgeGeometry(edit, mirror, m_pickedVertex >= 1 ? fresh : -1, m_pickedVertex >= 1 ? -1 : fresh, -1, nullptr,
                       nullptr);
  }
  // An open edge that was alone at its node leaves the fresh node unused, so it is removed again.
  if (EdgesAtNode(edit, fresh).empty()) ch_DeleteNode(edit, fresh);
}

// Puts the begin node for a selector above 0 and the end node otherwise, the same sign rule as
// m_pickedVertex; the other end is passed as -1. The caller starts the undo step.
int DraskEditorDoc::SetNodeOfEdge(std::int32_t edge, int selector, std::int32_t node) {
  _chart_* active = GetActiveChart();
  if (!active) return CH_BAD_INDEX;
  ChTopology* at = &active->topology;
  ChangeLogBracket log(at);
  const int status = ShowChartError(
      ch_SetEdgeGeometry(at, edge, selector > 0 ? node : -1, selector > 0 ? -1 : node, -1, nullptr, nullptr));
  if (status != CH_OK) return status;
  // The edge's new course changes the outline of the areas built on it, so their rings are
  // reassembled and checked before the change is passed on.
  for (const std::int32_t area : areasUsingEdge(edge)) {
    ch_ReassembleArea(at, area);
    ch_CheckArea(at, area);
  }
  afterActiveChange();
  return status;
}

// The live areas that use the edge directly or through a line.
std::vector<std::int32_t> DraskEditorDoc::areasUsingEdge(std::int32_t edge) {
  std::vector<std::int32_t> areas;
  const ChTopology* at = &GetActiveChart()->topology;
  const chart::model::Elements elements(at);
  for (const std::int32_t a : elements.areas().liveIndices()) {
    bool uses = false;
    for (const ChElementRef ring : elements.areas()[a].refs()) {
      if (uses) break;
      if (RingKind(ring) == kChKindEdge) {
        uses = chRefIndex(ring) == edge;
      } else if (IsLiveElement(at, kChKindLine, chRefIndex(ring))) {
        // A line is followed one level down to its parts. The flag stops the search after the
        // first hit, so an area is listed once even if it uses the edge several times.
        for (const ChElementRef part : elements.lines()[chRefIndex(ring)].refs())
          if (!uses) uses = chRefIndex(part) == edge;
      }
    }

    if (uses) areas.push_back(a);
  }
  return areas;
}
