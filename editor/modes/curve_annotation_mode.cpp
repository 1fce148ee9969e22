// Drag curve annotation (587): a depth figure written into a depth contour
// (a class-1655 sounding over contour pieces that the class-1652 contours
// hide) is moved along or onto another contour. The old pieces are shown
// again and merged back, the new ones cut out of the contour under the
// figure and hidden there. The sounding picked is the document's pick
// state; its drag copy is in the edit chart.

#include "editor/modes/curve_annotation_mode.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "chart/algorithms/edge_merging.h"
#include "chart/algorithms/edge_splitting.h"
#include "chart/algorithms/line_masking.h"
#include "chart/geometry/ring_assembly.h"
#include "chart/geometry/rings.h"
#include "chart/geometry/spatial_search.h"
#include "chart/model/attr_list.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_users.h"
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
#include "editor/undo_scope.h"
#include "platform/ui/message_box.h"
#include "support/tool/tool_heap.h"

namespace editor {

using chart::model::FeatureRow;


namespace {

// A sounding's depth, the figure it shows.
constexpr std::int16_t kAttrFigureValue = paper_chart::kAttrTextScale;
constexpr double kDigitHalfLength = 75;
constexpr double kHalfHeight = 50;

const ChFeature* liveFeature(_chart_* chart, std::int32_t row) {
  ChFeatureTable* table = chart ? chart->featureTable : nullptr;
  return chart::model::FeatureRows(table).isLive(row) ? ch_FeatureAt(table, row) : nullptr;
}

// Accepts a null feature, so the result of liveFeature can be passed straight in.
bool lineGeometry(const ChFeature* f) {
  return f && FeatureRow(f).hasGeometry() && FeatureRow(f).geometryElementKind() == kChKindLine;
}

const std::uint8_t* figureValue(const ChFeature* f, std::int16_t code, std::uint8_t* type) {
  return ch_FindAttrValue(ch_GetFeatureAttrList(f), code, type);
}

// Leaves out untouched when the attribute is missing. pickSounding relies on this for its default
// font size of 7.
bool realValue(const ChFeature* f, std::int16_t code, double& out) {
  std::uint8_t type = 0;
  const std::uint8_t* v = figureValue(f, code, &type);
  if (!v) return false;
  out = DecodeAttrNumber(v, type);
  return true;
}

std::string figureText(const ChFeature* f, std::int16_t code) {
  std::uint8_t type = 0;
  const std::uint8_t* v = figureValue(f, code, &type);
  if (!v || type != kChAttrText) return {};
  const char* chars = reinterpret_cast<const char*>(v);
  return std::string(chars, strnlen(chars, 256));
}

// Returns a copy, so callers can go on using the list while they edit the line it came from.
std::vector<ChElementRef> lineReferences(const ChTopology* t, std::int32_t line) {
  const auto r = chart::model::Elements(t).lines()[line];
  return {r.refs().begin(), r.refs().end()};
}

// A reversed reference walks its edge from end to begin, so its start is the edge's end node.
// endNodeOf mirrors this.
std::int32_t startNodeOf(const ChTopology* t, ChElementRef ref) {
  const auto e = EdgeAt(t, chRefIndex(ref));
  return (ref & kChRefReversed) ? e.endNode() : e.beginNode();
}
std::int32_t endNodeOf(const ChTopology* t, ChElementRef ref) {
  const auto e = EdgeAt(t, chRefIndex(ref));
  return (ref & kChRefReversed) ? e.beginNode() : e.endNode();
}

// The positions of the run (references joined end to start) holding the edge.
std::vector<std::int32_t> runHolding(const ChTopology* t, const std::vector<ChElementRef>& refs, std::int32_t edge) {
  std::vector<std::int32_t> run;
  bool found = false;
  for (std::size_t i = 0; i < refs.size(); ++i) {
    // A break between neighbours closes the current run: if it held the edge the search is over,
    // otherwise collecting starts anew. With positions 0 and 1 joined, a gap, then 2, 3 and 4
    // joined, an edge at position 3 gives 2, 3, 4.
    if (i > 0 && startNodeOf(t, refs[i]) != endNodeOf(t, refs[i - 1])) {
      if (found) break;
      run.clear();
    }
    run.push_back(static_cast<std::int32_t>(i));
    found |= chRefIndex(refs[i]) == edge;
  }
  return found ? run : std::vector<std::int32_t>{};
}

// Whether the first edge of the line of the edit chart's first feature has
// different begin and end positions (a sounding being dragged has a place).
bool dragLineHasLength(_chart_* editChart) {
  ChFeatureTable* table = editChart ? editChart->featureTable : nullptr;
  const chart::model::Elements elements(editChart ? &editChart->topology : nullptr);
  ChFeature* feature = table ? ch_NextFeature(table, nullptr) : nullptr;
  if (!feature || !elements.present() || (FeatureRow(feature).geometry() & kChKindLine) == 0) return false;
  const std::int32_t line = FeatureRow(feature).geometryIndex();
  if (!elements.lines().contains(line) || elements.lines()[line].refs().empty()) return false;
  const std::int32_t edge = chRefIndex(elements.lines()[line].refs()[0]);
  if (!elements.edges().contains(edge)) return false;
  const auto vertices = elements.edges()[edge].vertices();
  // move puts both ends at the cursor when no contour is near, so equal ends mean that the figure
  // has no place yet.
  return vertices.size() >= 2 && !(vertices.front() == vertices.back());
}

}  // namespace

// ---- Picking --------------------------------------------------------------------------------------

CurveAnnotationMode::CurveAnnotationMode(DraskEditorDoc& doc) : EditMode(doc, kModeDragCurveAnnotation) {}

void CurveAnnotationMode::showPrompt() {
  if (doc().GetPickState() == 0) prompt({"L - Select sounding to move;  R - Cancel;", 182});
  else if (dragLineHasLength(doc().GetEditChart())) prompt({"L - Accept new location;  R - Cancel;", 204});
  else prompt({"L - Select edge to set sounding;  R - Cancel;", 203});
}

// Returns false when there is no drag to give up here; otherwise the drag is cancelled and the
// step counts as handled.
bool CurveAnnotationMode::dropStep(const _xy_&) {
  if (doc().GetPickState() == 0 || doc().IsObjectInEdit()) return false;
  doc().CancelDrag();
  return true;
}

void CurveAnnotationMode::click(const _xy_& point) {
  if (!doc().GetActiveChart()) return;
  DraskEditorDoc::RepaintBatch batch(doc());
  // Accepting needs both the pick state and a drag chart; if either is missing, the click starts a
  // new pick.
  if (!doc().GetPickState() || !doc().GetDragChart()) {
    pickSounding(point);
  } else {
    acceptSoundingPlace(point);
  }
  doc().UpdatePrompt();
}

// The drag copy is recognised by line geometry together with a non-empty source row text. Gives -1
// when the edit chart is missing or holds no such feature.
std::int32_t CurveAnnotationMode::soundingCopyRow() {
  ChFeatureTable* copies = doc().GetEditChart() ? doc().GetEditChart()->featureTable : nullptr;
  for (const std::int32_t row : chart::model::FeatureRows(copies).liveRows())
    if (lineGeometry(liveFeature(doc().GetEditChart(), row)) && !figureText(liveFeature(doc().GetEditChart(), row), kPcAttrSourceRow).empty())
      return row;
  return -1;
}

void CurveAnnotationMode::pickSounding(const _xy_& point) {
  _chart_* active = doc().GetActiveChart();
  std::vector<std::uint32_t> found, offered;
  doc().FindEditableObjectsAtPoint(active, point, found);
  for (const std::uint32_t entry : found) {
    const ChFeature* f = liveFeature(active, chRefIndex(entry));
    if (f && ch_GetFeatureCode(f) == paper_chart::kClassSounding && lineGeometry(f))
      offered.push_back(static_cast<std::uint32_t>(chRefIndex(entry)) << 8 | kChObjectFeature);
  }
  if (offered.empty()) return;
  const int chosen = doc().ChooseFoundObject(offered, doc().GetChooserStyle() == 0 ? "Object to edit" : "");
  if (chosen < 0 || chosen >= static_cast<int>(offered.size())) return;
  const auto row = static_cast<std::int32_t>(offered[static_cast<std::size_t>(chosen)] >> 8);
  doc().Selection().ClearAll();
  if (!doc().StartEditChart(kChObjectFeature, row)) return;
  const std::int32_t copy = soundingCopyRow();
  if (copy < 0) return;
  // The original is read here, not the copy, because the positions stored below must refer to the
  // line in the active chart that undoOldPlacement later edits.
  const ChFeature* sounding = liveFeature(active, row);
  const ChTopology* at = &active->topology;
  const std::vector<ChElementRef> refs = lineReferences(at, FeatureRow(sounding).geometryIndex());
  // The search list begins with its own count, followed by the edge indices. Without references
  // the search is skipped and the run comes out empty.
  std::vector<std::uint32_t> candidates{static_cast<std::uint32_t>(refs.size())};
  for (const ChElementRef r : refs) candidates.push_back(static_cast<std::uint32_t>(chRefIndex(r)));
  std::int32_t segment = 0;
  const std::int32_t nearest = refs.empty() ? 0 : ch_SearchEdges(at, point, &segment, -1, candidates.data());
  const std::vector<std::int32_t> run = runHolding(at, refs, nearest);
  std::ostringstream text;
  double value = 0;
  if (realValue(sounding, kAttrFigureValue, value)) {
    char digits[32];
    // Only the whole part without its sign is measured: a value of -12.7 is measured as "12".
    std::snprintf(digits, sizeof digits, "%d", static_cast<int>(std::fabs(value)));
    std::string font = figureText(sounding, paper_chart::kAttrFontName);
    double size = 7;
    realValue(sounding, paper_chart::kAttrFontSize, size);
    const double width = doc().MeasureFigureWidth(digits, font.empty() ? "Arial" : font, size);
    // A negative width leaves the prefix out, and soundingHalfLength then falls back to the length
    // per digit.
    if (width >= 0) {
      char prefix[48];
      std::snprintf(prefix, sizeof prefix, "w%g ", width);
      text << prefix;
    }
  }
  text << run.size();
  // Positions are written from last to first, so that undoOldPlacement can erase them one by one
  // without shifting those still to come. A width of 180 and the run 2, 3, 4 give "w180 3 4 3 2".
  for (auto it = run.rbegin(); it != run.rend(); ++it) text << ' ' << *it;
  ChFeature* copyRecord = ch_FeatureAt(doc().GetEditChart()->featureTable, copy);
  ch_EditSetAttr(copyRecord, kPcAttrDragStart, text.str().c_str(),
                 FeatureDictionary(doc().GetEditChart()->featureTable, copyRecord), doc().GetEditChart()->featureTable, kChSetReplace);
  reduceCopyToOneEdge(copy);
  doc().RedrawViews(0);
  // Set only once the copy is ready, because a click is taken as accepting, and move acts, only
  // while this state is set.
  doc().SetPickState(static_cast<std::uint32_t>(row) << 8 | kChObjectFeature);
}

// The copy's line keeps its first edge alone, straight between its nodes.
void CurveAnnotationMode::reduceCopyToOneEdge(std::int32_t copy) {
  ChTopology* edit = &doc().GetEditChart()->topology;
  const ChFeature* f = liveFeature(doc().GetEditChart(), copy);
  const std::int32_t line = FeatureRow(f).geometryIndex();
  const std::vector<ChElementRef> refs = lineReferences(edit, line);
  if (refs.empty()) return;
  const ChElementRef first = refs.front();
  ch_EditLine(edit, line, 1, &first);
  // Shortening the line leaves its other edges without that user, so the edit chart is purged
  // before the remaining edge is straightened. Only the edit chart changes; the active chart keeps
  // the whole line.
  ch_PurgeUnused(edit);
  const std::int32_t edge = chRefIndex(first);
  // An edge with more than two vertices is given no inner ones, so the two end nodes alone define
  // the figure's place and move needs to shift nothing else.
  if (IsLiveElement(edit, kChKindEdge, edge) && EdgeAt(edit, edge).vertexCount() > 2)
    ch_SetEdgeGeometry(edit, edge, -1, -1, 0, nullptr, nullptr);
}

// The copy's single edge, or 0.
std::int32_t CurveAnnotationMode::soundingCopyEdge() {
  // Index 0 serves as "no edge", which lets move and acceptSoundingPlace test the result directly.
  const std::int32_t copy = soundingCopyRow();
  const ChFeature* f = copy >= 0 ? liveFeature(doc().GetEditChart(), copy) : nullptr;
  if (!lineGeometry(f)) return 0;
  const std::vector<ChElementRef> refs = lineReferences(&doc().GetEditChart()->topology, FeatureRow(f).geometryIndex());
  return refs.empty() ? 0 : chRefIndex(refs.front());
}

// ---- Dragging -------------------------------------------------------------------------------------

void CurveAnnotationMode::move(platform::ui::View*, const _xy_& viewPoint) {
  _chart_* active = doc().GetActiveChart();
  _xy_ point{};
  if (!active || !doc().GetPickState() || !doc().GetDragChart() || !doc().ViewPointToChart(viewPoint, point)) return;
  const std::int32_t copyEdge = soundingCopyEdge();
  if (!copyEdge) return;
  ChTopology* edit = &doc().GetEditChart()->topology;
  const auto copy = EdgeAt(edit, copyEdge);
  const std::int32_t begin = copy.beginNode(), end = copy.endNode();
  if (!begin || !end) return;
  const std::int32_t tolerance = doc().pickTolerance(point);
  std::int32_t segment = 0;
  const std::int32_t edge = ch_SearchEdges(&active->topology, point, &segment, tolerance, nullptr);
  // With no contour within the tolerance both ends stay at the cursor. The copy then has no
  // length, and acceptSoundingPlace refuses it.
  _xy_ first = point, last = point;
  if (edge) {
    const auto e = EdgeAt(&active->topology, edge);
    const _xy_ a = e.vertices()[segment], b = e.vertices()[segment + 1];
    const double length = std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y);
    // A segment without length has no direction to lay the figure along, and the division below
    // would fail; the copy stays where it was.
    if (length == 0) return;
    const _xy_ q = NearestPointOnSegment(point, a, b);
    // k is the figure's half length plus the gap, as a fraction of the segment. For a segment from
    // (0, 0) to (400, 0), nearest point (100, 0), gap 20 and half length 80, k is 0.25 and the
    // ends are (0, 0) and (200, 0). The ends may run past the segment, on its straight extension.
    const double k = (Settings().sndgCurveGap + soundingHalfLength()) / length;
    first = {static_cast<std::int32_t>(q.x - k * (b.x - a.x)), static_cast<std::int32_t>(q.y - k * (b.y - a.y))};
    last = {static_cast<std::int32_t>(q.x + k * (b.x - a.x)), static_cast<std::int32_t>(q.y + k * (b.y - a.y))};
  }
  const _xy_ nowFirst = NodePosition(edit, begin), nowLast = NodePosition(edit, end);
  // If neither end moved there is nothing to redraw, which saves a repaint on small mouse
  // movements.
  if (nowFirst.x == first.x && nowFirst.y == first.y && nowLast.x == last.x && nowLast.y == last.y) return;
  ch_MoveNode(edit, begin, first);
  ch_MoveNode(edit, end, last);
  doc().RedrawViews(0);
  doc().UpdatePrompt();
}

