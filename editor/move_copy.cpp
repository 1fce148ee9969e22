// Move Object (585) and Copy Object (586): features picked under the cursor
// (or the active queried set) are copied into the edit chart, whose
// projection is re-centred while the mouse moves so that the copies are
// drawn displaced; the accepting click turns the projection's displacement
// into shifted duplicates of the geometry in the active chart.

#include "editor/move_copy.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "appcore/dataset_handles.h"
#include "chart/geometry/geometry_checks.h"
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
#include "editor/undo_scope.h"
#include "platform/ui/message_box.h"
#include "support/geodesy/gauss_kruger.h"
#include "support/geodesy/mercator.h"
#include "support/geodesy/projection_ops.h"
#include "support/geodesy/projection_slots.h"

namespace editor {

namespace {

constexpr double kUtmScaleFactor = 0.9996;

std::string datumOf(const GeodProjection& record) { return std::string(geodDatumText(record)); }

bool shiftedBoxInside(const ChExtent& box, std::int64_t dx, std::int64_t dy, const ChTopology* t) {
  return box.xmin + dx >= t->xmin && box.xmax + dx <= t->xmax && box.ymin + dy >= t->ymin && box.ymax + dy <= t->ymax;
}

std::vector<std::int32_t> sized(std::int32_t count) { return std::vector<std::int32_t>(static_cast<std::size_t>(std::max(count, 1)), 0); }

}  // namespace

int RecentreChartProjection(GeodProjection* record, double latitude, double longitude) {
  if (!record) return 1;
  const GeodProjection& r = *record;
  const std::string datum = datumOf(r);
  const char* datumCode = datum.empty() ? nullptr : datum.c_str();
  GeodProjection fresh;
  int result = 0;
  if (r.code == kGeodCodeMU || r.code == kGeodCodeSg) {
    const double meridian = r.params.f64(geod_slot::kTmCentralMeridian);
    const int zoneWidth = static_cast<int>(r.params.u32(geod_slot::kTmZoneWidth));
    const bool utm = r.code == kGeodCodeMU;
    // The stored UTM easting is held at scale 1; the set-up divides it out again.
    const double easting = r.params.f64(geod_slot::kTmFalseEasting) * (utm ? kUtmScaleFactor : 1.0);
    // A southern record keeps its false northing.
    const int north = r.params.f64(geod_slot::kTmFalseNorthing) > 0 ? 0 : 1;
    result = utm ? Geod_InitUTMHemisphere(latitude, longitude, &meridian, &zoneWidth, &easting, r.scale,
                                          r.unitsPerMm, datumCode, 0, 0, north, &fresh)
                 : Geod_InitGaussKrugerHemisphere(latitude, longitude, &meridian, &zoneWidth, &easting, r.scale,
                                                  r.unitsPerMm, datumCode, 0, 0, north, &fresh);
  } else if (r.code == kGeodCodeRm) {
    result = Geod_InitMercator(latitude, longitude, r.params.f64(geod_slot::kMercatorMainLatitude), r.scale,
                               r.unitsPerMm, datumCode, r.params.f64(geod_slot::kMercatorAxis), 0, &fresh);
  } else {
    record->centreLat = latitude;
    record->centreLon = longitude;
    return 0;
  }
  if (result != 0) return result;
  *record = fresh;
  return 0;
}

bool ElementStaysInExtent(std::int32_t dy, std::int32_t dx, std::uint32_t kind, const ChTopology* t,
                          std::int32_t index) {
  if (!IsLiveElement(t, kind & 0x0F, index)) return false;
  const chart::model::Elements elements(t);
  switch (kind & 0x0F) {
    case kChKindNode: {
      const _xy_ p = NodePosition(t, index);
      return shiftedBoxInside({p.x, p.y, p.x, p.y}, dx, dy, t);
    }
    case kChKindEdge: return shiftedBoxInside(elements.edges()[index].box(), dx, dy, t);
    case kChKindLine: return shiftedBoxInside(elements.lines()[index].box(), dx, dy, t);
    case kChKindArea: {
      const auto rings = elements.areas()[index].refs();
      if (rings.empty()) return false;
      const ChElementRef ring = rings[0];
      return ElementStaysInExtent(dy, dx, RingKind(ring), t, chRefIndex(ring));
    }
    default: return false;
  }
}

ShiftMemo::ShiftMemo(const ChTopology* t)
    : nodes(sized(chart::model::Elements(t).nodes().count())),
      edges(sized(chart::model::Elements(t).edges().count())),
      lines(sized(chart::model::Elements(t).lines().count())),
      areas(sized(chart::model::Elements(t).areas().count())) {}

std::int32_t DuplicateNodeShifted(std::int32_t node, std::int32_t dx, std::int32_t dy, ShiftMemo& memo,
                                  ChTopology* t) {
  if (node <= 0 || node >= static_cast<std::int32_t>(memo.nodes.size())) return 0;
  std::int32_t& copy = memo.nodes[static_cast<std::size_t>(node)];
  if (copy) return copy;
  const _xy_ p = NodePosition(t, node);
  std::int32_t made = 0;
  if (ShowChartError(ch_CreateNode(t, &made, {p.x + dx, p.y + dy})) != CH_OK) return 0;
  return copy = made;
}

std::int32_t DuplicateEdgeShifted(std::int32_t edge, std::int32_t dx, std::int32_t dy, ShiftMemo& memo,
                                  ChTopology* t) {
  if (edge <= 0 || edge >= static_cast<std::int32_t>(memo.edges.size())) return 0;
  if (const std::int32_t done = memo.edges[static_cast<std::size_t>(edge)]) return done;
  const auto r = EdgeAt(t, edge);
  std::vector<_xy_> points(r.vertices().begin(), r.vertices().end());
  for (_xy_& p : points) p = {p.x + dx, p.y + dy};
  std::vector<std::int32_t> heights;
  if (r.is3D()) heights.assign(r.depths().begin(), r.depths().end());

  std::int32_t made = 0;
  int status = CH_OK;
  if (r.beginNode() == 0 && r.endNode() == 0 && !heights.empty()) {
    status = ch_CreateEdge3D(t, &made, static_cast<std::int32_t>(points.size()), points.data(), heights.data());
  } else {
    const std::int32_t begin = DuplicateNodeShifted(r.beginNode(), dx, dy, memo, t);
    const std::int32_t end = DuplicateNodeShifted(EdgeAt(t, edge).endNode(), dx, dy, memo, t);
    if (!begin || !end) return 0;
    const auto inner = static_cast<std::int32_t>(std::max<std::size_t>(points.size(), 2) - 2);
    status = ch_CreateEdge(t, &made, begin, end, inner, inner ? points.data() + 1 : nullptr,
                           heights.empty() ? nullptr : heights.data());
  }
  if (ShowChartError(status) != CH_OK) return 0;
  return memo.edges[static_cast<std::size_t>(edge)] = made;
}

std::int32_t DuplicateLineShifted(std::int32_t line, std::int32_t dx, std::int32_t dy, ShiftMemo& memo,
                                  ChTopology* t) {
  if (line <= 0 || line >= static_cast<std::int32_t>(memo.lines.size())) return 0;
  if (const std::int32_t done = memo.lines[static_cast<std::size_t>(line)]) return done;
  const auto r = chart::model::Elements(t).lines()[line];
  std::vector<ChElementRef> refs(r.refs().begin(), r.refs().end());
  for (ChElementRef& ref : refs) {
    const std::int32_t copy = DuplicateEdgeShifted(chRefIndex(ref), dx, dy, memo, t);
    if (!copy) return 0;
    ref = chMakeRef(copy, chRefBits(ref));
  }
  std::int32_t made = 0;
  if (ShowChartError(ch_CreateLine(t, &made, static_cast<std::int32_t>(refs.size()), refs.data())) != CH_OK) return 0;
  return memo.lines[static_cast<std::size_t>(line)] = made;
}

std::int32_t DuplicateAreaShifted(std::int32_t area, std::int32_t dx, std::int32_t dy, ShiftMemo& memo,
                                  ChTopology* t) {
  if (area <= 0 || area >= static_cast<std::int32_t>(memo.areas.size())) return 0;
  if (const std::int32_t done = memo.areas[static_cast<std::size_t>(area)]) return done;
  const auto r = chart::model::Elements(t).areas()[area];
  std::vector<ChElementRef> rings(r.refs().begin(), r.refs().end());
  for (ChElementRef& ring : rings) {
    const bool edgeRing = RingKind(ring) == kChKindEdge;
    const std::int32_t copy = edgeRing ? DuplicateEdgeShifted(chRefIndex(ring), dx, dy, memo, t)
                                       : DuplicateLineShifted(chRefIndex(ring), dx, dy, memo, t);
    if (!copy) return 0;
    ring = chMakeRef(copy, chRefBits(ring) & (edgeRing ? 0xFFu : 0x00u));
  }
  std::int32_t made = 0;
  if (ShowChartError(ch_CreateArea(t, &made, static_cast<std::int32_t>(rings.size()), rings.data())) != CH_OK) return 0;
  ch_CheckArea(t, made);
  return memo.areas[static_cast<std::size_t>(area)] = made;
}

}  // namespace editor

