// The modes that drag copies of objects over the chart: an inset chart or
// features are copied into the edit chart, whose projection is re-centred
// while the mouse moves so that the copies are drawn displaced; the left
// button picks and then places, the right button drops the drag, else
// leaves the mode. The drag start (the picked chart point and the dragged
// chart's dataset handle) is written into the copies.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "appcore/dataset_handles.h"
#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_copy.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "editor/drask_editor_doc.h"
#include "editor/edge_geometry.h"
#include "editor/edit_copies.h"
#include "editor/edit_mirrors.h"
#include "editor/edit_step_support.h"
#include "editor/editor_settings.h"
#include "editor/element_access.h"
#include "editor/modes/curve_annotation_mode.h"
#include "editor/modes/cut_hide_mode.h"
#include "editor/modes/mode_families.h"
#include "editor/move_copy.h"
#include "editor/undo_scope.h"
#include "formats/registry/chart_border.h"
#include "platform/ui/message_box.h"
#include "support/geodesy/projection_ops.h"

namespace editor {

namespace {

using chart::model::FeatureRow;

// This count itself still passes without the question, so 256 objects are the first number that
// asks.
constexpr int kMostWithoutAsking = 255;
constexpr const char* kTooMany = "Too many objects may slow down operation... Do you wish to continue?";

// Replaces one text attribute of a copy, encoded with the dictionary of the feature itself,
// because copies in one chart may come from different dictionaries. The result is 1 when the row
// has no record, else the setter's own code.
int setCopyText(_chart_* chart, std::int32_t row, std::int16_t code, const std::string& text) {
  ChFeature* record = ch_FeatureAt(chart->featureTable, row);
  if (!record) return 1;
  return ch_EditSetAttr(record, code, text.c_str(), FeatureDictionary(chart->featureTable, record),
                        chart->featureTable, kChSetReplace);
}

// A negative dictionary number stands for a chart that has none of that sort and gives false
// before the table is touched. Otherwise the two handles are compared by identity.
bool usesDictionary(_chart_* chart, std::int32_t row, int dictionary) {
  if (dictionary < 0) return false;
  ChFeatureTable* table = chart->featureTable;
  return FeatureDictionary(table, ch_FeatureAt(table, row)) == ch_ChartDictionary(table, dictionary);
}

// The drag chart follows the cursor: its projection is re-centred so that
// the drag start lies under it. The right button drops the drag.
class DragChartMode : public EditMode {
 public:
  void move(platform::ui::View* view, const _xy_& viewPoint) override;

