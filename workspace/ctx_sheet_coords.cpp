// CtxSheetDoc's conversions between chart coordinates, geographic points and
// view pixels, the stack of prepared chart transforms, chart extents and the
// text font.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

#include "appcore/shell/settings_store.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/objects.h"
#include "platform/ui/screen_metrics.h"
#include "presentation/draw/views.h"
#include "support/geodesy/datum_shift.h"
#include "support/geodesy/projection_ops.h"
#include "workspace/ctx_sheet_doc.h"

namespace {

// ChartToView and ViewToChart return nothing, so this smallest 32-bit value in both coordinates is
// the only sign that a point could not be converted.
constexpr std::int32_t kUnreachable = static_cast<std::int32_t>(0x80000000);
constexpr double kOneDegree = 0.017453292519943295;
constexpr double kPi = std::numbers::pi;

// When no transform can be made the coordinates are copied and the
// conversion reports failure, so nothing is drawn at a wrong place.
int identityCopy(const GeodXY& in, GeodXY* out, const GeodTransform*) {
  *out = in;
  // Non-zero means failure for a transform function. ChartToView then marks the point unreachable
  // and ProjectPoint returns 0, while ViewToChart ignores the code and goes on with the copied
  // coordinates.
  return 1;
}

// Strictly inside the signed 32-bit range, rounded half away from zero.
bool toInt32(double value, std::int32_t& out) {
  // The range is tested before the cast, because converting a double that does not fit is
  // undefined. Written as a negated comparison it also turns away NaN. 2.5 becomes 3 and -2.5
  // becomes -3.
  if (!(value > -2147483648.0 && value < 2147483647.0)) return false;
  out = static_cast<std::int32_t>(std::round(value));
  return true;
}

// Both coordinates are rounded into a temporary first, so a point with one bad coordinate leaves
// the caller's value untouched.
bool toChartPoint(const GeodXY& plane, _xy_& point) {
  _xy_ rounded{};
  if (!toInt32(plane.x, rounded.x) || !toInt32(plane.y, rounded.y)) return false;
  point = rounded;
  return true;
}

}  // namespace

// Success is 0 here, the reverse of GeoToChart and the other 1/0 conversions, so callers compare
// the result with 0.
int CtxSheetDoc::ChartToGeo(const _xy_& point, GeodGeoPoint& geo, _chart_* chart) {
  chart = ChartOrActive(chart);
  if (!chart || !chart->projection) return 1;
  return Geod_PlaneToGeo({static_cast<double>(point.x), static_cast<double>(point.y)}, &geo, *chart->projection);
}

int CtxSheetDoc::GeoToChart(const GeodGeoPoint& geo, _xy_& point, _chart_* chart) {
  chart = ChartOrActive(chart);
  if (!chart || !chart->projection) return 0;
  GeodXY plane;
  if (Geod_GeoToPlane(geo, &plane, *chart->projection) != 0) return 0;
  return toChartPoint(plane, point) ? 1 : 0;
}

int CtxSheetDoc::ChartToDisplayGeo(const _xy_& point, GeodGeoPoint& geo, _chart_* chart) {
  chart = ChartOrActive(chart);
  if (!chart || !m_foreground) return 0;
  GeodGeoPoint own;
  // ChartToGeo also fails for a chart without a projection, which is why the next line may
  // dereference it.
  if (ChartToGeo(point, own, chart) != 0) return 0;
  return TransformGeoPoint(*chart->projection, own, m_foreground->projection, geo);
}

int CtxSheetDoc::DisplayGeoToChart(const GeodGeoPoint& geo, _xy_& point, _chart_* chart) {
  chart = ChartOrActive(chart);
  if (!chart || !m_foreground) return 0;
  GeodGeoPoint own;
  if (!TransformGeoPoint(m_foreground->projection, geo, *chart->projection, own)) return 0;
  return GeoToChart(own, point, chart);
}