// Half the figure's length: the measured width, else 75 per digit.
double CurveAnnotationMode::soundingHalfLength() {
  // The copy is not tested for null here; move has already made sure of it through
  // soundingCopyEdge.
  const ChFeature* copy = liveFeature(doc().GetEditChart(), soundingCopyRow());
  const std::string start = figureText(copy, kPcAttrDragStart);
  // Reads the number after the "w" and stops at the blank: "w180 3 4 3 2" gives 90.
  if (!start.empty() && start[0] == 'w') return std::atof(start.c_str() + 1) / 2;
  double value = 0;
  if (!realValue(copy, kAttrFigureValue, value)) return kDigitHalfLength;
  // A value for which FigureDigits gives 2 has a half length of 150, so the figure covers 300
  // units.
  return paper::FigureDigits(value) * kDigitHalfLength;
}

// ---- Accepting ------------------------------------------------------------------------------------

void CurveAnnotationMode::acceptSoundingPlace(const _xy_& point) {
  _chart_* active = doc().GetActiveChart();
  ChTopology* at = &active->topology;
  const std::int32_t copyEdge = soundingCopyEdge();
  if (!copyEdge) return;
  const auto copy = EdgeAt(&doc().GetEditChart()->topology, copyEdge);
  const _xy_ first = NodePosition(&doc().GetEditChart()->topology, copy.beginNode());
  const _xy_ last = NodePosition(&doc().GetEditChart()->topology, copy.endNode());
  // Ends that coincide mean the copy lies on no contour. The click is ignored and the drag goes
  // on.
  if (first.x == last.x && first.y == last.y) return;
  // Taken from the copy now, since undoOldPlacement needs it and the edit chart is dropped at the
  // end.
  const std::string start = figureText(liveFeature(doc().GetEditChart(), soundingCopyRow()), kPcAttrDragStart);
  const auto row = static_cast<std::int32_t>(doc().GetPickState() >> 8);
  if (!liveFeature(active, row)) {  // the sounding went meanwhile
    doc().CancelDrag();
    return;
  }
  EnsureCrossRefs(active);
  // Covers every topology change below and closes on return, the early one after a failed undo
  // included.
  ChangeLogBracket log(at);
  std::vector<ChElementRef> kept;
  // The old pieces are shown and merged before the new ones are cut, so the new place may overlap
  // the old one and is cut from a rejoined contour.
  if (!undoOldPlacement(row, start, kept)) return;
  const std::vector<ChElementRef> added = cutNewPlacement(point, first, last);
  ChFeature* sounding = ch_FeatureAt(active->featureTable, row);
  // Pieces outside the moved run stay in the sounding's line and the new ones are appended to it.
  // Without kept pieces a new line is created and becomes the sounding's geometry.
  if (!kept.empty()) {
    std::vector<ChElementRef> whole = kept;
    whole.insert(whole.end(), added.begin(), added.end());
    ch_EditLine(at, FeatureRow(sounding).geometryIndex(), static_cast<std::int32_t>(whole.size()), whole.data());
  } else if (!added.empty()) {
    std::int32_t line = 0;
    if (ch_CreateLine(at, &line, static_cast<std::int32_t>(added.size()), added.data()) == CH_OK)
      ReplaceFeatureGeometry(sounding, chMakeRef(line, kChKindLine), active);
  }
  // Hiding comes after cutting, because only then do the pieces under the figure exist as edges of
  // their own that can be hidden one at a time.
  for (const ChElementRef ref : added) setHiddenInContours(chRefIndex(ref), true);
  ch_LogChange(at, kChObjectFeature, row);
  doc().SetModifiedFlag(true);
  doc().RefreshTree();
  doc().SetPickState(0);
  doc().DropEditChart();
  doc().UpdateChartPresentation(active);
  doc().RedrawViews(1);
  UndoScope::StartModeStep(doc(), "Move sounding");
}

