// The main document's outline conversion and the chart-change callbacks of
// its active paper chart.

#include "app/torvane_doc.h"
#include "chart/model/feature_table.h"
#include "output/engine/outline_run.h"
#include "output/engine/paper_changes.h"
#include "platform/gdi/device_context.h"

namespace app {

void TorvaneDoc::SetPaperChangeCallbacks(bool on) {
  if (on) {
    output::SetPaperChangeDocument(&m_outputDocument);
    ch_SetFeatureCallback(output::OnPaperFeatureChanged);
    ch_SetTopologyCallback(output::OnPaperTopologyChanged);
    return;
  }
  if (output::PaperChangeDocument() != &m_outputDocument) return;
  output::SetPaperChangeDocument(nullptr);
  // Only the callbacks installed here are taken away again.
  const ChFeatureCallback feature = ch_SetFeatureCallback(nullptr);
  if (feature != output::OnPaperFeatureChanged) ch_SetFeatureCallback(feature);
  const ChTopologyCallback topology = ch_SetTopologyCallback(nullptr);
  if (topology != output::OnPaperTopologyChanged) ch_SetTopologyCallback(topology);
}

int TorvaneDoc::MakeOutline(_chart_* chart, const std::vector<std::int32_t>& numbers, std::uint32_t flags) {
  if (numbers.empty() || !chart) return 0;
  _chart_* edit = PrepareEditChart(chart);
  if (!edit) return 0;
  // The screen context only supplies fonts: nothing is painted.
  const platform::gdi::HDC screen = platform::gdi::createScreenDC();
  const int added = output::MakeOutlineFeatures(&m_outputDocument, chart, edit, numbers, flags, screen);
  platform::gdi::DeleteDC(screen);
  return added;
}

}  // namespace app