using namespace editor;
using chart::model::FeatureRow;

namespace {

constexpr int kMostWithoutAsking = 255;
constexpr const char* kTooMany = "Too many objects may slow down operation... Do you wish to continue?";

int setCopyText(_chart_* chart, std::int32_t row, std::int16_t code, const std::string& text) {
  ChFeature* record = ch_FeatureAt(chart->featureTable, row);
  if (!record) return 1;
  return ch_EditSetAttr(record, code, text.c_str(), FeatureDictionary(chart->featureTable, record),
                        chart->featureTable, kChSetReplace);
}

bool usesDictionary(_chart_* chart, std::int32_t row, int dictionary) {
  if (dictionary < 0) return false;
  ChFeatureTable* table = chart->featureTable;
  return FeatureDictionary(table, ch_FeatureAt(table, row)) == ch_ChartDictionary(table, dictionary);
}

}  // namespace

// ---- Dragging ---------------------------------------------------------------------------------

bool DraskEditorDoc::ViewPointToDragChart(const _xy_& view, _xy_& point) {
  PushChartTransform(m_dragChart);
  const bool converted = UnprojectPointInt(view, point) != 0;
  PopChartTransform();
  return converted;
}

void DraskEditorDoc::OnMoveDragChart(platform::ui::View*, int x, int y) {
  if (!m_dragChart || !m_dragChart->projection || !m_dragChart->featureTable) return;
  _xy_ cursor{};
  if (!ViewPointToDragChart({x, y}, cursor)) return;
  const _xy_ start{readDragStartField(0), readDragStartField(1)};
  GeodGeoPoint centre{};
  if (ChartToGeo({cursor.x - start.x, cursor.y - start.y}, centre, m_dragChart) != 0) return;
  RecentreChartProjection(m_dragChart->projection, centre.lat, centre.lon);
  RedrawViews(0);
}