int CtxSheetDoc::ViewToGeo(const _xy_& view, GeodGeoPoint& geo) {
  if (!m_foreground) return 0;
  // Longitudes are taken from the view's west edge on, so a view across the
  // 180° meridian converts without a jump.
  const std::array<double, 4> window = m_foreground->projection.geoBounds;
  // The view reference holds only for this one conversion. It is cleared on failure as well, and
  // the background context is then brought back in step with the foreground's projection.
  Draw_SetViewReference(m_foreground, window.data());
  const int failed =
      Geod_PlaneToGeo({static_cast<double>(view.x), static_cast<double>(view.y)}, &geo, m_foreground->projection);
  Draw_SetViewReference(m_foreground, nullptr);
  SyncBackgroundContext();
  return failed ? 0 : 1;
}

int CtxSheetDoc::GeoToView(const GeodGeoPoint& geo, _xy_& view) {
  if (!m_foreground) return 0;
  const std::array<double, 4> window = m_foreground->projection.geoBounds;
  Draw_SetViewReference(m_foreground, window.data());
  GeodXY plane;
  const int failed = Geod_GeoToPlane(geo, &plane, m_foreground->projection);
  Draw_SetViewReference(m_foreground, nullptr);
  SyncBackgroundContext();
  return !failed && toChartPoint(plane, view) ? 1 : 0;
}

// All six transform fields are saved, so the pop restores the earlier transform without computing
// it again and pushes can be nested.
void CtxSheetDoc::PushChartTransform(_chart_* chart) {
  m_transformStack.push_back({m_forwardFunction, m_inverseFunction, m_transformChart, m_referenceLongitude,
                              m_forwardTransform, m_inverseTransform});
  SetTransformChart(chart);
}

void CtxSheetDoc::PopChartTransform() {
  if (m_transformStack.empty()) return;
  const TransFuncContainer& saved = m_transformStack.back();
  m_forwardFunction = saved.forward;
  m_inverseFunction = saved.inverse;
  m_transformChart = saved.chart;
  m_referenceLongitude = saved.referenceLongitude;
  m_forwardTransform = saved.forwardRecord;
  m_inverseTransform = saved.inverseRecord;
  // The entry goes last, since saved is a reference into the stack.
  m_transformStack.pop_back();
}

void CtxSheetDoc::SetTransformChart(_chart_* chart) {
  chart = ChartOrActive(chart);
  m_transformChart = chart;
  if (!chart || !chart->projection || !m_foreground) return;

  GeodGeoPoint displayCentre;
  Geod_GetCentre(&displayCentre, m_foreground->projection);
  CtxGeoRect extent;
  if (GetChartGeoExtent(extent, chart)) {
    // The reference is the longitude where wrapping starts; it must lie west of both the chart and
    // the display centre. A chart from 170° to -170° gives 170 - 360 = -190°. That is below -180°,
    // so with the display centre at 175° the reference becomes 0 and the chart runs on unbroken
    // from 170° to 190°.
    double reference = extent.west > extent.east ? extent.west - 2 * kPi : extent.west;
    reference = std::min(reference, displayCentre.lon - kOneDegree);
    if (reference < -kPi) reference = displayCentre.lon > 0 ? 0 : -kPi;
    m_referenceLongitude = reference;
  } else {
    m_referenceLongitude = -kPi;
  }

  const std::array<double, 4> window = {0, m_referenceLongitude, 0, 0};
  Draw_SetViewReference(m_foreground, window.data());
  // The forward transform is made while the reference longitude is set on the display view. If it
  // cannot be made, identityCopy takes its place and ChartToView reports every point as
  // unreachable.
  if (Geod_MakeTransform(*chart->projection, m_foreground->projection, &m_forwardFunction, &m_forwardTransform) != 0 ||
      !m_forwardFunction)
    m_forwardFunction = identityCopy;
  Draw_SetViewReference(m_foreground, nullptr);
  SyncBackgroundContext();

  // The chart's own record wraps from the reference longitude only while the
  // inverse is made; the transform keeps its own copy.
  const GeodProjection saved = *chart->projection;
  Geod_SetWrapLongitude(1001, &m_referenceLongitude, chart->projection);
  if (Geod_MakeTransform(m_foreground->projection, *chart->projection, &m_inverseFunction, &m_inverseTransform) != 0 ||
      !m_inverseFunction)
    m_inverseFunction = identityCopy;
  *chart->projection = saved;
}

