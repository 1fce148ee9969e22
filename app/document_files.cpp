// The main document's file commands: File > Open of several files, opening
// one file into the window, the sheets a paper chart links to, the question
// before the window closes and the save commands.

#include <algorithm>
#include <cstring>
#include <string>

#include "app/drask_open_file_dlg.h"
#include "app/torvane_doc.h"
#include "appcore/app_paths.h"
#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_table.h"
#include "chart/model/topology.h"
#include "codes/paperchart_codes.h"
#include "formats/registry/chart_border.h"
#include "platform/ui/message_box.h"
#include "support/tool/path_utils.h"

namespace app {
namespace {

namespace ui = platform::ui;

// A paper chart's reference to an inset sheet: its style text names the
// sheet's file beside the chart.
constexpr std::uint16_t kInsetChartClass = paper_chart::kClassInsetChartReference;
constexpr std::int16_t kStyleAttr = paper_chart::kAttrDrawingStyle;
constexpr std::size_t kLongestLinkText = 255;

enum BorderSide { kNorth = 0, kWest = 1, kSouth = 2, kEast = 3 };

std::string chartName(const _chart_* chart) { return chart && chart->name ? chart->name : ""; }

bool sameNameNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && appcore::EndsWithNoCase(a, b);
}

void widenBy(double rect[4], _chart_* chart) {
  double border[4] = {};
  if (Load_GetChartGeoBorder(chart, border) != 0) return;
  rect[kNorth] = std::max(rect[kNorth], border[kNorth]);
  rect[kEast] = std::max(rect[kEast], border[kEast]);
  rect[kWest] = std::min(rect[kWest], border[kWest]);
  rect[kSouth] = std::min(rect[kSouth], border[kSouth]);
}

// The text of a feature's style attribute, when it has one.
bool linkText(ChFeatureTable* table, const ChFeature* record, std::string& text) {
  const DictHandle* dictionary = ch_ChartDictionary(table, ch_GetFeatureDictIndex(record));
  std::uint8_t type = 0;
  const std::uint8_t* data = ch_GetFeatureAttr(record, kStyleAttr, dictionary, &type, nullptr);
  if (!data || type != kChAttrText) return false;
  const char* chars = reinterpret_cast<const char*>(data);
  text.assign(chars, strnlen(chars, kLongestLinkText));
  return true;
}

}  // namespace

// --- The open dialog ------------------------------------------------------------------------

DraskOpenFileDlg::DraskOpenFileDlg(const std::string& filter) : CFileDialogEx(true, "", "", filter) {
  m_request.multiSelect = true;
}

int& DraskOpenFileDlg::RememberedFilterIndex() {
  static int index = 1;
  return index;
}

int DraskOpenFileDlg::DoModal() {
  m_request.filterIndex = RememberedFilterIndex();
  const int result = CFileDialogEx::DoModal();
  if (result == ui::kFileDialogOk) RememberedFilterIndex() = GetFilterIndex();
  return result;
}

// --- Opening ----------------------------------------------------------------------------------

void TorvaneDoc::OnFileOpen() {
  DraskOpenFileDlg dialog(kOpenChartFilter);
  dialog.Request().folder = m_settings.recentFileOpenPath;
  if (dialog.DoModal() != ui::kFileDialogOk) return;
  // The folder of the chosen files, whether one or several were chosen.
  const std::string first = dialog.GetPathName();
  const std::size_t separator = first.find_last_of("\\/");
  if (separator != std::string::npos && separator != 0) m_settings.recentFileOpenPath = first.substr(0, separator);
  for (const std::string& path : dialog.GetPaths()) OnOpenDocument(path);
}

int TorvaneDoc::OnOpenDocument(const std::string& path) {
  if (!GetForegroundContext() && !OnNewDocument()) return 0;
  _chart_* chart = OpenChartFile(path);
  if (!chart) return 0;
  {
    WaitCursorScope wait(*this);
    const bool visualTable = std::find(m_visualTables.begin(), m_visualTables.end(), chart) != m_visualTables.end();
    // The view stays on the active chart: the title, the tree and the
    // commands name it, and a chart opened beside it does not become active.
    if (!visualTable && chart == GetActiveChart()) {
      ZoomToChart(chart);
      RefreshViews();
    } else if (!visualTable) {
      RefreshViews();
      WriteMessageLine(std::string(Tool_FileNamePart(chartName(chart).c_str())) + " is open beside the active chart " +
                       Tool_FileNamePart(chartName(GetActiveChart()).c_str()) +
                       "; Set Active in the Chart List makes it the one to work on.");
    }
  }
  if (m_recentFiles) m_recentFiles(path);
  return 1;
}

