// Cut and Hide Contour (579): a line object (class 1652) or a bearing line
// (class 1656, turned into a line first) is picked, its shifts and end
// offsets baked into its geometry on request, cut at two places, and the
// piece between the cuts hidden within the line. The line picked is the
// document's object in edit; the first cut's node is the mode's own.

#include "editor/modes/cut_hide_mode.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "chart/algorithms/edge_splitting.h"
#include "chart/geometry/predicates.h"
#include "chart/model/attr_list.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "chart/model/topology_edit.h"
#include "codes/paperchart_codes.h"
#include "editor/attr_numbers.h"
#include "editor/drask_editor_doc.h"
#include "editor/edge_geometry.h"
#include "editor/edit_copies.h"
#include "editor/edit_step_support.h"
#include "editor/editor_settings.h"
#include "editor/element_access.h"
#include "editor/modes/mode_families.h"
#include "editor/paper_geometry.h"
#include "platform/ui/message_box.h"
#include "support/tool/tool_heap.h"

namespace editor {

using chart::model::FeatureRow;

using SelEntry = CtxSelectionSet::Entry;

namespace {

// A cursor that is no resource: the view shows its default editing cursor.
constexpr int kCursorCutHideAccept = 10579;
constexpr double kRadiansPerDegree = 0.017453292519943295;
// A reference of the line that carries this bit makes reduceLine() give up with kInvisiblePart.
constexpr std::uint32_t kRefHidden = 0x40;
constexpr std::uint32_t kDeleteLineWithParts = 7;
constexpr std::uint32_t kDeleteLineFully = 15;
constexpr const char* kConvertBearing = "Bearing will be converted to Line... Continue?";
constexpr const char* kNoRadius = "Bearing line has no Radius";
constexpr const char* kBearingOutside =
    "Bearing is out of the chart border... You have to expand chart border before operation.";
constexpr const char* kCannotCreate = "Cannot create object";
constexpr const char* kReduce = "Line contains shifts and/or offsets. Reduce them?";
constexpr const char* kInvisiblePart =
    "Part of this Line is invisible... You should split multiline before Cut & Hide operation.";
constexpr const char* kGaps = "This Line contains gaps... You should split multiline before Cut & Hide operation.";
constexpr const char* kLineOutside = "Line is out of chart border";
// Copied from a bearing to the line that replaces it, in this order.
constexpr std::int16_t kBearingAttributes[] = {paper_chart::kAttrDrawingStyle,
                                               paper_chart::kAttrColour,
                                               paper_chart::kAttrLineWidthOrParagraphFrameWidth,
                                               paper_chart::kAttrRoadRow,
                                               paper_chart::kAttrLineWidth,
                                               paper_chart::kAttrHiddenMark,
                                               paper_chart::kAttrClassNumberOrDrawingPriority,
                                               paper_chart::kAttrDirectionOfPassage,
                                               paper_chart::kAttrInformation,
                                               paper_chart::kAttrSourceTags,
                                               paper_chart::kAttrJunctionMark};

const std::uint8_t* valueOf(const ChFeature* f, std::int16_t code, std::uint8_t* type) {
  return ch_FindAttrValue(ch_GetFeatureAttrList(f), code, type);
}

// With present the caller can tell a missing attribute from a stored number. Callers that leave it
// out take whatever DecodeAttrNumber() gives for a null pointer and type 0.
double realOf(const ChFeature* f, std::int16_t code, bool* present = nullptr) {
  std::uint8_t type = 0;
  const std::uint8_t* v = valueOf(f, code, &type);
  if (present) *present = v != nullptr;
  return DecodeAttrNumber(v, type);
}

// The fraction is dropped toward zero, so 2.9 gives 2 and -2.9 gives -2. The value must fit in 32
// bits, since the cast is undefined beyond that range.
std::int32_t truncated(double v) { return static_cast<std::int32_t>(v); }

// Where a line reference starts and ends in the line's direction.
std::int32_t refStart(const ChTopology* t, ChElementRef ref) {
  // An edge stored from node 5 to node 9 but referenced reversed starts at 9 here and ends at 5 in
  // refEnd().
  const auto e = EdgeAt(t, chRefIndex(ref));
  return (ref & kChRefReversed) ? e.endNode() : e.beginNode();
}
std::int32_t refEnd(const ChTopology* t, ChElementRef ref) {
  const auto e = EdgeAt(t, chRefIndex(ref));
  return (ref & kChRefReversed) ? e.beginNode() : e.endNode();
}

// Returns a copy of the references, so a caller can change the list or edit the line while it
// still walks the old order.
std::vector<ChElementRef> refsOfLine(const ChTopology* t, std::int32_t line) {
  const auto r = chart::model::Elements(t).lines()[line];
  return {r.refs().begin(), r.refs().end()};
}

// Two vertices on the same node leave no length between them. A closed loop also begins and ends
// on one node, but it has more than two vertices and so does not count.
bool zeroLengthPiece(const ChTopology* t, std::int32_t edge) {
  const auto e = EdgeAt(t, edge);
  return e.vertexCount() == 2 && e.beginNode() == e.endNode();
}

// The live connected edge joining the two nodes (either way), searched
// from the last; 0 when none.
std::int32_t edgeJoining(const ChTopology* at, std::int32_t a, std::int32_t b) {
  // Two edges can join the same pair of nodes, for instance around a loop. The descending search
  // then returns the one with the highest index.
  for (const std::int32_t e : chart::model::Elements(at).edges().liveIndicesDescending()) {
    const auto r = EdgeAt(at, e);
    if (!r.isConnected()) continue;
    if ((r.beginNode() == a && r.endNode() == b) || (r.beginNode() == b && r.endNode() == a)) return e;
  }
  return 0;
}

}  // namespace

// Takes the edge out of the lines first and deletes it last, so a shortened line is not left with
// a reference to a deleted edge. The result is that of ch_DeleteEdge().
int RemoveEdgeFromLines(ChTopology* t, std::int32_t edge) {
  for (const std::int32_t line : chart::model::Elements(t).lines().liveIndices()) {
    std::vector<ChElementRef> refs = refsOfLine(t, line);
    const std::size_t before = refs.size();
    // Repeated references to the edge within one line go together. References with the kChKindArea
    // bits stay, because their index does not count as an edge number here.
    refs.erase(std::remove_if(refs.begin(), refs.end(),
                              [&](ChElementRef r) { return chRefIndex(r) == edge && !(r & kChKindArea); }),
               refs.end());
    // A line whose references have all gone is not rewritten, so ch_EditLine() is not called with
    // an empty list. Lines that did not use the edge are left alone.
    if (refs.size() != before && !refs.empty()) ch_EditLine(t, line, static_cast<std::int32_t>(refs.size()), refs.data());
  }
  return ch_DeleteEdge(t, edge);
}

// ---- Picking -------------------------------------------------------------------------------------

CutHideMode::CutHideMode(DraskEditorDoc& doc) : EditMode(doc, kModeCutHideContour) {}

void CutHideMode::showPrompt() {
  // The count alone tells the highlights apart: move() selects one entry for a node, two for an
  // edge with a vertex and three for an edge with both ends of a segment. cutAtHighlight() relies
  // on the same counts.
  const int count = selectedCount();
  if (!doc().IsObjectInEdit()) prompt(kSelectObjectToEdit);
  else if (count == 3) prompt({"L - Split edge between vertexes;  R - Cancel;", 205});
  else if (count == 2) prompt({"L - Split edge in highlighted vertex;  R - Cancel;", 179});
  else if (count == 1) prompt({"L - Select highlighted node;  R - Cancel;", 180});
  else prompt({"L - Select edge to split;  R - Accept;", kCursorCutHideAccept});
}

// The word holds the kind in its low byte and the row plus one above it, so that row 0 differs
// from nothing in edit. Row 4 is stored as 5 in the upper bits and comes back as 4; a zero word
// gives -1.
std::int32_t CutHideMode::cutRow() const {
  const std::uint32_t word = doc().GetObjectInEdit();
  return (word & 0xFF) == kChObjectFeature ? static_cast<std::int32_t>(word >> 8) - 1 : -1;
}

// Returns false when no line is in edit, as there is then no step to drop. Otherwise the line, the
// first cut's node and the highlight are let go; splits already made are not undone here.
bool CutHideMode::dropStep(const _xy_&) {
  if (!doc().IsObjectInEdit()) return false;
  doc().SetObjectInEdit(0);
  m_firstCutNode = 0;
  doc().Selection().ClearAll();
  doc().RedrawViews(0);
  doc().UpdatePrompt();
  return true;
}

// Without a line in edit the click picks one at the point. With one, the click acts on what move()
// last highlighted, and the point serves just to place a cut within a segment.
void CutHideMode::click(const _xy_& point) {
  if (!doc().GetActiveChart()) return;
  DraskEditorDoc::RepaintBatch batch(doc());
  if (!doc().IsObjectInEdit()) {
    pickLineToCut(point);
  } else {
    doc().BeginWaitCursor();
    cutAtHighlight(point);
    doc().EndWaitCursor();
  }
  doc().UpdatePrompt();
}

// Ends with the line in edit and no first cut, or leaves the mode without a line when nothing
// fits, the user declines or a conversion fails.
void CutHideMode::pickLineToCut(const _xy_& point) {
  _chart_* active = doc().GetActiveChart();
  std::vector<std::uint32_t> found, offered;
  doc().FindEditableObjectsAtPoint(active, point, found);
  for (const std::uint32_t entry : found) {
    const ChFeature* f = ch_FeatureAt(active->featureTable, chRefIndex(entry));
    // An entry whose row yields no feature gets code 0, which matches neither class and so is not
    // offered.
    const int code = f ? ch_GetFeatureCode(f) : 0;
    if (code == paper_chart::kClassLineObject || code == paper_chart::kClassBearingLine)
      offered.push_back(static_cast<std::uint32_t>(chRefIndex(entry)) << 8 | kChObjectFeature);
  }
  if (offered.empty()) return;
  const int chosen = doc().ChooseFoundObject(offered, doc().GetChooserStyle() == 0 ? "Object to edit" : "");
  if (chosen < 0 || chosen >= static_cast<int>(offered.size())) return;
  // The words offered to the chooser hold the plain row above the kind byte, unlike the word for
  // the object in edit, which holds the row plus one.
  std::int32_t row = static_cast<std::int32_t>(offered[static_cast<std::size_t>(chosen)] >> 8);
  const ChFeature* f = ch_FeatureAt(active->featureTable, row);
  // The numbers are truncated before they are scaled, so a shift of 0.7 counts as none. The four
  // variables are then converted in place, and everything below works in chart units.
  std::int32_t sx = truncated(realOf(f, kPcAttrShiftX)), sy = truncated(realOf(f, kPcAttrShiftY));
  std::int32_t so = truncated(realOf(f, paper_chart::kAttrOffsetFromLineStart)),
               eo = truncated(realOf(f, paper_chart::kAttrOffsetFromLineEnd));
  doc().PaperToChartOffset(point, &sx, &sy);
  doc().PaperToChartOffset(point, &so, &eo);
  if (ch_GetFeatureCode(f) == paper_chart::kClassBearingLine) {
    row = bearingToLine(row, so, eo);
    if (row < 0) return;
  } else if (sx != 0 || sy != 0 || so != 0 || eo != 0) {
    // Yes bakes the shifts and offsets into the geometry, and the pick ends if that fails. No
    // keeps them and cuts the line as it is stored, while Cancel drops the pick.
    const int answer =
        platform::ui::messageBox(kReduce, {}, platform::ui::kYesNoCancel | platform::ui::kIconQuestion);
    if (answer == platform::ui::kIdCancel) return;
    if (answer == platform::ui::kIdYes && !reduceLine(row, sx, sy, so, eo)) return;
  }
  doc().SetObjectInEdit(static_cast<std::uint32_t>(row + 1) << 8 | kChObjectFeature);
  m_firstCutNode = 0;
  doc().RefreshAtCursor();
}

// The bearing becomes a line object from its node (or its starting offset)
// over its radius; its attributes and links go with it. The new row, or -1.
std::int32_t CutHideMode::bearingToLine(std::int32_t row, std::int32_t startOffset, std::int32_t endOffset) {
  _chart_* active = doc().GetActiveChart();
  ChTopology* at = &active->topology;
  ChFeatureTable* table = active->featureTable;
  const ChFeature* bearing = ch_FeatureAt(table, row);
  if (platform::ui::messageBox(kConvertBearing, {}, platform::ui::kYesNo | platform::ui::kIconQuestion) !=
      platform::ui::kIdYes)
    return -1;
  bool hasRadius = false;
  const double radius = realOf(bearing, paper_chart::kAttrRadiusOfBearingLineOrSector, &hasRadius);
  // A missing radius is refused, since the line's length cannot be worked out without it.
  if (!hasRadius) {
    platform::ui::messageBox(kNoRadius, {}, platform::ui::kOk | platform::ui::kIconError);
    return -1;
  }
  if (!FeatureRow(bearing).hasGeometry() || FeatureRow(bearing).geometryElementKind() != kChKindNode) return -1;
  const std::int32_t own = FeatureRow(bearing).geometryIndex();
  const _xy_ at0 = NodePosition(at, own);
  // Orientation 0 points toward smaller y, and 90 degrees toward larger x. From a node at (5000,
  // 5000) with orientation 0 and a length of 800, the end falls at (5000, 4200).
  const double a = realOf(bearing, paper_chart::kAttrOrientation) * kRadiansPerDegree;
  // Both ends are measured from the bearing's node. With radius 1000, start offset 100 and end
  // offset -200, the line runs from 100 to 800 along the bearing.
  const double length = radius + endOffset;
  std::int32_t end = 0;
  const int made = ch_CreateNode(at, &end, {truncated(at0.x + length * std::sin(a)), truncated(at0.y - length * std::cos(a))});
  // This result gets the message about the chart border; other failures go through
  // ShowChartError().
  if (made == 11) {
    platform::ui::messageBox(kBearingOutside, {}, platform::ui::kOk | platform::ui::kIconError);
    return -1;
  }
  if (ShowChartError(made) != CH_OK) return -1;
  ChangeLogBracket log(at);
  // Without a start offset the bearing's own node becomes the start of the line, and no second
  // node is made on the same spot.
  std::int32_t start = own;
  if (startOffset != 0 &&
      ch_CreateNode(at, &start, {at0.x + truncated(startOffset * std::sin(a)), at0.y - truncated(startOffset * std::cos(a))}) !=
          CH_OK) {
    ch_DeleteNode(at, end);
    return -1;
  }
  std::int32_t edge = 0, line = 0;
  bool built = ch_CreateEdge(at, &edge, start, end, 0, nullptr, nullptr) == CH_OK;
  if (built) {
    const ChElementRef ref = chMakeRef(edge, 0);
    built = ch_CreateLine(at, &line, 1, &ref) == CH_OK;
  }
  if (!built) {
    // The edge goes before the nodes it joins.
    if (edge) ch_DeleteEdge(at, edge);
    ch_DeleteNode(at, end);
    // When the bearing's own node serves as the start it must survive, because the bearing still
    // stands on it. A start node made above is removed.
    if (start != own) ch_DeleteNode(at, start);
    return -1;
  }
  DictHandle* dictionary = FeatureDictionary(table, bearing);
  ChFeature* replacement = ch_CreateFeature(paper_chart::kClassLineObject, table, dictionary);
  const ChElementRef geometry = chMakeRef(line, kChKindLine);
  if (!replacement || ReplaceFeatureGeometry(replacement, geometry, active) != CH_OK) {
    if (replacement) ch_DeleteFeature(active, ch_FeatureRow(table, replacement));
    ch_DeleteElement(at, kChKindLine, line, kDeleteLineFully);
    platform::ui::messageBox(kCannotCreate, {}, platform::ui::kOk | platform::ui::kIconError);
    return -1;
  }
  const std::int32_t newRow = ch_FeatureRow(table, replacement);
  // Pointers into the feature table are not kept across changes to it. Both features are fetched
  // again by row number here and after each attribute set below.
  bearing = ch_FeatureAt(table, row);
  for (const std::int16_t code : kBearingAttributes) {
    std::uint8_t type = 0;
    const std::uint8_t* value = valueOf(bearing, code, &type);
    // An attribute the bearing lacks is skipped, so the new line does not receive an empty value
    // for it.
    if (!value) continue;
    // The bearing's line width is the new line's 1662.
    const std::int16_t target = code == paper_chart::kAttrLineWidth ? kPcAttrSpaceX : code;
    ch_EditSetAttr(replacement, target, value, dictionary, table, kChSetReplace);
    replacement = ch_FeatureAt(table, newRow);
    bearing = ch_FeatureAt(table, row);
  }
  // The links must be copied while the bearing still exists, as they are read from its row. Both
  // rows are logged before the deletion as well, and newRow has to stay valid after it because the
  // caller puts that row in edit.
  copyBearingLinks(row, newRow);
  ch_LogChange(at, kChObjectFeature, newRow);
  ch_LogChange(at, kChObjectFeature, row);
  ch_DeleteFeature(active, row);
  doc().RefreshTree();
  return newRow;
}

// Peer links stay peer links; a link of role 2 becomes one from the other
// feature to the line with role 4, one of role 4 one from the line.
void CutHideMode::copyBearingLinks(std::int32_t bearing, std::int32_t line) {
  ChFeatureTable* table = doc().GetActiveChart()->featureTable;
  const ChFeature* f = ch_FeatureAt(table, bearing);
  const std::uint32_t* links = ch_GetFeatureLinks(f, table);
  // The links are copied out first because adding links changes the table the original list
  // belongs to. A feature without links leaves the copy empty.
  std::vector<std::uint32_t> copy;
  if (links) copy.assign(links, links + FeatureRow(f).linkCount());
  for (const std::uint32_t link : copy) {
    // A link word holds the other feature's row above its role byte: 0x0502 means row 5 with role
    // 2, and becomes a link from row 5 to the line with role 4. Roles other than 1, 2 and 4 are
    // not carried over.
    const auto other = static_cast<std::int32_t>(link >> 8);
    switch (link & 0xFF) {
      case 1: ch_AddFeatureLink(line, other, 1, table); break;
      case 2: ch_AddFeatureLink(other, line, 4, table); break;
      case 4: ch_AddFeatureLink(line, other, 4, table); break;
      default: break;
    }
  }
}

// The line's geometry becomes what is drawn; its shifts and offsets go.
bool CutHideMode::reduceLine(std::int32_t row, std::int32_t sx, std::int32_t sy, std::int32_t so, std::int32_t eo) {
  _chart_* active = doc().GetActiveChart();
  ChTopology* at = &active->topology;
  ChFeature* f = ch_FeatureAt(active->featureTable, row);
  if (FeatureRow(f).geometryElementKind() != kChKindLine) return false;
  const std::int32_t old = FeatureRow(f).geometryIndex();
  const std::vector<ChElementRef> refs = refsOfLine(at, old);
  // The line is rebuilt as one continuous edge, so it must be one visible run. A hidden piece
  // would become visible again and a gap would be bridged. If one reference ends at node 7, the
  // next has to start at node 7.
  for (std::size_t i = 0; i < refs.size(); ++i) {
    if (refs[i] & kRefHidden) {
      platform::ui::messageBox(kInvisiblePart, {}, platform::ui::kOk | platform::ui::kIconWarning);
      return false;
    }
    if (i > 0 && refStart(at, refs[i]) != refEnd(at, refs[i - 1])) {
      platform::ui::messageBox(kGaps, {}, platform::ui::kOk | platform::ui::kIconWarning);
      return false;
    }
  }
  std::int32_t count = 0;
  _xy_* drawn = paper::DrawnLinePoints(sx, sy, so, eo, &count, old, *at);
  if (!drawn) return false;
  // The points are copied and the heap block is freed at once, so the early returns below have
  // nothing to release.
  std::vector<_xy_> points(drawn, drawn + count);
  Tool_HeapFree(Tool_ProcessHeap(), drawn);
  // Shifts can carry the line past the chart's limits. The points are tested before any node is
  // created, so a refusal here leaves the chart unchanged; a point exactly on the limit passes.
  for (const _xy_& p : points) {
    if (p.x < at->xmin || p.x > at->xmax || p.y < at->ymin || p.y > at->ymax) {
      platform::ui::messageBox(kLineOutside, {}, platform::ui::kOk | platform::ui::kIconError);
      return false;
    }
  }
  // An edge needs a point for each end. This also keeps the unsigned subtraction of 2 below from
  // wrapping around.
  if (points.size() < 2) return false;
  ChangeLogBracket log(at);
  std::int32_t first = 0, last = 0, edge = 0, line = 0;
  if (ShowChartError(ch_CreateNode(at, &first, points.front())) != CH_OK) return false;
  if (ShowChartError(ch_CreateNode(at, &last, points.back())) != CH_OK) return false;
  // The first and last points become nodes, and the rest become the edge's inner vertices. Five
  // points give three inner ones starting at the second, while two points give none and a null
  // pointer.
  const auto inner = static_cast<std::int32_t>(points.size() - 2);
  if (ShowChartError(ch_CreateEdge(at, &edge, first, last, inner, inner ? points.data() + 1 : nullptr, nullptr)) != CH_OK)
    return false;
  const ChElementRef ref = chMakeRef(edge, 0);
  if (ShowChartError(ch_CreateLine(at, &line, 1, &ref)) != CH_OK) return false;
  DictHandle* dictionary = FeatureDictionary(active->featureTable, f);
  // The new geometry already includes these values, so leaving the attributes in place would apply
  // them a second time when the line is drawn.
  for (const std::int16_t code :
       {kPcAttrShiftX, kPcAttrShiftY, paper_chart::kAttrOffsetFromLineStart, paper_chart::kAttrOffsetFromLineEnd}) {
    ch_EditDeleteAttr(f, code, dictionary, active->featureTable);
    f = ch_FeatureAt(active->featureTable, row);
  }
  // The feature receives its new line before the old one is deleted, so it does not refer to a
  // deleted line in between.
  ReplaceFeatureGeometry(f, chMakeRef(line, kChKindLine), active);
  ch_DeleteElement(at, kChKindLine, old, kDeleteLineWithParts);
  ch_LogChange(at, kChObjectFeature, row);
  doc().RefreshTree();
  doc().RedrawViews(1);
  return true;
}

// ---- Highlighting ----------------------------------------------------------------------------------

void CutHideMode::move(platform::ui::View*, const _xy_& viewPoint) {
  _chart_* active = doc().GetActiveChart();
  const std::int32_t row = cutRow();
  _xy_ point{};
  // With no line in edit, or a pointer position that does not map to the chart, the highlight
  // stays as it was.
  if (!active || row < 0 || !doc().ViewPointToChart(viewPoint, point)) return;
  const ChFeature* f = ch_FeatureAt(active->featureTable, row);
  if (!f || !FeatureRow(f).hasGeometry() || FeatureRow(f).geometryElementKind() != kChKindLine) return;
  DraskEditorDoc::RepaintBatch batch(doc());
  const ChTopology* at = &active->topology;
  const std::int32_t tolerance = doc().pickTolerance(point);
  const std::vector<ChElementRef> refs = refsOfLine(at, FeatureRow(f).geometryIndex());
  std::vector<std::int32_t> nodes;
  // Node 0 means none and is left out, and a node the line passes twice is listed once. The start
  // of the first reference plus the end of each reference covers every node of a continuous line.
  auto note = [&](std::int32_t n) {
    if (n && std::find(nodes.begin(), nodes.end(), n) == nodes.end()) nodes.push_back(n);
  };
  if (!refs.empty()) note(refStart(at, refs.front()));
  for (const ChElementRef r : refs) note(refEnd(at, r));

  std::int32_t hitEdge = 0, hitVertex = 0;
  // Starting at the largest value lets the first segment measured become the candidate, however
  // far the pointer is from it. Segments have no tolerance, unlike vertices and nodes.
  std::int64_t best = INT64_MAX;
  bool vertexHit = false;
  for (const ChElementRef r : refs) {
    const std::int32_t edge = chRefIndex(r);
    const auto e = EdgeAt(at, edge);
    // Once the first cut is made, just the edges that touch its node qualify. A second cut in such
    // an edge leaves one single edge between the two cuts, which is what edgeJoining() looks for.
    if (m_firstCutNode && e.beginNode() != m_firstCutNode && e.endNode() != m_firstCutNode) continue;
    if (e.vertexCount() < 2) continue;
    if (!vertexHit) {
      const std::int64_t d = ch_PointSegmentDistance(e.vertices()[0], e.vertices()[1], point);
      if (d < best) {
        best = d;
        hitEdge = edge;
        hitVertex = 0;
      }
    }
    // The first and last vertices are the edge's nodes and are judged separately below. For four
    // vertices, v takes 1 and 2 and covers segments 1-2 and 2-3, after segment 0-1 was measured
    // above.
    for (std::int32_t v = 1; v + 1 < e.vertexCount(); ++v) {
      const std::int64_t dv = ch_PointDistance(e.vertices()[v], point);
      // The first vertex within the tolerance wins even over a nearer segment, which makes an
      // existing vertex easy to hit. A later vertex must then be nearer than the best distance so
      // far.
      if (dv <= tolerance && (!vertexHit || dv < best)) {
        vertexHit = true;
        best = dv;
        hitEdge = edge;
        hitVertex = v;
      }
      const std::int64_t ds = ch_PointSegmentDistance(e.vertices()[v], e.vertices()[v + 1], point);
      if (ds < best) {
        best = ds;
        hitEdge = edge;
        hitVertex = v;
      }
    }
  }
  std::int32_t nodeHit = 0;
  std::int64_t nodeBest = tolerance;
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    const std::int32_t n = *it;
    // For the second cut a node counts only if some edge joins it directly to the first one, since
    // the piece to hide must be a single edge. The first node itself cannot be chosen again.
    if (m_firstCutNode && (n == m_firstCutNode || edgeJoining(at, m_firstCutNode, n) == 0)) continue;
    if (EdgesAtNode(at, n).empty()) continue;
    const std::int64_t d = ch_PointDistance(NodePosition(at, n), point);
    // The nodes are walked from the end of the line and an equal distance replaces the earlier
    // find, so in a tie the node listed nearer the line's start wins.
    if (d <= tolerance && d <= nodeBest) {
      nodeHit = n;
      nodeBest = d;
    }
  }
  std::vector<SelEntry> wanted;
  // A node within the tolerance takes precedence over a vertex or segment, however near those are,
  // as cutting there needs no split.
  if (nodeHit) {
    wanted = {{kCtxSelectNode, nodeHit, 0, active}};
  } else if (hitEdge && vertexHit) {
    wanted = {{kCtxSelectEdge, hitEdge, 0, active}, {kCtxSelectVertex, hitEdge, hitVertex, active}};
  } else if (hitEdge) {
    // The order of the entries matters: cutAtHighlight() takes the edge from the first entry and
    // the vertex from the second, which for a segment must be its lower vertex.
    wanted = {{kCtxSelectEdge, hitEdge, 0, active},
              {kCtxSelectVertex, hitEdge, hitVertex, active},
              {kCtxSelectVertex, hitEdge, hitVertex + 1, active}};
  }
  if (wanted.empty()) {
    if (doc().Selection().Count() > 0) doc().Selection().ClearAll();
  } else if (doc().Selection().Entries() != wanted) {
    // The selection is rebuilt just when the target changes, so moving the pointer along the same
    // segment does not start the band again.
    doc().Selection().ClearAll();
    for (const SelEntry& entry : wanted) doc().Selection().Add(entry);
    if (wanted.size() == 3) doc().Selection().StartBand(0, nullptr, kBandSegment);
  }
  doc().UpdatePrompt();
}