// ---- Move Object and Copy Object ------------------------------------------------------------------

int DraskEditorDoc::ChooseObjectOrQueried(const std::vector<std::uint32_t>& entries, const std::string& queriedEntry,
                                          int& chosen) {
  (void)entries;
  (void)queriedEntry;
  chosen = 0;
  return 0;  // without the object-selection dialog every queried object is taken
}

std::string DraskEditorDoc::QueriedEntryText(int queried) {
  char text[64];
  std::snprintf(text, sizeof text, "[[ edit %d queried objects ]]", queried);
  return text;
}

void DraskEditorDoc::OnClickMoveCopy(const _xy_& point, int) {
  _chart_* active = GetActiveChart();
  if (!active) return;
  RepaintBatch batch(*this);
  if (m_dragChart) {
    acceptMoveCopy(point);
  } else {
    pickToMove(point);
  }
  UpdatePrompt();
}

std::vector<std::int32_t> DraskEditorDoc::queriedCandidates() {
  std::vector<std::int32_t> rows;
  const int set = GetActiveQuerySet();
  if (set <= 0 || !QueriedSet(set - 1).inUse) return rows;
  _chart_* active = GetActiveChart();
  const int paper = FindPCDictionary(active);
  std::vector<std::int32_t> members = QueriedRows(set - 1);
  for (auto it = members.rbegin(); it != members.rend(); ++it) {
    if (ch_IsRowFree(active->featureTable, *it) || IsElementProtected(active, kChObjectFeature, *it)) continue;
    if (Settings().editPcOnly && !usesDictionary(active, *it, paper)) continue;
    rows.push_back(*it);
  }
  return rows;
}