// The pieces the drag-start text names leave the sounding and show again
// in the contours, which are merged back at their ends. false after an
// error (a position outside the line).
bool CurveAnnotationMode::undoOldPlacement(std::int32_t row, const std::string& start, std::vector<ChElementRef>& kept) {
  _chart_* active = doc().GetActiveChart();
  ChTopology* at = &active->topology;
  ChFeature* sounding = ch_FeatureAt(active->featureTable, row);
  const std::int32_t line = lineGeometry(sounding) ? FeatureRow(sounding).geometryIndex() : 0;
  kept = line ? lineReferences(at, line) : std::vector<ChElementRef>{};
  std::istringstream tokens(start);
  std::string token;
  // Skips the optional width and leaves the count in token. A read that fails at the end of the
  // text does not change token, so a text with a width alone still ends on a "w" here and is
  // refused below, as is an empty text.
  while (tokens >> token && token[0] == 'w') {
  }
  if (token.empty() || token[0] == 'w') return false;
  const int count = std::atoi(token.c_str());
  std::vector<std::int32_t> removed;
  for (int i = 0; i < count && tokens >> token; ++i) {
    const int position = std::atoi(token.c_str());
    // Every position is checked before the topology is touched. So far only the local list has
    // changed, and a bad position leaves the chart's line as it was.
    if (position < 0 || position >= static_cast<int>(kept.size())) {
      ShowChartError(CH_BAD_INDEX);
      return false;
    }
    removed.push_back(chRefIndex(kept[static_cast<std::size_t>(position)]));
    // Relies on the descending order of the text. From the five references a, b, c, d, e the
    // positions 4, 3, 2 leave a, b; in ascending order, erasing 2 would make position 3 name e.
    kept.erase(kept.begin() + position);
  }
  // Nothing remains in the sounding's line, so it is unlinked from the feature first and deleted
  // afterwards, no longer being the sounding's geometry.
  if (kept.empty() && line) {
    const ChElementRef geometry = FeatureRow(sounding).geometry();
    ch_UnlinkFeatureGeometry(sounding, &geometry, active);
    ch_DeleteLine(at, line);
  } else if (line) {
    ch_EditLine(at, line, static_cast<std::int32_t>(kept.size()), kept.data());
  }
  std::vector<std::int32_t> nodes;
  // Showing the edges and collecting their end nodes must come before the merge, which may do away
  // with these edges and make their indices useless. Each node is collected once, and index 0 is
  // skipped.
  for (const std::int32_t edge : removed) {
    setHiddenInContours(edge, false);
    for (const std::int32_t n : {EdgeAt(at, edge).beginNode(), EdgeAt(at, edge).endNode()})
      if (n && std::find(nodes.begin(), nodes.end(), n) == nodes.end()) nodes.push_back(n);
  }
  // The lines have just been edited, so the user lists are ensured again before the merge.
  EnsureCrossRefs(active);
  MergeEdgesAtNodes(active, nodes);
  // Merging may have joined kept pieces: keep only references still live.
  kept.erase(std::remove_if(kept.begin(), kept.end(),
                            [&](ChElementRef r) { return !IsLiveElement(at, kChKindEdge, chRefIndex(r)); }),
             kept.end());
  return true;
}

