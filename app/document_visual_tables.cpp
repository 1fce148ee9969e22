// The document's visual tables: creating, loading, selecting and editing
// them. Tables are charts of their own, kept apart from the drawn charts.

#include <algorithm>
#include <cmath>
#include <optional>
#include <strings.h>

#include "app/torvane_doc.h"
#include "app/visual_tables.h"
#include "chart/model/feature_view.h"
#include "codes/paperchart_codes.h"
#include "editor/dialogs/text_popups.h"
#include "appcore/app_paths.h"
#include "appcore/shell/settings_store.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_edit.h"
#include "chart/model/feature_table.h"
#include "convert/work_chart.h"
#include "formats/registry/load_library.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"
#include "support/dictionary/dict_handle.h"
#include "support/geodesy/projection_ops.h"
#include "presentation/draw/draw_codes.h"
#include "presentation/draw/views.h"
#include "workspace/resource.h"

namespace app {

namespace ui = platform::ui;

namespace {

constexpr const char* kVisualTableFilter = "Visual Table  (*.vis.dcf)|*.vis.dcf||";
constexpr const char* kNoTargetDictionary =
    "Target dictionary is not found\n\nLoad it manually or load target dataset";

std::string fileNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string chartPath(const _chart_* chart) { return chart && chart->name ? chart->name : ""; }

bool isCandidate(const DictHandle* dictionary) {
  const std::int32_t identifier = Dict_GetVersion(dictionary);
  return dictionary && identifier > 0 && identifier != paper_chart::kDictionaryId;
}

std::string joinItems(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : "|") + item;
  return text;
}

}  // namespace

std::int32_t TorvaneDoc::GetVisualTableDictionary(_chart_* chart, std::string* dictionaryFile) {
  if (std::find(m_visualTables.begin(), m_visualTables.end(), chart) == m_visualTables.end()) return 0;
  return ParseVisualTableDescriptor(chart, dictionaryFile);
}

DictHandle* TorvaneDoc::VisualTableTarget(_chart_* table) {
  std::string file;
  const std::int32_t identifier = ParseVisualTableDescriptor(table, &file);
  if (identifier == 0) return nullptr;
  if (DictHandle* dictionary = ch_DictionaryById(identifier)) return dictionary;
  return file.empty() ? nullptr : ch_LoadDictionary(appcore::MakeAppFilePath(file).c_str());
}

int TorvaneDoc::ChooseFromList(const std::string& caption, const std::string& items) {
  if (m_listChooser) return m_listChooser(caption, items);
  return DraskEditorDoc::ChooseFromList(caption, items);
}

void TorvaneDoc::OpenValueDialog(std::int32_t row, std::int16_t code, int flag) {
  // The popup deletes itself when it closes; every change is written at once.
  auto* popup = new ShiftsDlg(this, row, code, flag != 0);
  popup->show();
}