int TorvaneDoc::AddLinkedChartsToExtent(double rect[4], bool ask) {
  _chart_* active = GetActiveChart();
  if (!active) return 0;
  const std::string name = chartName(active);
  const std::size_t separator = name.find_last_of("\\/");
  const std::string folder = separator == std::string::npos ? std::string() : name.substr(0, separator + 1);
  if (Load_GetChartGeoBorder(active, rect) != 0) return 0;
  ChFeatureTable* table = active->featureTable;
  if (!table) return 1;
  for (ChFeature* record = ch_NextFeature(table, nullptr); record; record = ch_NextFeature(table, record)) {
    std::string text;
    if (ch_GetFeatureCode(record) != kInsetChartClass || !linkText(table, record, text)) continue;
    const std::string path = folder + text;
    _chart_* linked = nullptr;
    for (_chart_* chart = GetNextChart(nullptr); chart && !linked; chart = GetNextChart(chart))
      if (sameNameNoCase(chartName(chart), path)) linked = chart;
    if (!linked) {
      if (!ask) return 0;
      const int answer = ui::messageBox(text + " is not loaded. Load it now?", {}, ui::kYesNoCancel | ui::kIconWarning);
      if (answer == ui::kIdCancel) return 0;
      if (answer != ui::kIdYes) continue;
      // The opening may have moved the feature records: go on from the row.
      const std::int32_t row = ch_FeatureRow(table, record);
      linked = OpenChartFile(path);
      record = ch_FeatureAt(table, row);
    }
    if (linked) widenBy(rect, linked);
  }
  return 1;
}

// --- Closing and saving -----------------------------------------------------------------------

// The question before a chart's changes go, naming the file Yes writes (or
// offers to write): No goes on, Cancel or a failed save stops.
bool TorvaneDoc::OfferToSave(_chart_* chart) {
  const int answer = ui::messageBox("Save changes to " + SaveTarget(chart) + "?", {}, ui::kYesNoCancel | ui::kIconWarning);
  if (answer == ui::kIdCancel) return false;
  return answer != ui::kIdYes || SaveChart(chart) != 0;
}

int TorvaneDoc::SaveModified() {
  if (IsEditModeActive()) {
    ui::messageBox("Editing is not completed yet", {}, ui::kIconWarning);
    return 0;
  }
  const auto changed = [](const _chart_* chart) { return chart->featureTable && chart->featureTable->changeCounter != 0; };
  for (_chart_* chart = GetNextChart(nullptr); chart; chart = GetNextChart(chart)) {
    const bool offered = (chart == GetActiveChart() && IsModified()) ||
                         (changed(chart) && chartName(chart) != kEditChartName);
    if (offered && !OfferToSave(chart)) return 0;
  }
  for (auto it = m_visualTables.rbegin(); it != m_visualTables.rend(); ++it)
    if (changed(*it) && !OfferToSave(*it)) return 0;
  return 1;
}

void TorvaneDoc::OnCloseActiveChart() {
  _chart_* chart = GetActiveChart();
  if (!chart) return;
  if (IsModified() && !OfferToSave(chart)) return;
  WaitCursorScope wait(*this);
  CloseChart(chart);
}

void TorvaneDoc::OnSaveActiveChart() {
  if (!IsEditModeActive() && GetActiveChart()) SaveChart(GetActiveChart());
}

void TorvaneDoc::OnSaveActiveChartAs() {
  if (!IsEditModeActive() && GetActiveChart()) SaveChartAs(GetActiveChart(), nullptr);
}

bool TorvaneDoc::IsChangedPaperChart(const _chart_* chart) {
  const bool featuresChanged = chart->featureTable && chart->featureTable->changeCounter != 0;
  const bool topologyChanged = chart::model::Elements(&chart->topology).modifications() != 0;

  return IsPCChart(chart) && (featuresChanged || topologyChanged);
}

bool TorvaneDoc::HasChangedPaperChart() {
  for (_chart_* chart = GetNextChart(nullptr); chart; chart = GetNextChart(chart))
    if (IsChangedPaperChart(chart)) return true;
  return false;
}

void TorvaneDoc::OnSaveAll() {
  if (IsEditModeActive()) return;
  for (_chart_* chart = GetNextChart(nullptr); chart; chart = GetNextChart(chart))
    if (IsChangedPaperChart(chart)) SaveChart(chart);
}

int TorvaneDoc::SaveDatasetAs(_chart_* chart, const std::string& name) {
  return SaveChartAs(chart, name.empty() ? nullptr : name.c_str());
}

// --- Wait cursor ------------------------------------------------------------------------------

void TorvaneDoc::BeginWaitCursor() { m_outputDocument.SetWaitCursor(true); }
void TorvaneDoc::EndWaitCursor() { m_outputDocument.SetWaitCursor(false); }

void TorvaneDoc::StartProgress(std::string_view caption, int total) { m_scriptHost->StartIndicator(caption, total); }
void TorvaneDoc::StepProgress() { m_scriptHost->StepIndicator(); }
void TorvaneDoc::FinishProgress() { m_scriptHost->FinishIndicator(); }

}  // namespace app
