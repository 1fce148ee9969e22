#include "workspace/chart_raster_extent.h"

#include <climits>
#include <cmath>

#include "formats/registry/chart_border.h"
#include "presentation/draw/draw_codes.h"
#include "presentation/draw/draw_paint.h"
#include "support/geodesy/projection.h"
#include "support/geodesy/projection_ops.h"

namespace {

constexpr double kMillimetresPerInch = 25.4;
enum BorderSide { kNorth = 0, kWest = 1, kSouth = 2, kEast = 3 };

}  // namespace

SoleChartScope::SoleChartScope(ZizEdovive* view, _chart_* chart, bool rebuildAfter)
    : m_view(view), m_projection(view->projection), m_rebuildAfter(rebuildAfter) {
  for (std::size_t i = 0; i < view->charts.size(); ++i) {
    if (view->charts[i]->chart == chart) m_position = i;
  }
  if (m_position == kAbsent) return;
  m_others.swap(view->charts);
  view->charts.push_back(std::move(m_others[m_position]));
}

SoleChartScope::~SoleChartScope() {
  if (m_position != kAbsent) {
    m_others[m_position] = std::move(m_view->charts.front());
    m_view->charts.swap(m_others);
  }
  m_view->projection = m_projection;
  if (m_rebuildAfter) Draw_DrawView(m_view, nullptr, DRAW_MESSAGE_REBUILD);
}

bool FitViewToChartRaster(ZizEdovive* view, _chart_* chart, int dpi, int& lastColumn, int& lastRow) {
  double border[4] = {};
  if (!view || !chart || !chart->projection || Load_GetChartGeoBorder(chart, border) != 0) return false;
  Geod_SetUnits(dpi / kMillimetresPerInch, &view->projection);
  Draw_SetViewScale(view, Geod_GetScale(*chart->projection));
  const GeodGeoPoint northWest{border[kNorth], border[kWest]};
  Draw_SetViewExtent(view, {border[kNorth], border[kWest], border[kSouth], border[kEast]}, &northWest);
  GeodXY corner;
  if (Geod_GeoToPlane({border[kSouth], border[kEast]}, &corner, view->projection) != 0) return false;
  const double column = std::lround(corner.x);
  const double row = std::lround(corner.y);
  if (column < 0 || row < 0 || column >= INT32_MAX || row >= INT32_MAX) return false;
  lastColumn = static_cast<int>(column);
  lastRow = static_cast<int>(row);
  return true;
}
