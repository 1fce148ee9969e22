// Inset charts of a paper chart: the class-1661 features that name them,
// their loading from the active chart's folder, their placement so that
// parent and insets line up on the sheet, and Move Inset PC (582), which
// drags an inset to a new centre.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "appcore/dataset_handles.h"
#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "editor/drask_editor_doc.h"
#include "editor/edit_copies.h"
#include "editor/editor_settings.h"
#include "editor/element_access.h"
#include "editor/move_copy.h"
#include "editor/undo_scope.h"
#include "formats/registry/chart_border.h"
#include "platform/ui/message_box.h"
#include "support/geodesy/projection_ops.h"

using namespace editor;

namespace {

constexpr std::int32_t kLowestPriorityStart = 0x3FFFFFFF;

std::size_t lastSeparator(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? 0 : slash + 1;
}

// The file name: the part after the last "\" or "/".
std::string fileNameOf(const std::string& path) { return path.substr(lastSeparator(path)); }
// The folder: up to and including the last separator.
std::string folderOf(const std::string& path) { return path.substr(0, lastSeparator(path)); }

bool sameNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string chartPath(const _chart_* chart) { return chart && chart->name ? chart->name : ""; }

const std::uint8_t* attrValue(const ChFeature* f, std::int16_t code, std::uint8_t wanted) {
  std::uint8_t type = 0;
  const std::uint8_t* value = ch_FindAttrValue(ch_GetFeatureAttrList(f), code, &type);
  return value && type == wanted ? value : nullptr;
}

// The inset file text of a class-1661 feature (at most 256 bytes), or empty.
std::string insetText(const ChFeature* f) {
  if (!f || ch_GetFeatureCode(f) != paper_chart::kClassInsetChartReference) return {};
  const std::uint8_t* text = attrValue(f, kPcAttrInsetFile, kChAttrText);
  if (!text) return {};
  const char* chars = reinterpret_cast<const char*>(text);
  return std::string(chars, strnlen(chars, 256));
}

// The centre the feature gives (1659 latitude, 1658 longitude), else fallback's own.
GeodGeoPoint featureCentre(const ChFeature* f, const _chart_* fallback) {
  GeodGeoPoint centre{};
  if (fallback && fallback->projection) Geod_GetCentre(&centre, *fallback->projection);
  const std::uint8_t* lat = attrValue(f, kPcAttrCentreLat, kChAttrReal);
  const std::uint8_t* lon = attrValue(f, kPcAttrCentreLon, kChAttrReal);
  if (lat && lon) {
    std::memcpy(&centre.lat, lat, sizeof(double));
    std::memcpy(&centre.lon, lon, sizeof(double));
  }
  return centre;
}

void recentre(_chart_* chart, const GeodGeoPoint& centre) {
  if (chart && chart->projection) RecentreChartProjection(chart->projection, centre.lat, centre.lon);
}

// The rows of the chart's inset features and their file names.
std::vector<std::pair<std::int32_t, std::string>> insetFeatures(_chart_* chart) {
  std::vector<std::pair<std::int32_t, std::string>> found;
  ChFeatureTable* table = chart ? chart->featureTable : nullptr;
  for (const std::int32_t row : chart::model::FeatureRows(table).liveRows()) {
    const std::string text = insetText(ch_FeatureAt(table, row));

    if (!text.empty()) found.emplace_back(row, fileNameOf(text));
  }
  return found;
}

}  // namespace

std::int32_t DraskEditorDoc::FindInsetFeature(const char* path, _chart_* chart) {
  if (!chart) chart = GetActiveChart();
  if (!chart || !path) return -1;
  const std::string name = fileNameOf(path);
  for (const auto& [row, file] : insetFeatures(chart))
    if (sameNoCase(file, name)) return row;
  return -1;
}

bool DraskEditorDoc::IsChartInset(_chart_* chart) {
  return chart && IsPCChart(chart) && chart->name && FindInsetFeature(chart->name) >= 0;
}

bool DraskEditorDoc::isOpenChart(const _chart_* chart) {
  for (_chart_* c = GetNextChart(nullptr); c; c = GetNextChart(c))
    if (c == chart) return true;
  return false;
}

int DraskEditorDoc::LoadInsetCharts() {
  _chart_* active = GetActiveChart();
  if (!active) return 0;
  BeginWaitCursor();
  const std::string folder = folderOf(chartPath(active));
  for (const auto& [row, file] : insetFeatures(active)) {
    (void)row;
    const std::string path = folder + file;
    std::int32_t lowest = kLowestPriorityStart;
    bool open = false;
    for (_chart_* c = GetNextChart(nullptr); c && !open; c = GetNextChart(c)) {
      open = sameNoCase(chartPath(c), path);
      lowest = std::min(lowest, GetChartPriority(c));
    }
    if (open) continue;
    _chart_* loaded = OpenChartFile(path.c_str(), nullptr, 1);
    if (!loaded) {
      platform::ui::messageBox("Cannot load " + path, {}, platform::ui::kOk | platform::ui::kIconError);
      continue;
    }
    if (AddChart(loaded, nullptr) != 1) continue;
    SetChartPriority(loaded, lowest - 1);
    PlaceInsetChart(loaded);
  }
  EndWaitCursor();
  return 1;
}