 protected:
  DragChartMode(DraskEditorDoc& doc, int id) : EditMode(doc, id) {}
  // The result tells EditMode::cancel whether a drag was there to drop: with one, the mode stays
  // and can pick again; without one, the mode is left.
  bool dropStep(const _xy_&) override { return doc().CancelDrag() != 0; }
  // Field 0, 1 or 2 of the drag start text ("%d %d %d") of the drag chart's row 0.
  int readDragStartField(int which);
};

// The cursor is measured in the projection as the last move left it, so cursor minus start is a
// step from the present centre, not from the original one. With the start at (1000, 2000) and the
// cursor at (1500, 1800), the new centre is the geographic position of the drag chart's point
// (500, -200). Once the cursor lies on the start, the step is (0, 0).
void DragChartMode::move(platform::ui::View*, const _xy_& viewPoint) {
  _chart_* drag = doc().GetDragChart();
  // Moves also arrive while nothing has been picked yet; there is then no drag chart and nothing
  // to re-centre.
  if (!drag || !drag->projection || !drag->featureTable) return;
  _xy_ cursor{};
  if (!doc().ViewPointToDragChart(viewPoint, cursor)) return;
  const _xy_ start{readDragStartField(0), readDragStartField(1)};
  GeodGeoPoint centre{};
  if (doc().ChartToGeo({cursor.x - start.x, cursor.y - start.y}, centre, drag) != 0) return;
  RecentreChartProjection(drag->projection, centre.lat, centre.lon);
  doc().RedrawViews(0);
}

// Row 0 can speak for the whole drag: the inset drag makes a single feature, and pickToMove writes
// the same text into each live row. A missing chart, row or text reads as 0. The argument indexes
// a three-element array unchecked, so callers must keep it within 0 to 2.
int DragChartMode::readDragStartField(int which) {
  _chart_* drag = doc().GetDragChart();
  if (!drag || !drag->featureTable || ch_IsRowFree(drag->featureTable, 0)) return 0;
  std::uint8_t type = 0;
  const std::uint8_t* text =
      ch_FindAttrValue(ch_GetFeatureAttrList(ch_FeatureAt(drag->featureTable, 0)), kPcAttrDragStart, &type);
  if (!text || type != kChAttrText) return 0;
  // Numbers that the text lacks stay 0: "120 -45" yields 120, -45 and 0, and acceptInsetMove takes
  // a handle of 0 as no inset.
  int values[3] = {0, 0, 0};
  std::sscanf(reinterpret_cast<const char*>(text), "%d %d %d", &values[0], &values[1], &values[2]);
  return values[which];
}

// 582: an inset chart dragged to a new centre, which its feature in the
// active chart keeps.
class MoveInsetMode final : public DragChartMode {
 public:
  explicit MoveInsetMode(DraskEditorDoc& doc) : DragChartMode(doc, kModeMoveInset) {}
  void click(const _xy_& point) override {
    if (!doc().GetActiveChart()) return;
    // The presence of a drag chart is the whole state of the mode: the first click creates it
    // through pickInset, the second one ends it through acceptInsetMove. The prompt is refreshed
    // after either, also when the pick found nothing.
    if (doc().GetDragChart()) {
      acceptInsetMove();
    } else {
      pickInset(point);
    }
    doc().UpdatePrompt();
  }
  void showPrompt() override {
    prompt(doc().GetDragChart() ? ModePrompt{"L - Accept current position;  R - Cancel;", 181}
                                : ModePrompt{"L - Select incset chart;  R - Cancel;", 182});
  }

