// What the list panes and the chart list dialog ask of the main document.

#include <algorithm>

#include "app/list_columns.h"
#include "app/torvane_doc.h"
#include "app/torvane_tree.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_table.h"
#include "editor/editor_tree.h"
#include "support/dictionary/dict_handle.h"
#include "formats/registry/load_library.h"
#include "presentation/draw/views.h"
#include "script/win32/main_window.h"
#include "workspace/resource.h"
#include "workspace/widgets/ctx_chart_list.h"
#include "workspace/widgets/ctx_found_list_dlg.h"

namespace app {

int TorvaneDoc::SetContextChartPriority(ZizEdovive* context, _chart_* chart, std::int32_t priority) {
  if (!context || !chart || Draw_SetChartPriority(context, chart, priority) != 0) return 0;
  NoteChartMoved(chart);
  return 1;
}

bool TorvaneDoc::VisualTableDictionary(_chart_* table, int& dictionaryId, std::string& name) {
  std::string file;
  const std::int32_t identifier = GetVisualTableDictionary(table, &file);
  if (identifier == 0) return false;
  dictionaryId = identifier;
  name = file;
  return true;
}

void TorvaneDoc::ApplyVisualTableTo(_chart_* chart, _chart_* table) {
  if (!ApplyVisualTable(chart, table)) return;
  RefreshPaperChartGroup();
}

bool TorvaneDoc::HasVisualTableFor(const DictHandle* dictionary) {
  const std::int32_t identifier = Dict_GetVersion(dictionary);
  for (_chart_* table : m_visualTables)
    if (GetVisualTableDictionary(table, nullptr) == identifier) return true;
  return false;
}

int TorvaneDoc::ApplyVisualTableToFeature(_chart_* chart, std::int32_t row) {
  if (!chart || !chart->featureTable || ch_IsRowFree(chart->featureTable, row)) return 0;
  const ChFeature* record = ch_FeatureAt(chart->featureTable, row);
  const DictHandle* dictionary = ch_ChartDictionary(chart->featureTable, ch_GetFeatureDictIndex(record));
  ClearSelection(1);
  _chart_* table = SelectVisualTable(Dict_GetVersion(dictionary), true);
  if (!table || !ApplyVisualTableToObject(row, chart, table)) return 0;
  RefreshPaperChartGroup();
  return 1;
}

int TorvaneDoc::CloseVisualTable(_chart_* table) {
  const auto last = std::find(m_visualTables.rbegin(), m_visualTables.rend(), table);
  if (last == m_visualTables.rend()) return 0;
  m_visualTables.erase(std::next(last).base());
  Load_CloseChart(table);
  return 1;
}

bool TorvaneDoc::SaveListColumnState(const QHeaderView* header, const std::string& section) {
  return SaveListColumns(header, section, kListColumnOrder | kListColumnWidth);
}

bool TorvaneDoc::RestoreListColumnState(QHeaderView* header, const std::string& section) {
  return RestoreListColumns(header, section, kListColumnOrder | kListColumnWidth);
}

int TorvaneDoc::RunChartListDialog() {
  if (!script::win32::canAskUser()) return 0;
  CtxChartListDlg dialog(this, CtxChartListDlg::kTemplate, script::win32::mainWindow());
  dialog.OnInitDialog();
  return dialog.exec();
}

bool TorvaneDoc::ShowInTree(std::uint32_t kind, std::int32_t number) {
  DraskEditorTree* tree = GetEditorTree();
  if (!tree) return false;
  switch (kind) {
    case 1: tree->LocateNode(number); break;
    case 2: tree->LocateEdge(number, -1); break;
    case 4: tree->LocateContour(number, -1); break;
    case 8: tree->LocateArea(number, -1); break;
    case 64: tree->ShowFeatureItem(number); break;
    default: return false;
  }
  return tree->GetSelectedItem().isValid() &&
         static_cast<std::int32_t>(ctx_tree::IndexOf(tree->ItemData(tree->GetSelectedItem()))) == number;
}

void TorvaneDoc::RefreshPaperChartGroup() {
  if (auto* tree = dynamic_cast<TorvaneTree*>(GetEditorTree())) tree->RefreshPaperChartGroup();
}

void TorvaneDoc::RebuildTreeGroups() {
  if (auto* tree = dynamic_cast<TorvaneTree*>(GetEditorTree())) tree->RebuildGroups();
}

void TorvaneDoc::ResetChartTree() {
  ClearHighlights(false);
  CollapseEditorTree();
}

bool TorvaneDoc::UpdateInTree(std::uint32_t kind, std::int32_t number) {
  DraskEditorTree* tree = GetEditorTree();
  if (!tree) return false;
  switch (kind) {
    case 1: tree->NotifyNodeChanged(number); break;
    case 2: tree->NotifyEdgeChanged(number); break;
    case 4: tree->NotifyContourChanged(number); break;
    case 8: tree->NotifyAreaChanged(number); break;
    case 64: tree->NotifyFeatureChanged(number); break;
    default: return false;
  }
  return true;
}

int TorvaneDoc::RunFoundListDialog(double latitude, double longitude) {
  if (!script::win32::canAskUser()) return 0;
  CtxFoundListDlg dialog(this, latitude, longitude, script::win32::mainWindow());
  if (!dialog.Created()) return 0;
  dialog.OnInitDialog();
  return dialog.exec();
}

}  // namespace app
