// What the list panes and the chart list dialog ask of the main document.

#include <algorithm>

#include "app/list_columns.h"
#include "app/torvane_doc.h"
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

int TorvaneDoc::RunFoundListDialog(double latitude, double longitude) {
  if (!script::win32::canAskUser()) return 0;
  CtxFoundListDlg dialog(this, latitude, longitude, script::win32::mainWindow());
  if (!dialog.Created()) return 0;
  dialog.OnInitDialog();
  return dialog.exec();
}

}  // namespace app