// ---- Cutting ------------------------------------------------------------------------------------

void CutHideMode::cutAtHighlight(const _xy_& point) {
  const int count = doc().Selection().Count();
  if (count == 0) return;
  std::int32_t node = 0;
  if (count == 1) {
    // The index is read before the selection is cleared, because the entry is gone afterwards. The
    // same holds for the edge and vertex below.
    node = doc().Selection().At(0).index;
    doc().Selection().ClearAll();
  } else {
    const std::int32_t edge = doc().Selection().At(0).index;
    const std::int32_t vertex = doc().Selection().At(1).subIndex;
    doc().Selection().ClearAll();
    // When the split yields no usable cut, the click ends here and a first cut already made stays
    // remembered.
    if (!splitForCut(edge, vertex, count == 3, point, node)) return;
  }
  // A failed split delivers node 0, which leaves the mode still waiting for its first cut.
  if (!m_firstCutNode) {
    m_firstCutNode = node;
    return;
  }
  const std::int32_t piece = edgeJoining(&doc().GetActiveChart()->topology, m_firstCutNode, node);
  // The pair is finished whether or not a piece is found, so the next cut begins a new pair. The
  // line stays in edit for it.
  m_firstCutNode = 0;
  if (!piece) return;
  doc().toggleEdgeReference(cutRow(), piece);
}