// Each point is read before its result is written, so points and out may be the same array.
void CtxSheetDoc::ChartToView(const _xy_* points, _xy_* out, int count) {
  for (int i = 0; i < count; ++i) {
    GeodXY plane;
    const bool converted =
        m_forwardFunction &&
        m_forwardFunction({static_cast<double>(points[i].x), static_cast<double>(points[i].y)}, &plane,
                          &m_forwardTransform) == 0 &&
        toChartPoint(plane, out[i]);
    if (!converted) out[i] = {kUnreachable, kUnreachable};
  }
}

void CtxSheetDoc::ViewToChart(const _xy_* points, _xy_* out, int count) {
  for (int i = 0; i < count; ++i) {
    GeodXY plane{static_cast<double>(points[i].x), static_cast<double>(points[i].y)};
    // The result code is not looked at. Without an inverse function the pixel coordinates pass
    // through unchanged, and only values outside the 32-bit range are marked.
    if (m_inverseFunction) m_inverseFunction(plane, &plane, &m_inverseTransform);
    if (!toChartPoint(plane, out[i])) out[i] = {kUnreachable, kUnreachable};
  }
}

int CtxSheetDoc::ProjectPoint(const GeodXY& in, GeodXY& out) {
  return m_forwardFunction && m_forwardFunction(in, &out, &m_forwardTransform) == 0 ? 1 : 0;
}

int CtxSheetDoc::UnprojectPoint(const GeodXY& in, GeodXY& out) {
  return m_inverseFunction && m_inverseFunction(in, &out, &m_inverseTransform) == 0 ? 1 : 0;
}

int CtxSheetDoc::ProjectPointInt(const _xy_& in, _xy_& out) {
  GeodXY result;
  if (!ProjectPoint({static_cast<double>(in.x), static_cast<double>(in.y)}, result)) return 0;
  return toChartPoint(result, out) ? 1 : 0;
}

int CtxSheetDoc::UnprojectPointInt(const _xy_& in, _xy_& out) {
  GeodXY result;
  if (!UnprojectPoint({static_cast<double>(in.x), static_cast<double>(in.y)}, result)) return 0;
  return toChartPoint(result, out) ? 1 : 0;
}

int CtxSheetDoc::TransformGeoPoint(const GeodProjection& from, const GeodGeoPoint& point, const GeodProjection& to,
                                   GeodGeoPoint& out) {
  return Geod_TransformGeoPoint(from, point, to, &out) == 0 ? 1 : 0;
}

// Measures with the prepared transform, so the chart's transform must be set first. The point goes
// to the view, moves right by the pick distance and comes back. At 20 chart units per pixel and a
// distance of 8 the result is 160; zoomed in to 0.02 units per pixel it would round to 0, so 1 is
// returned.
std::int32_t CtxSheetDoc::GetPickTolerance(const _xy_& point) {
  _xy_ view;
  ChartToView(&point, &view, 1);
  view.x += m_pickDistance;
  _xy_ back;
  ViewToChart(&view, &back, 1);
  const double distance =
      std::hypot(static_cast<double>(back.x) - point.x, static_cast<double>(back.y) - point.y);
  const auto tolerance = static_cast<std::int32_t>(std::lround(distance));
  return tolerance > 0 ? tolerance : 1;
}

int CtxSheetDoc::GetChartGeoRect(const CtxChartRect& rect, CtxGeoRect& geo, _chart_* chart) {
  chart = ChartOrActive(chart);
  if (!chart) return 0;
  const _xy_ corners[4] = {{rect.x0, rect.y0}, {rect.x1, rect.y1}, {rect.x0, rect.y1}, {rect.x1, rect.y0}};
  GeodGeoPoint points[4];
  for (int i = 0; i < 4; ++i)
    if (ChartToGeo(corners[i], points[i], chart) != 0) return 0;
  // The sum is formed in 64 bits because two large coordinates, such as 2000000000 twice, overflow
  // 32 bits.
  const _xy_ middle{static_cast<std::int32_t>((static_cast<std::int64_t>(rect.x0) + rect.x1) / 2),
                    static_cast<std::int32_t>((static_cast<std::int64_t>(rect.y0) + rect.y1) / 2)};
  GeodGeoPoint centre;
  if (ChartToGeo(middle, centre, chart) != 0) return 0;
  geo = {points[0].lat, points[0].lon, points[0].lat, points[0].lon};
  for (const GeodGeoPoint& point : points) {
    geo.north = std::max(geo.north, point.lat);
    geo.south = std::min(geo.south, point.lat);
    geo.west = std::min(geo.west, point.lon);
    geo.east = std::max(geo.east, point.lon);
  }
  // A middle outside the corners' longitudes means the chart crosses the 180° meridian.
  if (centre.lon < geo.west || centre.lon > geo.east) std::swap(geo.west, geo.east);
  return 1;
}