 private:
  _chart_* insetAt(const GeodGeoPoint& geo);
  void pickInset(const _xy_& point);
  std::vector<ChElementRef> copyInsetOutline(_chart_* inset);
  void acceptInsetMove();
  bool isOpenChart(const _chart_* chart);
};

// Compares addresses and never looks into the chart passed in, so the question may be asked about
// a pointer whose chart has been closed.
bool MoveInsetMode::isOpenChart(const _chart_* chart) {
  for (_chart_* c = doc().GetNextChart(nullptr); c; c = doc().GetNextChart(c))
    if (c == chart) return true;
  return false;
}

// The inset under the point with the smallest drawing priority value.
_chart_* MoveInsetMode::insetAt(const GeodGeoPoint& geo) {
  _chart_* best = nullptr;
  std::int32_t bestPriority = 0;
  for (_chart_* c = doc().GetNextChart(nullptr); c; c = doc().GetNextChart(c)) {
    if (!doc().IsChartInset(c)) continue;
    double border[4] = {};
    if (Load_GetChartGeoBorder(c, border) != 0) continue;
    // Entries 0 and 2 are the latitudes and may come in either order, hence the sorting; entries 1
    // and 3 are the longitudes and are used as they come.
    const double north = std::max(border[0], border[2]), south = std::min(border[0], border[2]);
    if (geo.lat > north || geo.lat < south || geo.lon < border[1] || geo.lon > border[3]) continue;
    const std::int32_t priority = doc().GetChartPriority(c);
    // The strict comparison keeps the inset found first when two have equal priority. The null
    // test lets the first hit in whatever its priority, so the starting value 0 of bestPriority is
    // never compared.
    if (!best || priority < bestPriority) {
      best = c;
      bestPriority = priority;
    }
  }
  return best;
}

// The edit chart gets the inset's outline as one line feature whose drag
// start is the picked point in the inset's coordinates.
void MoveInsetMode::pickInset(const _xy_& point) {
  _chart_* active = doc().GetActiveChart();
  GeodGeoPoint geo{};
  // The click is in the active chart's coordinates. It goes through geographic ones twice over: to
  // be tested against the borders of other charts, and to be expressed in the coordinates of the
  // inset found.
  if (doc().ChartToGeo(point, geo, active) != 0) return;
  _chart_* inset = insetAt(geo);
  if (!inset || !doc().StartEditChart(0, 0, inset)) return;
  _xy_ start{};
  // The outline is copied point by point without conversion, so the drag start must be in the
  // inset's own coordinates too, or the copy would not sit under the cursor.
  doc().GeoToChart(geo, start, inset);
  _chart_* edit = doc().GetEditChart();
  ChFeatureTable* table = edit->featureTable;
  DictHandle* paper = ch_ChartDictionary(table, DraskEditorDoc::FindPCDictionary(edit));
  ChFeature* frame = ch_CreateFeature(paper_chart::kClassLineObject, table, paper);
  if (!frame) return;
  const std::int32_t row = ch_FeatureRow(table, frame);
  char text[64];
  // For example "1200 -350 7": DragChartMode::move reads the first two numbers as the start,
  // acceptInsetMove the third as the inset's handle. The handle is written as a signed number and
  // cast back to unsigned on reading, so a value above the signed range comes back unchanged.
  std::snprintf(text, sizeof text, "%d %d %d", start.x, start.y, static_cast<int>(DatasetHandleOf(inset)));
  ch_EditSetAttr(frame, paper_chart::kAttrColour, "\n", paper, table, kChSetReplace);
  ch_EditSetAttr(frame, kPcAttrDragStart, text, paper, table, kChSetReplace);
  std::vector<ChElementRef> refs = copyInsetOutline(inset);
  std::int32_t line = 0;
  // An inset without a usable outline leaves the feature without geometry. The drag still runs,
  // because moving and accepting need the text of row 0 and the projection, not the line.
  if (!refs.empty() && ch_CreateLine(&edit->topology, &line, static_cast<std::int32_t>(refs.size()), refs.data()) == CH_OK) {
    const ChElementRef geometry = chMakeRef(line, kChKindLine);
    ch_SetFeatureGeometry(ch_FeatureAt(table, row), 1, &geometry, edit);
  }
  doc().RedrawViews(0);
}

// The inset's connected edges and its frame, copied into the edit chart.
std::vector<ChElementRef> MoveInsetMode::copyInsetOutline(_chart_* inset) {
  std::vector<ChElementRef> refs;
  ChTopology* edit = &doc().GetEditChart()->topology;
  const ChTopology* from = &inset->topology;
  for (const std::int32_t e : chart::model::Elements(from).edges().liveIndices()) {
    const auto r = EdgeAt(from, e);
    // An edge needs two points to give a begin and an end node; shorter or unconnected ones add
    // nothing to the outline.
    if (!r.isConnected() || r.vertexCount() < 2) continue;
    std::int32_t begin = 0, end = 0, made = 0;
    // Each copied edge gets two nodes of its own, even where edges met at one node in the inset.
    // That is enough for an outline that lives as long as the drag. When one creation fails, that
    // edge is left out and the next one is tried.
    if (ch_CreateNode(edit, &begin, r.vertices()[0]) != CH_OK) continue;
    if (ch_CreateNode(edit, &end, r.vertices()[r.vertexCount() - 1]) != CH_OK) continue;
    const std::int32_t* depths = r.is3D() ? r.depths().data() : nullptr;
    // The end points became the nodes, so the edge takes the points between them: one of 5 points
    // passes 3, beginning at index 1. An edge of 2 points passes a count of 0 and a null pointer.
    if (ch_CreateEdge(edit, &made, begin, end, r.vertexCount() - 2,
                      r.vertexCount() > 2 ? r.vertices().data() + 1 : nullptr, depths) != CH_OK)

      continue;
    refs.push_back(chMakeRef(made, 0));
  }
  std::int32_t corner = 0, frame = 0;
  // The frame is a single closed edge that begins and ends at the lower left node, with the other
  // three corners as inner points. The upper limits are drawn one unit inside: an extent of 0 to
  // 100 by 0 to 50 gives (0,0), (99,0), (99,49), (0,49) and back to (0,0).
  const _xy_ inner[] = {{from->xmax - 1, from->ymin}, {from->xmax - 1, from->ymax - 1}, {from->xmin, from->ymax - 1}};
  if (ch_CreateNode(edit, &corner, {from->xmin, from->ymin}) == CH_OK &&
      ch_CreateEdge(edit, &frame, corner, corner, 3, inner, nullptr) == CH_OK)
    refs.push_back(chMakeRef(frame, 0));
  return refs;
}

// Carries the displaced projection over to the inset, ends the drag, then stores the new centre in
// the inset's feature. The handle and the projection are both read from the drag chart, so these
// steps have to come before CancelDrag.
void MoveInsetMode::acceptInsetMove() {
  // The drag start names the inset by its dataset handle: a chart closed
  // meanwhile is no longer found and nothing is written into freed memory.
  const auto handle = static_cast<std::uint32_t>(readDragStartField(2));
  _chart_* inset = handle ? ChartOfDatasetHandle(handle) : nullptr;
  if (inset && !isOpenChart(inset)) inset = nullptr;
  _chart_* drag = doc().GetDragChart();
  // The projection is copied by value, so inset and drag chart keep separate objects and ending
  // the drag does not affect the inset's new position.
  if (inset && inset->projection && drag->projection) *inset->projection = *drag->projection;
  doc().CancelDrag();
  _chart_* active = doc().GetActiveChart();
  if (!inset || !active) return;
  // The active chart's feature is found by the inset's name; a chart without a name is looked up
  // as the empty string.
  const std::int32_t row = doc().FindInsetFeature(inset->name ? inset->name : "", active);
  if (row < 0) return;
  ChFeature* feature = ch_FeatureAt(active->featureTable, row);
  DictHandle* dictionary = FeatureDictionary(active->featureTable, feature);
  GeodGeoPoint centre{};
  // The centre is read back from the inset's projection, which by now is the dragged one, so the
  // stored attributes match what is drawn.
  Geod_GetCentre(&centre, *inset->projection);
  ch_EditSetAttr(feature, kPcAttrCentreLat, &centre.lat, dictionary, active->featureTable, kChSetReplace);
  ch_EditSetAttr(feature, kPcAttrCentreLon, &centre.lon, dictionary, active->featureTable, kChSetReplace);
  doc().SetModifiedFlag(true);
  UndoScope::StartModeStep(doc(), "Move inset chart");
  doc().RedrawViews(1);
}

// 585 and 586: features picked under the cursor (or the active queried set)
// are dragged; accepting turns the projection's displacement into shifted
// duplicates of their geometry, taken by the features (moved) or by their
// clones (copied).
class MoveCopyMode final : public DragChartMode {
 public:
  MoveCopyMode(DraskEditorDoc& doc, int id) : DragChartMode(doc, id) {}
  void click(const _xy_& point) override {
    if (!doc().GetActiveChart()) return;
    // The batch lives until the click returns, so it spans the pick or the placing as well as the
    // prompt update.
    DraskEditorDoc::RepaintBatch batch(doc());
    if (doc().GetDragChart()) {
      acceptMoveCopy(point);
    } else {
      pickToMove(point);
    }
    doc().UpdatePrompt();
  }
  void showPrompt() override {
    const bool dragging = doc().GetDragChart() != nullptr;
    if (id() == kModeMoveObject) {
      prompt(dragging ? ModePrompt{"L - Set new position;  R - Release object;", 201}
                      : ModePrompt{"L - Select object to move;  R - Cancel;", 182});
    } else {
      prompt(dragging ? ModePrompt{"L - Set new position;  R - Release object;", 202}
                      : ModePrompt{"L - Select object to copy;  R - Cancel;", 182});
    }
  }

