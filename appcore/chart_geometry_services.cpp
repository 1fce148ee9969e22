#include "appcore/chart_geometry_services.h"

#include <cmath>
#include <cstdint>

#include "appcore/uni_string.h"
#include "chart/model/element_view.h"
#include "chart/model/projection_funcs.h"

namespace {

// Directions whose cross product is this small against their lengths are parallel.
constexpr double kParallelTolerance = 1e-12;

}  // namespace

int IntersectLines(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                   double* x, double* y) {
  const double dx1 = x2 - x1, dy1 = y2 - y1;
  const double dx2 = x4 - x3, dy2 = y4 - y3;
  const double cross = dx1 * dy2 - dy1 * dx2;
  const double lengths = std::hypot(dx1, dy1) * std::hypot(dx2, dy2);
  if (lengths == 0 || std::fabs(cross) <= kParallelTolerance * lengths) return 0;
  // The first line's parameter at the crossing.
  const double t = ((x3 - x1) * dy2 - (y3 - y1) * dx2) / cross;
  *x = x1 + t * dx1;
  *y = y1 + t * dy1;
  return 1;
}

std::int32_t PrevLiveContour(const chart::model::LineTable& lines, std::int32_t position) {
  return lines.previousLive(position);
}

namespace {

// The vertex count keeps its low 24 bits only, as the edge records store it.
std::string edgePositionText(int choice, const _chart_* chart, const _xy_* vertices, std::int32_t count) {
  GeodXY point;
  if (choice == -1) {
    point = {static_cast<double>(vertices[count - 1].x), static_cast<double>(vertices[count - 1].y)};
  } else if (choice == 1 || count < 2) {
    point = {static_cast<double>(vertices[0].x), static_cast<double>(vertices[0].y)};
  } else if (count > 2) {
    point = {static_cast<double>(vertices[count / 2].x), static_cast<double>(vertices[count / 2].y)};
  } else {
    // 64-bit sums: two points beyond ±2^30 would overflow a 32-bit sum.
    point = {(static_cast<std::int64_t>(vertices[0].x) + vertices[1].x) * 0.5,
             (static_cast<std::int64_t>(vertices[0].y) + vertices[1].y) * 0.5};
  }
  GeodGeoPoint geo;
  if (chart->projectionFuncs && chart->projection) chart->projectionFuncs->chartToGeo(point, &geo, *chart->projection);
  CUniString latitude, longitude;
  latitude.FormatLatitude(geo.lat, -1, -1);
  longitude.FormatLongitude(geo.lon, -1, -1, false);
  return " -- " + latitude.ToCString() + " : " + longitude.ToCString();
}

}  // namespace

std::string UpdEdgePosText(int choice, const _chart_* chart, chart::model::EdgeRow edge) {
  return edgePositionText(choice, chart, edge.vertices().data(), edge.vertexCount() & 0xFFFFFF);
}

std::string UpdEdgePosText(int choice, const _chart_* chart, std::int32_t edge) {
  if (!chart) return {};
  const chart::model::EdgeTable edges = chart::model::Elements(&chart->topology).edges();
  if (!edges.contains(edge)) return {};
  return UpdEdgePosText(choice, chart, edges[edge]);
}
