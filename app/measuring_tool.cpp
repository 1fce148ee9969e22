#include "app/measuring_tool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>

#include "chart/model/chart_handle.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/objects.h"
#include "presentation/draw/views.h"
#include "support/geodesy/angles.h"
#include "support/geodesy/datum_lookup.h"
#include "support/geodesy/geodesic.h"
#include "support/geodesy/projection.h"
#include "workspace/ctx_sheet_doc.h"

namespace gdi = platform::gdi;

namespace app {

namespace {

constexpr double kMetresPerNm = 1852.0;
constexpr double kRadToDeg = 180.0 / std::numbers::pi;
// Points further out than this many pixels are not drawn.
constexpr double kDrawLimit = 10000.0;
constexpr gdi::COLORREF kLegColour = 0x0080FF;  // orange
constexpr int kCrossNear = 2;
constexpr int kCrossFar = 35;
// The view point the Mercator copies of a leg's ends are brought near.
constexpr double kMercatorAnchorX = 400;
constexpr double kMercatorAnchorY = 300;

std::string printed(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

struct Vec {
  double x = 0, y = 0;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
double length(Vec v) { return std::hypot(v.x, v.y); }

// The segment clipped to the rectangle (Liang-Barsky); none when it lies outside.
std::optional<std::pair<Vec, Vec>> clipped(Vec a, Vec b, const gdi::RECT& clip) {
  double t0 = 0, t1 = 1;
  const Vec d = b - a;
  const double p[4] = {-d.x, d.x, -d.y, d.y};
  const double q[4] = {a.x - clip.left, clip.right - a.x, a.y - clip.top, clip.bottom - a.y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return std::nullopt;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
  }
  if (t0 > t1) return std::nullopt;
  return std::make_pair(Vec{a.x + t0 * d.x, a.y + t0 * d.y}, Vec{a.x + t1 * d.x, a.y + t1 * d.y});
}

void drawSegment(gdi::HDC dc, Vec a, Vec b, const gdi::RECT& clip) {
  const auto part = clipped(a, b, clip);
  if (!part) return;
  const gdi::POINT points[2] = {{static_cast<int>(part->first.x + 0.5), static_cast<int>(part->first.y + 0.5)},
                                {static_cast<int>(part->second.x + 0.5), static_cast<int>(part->second.y + 0.5)}};
  gdi::Polyline(dc, points, 2);
}

std::optional<Vec> viewPoint(CtxSheetDoc& document, const GeodGeoPoint& point) {
  _xy_ view;
  if (!document.GeoToView(point, view)) return std::nullopt;
  return Vec{static_cast<double>(view.x), static_cast<double>(view.y)};
}

// 360° of longitude on the display as a view vector (rotation included).
std::optional<Vec> worldWidth(CtxSheetDoc& document) {
  const platform::ui::Rect rect = document.GetViewRect();
  GeodGeoPoint centre;
  if (!document.ViewToGeo({(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}, centre)) return std::nullopt;
  // Two points a little inwards from the centre, clear of the 180° meridian,
  // so both lie on the same copy of the world.
  const double step = centre.lon >= 0 ? -0.5 : 0.5;
  const auto a = viewPoint(document, {centre.lat, centre.lon + step});
  const auto b = viewPoint(document, {centre.lat, centre.lon + 2 * step});
  if (!a || !b) return std::nullopt;
  const double factor = 2 * std::numbers::pi / step;
  return Vec{(b->x - a->x) * factor, (b->y - a->y) * factor};
}

bool isMercator(CtxSheetDoc& document) {
  const ZizEdovive* context = document.GetForegroundContext();
  return context && context->projection.code == kGeodCodeRm;
}

}  // namespace

MeasSettings& MeasDefaults() {
  static MeasSettings defaults;
  return defaults;
}

std::uint32_t& MeasLayoutFlags() {
  static std::uint32_t flags = kMeasCommandLayout;
  return flags;
}

MeasPlace& MeasWindowPlace() {
  static MeasPlace place;
  return place;
}

std::string FormatMeasDistance(double value, std::int32_t unit) {
  if (unit == kMeasMillimetres) {
    if (value < 10) return printed(" %-8.2f mm", value);
    if (value < 100) return printed(" %-8.1f mm", value);
    return printed(" %-8.0f mm", value);
  }
  const char* name = unit == kMeasMetres ? "m" : unit == kMeasKilometres ? "km" : unit == kMeasCables ? "cbl" : "NM";
  const std::string number = printed(value < 100 ? " %-8.3f" : " %-8.1f", value);
  return number + " " + name;
}

std::string FormatMeasBearings(double bearing, double backBearing) {
  // " %-05.1f°": the zero flag gives way to the left alignment.
  char text[64];
  std::snprintf(text, sizeof text, " %-5.1f\u00B0/%-5.1f\u00B0", bearing * kRadToDeg, backBearing * kRadToDeg);
  return text;
}

MeasuringTool::MeasuringTool(CtxSheetDoc& document, _chart_* chart, const MeasSettings& settings)
    : m_document(document), m_chart(chart), m_settings(settings) {}

void MeasuringTool::Start() {
  if (!m_chart && m_settings.unit == kMeasMillimetres) m_settings.unit = kMeasNauticalMiles;
  m_points.clear();
  m_haveLast = false;
  const ZizEdovive* context = m_document.GetForegroundContext();
  const std::string datum = context ? std::string(geodDatumText(context->projection)) : std::string();
  m_haveEllipsoid = !datum.empty() && Geod_EllipsoidRecordForDatum(datum.c_str(), &m_ellipsoid) == 0;
  if (!m_haveEllipsoid) m_settings.method = kMeasRhumbLine;
  m_haveRhumb = !datum.empty() && Geod_RhumbConstantsForDatum(&m_rhumb, datum.c_str()) == 0;
}

MeasLeg MeasuringTool::ComputeLeg(const GeodGeoPoint& from, const GeodGeoPoint& to) const {
  MeasLeg leg;
  if (m_settings.method == kMeasGreatCircle && m_haveEllipsoid) {
    Geod_GeodesicInverse(m_ellipsoid, from, to, &leg.bearing, &leg.backBearing, &leg.distanceNm);
    return leg;
  }
  if (m_haveRhumb) {
    Geod_DistanceAzimuth(from, to, &leg.bearing, &leg.distanceNm, m_rhumb);
  } else {
    Geod_RhumbLine(from, to, &leg.bearing, &leg.distanceNm);
  }
  leg.backBearing = Geod_NormalizeAngle2Pi(leg.bearing + std::numbers::pi);
  return leg;
}

void MeasuringTool::AddPoint(const GeodGeoPoint& point) {
  MeasPoint added{point, 0, 0};
  if (m_settings.sumMode) {
    if (!m_points.empty()) {
      const MeasLeg leg = ComputeLeg(m_points.back().position, point);
      added.distanceNm = leg.distanceNm;
      added.bearing = leg.bearing;
    }
    m_points.push_back(added);
  } else {
    m_points.assign(1, added);
  }
  m_last = added;
  m_haveLast = true;
  UpdateSum();
}

double MeasuringTool::InUnit(double nm, std::int32_t unit) {
  switch (unit) {
    case kMeasMetres: return nm * kMetresPerNm;
    case kMeasKilometres: return nm * kMetresPerNm / 1000;
    case kMeasCables: return nm * 10;
    default: return nm;
  }
}

double MeasuringTool::ChartMillimetres(const GeodGeoPoint& from, const GeodGeoPoint& to) const {
  if (!m_chart || !m_chart->projection) return 0;
  const GeodProjection& projection = *m_chart->projection;
  if (projection.code == kGeodCodeSd) {
    const double metres = ComputeLeg(from, to).distanceNm * kMetresPerNm;
    return projection.scale > 0 ? metres * 1000 / projection.scale : 0;
  }
  _xy_ a, b;
  if (!m_document.DisplayGeoToChart(from, a, m_chart) || !m_document.DisplayGeoToChart(to, b, m_chart)) return 0;
  const double distance = std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y);
  return projection.unitsPerMm > 0 ? distance / projection.unitsPerMm : 0;
}

double MeasuringTool::PolylineMillimetres() const {
  double total = 0;
  for (std::size_t i = 1; i < m_points.size(); ++i)
    total += ChartMillimetres(m_points[i - 1].position, m_points[i].position);
  return total;
}

std::string MeasuringTool::LegText(const GeodGeoPoint& from, const GeodGeoPoint& to, double distanceNm) const {
  if (m_settings.unit == kMeasMillimetres) return FormatMeasDistance(ChartMillimetres(from, to), kMeasMillimetres);
  return FormatMeasDistance(InUnit(distanceNm, m_settings.unit), m_settings.unit);
}

std::string MeasuringTool::SumText(double extraNm) const {
  if (!m_settings.sumMode) return {};
  // In "mm" the sum is the placed polyline's alone.
  if (m_settings.unit == kMeasMillimetres) return FormatMeasDistance(PolylineMillimetres(), kMeasMillimetres);
  double total = extraNm;
  for (const MeasPoint& point : m_points) total += point.distanceNm;
  return FormatMeasDistance(InUnit(total, m_settings.unit), m_settings.unit);
}

void MeasuringTool::TrackCursor(const GeodGeoPoint& cursor) {
  if (!m_haveLast) {
    m_distanceText.clear();
    m_bearingText.clear();
    m_sumText.clear();
    return;
  }
  const MeasLeg leg = ComputeLeg(m_last.position, cursor);
  m_distanceText = LegText(m_last.position, cursor, leg.distanceNm);
  m_bearingText = FormatMeasBearings(leg.bearing, leg.backBearing);
  m_sumText = SumText(leg.distanceNm);
}

void MeasuringTool::DeleteLast() {
  if (m_points.empty()) return;
  m_points.pop_back();
  if (m_points.empty()) {
    m_sumText.clear();
  } else {
    UpdateSum();
  }
}

void MeasuringTool::DeleteAll() {
  m_points.clear();
  m_sumText.clear();
}

void MeasuringTool::SetUnit(std::int32_t unit) {
  if (unit == kMeasMillimetres && !m_chart) return;
  m_settings.unit = unit;
  RecomputeLegs();
}

void MeasuringTool::SetMethod(std::int32_t method) {
  m_settings.method = method == kMeasGreatCircle && m_haveEllipsoid ? kMeasGreatCircle : kMeasRhumbLine;
  RecomputeLegs();
}

void MeasuringTool::SetSumMode(std::int32_t on) {
  m_settings.sumMode = on ? 1 : 0;
  if (!on && m_haveLast) m_points.assign(1, MeasPoint{m_last.position, 0, 0});
  UpdateSum();
}

void MeasuringTool::RecomputeLegs() {
  for (std::size_t i = 1; i < m_points.size(); ++i) {
    const MeasLeg leg = ComputeLeg(m_points[i - 1].position, m_points[i].position);
    m_points[i].distanceNm = leg.distanceNm;
    m_points[i].bearing = leg.bearing;
  }
  UpdateSum();
}

void MeasuringTool::UpdateSum() { m_sumText = SumText(0); }

void MeasuringTool::OnRepaint() {
  m_distanceText.clear();
  m_bearingText.clear();
  UpdateSum();
}

void MeasuringTool::DrawLegs(gdi::HDC dc, const gdi::RECT& clip) const {
  const gdi::HPEN pen = gdi::CreatePen(gdi::PS_SOLID, 1, kLegColour);
  const gdi::HPEN oldPen = gdi::SelectObject(dc, pen);
  const GeodGeoPoint* previous = nullptr;
  for (const MeasPoint& point : m_points) {
    const auto at = viewPoint(m_document, point.position);
    if (!at || std::abs(at->x) > kDrawLimit || std::abs(at->y) > kDrawLimit) continue;
    if (previous) DrawMeasLine(dc, m_document, *previous, point.position, clip);
    previous = &point.position;
    const int x = static_cast<int>(at->x), y = static_cast<int>(at->y);
    const gdi::POINT strokes[4][2] = {{{x + kCrossNear, y}, {x + kCrossFar, y}},
                                      {{x, y + kCrossNear}, {x, y + kCrossFar}},
                                      {{x, y - kCrossNear}, {x, y - kCrossFar}},
                                      {{x - kCrossNear, y}, {x - kCrossFar, y}}};
    for (const auto& stroke : strokes) gdi::Polyline(dc, stroke, 2);
  }
  gdi::SelectObject(dc, oldPen);
  gdi::DeleteObject(pen);
}

void DrawMeasLine(gdi::HDC dc, CtxSheetDoc& document, const GeodGeoPoint& from, const GeodGeoPoint& to,
                  const gdi::RECT& clip) {
  auto a = viewPoint(document, from);
  auto b = viewPoint(document, to);
  if (!a || !b) return;
  const auto width = isMercator(document) ? worldWidth(document) : std::nullopt;
  if (!width || length(*width) < 1) {
    drawSegment(dc, *a, *b, clip);
    return;
  }
  const Vec w = *width;
  const Vec anchor{kMercatorAnchorX, kMercatorAnchorY};
  const auto nearest = [&](Vec p) {
    Vec best = p;
    for (const Vec candidate : {p - w, p + w})
      if (length(candidate - anchor) < length(best - anchor)) best = candidate;
    return best;
  };
  const Vec near = nearest(*a);
  const Vec far = nearest(*b);
  const Vec direct = far - near;
  if (length(direct) <= length(w) / 4) {
    drawSegment(dc, near, far, clip);
    return;
  }
  // The other way round the world, through its edge.
  const bool along = direct.x * w.x + direct.y * w.y > 0;
  const Vec farCopy = along ? far - w : far + w;
  if (length(farCopy - near) > length(direct)) {
    drawSegment(dc, near, far, clip);
    return;
  }
  drawSegment(dc, near, farCopy, clip);
  drawSegment(dc, near + (far - farCopy), far, clip);
}

}  // namespace app
