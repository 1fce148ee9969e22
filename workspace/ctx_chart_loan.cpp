// A chart lent out of the contexts: the packaged-map export saves its chart,
// closes it and goes on with smaller copies to give memory back, so the
// document must not hold the chart while the export may close it.

#include <algorithm>
#include <utility>

#include "formats/registry/load_library.h"
#include "presentation/draw/views.h"
#include "workspace/ctx_sheet_doc.h"

CtxChartLoan CtxSheetDoc::LendChart(_chart_* chart) {
  CtxChartLoan loan;
  if (!chart || !chart->name) return loan;
  _chart_* reference = Load_OpenChart(chart->name, nullptr, 0, nullptr);
  if (reference != chart) {
    if (reference) Load_CloseChart(reference);
    return loan;
  }
  loan.chart = chart;
  ZizEdovive* context = InContext(m_foreground, chart) ? m_foreground : InContext(m_background, chart) ? m_background
                                                                                                      : nullptr;
  if (!context) return loan;
  const ViewChartEntry* entry = Draw_FindViewChartEntry(context, chart);
  loan.context = context;
  loan.maximumScale = entry->maximumScale;
  loan.minimumScale = entry->minimumScale;
  loan.priority = entry->priority;
  loan.presentation = entry->presentation.library;
  loan.edition2 = entry->presentation.edition2;
  loan.edition3 = entry->presentation.edition3;
  loan.active = chart == m_activeChart;
  // What the document does when it lets a chart go: the chart is no longer
  // active (the editor drops what it keeps of it), and the transform chart
  // and the selection do not point at it.
  if (loan.active) SetActiveChart(nullptr);
  loan.transform = chart == m_transformChart;
  if (loan.transform) SetTransformChart(m_activeChart);
  const auto lent = std::stable_partition(m_selection.begin(), m_selection.end(),
                                          [chart](const CtxObjSelection& entry) { return entry.chart != chart; });
  loan.selection.assign(lent, m_selection.end());
  m_selection.erase(lent, m_selection.end());
  Draw_RemoveChartFromView(context, chart);
  return loan;
}

int CtxSheetDoc::ReturnChart(CtxChartLoan& loan) {
  _chart_* chart = std::exchange(loan.chart, nullptr);
  if (!chart) return 0;
  int returned = 1;
  if (loan.context) {
    returned = Draw_AddChartToView(loan.context, chart, loan.maximumScale, loan.minimumScale, loan.priority,
                                   loan.presentation) == DRAW_OK;
    if (returned) {
      ViewChartEntry* entry = Draw_FindViewChartEntry(loan.context, chart);
      entry->presentation.edition2 = loan.edition2;
      entry->presentation.edition3 = loan.edition3;
      m_selection.insert(m_selection.end(), loan.selection.begin(), loan.selection.end());
      if (loan.transform) SetTransformChart(chart);
      if (loan.active) SetActiveChart(chart);
    }
  }
  // The context holds a reference of its own again.
  Load_CloseChart(chart);
  return returned;
}
