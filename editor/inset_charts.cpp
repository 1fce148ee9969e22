// Inset charts of a paper chart: the class-1661 features that name them,
// their loading from the active chart's folder, their placement so that
// parent and insets line up on the sheet (Move Inset PC, which drags an
// inset to a new centre, is in editor/modes/drag_modes.cpp).

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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
#include "formats/registry/chart_border.h"
#include "platform/ui/message_box.h"
#include "support/geodesy/projection_ops.h"

using namespace editor;

namespace {

// Start of the minimum search in LoadInsetCharts. If no chart is listed the search ends with this
// value, and taking one off it still fits a 32-bit integer.
constexpr std::int32_t kLowestPriorityStart = 0x3FFFFFFF;

// Gives the index just after the last separator, or 0 without one, so a bare file name has an
// empty folder. For "C:\charts\a.dat" the separator is at 9 and the result is 10.
std::size_t lastSeparator(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? 0 : slash + 1;
}

// The file name: the part after the last "\" or "/".
std::string fileNameOf(const std::string& path) { return path.substr(lastSeparator(path)); }
// The folder: up to and including the last separator.
std::string folderOf(const std::string& path) { return path.substr(0, lastSeparator(path)); }

// The size test comes first because std::equal takes no end for b. The casts are needed since
// std::tolower is undefined for negative char values.
bool sameNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string chartPath(const _chart_* chart) { return chart && chart->name ? chart->name : ""; }

// Gives null when the attribute is missing or stored under another type, so callers may read the
// bytes as the type they asked for.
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
  // Both values must be present as reals; with only one of them the feature's centre is ignored
  // and the fallback's stays. The bytes are copied with memcpy because they need not be aligned
  // for a double.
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

    // The folder part of the stored text is dropped here. Matching therefore goes by file name
    // alone, and loading looks in the active chart's folder.
    if (!text.empty()) found.emplace_back(row, fileNameOf(text));
  }
  return found;
}

}  // namespace

// The first matching row wins when two features name the same file. The comparison ignores case
// and folders; -1 also stands for a null path or no chart.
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

// Returns 0 only without an active chart. An inset that cannot be loaded or added is passed over
// and the result is still 1.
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
    // One pass looks for the file among the open charts and finds the lowest priority. It may stop
    // early because an inset already open needs no priority. With open charts at 5 and 3, the new
    // one gets 2.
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

// Handles both directions: the chart is an inset of the active one, or its parent. The active
// chart's own projection is never recentred; 0 means neither relation holds or a conversion
// failed.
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
  // The offset is negated because the active chart stays put and the parent moves. With the active
  // chart at (300, -100) in the parent's plane, the parent's centre goes to (-300, 100) in the
  // active chart's plane.
  if (Geod_PlaneToGeo({-q.x, -q.y}, &centre, *active->projection) != 0) return 0;
  // Copied before the parent is recentred: q was measured in this projection, and q2 must be
  // measured in the same one for their difference to mean anything.
  const GeodProjection parentBefore = *chart->projection;
  recentre(chart, centre);
  for (_chart_* other = GetNextChart(nullptr); other; other = GetNextChart(other)) {
    if (other == chart || other == active || !IsPCChart(other)) continue;
    const std::string name = fileNameOf(chartPath(other));
    const bool ownInset = std::any_of(activeInsets.begin(), activeInsets.end(),
                                      [&](const std::string& n) { return sameNoCase(n, name); });
    // Insets of the active chart are left alone, since the chart they are placed against has not
    // moved.
    if (ownInset) continue;
    for (const auto& [row, file] : insetFeatures(chart)) {
      if (!sameNoCase(file, name)) continue;
      GeodXY q2{};
      if (Geod_GeoToPlane(featureCentre(ch_FeatureAt(chart->featureTable, row), other), &q2, parentBefore) != 0)
        continue;
      GeodGeoPoint there{};
      // Places a sibling by its offset from the active chart in the parent's old plane. With q
      // (300, -100) and q2 (500, 50) it goes to (200, 150).
      if (Geod_PlaneToGeo({q2.x - q.x, q2.y - q.y}, &there, *active->projection) == 0) recentre(other, there);
    }
  }
  return 1;
}

void DraskEditorDoc::OnAutoInset() {
  Settings().autoInset = !Settings().autoInset;
  // Switching the setting off returns here, so insets already loaded stay open.
  if (!Settings().autoInset) return;
  LoadInsetCharts();
  RedrawViews(1);
}

void DraskEditorDoc::OnUpdateAutoInset(platform::ui::CommandState& state) {
  state.enabled = true;
  state.checked = Settings().autoInset;
}