int CtxSheetDoc::GetChartGeoExtent(CtxGeoRect& rect, _chart_* chart) { return GetChartGeoExtent(rect, 0, chart); }

int CtxSheetDoc::GetChartGeoExtent(CtxGeoRect& rect, double margin, _chart_* chart) {
  chart = ChartOrActive(chart);
  if (!chart) return 0;
  const ChTopology& topology = chart->topology;
  CtxChartRect extent{topology.xmin, topology.ymin, topology.xmax - 1, topology.ymax - 1};
  if (margin != 0) {
    // A chart that spans the whole coordinate range cannot widen beyond it.
    const auto widen = static_cast<std::int64_t>(margin * (static_cast<double>(extent.y1) - extent.y0));
    const auto moved = [](std::int32_t value, std::int64_t by) {
      return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{value} + by, INT32_MIN, INT32_MAX));
    };
    extent.y0 = moved(extent.y0, -widen);
    extent.y1 = moved(extent.y1, widen);
  }
  if (!GetChartGeoRect(extent, rect, chart)) return 0;
  if (margin != 0) {
    // Latitudes were widened through the y coordinates; longitudes are widened here as angles. For
    // west 170° and east -170° the plain difference is -340°, and adding 360° gives the true width
    // of 20°. With margin 0.1 the edges move to 168° and -168°. An edge that would reach ±180°
    // stays where it is.
    double width = rect.east - rect.west;
    if (rect.east < -kPi / 2 && rect.west > kPi / 2) width += 2 * kPi;
    if (rect.west - width * margin > -kPi) rect.west -= width * margin;
    if (rect.east + width * margin < kPi) rect.east += width * margin;
  }
  return 1;
}

int CtxSheetDoc::CreateTextFont(platform::gdi::HDC dc) {
  namespace gdi = platform::gdi;
  // An existing font is kept even if the setting or the device has changed; DeleteTextFont must
  // come first to get a new one.
  if (m_textFont) return 0;
  const std::string setting = appcore::AppSettings().readString("Settings", "FontName", "Courier New;8");
  const std::size_t separator = setting.find(';');
  const std::string face = setting.substr(0, separator);
  int size = 8;
  if (separator != std::string::npos) {
    try {
      // stoi throws on text without a leading number and on overflow, and both fall back to 8.
      size = std::stoi(setting.substr(separator + 1));
    } catch (const std::exception&) {
      size = 8;
    }
  }
  m_screenResolution = dc ? gdi::GetDeviceCaps(dc, gdi::LOGPIXELSY) : platform::ui::screenMetrics().pixelsPerInchY;
  // A negative height asks GDI for the character height rather than the cell height. 8 points at
  // 96 pixels per inch give 8 * 96 / 72 = 10 in whole numbers, passed as -10.
  m_textFont = gdi::CreateFontA(-(size * m_screenResolution / 72), 0, 0, 0, gdi::FW_NORMAL, 0, 0, 0,
                                gdi::DEFAULT_CHARSET, gdi::OUT_DEVICE_PRECIS, gdi::CLIP_DEFAULT_PRECIS,
                                gdi::PROOF_QUALITY, gdi::FIXED_PITCH, face);
  return m_textFont ? 0 : 1;
}

void CtxSheetDoc::DeleteTextFont() {
  if (m_textFont) platform::gdi::DeleteObject(m_textFont);
  m_textFont = nullptr;
}

platform::gdi::HFONT CtxSheetDoc::GetTextFont() { return m_textFont; }
