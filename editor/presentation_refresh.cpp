// Presenting a chart again after an edit: the reset its dictionaries ask for,
// the update pass in both contexts, and the edit chart's own pass.

#include "editor/presentation_refresh.h"

#include "chart/model/chart_dictionaries.h"
#include "chart/model/chart_handle.h"
#include "codes/city_plan_codes.h"
#include "editor/drask_editor_doc.h"
#include "presentation/draw/draw_paint.h"
#include "support/dictionary/dict_handle.h"

namespace editor {
namespace {

bool dependsOnOthers(const DictHandle* dictionary) {
  const std::int32_t version = dictionary ? Dict_GetVersion(dictionary) : 0;
  // The city plan's version ends in 3 too, but its charts' drawing depends
  // on nothing else.
  if (version == city_plan::kDictionaryId) return false;
  const std::int32_t last = version % 10;
  return last == 2 || last == 3;
}

// How many of the chart's dictionaries make its drawing depend on others.
int dependentDictionaries(const _chart_* chart) {
  if (!chart || !chart->featureTable) return 0;
  int count = 0;
  for (int i = chart->featureTable->dictionaryCount - 1; i >= 0; --i)
    if (dependsOnOthers(ch_ChartDictionary(chart->featureTable, i))) ++count;
  return count;
}

}  // namespace

int HasPresentationDictionary(const _chart_* chart) { return dependentDictionaries(chart) > 0 ? 1 : 0; }

}  // namespace editor

void DraskEditorDoc::ResetPresentation(_chart_* chart) {
  if (!chart) {
    DrawContexts(nullptr, editor::kPresentReset);
    return;
  }
  RunChartPresentation(chart, GetBackgroundContext(), nullptr, editor::kPresentReset);
  RunChartPresentation(chart, GetForegroundContext(), nullptr, editor::kPresentReset);
}

void DraskEditorDoc::UpdateChartPresentation(_chart_* chart) {
  if (!chart) chart = GetActiveChart();
  if (!chart || !chart->featureTable) return;
  // Once for each such dictionary, as each may hold drawing data of its own.
  for (int i = editor::dependentDictionaries(chart); i > 0; --i) ResetPresentation(chart);
  RunChartPresentation(chart, GetBackgroundContext(), nullptr, editor::kPresentUpdate);
  RunChartPresentation(chart, GetForegroundContext(), nullptr, editor::kPresentUpdate);
}

void DraskEditorDoc::PresentEditChart() {
  if (m_dragChart) RunChartPresentation(m_dragChart, GetForegroundContext(), nullptr, editor::kPresentEditChart);
}

int DraskEditorDoc::DrawContexts(const PaintTarget* target, int operation) {
  if (operation == editor::kPresentEditChart) return Draw_DrawView(GetForegroundContext(), target, operation);
  _chart_* active = GetActiveChart();
  if (operation != editor::kPresentUpdate || !active) return CtxInspDoc::DrawContexts(target, operation);
  if (!active->featureTable) return 0;
  ZizEdovive* context = IsInBackground(active) ? GetBackgroundContext() : GetForegroundContext();
  for (int i = editor::dependentDictionaries(active); i > 0; --i) Draw_DrawView(context, target, editor::kPresentReset);
  return Draw_DrawView(context, target, operation);
}