int DraskEditorDoc::PlaceInsetChart(_chart_* chart) {
  _chart_* active = GetActiveChart();
  if (!chart || !active || !chart->projection || !active->projection) return 0;
  const std::int32_t own = FindInsetFeature(chartPath(chart).c_str(), active);
  if (own >= 0) {
    recentre(chart, featureCentre(ch_FeatureAt(active->featureTable, own), chart));
    return 1;
  }
  const std::int32_t parentRow = FindInsetFeature(chartPath(active).c_str(), chart);
  if (parentRow < 0) return 0;
  std::vector<std::string> activeInsets;
  for (const auto& entry : insetFeatures(active)) activeInsets.push_back(entry.second);
  // Where the active chart lies in the parent's plane; the parent is centred so that it lies here.
  GeodXY q{};
  if (Geod_GeoToPlane(featureCentre(ch_FeatureAt(chart->featureTable, parentRow), active), &q, *chart->projection) != 0)
    return 0;
  GeodGeoPoint centre{};
  if (Geod_PlaneToGeo({-q.x, -q.y}, &centre, *active->projection) != 0) return 0;
  const GeodProjection parentBefore = *chart->projection;
  recentre(chart, centre);
  for (_chart_* other = GetNextChart(nullptr); other; other = GetNextChart(other)) {
    if (other == chart || other == active || !IsPCChart(other)) continue;
    const std::string name = fileNameOf(chartPath(other));
    const bool ownInset = std::any_of(activeInsets.begin(), activeInsets.end(),
                                      [&](const std::string& n) { return sameNoCase(n, name); });
    if (ownInset) continue;
    for (const auto& [row, file] : insetFeatures(chart)) {
      if (!sameNoCase(file, name)) continue;
      GeodXY q2{};
      if (Geod_GeoToPlane(featureCentre(ch_FeatureAt(chart->featureTable, row), other), &q2, parentBefore) != 0)
        continue;
      GeodGeoPoint there{};
      if (Geod_PlaneToGeo({q2.x - q.x, q2.y - q.y}, &there, *active->projection) == 0) recentre(other, there);
    }
  }
  return 1;
}

void DraskEditorDoc::OnAutoInset() {
  Settings().autoInset = !Settings().autoInset;
  if (!Settings().autoInset) return;
  LoadInsetCharts();
  RedrawViews(1);
}

void DraskEditorDoc::OnUpdateAutoInset(platform::ui::CommandState& state) {
  state.enabled = true;
  state.checked = Settings().autoInset;
}

// ---- Move Inset PC (582) --------------------------------------------------------------------

void DraskEditorDoc::OnClickMoveInset(const _xy_& point, int) {
  _chart_* active = GetActiveChart();
  if (!active) return;
  if (m_dragChart) {
    acceptInsetMove();
  } else {
    pickInset(point);
  }
  UpdatePrompt();
}

// The inset under the point with the smallest drawing priority value.
_chart_* DraskEditorDoc::insetAt(const GeodGeoPoint& geo) {
  _chart_* best = nullptr;
  std::int32_t bestPriority = 0;
  for (_chart_* c = GetNextChart(nullptr); c; c = GetNextChart(c)) {
    if (!IsChartInset(c)) continue;
    double border[4] = {};
    if (Load_GetChartGeoBorder(c, border) != 0) continue;
    const double north = std::max(border[0], border[2]), south = std::min(border[0], border[2]);
    if (geo.lat > north || geo.lat < south || geo.lon < border[1] || geo.lon > border[3]) continue;
    const std::int32_t priority = GetChartPriority(c);
    if (!best || priority < bestPriority) {
      best = c;
      bestPriority = priority;
    }
  }
  return best;
}