 private:
  std::vector<std::int32_t> queriedCandidates();
  void pickToMove(const _xy_& point);
  std::vector<std::int32_t> dragSourceRows();
  void acceptMoveCopy(const _xy_& point);
  void placeShifted(std::int32_t row, ChElementRef ref, std::int32_t dx, std::int32_t dy, ShiftMemo& memo, bool move);
  void deleteDuplicatedSources(const ShiftMemo& memo);
};

std::vector<std::int32_t> MoveCopyMode::queriedCandidates() {
  std::vector<std::int32_t> rows;
  const int set = doc().GetActiveQuerySet();
  // The active set is numbered from 1, with 0 or less meaning none, while the lists of sets count
  // from 0: active set 3 is read at index 2.
  if (set <= 0 || !doc().QueriedSet(set - 1).inUse) return rows;
  _chart_* active = doc().GetActiveChart();
  const int paper = DraskEditorDoc::FindPCDictionary(active);
  std::vector<std::int32_t> members = doc().QueriedRows(set - 1);
  for (auto it = members.rbegin(); it != members.rend(); ++it) {
    // A set holds row numbers, which say nothing about the row's present state, so free rows are
    // filtered out here, and protected features with them. If nothing remains, pickToMove acts as
    // if no set were active.
    if (ch_IsRowFree(active->featureTable, *it) || IsElementProtected(active, kChObjectFeature, *it)) continue;
    if (Settings().editPcOnly && !usesDictionary(active, *it, paper)) continue;
    rows.push_back(*it);
  }
  return rows;
}

void MoveCopyMode::pickToMove(const _xy_& point) {
  _chart_* active = doc().GetActiveChart();
  std::vector<std::int32_t> candidates = queriedCandidates();
  std::vector<std::uint32_t> found, offered;
  doc().FindObjectsAtPoint(active, point, found);
  // The row goes into the bits above the low 8 and the object kind into the low 8. Row 5 becomes
  // 1280 plus the kind, and the shift right by 8 after the choice gives 5 again.
  for (const std::uint32_t entry : found) offered.push_back(static_cast<std::uint32_t>(chRefIndex(entry)) << 8 | kChObjectFeature);
  // Without queried candidates the user chooses among the objects under the cursor, and with
  // nothing there the click has no effect. With candidates the click need not hit anything, since
  // the queried set itself can be chosen.
  if (candidates.empty()) {
    if (offered.empty()) return;
    const int chosen = doc().ChooseFoundObject(offered, doc().GetChooserStyle() == 0 ? "Object to edit" : "");
    if (chosen < 0 || chosen >= static_cast<int>(offered.size())) return;
    candidates.push_back(static_cast<std::int32_t>(offered[static_cast<std::size_t>(chosen)] >> 8));
  } else {
    int chosen = -1;
    // Result 2 ends the pick, result 1 replaces the whole queried set with the one object chosen,
    // and any other result drags the set as it is.
    const int result = doc().ChooseObjectOrQueried(offered, doc().QueriedEntryText(static_cast<int>(candidates.size())), chosen);
    if (result == 2) return;
    if (result == 1) {
      if (chosen < 0 || chosen >= static_cast<int>(offered.size())) return;
      candidates = {static_cast<std::int32_t>(offered[static_cast<std::size_t>(chosen)] >> 8)};
    }
  }
  // The question comes before anything is copied, so every answer but Yes leaves the document
  // without a drag.
  if (static_cast<int>(candidates.size()) > kMostWithoutAsking &&
      platform::ui::messageBox(kTooMany, {}, platform::ui::kYesNo | platform::ui::kIconWarning) != platform::ui::kIdYes)
    return;
  doc().BeginWaitCursor();
  const bool started = doc().StartEditChart(kChObjectFeature, candidates.front()) != 0;
  // The first candidate has opened the edit chart and is not added again; the others follow from
  // the back. Set members 4, 9, 12 arrive here reversed as 12, 9, 4, so the copies are made in the
  // order 12, 4, 9.
  for (std::size_t i = candidates.size(); started && i-- > 1;) doc().AddObjectToEditChart(candidates[i]);
  // Ended before the result is tested, so that a failed start does not leave the wait cursor on.
  doc().EndWaitCursor();
  if (!started) return;
  char text[64];
  std::snprintf(text, sizeof text, "%d %d %d", point.x, point.y, static_cast<int>(DatasetHandleOf(active)));
  // Each copy gets the same start, which is what allows readDragStartField to look at row 0 alone.
  for (const std::int32_t row : chart::model::FeatureRows(doc().GetEditChart()->featureTable).liveRows())
    setCopyText(doc().GetEditChart(), row, kPcAttrDragStart, text);
  // When copying, the sources keep their place, so they are restored in the active chart while the
  // copies are dragged. A move skips this.
  if (id() != kModeMoveObject) {
    doc().RestoreDraggedSources(active);
    doc().PresentEditChart();
  }
  doc().Selection().ClearAll();
  doc().RedrawViews(0);
}

// The source rows of the drag copies, as their attribute 148 names them.
std::vector<std::int32_t> MoveCopyMode::dragSourceRows() {
  std::vector<std::int32_t> rows;
  ChFeatureTable* copies = doc().GetDragChart()->featureTable;
  for (const std::int32_t row : chart::model::FeatureRows(copies).liveRows()) {
    const ChFeature* f = ch_FeatureAt(copies, row);
    std::uint8_t type = 0;
    const std::uint8_t* text = ch_FindAttrValue(ch_GetFeatureAttrList(f), kPcAttrSourceRow, &type);

    // Copies have row numbers of their own, so the way back to the active chart is this decimal
    // text. A copy without it is skipped and its source is not placed.
    if (text && type == kChAttrText) rows.push_back(std::atoi(reinterpret_cast<const char*>(text)));
  }
  return rows;
}

// Works in three stages: measure the displacement, check every source without changing anything,
// then end the drag and place the duplicates. The displacement and the source rows come from the
// drag chart and must be read before CancelDrag.
void MoveCopyMode::acceptMoveCopy(const _xy_& point) {
  _chart_* active = doc().GetActiveChart();
  ChTopology* at = &active->topology;
  GeodGeoPoint geo{};
  _xy_ moved{};
  if (doc().ChartToGeo(point, geo, doc().GetDragChart()) != 0 || !doc().GeoToChart(geo, moved, active)) return;
  // The clicked coordinates are read in the displaced projection and located again in the active
  // chart; the difference is the shift. If (1000, 500) comes back as (1300, 450), each feature is
  // shifted by dx 300 and dy -50.
  const std::int32_t dx = moved.x - point.x, dy = moved.y - point.y;
  const std::vector<std::int32_t> sources = dragSourceRows();
  std::vector<std::pair<std::int32_t, ChElementRef>> withGeometry;
  for (auto it = sources.rbegin(); it != sources.rend(); ++it) {
    const ChFeature* f = ch_FeatureAt(active->featureTable, *it);
    if (!f || ch_IsRowFree(active->featureTable, *it) || !FeatureRow(f).hasGeometry()) continue;
    // A single element that would leave the coordinate extent stops the whole operation. Nothing
    // has been changed at this point and the drag is still running, so the user can choose another
    // position.
    if (!ElementStaysInExtent(dy, dx, chRefBits(FeatureRow(f).geometry()), at, FeatureRow(f).geometryIndex())) {
      ShowChartError(11);
      return;
    }
    withGeometry.emplace_back(*it, FeatureRow(f).geometry());
  }
  const bool move = id() == kModeMoveObject;
  doc().CancelDrag();
  // A move by nothing ends the drag with no change and no undo step. A copy by nothing goes on,
  // and its duplicates lie on top of their sources.
  if (move && dx == 0 && dy == 0) return;
  // One memo is passed through all features of the step and records by old element number what has
  // been duplicated. It is also the list from which a move deletes the old elements.
  ShiftMemo memo(at);
  {
    ChangeLogBracket log(at);
    for (const auto& [row, ref] : withGeometry) placeShifted(row, ref, dx, dy, memo, move);
    // Runs after the last feature has taken its new geometry, because an old element cannot be
    // deleted while a feature still uses it. Copying keeps the old elements, since their features
    // still stand on them.
    if (move) deleteDuplicatedSources(memo);
    doc().SetModifiedFlag(true);
    doc().UpdateChartPresentation(active);
    doc().RefreshTree();
  }
  doc().RedrawViews(1);
  UndoScope::StartModeStep(doc(), "Move or copy objects");
}

// The feature (moved) or its clone (copied) takes the shifted duplicate of
// its geometry.
void MoveCopyMode::placeShifted(std::int32_t row, ChElementRef ref, std::int32_t dx, std::int32_t dy, ShiftMemo& memo,
                                bool move) {
  _chart_* active = doc().GetActiveChart();
  ChTopology* at = &active->topology;
  // The low four bits of a reference hold its geometry kind; the remaining bits are ignored for
  // choosing the duplicating function.
  const std::uint32_t kind = chRefBits(ref) & 0x0F;
  std::int32_t copy = 0;
  switch (kind) {
    case kChKindNode: copy = DuplicateNodeShifted(chRefIndex(ref), dx, dy, memo, at); break;
    case kChKindEdge: copy = DuplicateEdgeShifted(chRefIndex(ref), dx, dy, memo, at); break;
    case kChKindLine: copy = DuplicateLineShifted(chRefIndex(ref), dx, dy, memo, at); break;
    case kChKindArea: copy = DuplicateAreaShifted(chRefIndex(ref), dx, dy, memo, at); break;
    default: break;
  }
  // A zero means an unknown kind or a duplicate that could not be made; the feature then stays as
  // it is, and no clone has been created yet.
  if (!copy) return;
  // The old reference bits are carried over, so the kind and any flags beside it stay the same and
  // just the element number changes.
  const ChElementRef shifted = chMakeRef(copy, chRefBits(ref));
  std::int32_t target = row;
  if (!move) {
    target = ch_CloneFeature(active, row);
    if (target < 0) return;
    if (usesDictionary(active, target, DraskEditorDoc::FindPCDictionary(active))) {
      ChFeature* clone = ch_FeatureAt(active->featureTable, target);
      DictHandle* dictionary = FeatureDictionary(active->featureTable, clone);
      // A paper chart clone gives up its two drawing object attributes, so that it does not refer
      // to the same drawing object as its source.
      ch_EditDeleteAttr(clone, paper_chart::kAttrExternalDrawingObject, dictionary, active->featureTable);
      ch_EditDeleteAttr(clone, kPcAttrDrawObjectSecond, dictionary, active->featureTable);
    }
  }
  ChFeature* feature = ch_FeatureAt(active->featureTable, target);
  if (ShowChartError(ReplaceFeatureGeometry(feature, shifted, active)) != CH_OK) return;
  ch_LogChange(at, kChObjectFeature, target);
}

// Old elements that were duplicated go, areas first; one still used by
// another feature stays (its deletion is refused).
void MoveCopyMode::deleteDuplicatedSources(const ShiftMemo& memo) {
  ChTopology* at = &doc().GetActiveChart()->topology;
  auto sweep = [&](const std::vector<std::int32_t>& copies, int (*remove)(ChTopology*, std::int32_t)) {
    // Runs from the highest element number down to 1: a memo of size 4 visits 3, 2, 1. Number 0 is
    // no element, just as a 0 entry means that the element was not duplicated. An empty memo ends
    // at the first test.
    for (std::size_t i = copies.size(); i-- > 1;)
      if (copies[i]) remove(at, static_cast<std::int32_t>(i));
  };
  // The order follows use: areas and lines are built of edges, and edges end at nodes. Deleting a
  // node or edge first would be refused while its user still exists.
  sweep(memo.areas, ch_DeleteArea);
  sweep(memo.lines, ch_DeleteLine);
  sweep(memo.edges, ch_DeleteEdge);
  sweep(memo.nodes, ch_DeleteNode);
}

}  // namespace

// Null for an id outside this family lets MakeEditMode ask the next one. Moving and copying share
// a class, which tells them apart by the id it is given.
std::unique_ptr<EditMode> MakeDragMode(DraskEditorDoc& doc, int id) {
  switch (id) {
    case kModeCutHideContour: return std::make_unique<CutHideMode>(doc);
    case kModeMoveInset: return std::make_unique<MoveInsetMode>(doc);
    case kModeMoveObject:
    case kModeCopyObject: return std::make_unique<MoveCopyMode>(doc, id);
    case kModeDragCurveAnnotation: return std::make_unique<CurveAnnotationMode>(doc);
    default: return nullptr;
  }
}

}  // namespace editor
