// Paper lengths (hundredths of a millimetre on the printed chart) and chart
// lengths at a point, through the foreground context's projection.

#include <cmath>

#include "editor/drask_editor_doc.h"
#include "editor/editor_settings.h"
#include "presentation/draw/views.h"

namespace {

// A probe of this many paper units measures the chart length of one.
constexpr std::int32_t kPaperProbe = 1000;

}  // namespace

void DraskEditorDoc::PaperToChartOffset(const _xy_& point, std::int32_t* dx, std::int32_t* dy) {
  const ZizEdovive* context = GetForegroundContext();
  if (editor::Settings().wysiwyg || !context) return;
  _chart_* chart = m_dragChart ? m_dragChart : GetActiveChart();
  if (!chart) return;
  const double unitsPerPaperUnit = context->projection.unitsPerMm / 100.0;
  PushChartTransform(chart);
  GeodXY plane;
  GeodXY back;
  const bool mapped = ProjectPoint({static_cast<double>(point.x), static_cast<double>(point.y)}, plane) != 0 &&
                      UnprojectPoint({plane.x + (dx ? *dx : 0) * unitsPerPaperUnit,
                                      plane.y + (dy ? *dy : 0) * unitsPerPaperUnit},
                                     back) != 0;
  PopChartTransform();
  if (!mapped) return;
  // A zero input stays zero even where the projection bends the other axis.
  if (dx && *dx != 0) *dx = static_cast<std::int32_t>(std::lround(back.x - point.x));
  if (dy && *dy != 0) *dy = static_cast<std::int32_t>(std::lround(back.y - point.y));
}

void DraskEditorDoc::ChartToPaperLength(const _xy_& point, std::int32_t* value) {
  if (!value) return;
  std::int32_t chartLength = kPaperProbe;
  PaperToChartOffset(point, &chartLength, nullptr);
  if (chartLength != 0) {
    *value = static_cast<std::int32_t>(static_cast<std::int64_t>(*value) * kPaperProbe / chartLength);
  }
}