_chart_* TorvaneDoc::CreateVisualTable() {
  std::vector<DictHandle*> candidates;
  if (_chart_* active = GetActiveChart(); active && active->featureTable) {
    for (int k = 0; k < active->featureTable->dictionaryCount; ++k)
      if (DictHandle* dictionary = ch_ChartDictionary(active->featureTable, k); isCandidate(dictionary))
        candidates.push_back(dictionary);
  } else {
    for (int k = 0; k < ch_DictionaryCount(); ++k)
      if (DictHandle* dictionary = ch_DictionaryAt(k); isCandidate(dictionary)) candidates.push_back(dictionary);
  }
  if (candidates.empty()) {
    ui::messageBox(kNoTargetDictionary, {}, ui::kIconWarning);
    return nullptr;
  }
  DictHandle* target = candidates.front();
  if (candidates.size() > 1) {
    std::vector<std::string> titles;
    for (DictHandle* dictionary : candidates) {
      const char* title = Dict_GetTitle(dictionary);
      titles.emplace_back(title && *title ? title : Dict_GetFileTitle(dictionary));
    }
    const int chosen = ChooseFromList("Select target dictionary", joinItems(titles));
    if (chosen < 0 || chosen >= static_cast<int>(candidates.size())) return nullptr;
    target = candidates[static_cast<std::size_t>(chosen)];
  }
  std::vector<std::string> names;
  for (_chart_* table : m_visualTables) names.push_back(chartPath(table));
  const std::string name = NextVisualTableName(names);
  UserLoaderRecord record = VisualTableLoaderRecord(name.c_str());
  _chart_* table = UserLoaderOpenChart(name.c_str(), record, UserLoaderFromRecord);
  if (!table) return nullptr;
  if (table->lastError != 0) {
    Load_CloseChart(table);
    return nullptr;
  }
  // Two nodes give the empty table an extent of its own.
  std::int32_t node = 0;
  ch_CreateNode(&table->topology, &node, _xy_{0, 0});
  GeodXY far{};
  Geod_GeoToPlane(GeodGeoPoint{-0.7853981633974483, 1.5707963267948966}, &far, *table->projection);
  ch_CreateNode(&table->topology, &node,
                _xy_{static_cast<std::int32_t>(std::lround(far.x)), static_cast<std::int32_t>(std::lround(far.y))});
  ConvUpdateChartBounds(table);
  DictHandle* paper = ch_DictionaryById(paper_chart::kDictionaryId);
  if (ChFeature* descriptor = ch_CreateFeature(kVisRuleClass, table->featureTable, paper)) {
    const std::int32_t row = ch_FeatureRow(table->featureTable, descriptor);
    SetFeatureText(table, row, kVisAttrName, VisualTableDescriptorText(target));
    SetFeatureText(table, row, kVisAttrInform, DictionaryFileName(target));
  }
  m_visualTables.push_back(table);
  UpdateAllViews(nullptr, kHintChartListChanged, table);
  return table;
}

// The view frames the rules' circles (the table's own extent is a quarter
// of the globe, where the circles would be dots).
void TorvaneDoc::ShowRuleCircles(RuleContainer& container) {
  _chart_* table = container.Table();
  std::vector<std::int32_t> rules;
  for (int k = 0; k < static_cast<int>(container.Queries().size()); ++k)
    if (container.RuleRow(k) >= 0) rules.push_back(container.RuleRow(k));
  if (rules.empty()) {
    ZoomToChart(table);
    return;
  }
  CtxChartRect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (std::int32_t row : rules) {
    _xy_ centre{};
    if (!ElementLabelPoint(table, chart::model::FeatureRow(ch_FeatureAt(table->featureTable, row)).geometry(), &centre)) continue;
    box.x0 = std::min(box.x0, centre.x - kRuleCell / 2);
    box.y0 = std::min(box.y0, centre.y - kRuleCell / 2);
    box.x1 = std::max(box.x1, centre.x + kRuleCell / 2);
    box.y1 = std::max(box.y1, centre.y + kRuleCell / 2);
  }
  if (box.x0 > box.x1) ZoomToChart(table);
  else ZoomToChartRect(box, table);
}

void TorvaneDoc::UpdateTablePresentation() {
  DrawContexts(nullptr, DRAW_MESSAGE_REBUILD);
  UpdateViews(1);
}

void TorvaneDoc::OnCreateVisualTable() {
  if (_chart_* table = CreateVisualTable()) EditVisualTable(table);
}

int TorvaneDoc::EditVisualTable(_chart_* table) {
  // The wait cursor while the table is prepared, not over a message or the dialog.
  std::optional<WaitCursorScope> wait(std::in_place, *this);
  std::string file;
  if (GetVisualTableDictionary(table, &file) == 0) return 0;
  DictHandle* target = VisualTableTarget(table);
  if (!target) {
    wait.reset();
    ui::messageBox(file + " is not found", {}, ui::kIconWarning);
    return 0;
  }
  // The main view shows the rule circles in the table's own projection
  // while the dialog is open, and its primitives at their own size: the
  // table is a chart of 1:10,000,000, which magnification would scale them by.
  ZizEdovive* context = GetForegroundContext();
  const GeodProjection saved = context ? context->projection : GeodProjection{};
  const bool magnified = GetMagnify();
  SetMagnify(false);
  // The context takes a reference of its own, released when it goes.
  _chart_* reference = Load_OpenChart(table->name, nullptr, 0, nullptr);
  // Added as a paper chart is, so that its primitives draw with the library.
  const bool added = reference == table && AddChart(table, nullptr);
  if (!added && reference) Load_CloseChart(reference);
  {
    // The container makes an empty table's first rule: the view frames the circles after it.
    RuleContainer rules(this, table, target);
    if (added) {
      ShowRuleCircles(rules);
      UpdateTablePresentation();
    }
    wait.reset();
    if (m_rulesDialog) m_rulesDialog(rules);
    else rules.SaveRules();
  }
  if (added) RemoveChart(table);
  if (context) context->projection = saved;
  SetMagnify(magnified);
  UpdateAllViews(nullptr, kHintChartListChanged, nullptr);
  UpdateViews(1);
  return 1;
}