// Every class-1652 line holding the edge gets its hidden bit set or cleared there.
void CurveAnnotationMode::setHiddenInContours(std::int32_t edge, bool hidden) {
  _chart_* active = doc().GetActiveChart();
  ChTopology* at = &active->topology;
  std::vector<std::int32_t> rows;
  // The returned block holds its count first and the feature rows after it. It is copied into a
  // vector and freed here; null simply gives no rows.
  if (std::uint32_t* users = ch_GetElementFeatures(active, kChKindEdge, edge)) {
    rows.assign(users + 1, users + 1 + users[0]);
    Tool_HeapFree(Tool_ProcessHeap(), users);
  }
  // A feature can be listed more than once for the same edge; sorting and dropping repeats means
  // its line is handled once.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  for (const std::int32_t row : rows) {
    const ChFeature* f = liveFeature(active, row);
    // The sounding uses the edge too, but its class differs, so the hidden bits in its own line
    // stay as they are.
    if (!f || ch_GetFeatureCode(f) != paper_chart::kClassLineObject || !lineGeometry(f)) continue;
    SetEdgesHiddenInLine(at, FeatureRow(f).geometryIndex(), [edge](std::int32_t e) { return e == edge; }, hidden);
  }
}

// The contour pieces inside the figure's rectangle (50 units either side
// of the copy), split out of the candidate edges.
std::vector<ChElementRef> CurveAnnotationMode::cutNewPlacement(const _xy_& click, const _xy_& first, const _xy_& last) {
  _chart_* active = doc().GetActiveChart();
  ChTopology* at = &active->topology;
  // The angle is the copy's direction turned back by a quarter turn, so (k, l) is a step of 50
  // units across the figure. For a copy from (0, 0) to (200, 0), k is 0 and l is -50, and the
  // corners are (0, -50), (200, -50), (200, 50) and (0, 50).
  const double a = std::atan2(static_cast<double>(last.y) - first.y, static_cast<double>(last.x) - first.x) - std::numbers::pi / 2;
  const auto k = static_cast<std::int32_t>(kHalfHeight * std::cos(a));
  const auto l = static_cast<std::int32_t>(kHalfHeight * std::sin(a));
  const _xy_ corners[4] = {{first.x + k, first.y + l}, {last.x + k, last.y + l}, {last.x - k, last.y - l},
                           {first.x - k, first.y - l}};
  std::vector<std::int32_t> candidates, lines;
  std::int32_t segment = 0;
  const std::int32_t hit = ch_SearchEdges(at, click, &segment, doc().pickTolerance(click), nullptr);
  // A contour under the click limits the work to that edge and the lines holding it. These lines
  // are remembered, because piecesInside must look through the same ones after the split.
  if (hit) {
    candidates.push_back(hit);
    for (const std::int32_t line : chart::model::Elements(at).lines().liveIndices()) {
      // Lines that no feature uses are passed over; they bring in no further edges.
      if (chart::model::Elements(at).lines().featureUsers(line).empty()) continue;
      const std::vector<ChElementRef> refs = lineReferences(at, line);
      if (std::none_of(refs.begin(), refs.end(), [&](ChElementRef r) { return chRefIndex(r) == hit; })) continue;
      lines.push_back(line);
      for (const ChElementRef r : refs)
        if (std::find(candidates.begin(), candidates.end(), chRefIndex(r)) == candidates.end())
          candidates.push_back(chRefIndex(r));
    }
  } else {
    // With no edge under the click, every live connected edge is a candidate, and the empty list
    // of lines makes piecesInside search just as widely.
    for (const std::int32_t e : chart::model::Elements(at).edges().liveIndices())
      if (EdgeAt(at, e).isConnected()) candidates.push_back(e);
  }
  // The extent is opened to the full range while the helper rectangle exists, so that no corner
  // lies outside it, and is put back afterwards. There must be no return in between, or the chart
  // would keep the widened extent.
  const ChExtent saved{at->xmin, at->ymin, at->xmax, at->ymax};
  at->xmin = at->ymin = INT32_MIN;
  at->xmax = at->ymax = INT32_MAX;
  std::vector<ChElementRef> inside;
  std::int32_t node = 0, ring = 0, line = 0, area = 0;
  // The rectangle is one closed edge: it begins and ends at the node on the first corner, and the
  // other three corners are its inner vertices.
  const _xy_ inner[] = {corners[1], corners[2], corners[3]};
  // Node, edge, line and area build on one another, so each is made only if the one before
  // succeeded. After any failure the list stays empty and the extent is still restored.
  if (ch_CreateNode(at, &node, corners[0]) == CH_OK && ch_CreateEdge(at, &ring, node, node, 3, inner, nullptr) == CH_OK) {
    const ChElementRef ringRef = chMakeRef(ring, 0);
    if (ch_CreateLine(at, &line, 1, &ringRef) == CH_OK) {
      const ChElementRef areaRef = chMakeRef(line, 0);
      if (ch_CreateArea(at, &area, 1, &areaRef) == CH_OK) {
        // Splitting at the rectangle's border comes first, so that a contour crossing it is
        // divided into pieces that can be judged separately as inside or outside.
        ch_SplitEdgesAtCrossings(active, static_cast<std::int32_t>(candidates.size()), candidates.data(), 1, &ring);
        inside = piecesInside(area, lines);
        // The area is deleted only after piecesInside, which tests the edges against it.
        ch_DeleteAreaDeep(at, area);
      }
    }
  }
  at->xmin = saved.xmin;
  at->ymin = saved.ymin;
  at->xmax = saved.xmax;
  at->ymax = saved.ymax;
  return inside;
}