void DraskEditorDoc::pickToMove(const _xy_& point) {
  _chart_* active = GetActiveChart();
  std::vector<std::int32_t> candidates = queriedCandidates();
  std::vector<std::uint32_t> found, offered;
  FindObjectsAtPoint(active, point, found);
  for (const std::uint32_t entry : found) offered.push_back(static_cast<std::uint32_t>(chRefIndex(entry)) << 8 | kChObjectFeature);
  if (candidates.empty()) {
    if (offered.empty()) return;
    const int chosen = ChooseFoundObject(offered, m_chooserStyle == 0 ? "Object to edit" : "");
    if (chosen < 0 || chosen >= static_cast<int>(offered.size())) return;
    candidates.push_back(static_cast<std::int32_t>(offered[static_cast<std::size_t>(chosen)] >> 8));
  } else {
    int chosen = -1;
    const int result = ChooseObjectOrQueried(offered, QueriedEntryText(static_cast<int>(candidates.size())), chosen);
    if (result == 2) return;
    if (result == 1) {
      if (chosen < 0 || chosen >= static_cast<int>(offered.size())) return;
      candidates = {static_cast<std::int32_t>(offered[static_cast<std::size_t>(chosen)] >> 8)};
    }
  }
  if (static_cast<int>(candidates.size()) > kMostWithoutAsking &&
      platform::ui::messageBox(kTooMany, {}, platform::ui::kYesNo | platform::ui::kIconWarning) != platform::ui::kIdYes)
    return;
  BeginWaitCursor();
  const bool started = StartEditChart(kChObjectFeature, candidates.front()) != 0;
  for (std::size_t i = candidates.size(); started && i-- > 1;) AddObjectToEditChart(candidates[i]);
  EndWaitCursor();
  if (!started) return;
  char text[64];
  std::snprintf(text, sizeof text, "%d %d %d", point.x, point.y, static_cast<int>(DatasetHandleOf(active)));
  for (const std::int32_t row : chart::model::FeatureRows(m_editChart->featureTable).liveRows())
    setCopyText(m_editChart, row, kPcAttrDragStart, text);
  if (m_editMode != kModeMoveObject) {
    RestoreDraggedSources(active);
    PresentEditChart();
  }
  m_selection.ClearAll();
  RedrawViews(0);
}

// The source rows of the drag copies, as their attribute 148 names them.
std::vector<std::int32_t> DraskEditorDoc::dragSourceRows() {
  std::vector<std::int32_t> rows;
  ChFeatureTable* copies = m_dragChart->featureTable;
  for (const std::int32_t row : chart::model::FeatureRows(copies).liveRows()) {
    const ChFeature* f = ch_FeatureAt(copies, row);
    std::uint8_t type = 0;
    const std::uint8_t* text = ch_FindAttrValue(ch_GetFeatureAttrList(f), kPcAttrSourceRow, &type);

    if (text && type == kChAttrText) rows.push_back(std::atoi(reinterpret_cast<const char*>(text)));
  }
  return rows;
}