_chart_* TorvaneDoc::TakeVisualTable(_chart_* chart) {
  if (std::find(m_visualTables.begin(), m_visualTables.end(), chart) != m_visualTables.end()) {
    // Opened again: the list keeps its one reference.
    Load_CloseChart(chart);
    return chart;
  }
  m_visualTables.push_back(chart);
  if (!VisualTableTarget(chart)) {
    std::string file;
    ParseVisualTableDescriptor(chart, &file);
    ui::messageBox("Cannot find dictionary " + file, {}, ui::kIconWarning);
  }
  UpdateAllViews(nullptr, kHintChartListChanged, chart);
  return chart;
}

_chart_* TorvaneDoc::LoadVisualTable(const std::string& path) {
  for (_chart_* table : m_visualTables)
    if (strcasecmp(chartPath(table).c_str(), path.c_str()) == 0) {
      ui::messageBox(path + " is already loaded", {}, ui::kIconWarning);
      return nullptr;
    }
  if (HasChartFile(path)) {
    ui::messageBox(path + " is already loaded as plain chart", {}, ui::kIconWarning);
    return nullptr;
  }
  _chart_* chart = DraskEditorDoc::OpenChartFile(path.c_str(), GetDatasetLoaderList(), 0);
  if (!chart) {
    ui::messageBox("Cannot load " + path, {}, ui::kIconError);
    return nullptr;
  }
  return TakeVisualTable(chart);
}

void TorvaneDoc::OnLoadVisualTable() {
  appcore::SettingsStore& store = appcore::AppSettings();
  ui::CFileDialogEx dialog(true, "", "", kVisualTableFilter);
  dialog.Request().folder = store.readString("Settings", "RecentVisTblPath", "");
  if (dialog.DoModal() != ui::kFileDialogOk) return;
  const std::string path = dialog.GetPathName();
  const std::size_t separator = path.find_last_of("\\/");
  if (separator != std::string::npos) store.writeString("Settings", "RecentVisTblPath", path.substr(0, separator));
  LoadVisualTable(path);
}

_chart_* TorvaneDoc::SelectVisualTable(std::int32_t identifier, bool allowDialog) {
  _chart_* active = GetActiveChart();
  if (!active || m_visualTables.empty()) return nullptr;
  std::vector<_chart_*> kept;
  std::vector<std::string> items;
  for (auto it = m_visualTables.rbegin(); it != m_visualTables.rend(); ++it) {
    std::string file;
    const std::int32_t own = ParseVisualTableDescriptor(*it, &file);
    bool keep = own != 0 && own == identifier;
    if (identifier == -1 && own != 0 && active->featureTable)
      for (int k = 0; k < active->featureTable->dictionaryCount && !keep; ++k)
        keep = Dict_GetVersion(ch_ChartDictionary(active->featureTable, k)) == own;
    if (!keep) continue;
    kept.push_back(*it);
    items.push_back(fileNameOf(chartPath(*it)) + " on " + file);
  }
  if (kept.empty()) return nullptr;
  if (kept.size() == 1 || !allowDialog) return kept.front();
  const int chosen = ChooseFromList("Select Visual Table", joinItems(items));
  return chosen >= 0 && chosen < static_cast<int>(kept.size()) ? kept[static_cast<std::size_t>(chosen)] : nullptr;
}

_chart_* TorvaneDoc::ChooseVisualTable() { return SelectVisualTable(-1, true); }

_chart_* TorvaneDoc::FindVisualTable(const std::string& name) {
  for (auto it = m_visualTables.rbegin(); it != m_visualTables.rend(); ++it) {
    _chart_* table = *it;
    const std::string path = chartPath(table);
    if (strcasecmp(path.c_str(), name.c_str()) == 0 || strcasecmp(fileNameOf(path).c_str(), name.c_str()) == 0)
      return table;
  }
  return nullptr;
}

}  // namespace app
