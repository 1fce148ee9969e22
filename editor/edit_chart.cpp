// The editor's temporary edit chart: opened once for a chart, emptied for
// each use, closed when another chart needs it or the document closes.

#include <vector>

#include "chart/model/feature_copy.h"
#include "chart/model/feature_table.h"
#include "chart/model/topology_edit.h"
#include "editor/drask_editor_doc.h"
#include "formats/registry/load_library.h"
#include "formats/registry/user_loader.h"

namespace {

void emptyChart(_chart_* chart) {
  std::vector<std::int32_t> rows;
  for (ChFeature* f = ch_NextFeature(chart->featureTable, nullptr); f; f = ch_NextFeature(chart->featureTable, f))
    rows.push_back(ch_FeatureRow(chart->featureTable, f));
  for (const std::int32_t row : rows) ch_DeleteFeatureRow(row, chart);
  ch_PurgeUnused(&chart->topology);
}

void takeSourceFrame(_chart_* edit, const _chart_* source) {
  // Copies convert between the two projections: the edit chart keeps its
  // source's, even when another document opened it first.
  if (edit->projection && source->projection) *edit->projection = *source->projection;
  ChTopology& to = edit->topology;
  const ChTopology& from = source->topology;
  to.xmin = from.xmin;
  to.ymin = from.ymin;
  to.xmax = from.xmax;
  to.ymax = from.ymax;
  to.width = from.width;
  to.height = from.height;
}

}  // namespace

DraskEditorDoc::~DraskEditorDoc() { closeEditChartNow(); }

_chart_* DraskEditorDoc::PrepareEditChart(_chart_* chart) {
  if (!chart || !chart->featureTable) return nullptr;
  if (m_editChart && chart != m_editChartSource) CloseEditChart();
  if (m_editChart) {
    emptyChart(m_editChart);
    takeSourceFrame(m_editChart, chart);
    return m_editChart;
  }
  UserLoaderRecord record;
  record.name = kEditChartName;
  record.dictionaryNumber = kPaperChartDictionaryId;
  record.kind = USER_LOADER_COPY;
  if (chart->projection) record.projection = *chart->projection;
  _chart_* edit = UserLoaderOpenChart(kEditChartName, record, UserLoaderFromRecord);
  if (!edit || !edit->featureTable) {
    if (edit) Load_CloseChart(edit);
    return nullptr;
  }
  m_editChart = edit;
  m_editChartSource = chart;
  if (!RegisterEditChart(edit)) {
    CloseEditChart();
    return nullptr;
  }
  emptyChart(edit);
  takeSourceFrame(edit, chart);
  return edit;
}

void DraskEditorDoc::CloseEditChart() { closeEditChartNow(); }

void DraskEditorDoc::emptyEditChart() {
  if (m_editChart) emptyChart(m_editChart);
}

void DraskEditorDoc::closeEditChartNow() {
  if (m_editChart) Load_CloseChart(m_editChart);
  m_editChart = nullptr;
  m_editChartSource = nullptr;
}