void DraskEditorDoc::acceptMoveCopy(const _xy_& point) {
  _chart_* active = GetActiveChart();
  ChTopology* at = &active->topology;
  GeodGeoPoint geo{};
  _xy_ moved{};
  if (ChartToGeo(point, geo, m_dragChart) != 0 || !GeoToChart(geo, moved, active)) return;
  const std::int32_t dx = moved.x - point.x, dy = moved.y - point.y;
  const std::vector<std::int32_t> sources = dragSourceRows();
  std::vector<std::pair<std::int32_t, ChElementRef>> withGeometry;
  for (auto it = sources.rbegin(); it != sources.rend(); ++it) {
    const ChFeature* f = ch_FeatureAt(active->featureTable, *it);
    if (!f || ch_IsRowFree(active->featureTable, *it) || !FeatureRow(f).hasGeometry()) continue;
    if (!ElementStaysInExtent(dy, dx, chRefBits(FeatureRow(f).geometry()), at, FeatureRow(f).geometryIndex())) {
      ShowChartError(11);
      return;
    }
    withGeometry.emplace_back(*it, FeatureRow(f).geometry());
  }
  const bool move = m_editMode == kModeMoveObject;
  CancelDrag();
  if (move && dx == 0 && dy == 0) return;
  ShiftMemo memo(at);
  {
    ChangeLogBracket log(at);
    for (const auto& [row, ref] : withGeometry) placeShifted(row, ref, dx, dy, memo, move);
    if (move) deleteDuplicatedSources(memo);
    SetModifiedFlag(true);
    UpdateChartPresentation(active);
    RefreshTree();
  }
  RedrawViews(1);
  editor::UndoScope::StartModeStep(*this, "Move or copy objects");
}

// The feature (moved) or its clone (copied) takes the shifted duplicate of
// its geometry.
void DraskEditorDoc::placeShifted(std::int32_t row, ChElementRef ref, std::int32_t dx, std::int32_t dy,
                                  ShiftMemo& memo, bool move) {
  _chart_* active = GetActiveChart();
  ChTopology* at = &active->topology;
  const std::uint32_t kind = chRefBits(ref) & 0x0F;
  std::int32_t copy = 0;
  switch (kind) {
    case kChKindNode: copy = DuplicateNodeShifted(chRefIndex(ref), dx, dy, memo, at); break;
    case kChKindEdge: copy = DuplicateEdgeShifted(chRefIndex(ref), dx, dy, memo, at); break;
    case kChKindLine: copy = DuplicateLineShifted(chRefIndex(ref), dx, dy, memo, at); break;
    case kChKindArea: copy = DuplicateAreaShifted(chRefIndex(ref), dx, dy, memo, at); break;
    default: break;
  }
  if (!copy) return;
  const ChElementRef shifted = chMakeRef(copy, chRefBits(ref));
  std::int32_t target = row;
  if (!move) {
    target = ch_CloneFeature(active, row);
    if (target < 0) return;
    if (usesDictionary(active, target, FindPCDictionary(active))) {
      ChFeature* clone = ch_FeatureAt(active->featureTable, target);
      DictHandle* dictionary = FeatureDictionary(active->featureTable, clone);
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
void DraskEditorDoc::deleteDuplicatedSources(const ShiftMemo& memo) {
  ChTopology* at = &GetActiveChart()->topology;
  auto sweep = [&](const std::vector<std::int32_t>& copies, int (*remove)(ChTopology*, std::int32_t)) {
    for (std::size_t i = copies.size(); i-- > 1;)
      if (copies[i]) remove(at, static_cast<std::int32_t>(i));
  };
  sweep(memo.areas, ch_DeleteArea);
  sweep(memo.lines, ch_DeleteLine);
  sweep(memo.edges, ch_DeleteEdge);
  sweep(memo.nodes, ch_DeleteNode);
}