std::vector<ChElementRef> CurveAnnotationMode::piecesInside(std::int32_t area, const std::vector<std::int32_t>& lines) {
  ChTopology* at = &doc().GetActiveChart()->topology;
  std::vector<std::int32_t> edges;
  if (!lines.empty()) {
    // The lines are read again because the split may have replaced their edges by pieces; the
    // candidate list from before would miss the new ones.
    for (const std::int32_t line : lines)
      if (IsLiveElement(at, kChKindLine, line))
        for (const ChElementRef r : lineReferences(at, line)) edges.push_back(chRefIndex(r));
  } else {
    for (const std::int32_t e : chart::model::Elements(at).edges().liveIndices())
      if (EdgeAt(at, e).isConnected()) edges.push_back(e);
  }
  // Two lines can share an edge. Without this step the edge would be referenced twice in the
  // sounding's line.
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  std::vector<ChElementRef> inside;
  for (const std::int32_t e : edges)
    if (ch_EdgeAreaPosition(at, area, e) == 1) inside.push_back(chMakeRef(e, 0));
  if (inside.size() > 1) {
    // Chaining works on the list in place, so that pieces that meet follow one another; runHolding
    // depends on such neighbours when the sounding is next picked. Only a positive count shortens
    // the list, otherwise it keeps its length.
    const std::int32_t chained = ch_ChainEdgeRefs(at, static_cast<std::int32_t>(inside.size()), inside.data());
    if (chained > 0) inside.resize(static_cast<std::size_t>(chained));
  }
  return inside;
}

}  // namespace editor