void DraskEditorDoc::pickInset(const _xy_& point) {
  _chart_* active = GetActiveChart();
  GeodGeoPoint geo{};
  if (ChartToGeo(point, geo, active) != 0) return;
  _chart_* inset = insetAt(geo);
  if (!inset || !StartEditChart(0, 0, inset)) return;
  _xy_ start{};
  GeoToChart(geo, start, inset);
  ChFeatureTable* table = m_editChart->featureTable;
  DictHandle* paper = ch_ChartDictionary(table, FindPCDictionary(m_editChart));
  ChFeature* frame = ch_CreateFeature(paper_chart::kClassLineObject, table, paper);
  if (!frame) return;
  const std::int32_t row = ch_FeatureRow(table, frame);
  char text[64];
  std::snprintf(text, sizeof text, "%d %d %d", start.x, start.y, static_cast<int>(DatasetHandleOf(inset)));
  ch_EditSetAttr(frame, paper_chart::kAttrColour, "\n", paper, table, kChSetReplace);
  ch_EditSetAttr(frame, kPcAttrDragStart, text, paper, table, kChSetReplace);
  std::vector<ChElementRef> refs = copyInsetOutline(inset);
  std::int32_t line = 0;
  if (!refs.empty() && ch_CreateLine(&m_editChart->topology, &line, static_cast<std::int32_t>(refs.size()), refs.data()) == CH_OK) {
    const ChElementRef geometry = chMakeRef(line, kChKindLine);
    ch_SetFeatureGeometry(ch_FeatureAt(table, row), 1, &geometry, m_editChart);
  }
  RedrawViews(0);
}

// The inset's connected edges and its frame, copied into the edit chart.
std::vector<ChElementRef> DraskEditorDoc::copyInsetOutline(_chart_* inset) {
  std::vector<ChElementRef> refs;
  ChTopology* edit = &m_editChart->topology;
  const ChTopology* from = &inset->topology;
  for (const std::int32_t e : chart::model::Elements(from).edges().liveIndices()) {
    const auto r = EdgeAt(from, e);
    if (!r.isConnected() || r.vertexCount() < 2) continue;
    std::int32_t begin = 0, end = 0, made = 0;
    if (ch_CreateNode(edit, &begin, r.vertices()[0]) != CH_OK) continue;
    if (ch_CreateNode(edit, &end, r.vertices()[r.vertexCount() - 1]) != CH_OK) continue;
    const std::int32_t* depths = r.is3D() ? r.depths().data() : nullptr;
    if (ch_CreateEdge(edit, &made, begin, end, r.vertexCount() - 2,
                      r.vertexCount() > 2 ? r.vertices().data() + 1 : nullptr, depths) != CH_OK)

      continue;
    refs.push_back(chMakeRef(made, 0));
  }
  std::int32_t corner = 0, frame = 0;
  const _xy_ inner[] = {{from->xmax - 1, from->ymin}, {from->xmax - 1, from->ymax - 1}, {from->xmin, from->ymax - 1}};
  if (ch_CreateNode(edit, &corner, {from->xmin, from->ymin}) == CH_OK &&
      ch_CreateEdge(edit, &frame, corner, corner, 3, inner, nullptr) == CH_OK)
    refs.push_back(chMakeRef(frame, 0));
  return refs;
}

void DraskEditorDoc::acceptInsetMove() {
  // The drag start names the inset by its dataset handle: a chart closed
  // meanwhile is no longer found and nothing is written into freed memory.
  const auto handle = static_cast<std::uint32_t>(readDragStartField(2));
  _chart_* inset = handle ? ChartOfDatasetHandle(handle) : nullptr;
  if (inset && !isOpenChart(inset)) inset = nullptr;
  if (inset && inset->projection && m_dragChart->projection) *inset->projection = *m_dragChart->projection;
  CancelDrag();
  _chart_* active = GetActiveChart();
  if (!inset || !active) return;
  const std::int32_t row = FindInsetFeature(chartPath(inset).c_str(), active);
  if (row < 0) return;
  ChFeature* feature = ch_FeatureAt(active->featureTable, row);
  DictHandle* dictionary = FeatureDictionary(active->featureTable, feature);
  GeodGeoPoint centre{};
  Geod_GetCentre(&centre, *inset->projection);
  ch_EditSetAttr(feature, kPcAttrCentreLat, &centre.lat, dictionary, active->featureTable, kChSetReplace);
  ch_EditSetAttr(feature, kPcAttrCentreLon, &centre.lon, dictionary, active->featureTable, kChSetReplace);
  SetModifiedFlag(true);
  editor::UndoScope::StartModeStep(*this, "Move inset chart");
  RedrawViews(1);
}

int DraskEditorDoc::readDragStartField(int which) {
  if (!m_dragChart || !m_dragChart->featureTable || ch_IsRowFree(m_dragChart->featureTable, 0)) return 0;
  const std::uint8_t* text = attrValue(ch_FeatureAt(m_dragChart->featureTable, 0), kPcAttrDragStart, kChAttrText);
  if (!text) return 0;
  int values[3] = {0, 0, 0};
  std::sscanf(reinterpret_cast<const char*>(text), "%d %d %d", &values[0], &values[1], &values[2]);
  return values[which];
}
