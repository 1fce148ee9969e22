// TorvaneDoc's view services for the scripts: the base document's scale,
// position and conversions of its chart view. Without a chart view (an
// unattended run) they answer as a document without views: nothing moves.

#include <algorithm>
#include <cmath>

#include "app/torvane_doc.h"
#include "presentation/draw/views.h"
#include "workspace/sheet_view.h"

namespace app {

namespace {

bool roundedPixel(double x, double y, _xy_& pixel) {
  const double rx = std::round(x);
  const double ry = std::round(y);
  if (!(rx > -2147483648.0 && rx < 2147483647.0 && ry > -2147483648.0 && ry < 2147483647.0)) return false;
  pixel = {static_cast<std::int32_t>(rx), static_cast<std::int32_t>(ry)};
  return true;
}

}  // namespace

const GeodProjection* TorvaneDoc::ViewProjection() {
  return GetForegroundContext() ? &GetForegroundContext()->projection : nullptr;
}

bool TorvaneDoc::TransformDatum(_chart_* chart, GeodGeoPoint& point, bool toView) {
  chart = ChartOrActive(chart);
  if (!chart || !chart->projection || !GetForegroundContext()) return false;
  const GeodProjection& own = *chart->projection;
  const GeodProjection& view = GetForegroundContext()->projection;
  return (toView ? TransformGeoPoint(own, point, view, point) : TransformGeoPoint(view, point, own, point)) != 0;
}

bool TorvaneDoc::ProjectPoint(double x, double y, double* wx, double* wy) {
  GeodXY out;
  if (!GetSheetView() || !CtxSheetDoc::ProjectPoint({x, y}, out)) return false;
  *wx = out.x;
  *wy = out.y;
  return true;
}

bool TorvaneDoc::UnprojectPoint(double wx, double wy, double* x, double* y) {
  GeodXY out;
  if (!GetSheetView() || !CtxSheetDoc::UnprojectPoint({wx, wy}, out)) return false;
  *x = out.x;
  *y = out.y;
  return true;
}

bool TorvaneDoc::ZoomToChart(_chart_* chart) { return GetSheetView() && DraskEditorDoc::ZoomToChart(chart); }

bool TorvaneDoc::SheetViewRect(int* left, int* top, int* right, int* bottom) {
  if (!GetSheetView()) return false;
  const platform::ui::Rect rect = GetViewRect();
  *left = rect.left;
  *top = rect.top;
  *right = rect.right;
  *bottom = rect.bottom;
  return true;
}

bool TorvaneDoc::SetViewScale(double scale, const GeodGeoPoint* position, int x, int y) {
  if (!GetSheetView()) return false;
  return (position ? SetScale(scale, position, x, y) : SetScaleAtCenter(scale)) != 0;
}

bool TorvaneDoc::CentreViewOn(const GeodGeoPoint& position) {
  return GetSheetView() && CentreOnGeoPoint(position) != 0;
}

bool TorvaneDoc::ZoomViewToGeoRect(const GeodGeoPoint& first, const GeodGeoPoint& second) {
  if (!GetSheetView()) return false;
  const CtxGeoRect rect{std::max(first.lat, second.lat), std::min(first.lon, second.lon),
                        std::min(first.lat, second.lat), std::max(first.lon, second.lon)};
  return ZoomToGeoRect(rect) != 0;
}

bool TorvaneDoc::ViewCommand(int command) {
  if (!GetSheetView()) return false;
  // The history and scale commands tell whether the view changed; the
  // others run as the menu runs them.
  if (command >= kCmdOriginalScale && command <= kCmdPreviousScale) return DoViewCommand(command, GetActiveChart()) != 0;
  return OnCommand(command);
}

bool TorvaneDoc::WindowToGeo(double x, double y, GeodGeoPoint* position) {
  _xy_ pixel;
  return GetSheetView() && roundedPixel(x, y, pixel) && ViewToGeo(pixel, *position) != 0;
}

bool TorvaneDoc::GeoToWindow(const GeodGeoPoint& position, double* x, double* y) {
  _xy_ pixel;
  if (!GetSheetView() || !GeoToView(position, pixel)) return false;
  *x = pixel.x;
  *y = pixel.y;
  return true;
}

}  // namespace app
