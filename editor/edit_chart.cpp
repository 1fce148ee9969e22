// The editor's temporary edit chart: opened once for a chart, emptied for
// each use, closed when another chart needs it or the document closes.

#include <algorithm>
#include <climits>
#include <vector>

#include "chart/model/feature_copy.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "chart/model/topology_edit.h"
#include "codes/paperchart_codes.h"
#include "editor/drask_editor_doc.h"
#include "formats/registry/load_library.h"
#include "formats/registry/user_loader.h"

namespace {

// The rows are gathered first and deleted afterwards, so that the walk does not step on from a
// record that has just been removed. The purge comes last, because elements count as unused only
// once their features are gone.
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

// Returns the edit chart, empty and in the frame of the given chart, or null on failure. The
// document stays its owner. A chart already open for the same source is reused, one opened for
// another source is closed first.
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
  record.dictionaryNumber = paper_chart::kDictionaryId;
  record.kind = USER_LOADER_COPY;
  if (chart->projection) record.projection = *chart->projection;
  _chart_* edit = UserLoaderOpenChart(kEditChartName, record, UserLoaderFromRecord);
  // A chart without a feature table is of no use here. It is not yet in m_editChart, so it must be
  // closed directly.
  if (!edit || !edit->featureTable) {
    if (edit) Load_CloseChart(edit);
    return nullptr;
  }
  // Both members are set before the registration, because CloseEditChart finds the chart through
  // them when the registration fails.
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

namespace {

// The box of the live nodes and edge vertices of a chart; false when it has none.
bool editedBox(const _chart_* chart, CtxChartRect& box) {
  const chart::model::Elements elements(chart ? &chart->topology : nullptr);
  if (!elements.present()) return false;
  bool any = false;
  const auto take = [&](const _xy_& p) {
    // The first point sets all four sides, so the box does not start from an arbitrary value such
    // as the origin.
    if (!any) box = {p.x, p.y, p.x, p.y};
    box = {std::min(box.x0, p.x), std::min(box.y0, p.y), std::max(box.x1, p.x), std::max(box.y1, p.y)};
    any = true;
  };
  for (const std::int32_t i : elements.nodes().liveIndices()) take(elements.nodes()[i].position());
  for (const std::int32_t i : elements.edges().liveIndices())
    for (const _xy_& vertex : elements.edges()[i].vertices()) take(vertex);

  return any;
}

}  // namespace

bool DraskEditorDoc::ZoomToChart(_chart_* chart) {
  CtxChartRect box;
  // Without an object in edit, or with no points in it, the general zoom takes over with the chart
  // that was passed in.
  if (!IsObjectInEdit() || !editedBox(m_editChart, box)) return CtxInspDoc::ZoomToChart(chart);
  BeginWaitCursor();
  bool zoomed = false;
  // A single point has no size to enlarge, so the view is centred on it instead.
  if (box.x0 == box.x1 && box.y0 == box.y1) {
    zoomed = CentreOnChartPoint({box.x0, box.y0}, m_editChart) != 0;
  } else {
    // A tenth of the size on every side, summed in 64 bits.
    const std::int64_t dx = (std::int64_t{box.x1} - box.x0) / 10, dy = (std::int64_t{box.y1} - box.y0) / 10;
    // The margin can push a side past the 32-bit range when the box lies near its limit, so each
    // side is held to that range.
    const auto clamp = [](std::int64_t v) {
      return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
    };
    zoomed = ZoomToChartRect({clamp(box.x0 - dx), clamp(box.y0 - dy), clamp(box.x1 + dx), clamp(box.y1 + dy)},
                             m_editChart) != 0;
  }
  EndWaitCursor();
  return zoomed;
}

void DraskEditorDoc::emptyEditChart() {
  if (m_editChart) emptyChart(m_editChart);
}

// The destructor and CloseEditChart both end here, and calling it with no chart open is harmless.
// The chart is unregistered while it still exists. m_dragChart points to the same chart, so it is
// cleared too.
void DraskEditorDoc::closeEditChartNow() {
  if (m_editChart) {
    UnregisterEditChart(m_editChart);
    Load_CloseChart(m_editChart);
  }
  m_editChart = nullptr;
  m_editChartSource = nullptr;
  m_dragChart = nullptr;
}