// Splits the edge for a cut; false when the click ends there. node gets the
// cut's node (0 when the split failed).
bool CutHideMode::splitForCut(std::int32_t edge, std::int32_t vertex, bool between, const _xy_& point,
                                 std::int32_t& node) {
  _chart_* active = doc().GetActiveChart();
  ChTopology* at = &active->topology;
  ChangeLogBracket log(at);
  const auto e = EdgeAt(at, edge);
  // The end nodes are noted before the split, because afterwards the original edge ends at the new
  // node.
  const std::int32_t ends[2] = {e.beginNode(), e.endNode()};
  _xy_ where{};
  // The cut point is taken from the segment's vertices before the split changes the edge. For a
  // cut at an existing vertex no point is passed, and the vertex number alone says where to split.
  if (between) where = NearestPointOnSegment(point, e.vertices()[vertex], e.vertices()[vertex + 1]);
  const std::int32_t second = ch_SplitEdgeAt(active, at, edge, vertex, between ? &where : nullptr);
  if (second == 0) {
    doc().RefreshTree();
    node = 0;
    return true;
  }
  // A cut that falls on an end of the edge can leave a piece without length. That piece is taken
  // out of the lines and deleted, and no cut is counted.
  if (zeroLengthPiece(at, second)) {
    RemoveEdgeFromLines(at, second);
    doc().RefreshTree();
    return false;
  }
  doc().logUsersUnlessFullTopology(kChKindEdge, edge);
  doc().SetModifiedFlag(true);
  doc().UpdateChartPresentation(active);
  doc().RedrawViews(0);
  // The same test for the other half, the part that kept the original edge number.
  if (zeroLengthPiece(at, edge)) {
    RemoveEdgeFromLines(at, edge);
    doc().RefreshTree();
    return false;
  }
  doc().RefreshTree();
  const auto made = EdgeAt(at, second);
  // The new node is the end of the second piece that the edge did not have before. If edge 4-9
  // gives a second piece 12-9, its begin node 12 is new; if the piece is stored as 9-12, the end
  // node is taken instead.
  node = (made.beginNode() == ends[0] || made.beginNode() == ends[1]) ? made.endNode() : made.beginNode();
  return true;
}

}  // namespace editor
