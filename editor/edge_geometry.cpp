#include "editor/edge_geometry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "chart/model/chart_handle.h"
#include "chart/geometry/predicates.h"
#include "chart/model/element_view.h"
#include "chart/model/plane_math.h"
#include "chart/model/topology.h"
#include "platform/ui/message_box.h"

namespace editor {

namespace {

constexpr double kDegree = 0.017453292519943295;
constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kFirstSpread = 4294967294.0;
constexpr int kMostHalvings = 200;

constexpr const char* kChartErrors[] = {"M_OK",
                                        "Not enough memory",
                                        "Spatial object already exists in this point",
                                        "Internal error, cannot complet operation",
                                        "Object is referenced by other objects",
                                        "Wrong object number",
                                        "Wrong object type",
                                        "No node",
                                        "Degenerated spatial object",
                                        "No edge",
                                        "M_LOADED",
                                        "Coordinate is out of chart border",
                                        "Object is not found"};

bool samePoint(const _xy_& a, const _xy_& b) { return a.x == b.x && a.y == b.y; }

// The point at angle v of the circle of radius r around m, as the arcs
// are stepped: the offset truncated after adding a half.
_xy_ pointAt(const _xy_& m, double r, double v) {
  return {static_cast<std::int32_t>(m.x - std::trunc(r * std::cos(v) + 0.5)),
          static_cast<std::int32_t>(m.y - std::trunc(r * std::sin(v) + 0.5))};
}

}  // namespace

_xy_ ClampPointToRect(const _xy_& point, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
  _xy_ p = point;
  if (p.x >= x1) p.x = x1 - 1;
  if (p.x < x0) p.x = x0;
  if (p.y >= y1) p.y = y1 - 1;
  if (p.y < y0) p.y = y0;
  return p;
}

std::int32_t MakeArcPoints(const _xy_& centre, const _xy_& start, const _xy_* end, std::vector<_xy_>& out,
                           const _chart_* chart) {
  const double dx = static_cast<double>(centre.x) - start.x;
  const double dy = static_cast<double>(centre.y) - start.y;
  const double r = std::sqrt(dx * dx + dy * dy);
  const double a0 = std::atan2(dy, dx);
  double a1 = end ? std::atan2(static_cast<double>(centre.y) - end->y, static_cast<double>(centre.x) - end->x)
                  : a0 + kTwoPi;
  const double w = std::fmod(a1 - a0 + kTwoPi, kTwoPi);
  const bool decreasing = w > std::numbers::pi;
  if (decreasing && a1 > a0) a1 -= kTwoPi;
  if (!decreasing && a1 < a0) a1 += kTwoPi;

  std::vector<_xy_> points{start};
  if (decreasing) {
    for (double v = a0; v > a1; v -= kDegree) points.push_back(pointAt(centre, r, v));
  } else {
    for (double v = a0; v < a1; v += kDegree) points.push_back(pointAt(centre, r, v));
  }
  points.push_back(pointAt(centre, r, a1));

  const ChTopology& t = chart->topology;
  out.clear();
  for (const _xy_& raw : points) {
    const _xy_ p = ClampPointToRect(raw, t.xmin, t.ymin, t.xmax, t.ymax);
    if (!out.empty() && samePoint(out.back(), p)) continue;
    if (out.size() >= 2 && ch_PointOnSegment(out[out.size() - 2], out.back(), p)) {
      out.back() = p;
    } else {
      out.push_back(p);
    }
  }
  return static_cast<std::int32_t>(out.size());
}

_xy_ NearestPointOnSegment(const _xy_& p, const _xy_& a, const _xy_& b) {
  double ax = a.x, ay = a.y, bx = b.x, by = b.y;
  double mx = ax, my = ay;
  double previous = kFirstSpread;
  for (int i = 0; i < kMostHalvings; ++i) {
    const double dA = std::hypot(ax - p.x, ay - p.y);
    const double dB = std::hypot(bx - p.x, by - p.y);
    mx = (ax + bx) / 2;
    my = (ay + by) / 2;
    const double spread = std::abs(dA - dB);
    if (std::abs(spread - previous) < 0.1) break;
    previous = spread;
    if (dA >= dB) {
      ax = mx;
      ay = my;
    } else {
      bx = mx;
      by = my;
    }
  }
  return {static_cast<std::int32_t>(std::lround(mx)), static_cast<std::int32_t>(std::lround(my))};
}

bool ConfirmPointInChart(const _chart_* chart, _xy_& point, const char* word) {
  const ChTopology& t = chart->topology;
  if (point.x >= t.xmin && point.x < t.xmax && point.y >= t.ymin && point.y < t.ymax) return true;
  const std::string question = std::string("Coordinate is out of chart... Set ") + word + " on chart border?";
  if (platform::ui::messageBox(question, {}, platform::ui::kYesNo | platform::ui::kIconWarning) != platform::ui::kIdYes)
    return false;
  point = ClampPointToRect(point, t.xmin, t.ymin, t.xmax, t.ymax);
  return true;
}

std::string ChartErrorText(int code) {
  if (code >= 0 && code < static_cast<int>(std::size(kChartErrors))) return kChartErrors[code];
  char text[48];
  std::snprintf(text, sizeof text, "Unknown error code %d", code);
  return text;
}

int ShowChartError(int code) {
  if (code == 0) return 0;
  platform::ui::messageBox(ChartErrorText(code), {}, platform::ui::kOk | platform::ui::kIconError);
  return code;
}

std::int32_t EdgeDistance(const ChTopology* topology, std::int32_t edge, std::int32_t tolerance, const _xy_& point) {
  const auto e = chart::model::Elements(topology).edges()[edge];
  const std::int64_t grow = tolerance;
  if (point.x < e.box().xmin - grow || point.x > e.box().xmax + grow || point.y < e.box().ymin - grow ||
      point.y > e.box().ymax + grow)
    return 2 * tolerance;
  if (e.vertexCount() == 1) return ch_PointDistance(e.vertices()[0], point);
  std::int32_t best = INT32_MAX;
  for (std::int32_t i = 0; i + 1 < e.vertexCount(); ++i)
    best = std::min(best, ch_PointSegmentDistance(e.vertices()[i], e.vertices()[i + 1], point));
  return best;
}

}  // namespace editor
