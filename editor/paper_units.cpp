// Paper lengths (hundredths of a millimetre on the printed chart) and chart
// lengths at a point, through the foreground context's projection; the
// paper width of a text on the screen.

#include <cmath>

#include "editor/drask_editor_doc.h"
#include "editor/editor_settings.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/handles.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/text.h"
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

double DraskEditorDoc::MeasureFigureWidth(const std::string& text, const std::string& font, double size) {
  namespace gdi = platform::gdi;
  const gdi::HDC dc = gdi::createScreenDC();
  if (!dc) return -1;
  const int dpi = gdi::GetDeviceCaps(dc, gdi::LOGPIXELSY);
  const int height = -static_cast<int>(dpi * size / 72 + 0.5);
  const gdi::HFONT made = gdi::CreateFontA(height, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, font.c_str());
  double width = -1;
  if (made && dpi > 0) {
    const gdi::HGDIOBJ old = gdi::SelectObject(dc, made);
    gdi::SIZE extent{};
    if (gdi::GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &extent))
      width = extent.cx * 2540.0 / dpi;
    gdi::SelectObject(dc, old);
    gdi::DeleteObject(made);
  }
  gdi::DeleteDC(dc);
  return width;
}
