#include <algorithm>
#include <cstdint>

#include "presentation/draw/draw_geometry.h"

namespace {

// Rings with a smaller signed area give the box centre: their centroid is
// too unstable to be worth placing a symbol on.
constexpr double kCentroidMinArea = 750.0;

struct RingMoments {
  double area = 0;     // sum of (yi - yi+1)(xi + xi+1)/2
  double momentX = 0;  // sum over segments of w x^2/2 + v x^3/3 for y = w + v x
  double momentY = 0;  // sum of (w^2 x + w v x^2 + v^2 x^3/3)/2
};

// Segments are taken relative to the first point: the cubic terms of chart
// coordinates near 2^31 would otherwise lose every significant digit.
void addSegment(RingMoments& moments, double x0, double y0, double x1, double y1) {
  moments.area += (y0 - y1) * (x0 + x1) / 2;
  if (x0 == x1) return;
  const double v = (y1 - y0) / (x1 - x0);
  const double w = y0 - v * x0;
  const auto mx = [&](double x) { return w * x * x / 2 + v * x * x * x / 3; };
  const auto my = [&](double x) { return (w * w * x + w * v * x * x + v * v * x * x * x / 3) / 2; };
  moments.momentX += mx(x1) - mx(x0);
  moments.momentY += my(x1) - my(x0);
}

std::int32_t roundedMean(std::int32_t low, std::int32_t high) {
  return Draw_Round((static_cast<double>(low) + high) / 2);
}

}  // namespace

int Draw_PolygonCentroid(const DrawPoint* points, std::int32_t count, DrawPoint* centre, std::int32_t minSize) {
  if (!points || !centre || count < 1) return 0;
  if (count == 1) {
    *centre = points[0];
    return 1;
  }
  if (count == 2) {
    *centre = {static_cast<std::int32_t>((static_cast<std::int64_t>(points[0].x) + points[1].x + 1) / 2),
               static_cast<std::int32_t>((static_cast<std::int64_t>(points[0].y) + points[1].y + 1) / 2)};
    return 1;
  }
  const DrawPoint origin = points[0];
  std::int32_t xmin = origin.x, xmax = origin.x, ymin = origin.y, ymax = origin.y;
  RingMoments moments;
  for (std::int32_t i = 0; i < count; ++i) {
    const DrawPoint& a = points[i];
    const DrawPoint& b = points[(i + 1) % count];
    if (a == b) continue;
    xmin = std::min(xmin, a.x);
    xmax = std::max(xmax, a.x);
    ymin = std::min(ymin, a.y);
    ymax = std::max(ymax, a.y);
    addSegment(moments, static_cast<double>(a.x) - origin.x, static_cast<double>(a.y) - origin.y,
               static_cast<double>(b.x) - origin.x, static_cast<double>(b.y) - origin.y);
  }
  if (static_cast<std::int64_t>(xmax) - xmin < minSize || static_cast<std::int64_t>(ymax) - ymin < minSize) return 0;
  if (moments.area > kCentroidMinArea) {
    const double cx = moments.momentX / moments.area + origin.x;
    const double cy = moments.momentY / moments.area + origin.y;
    const std::int32_t x = Draw_Round(cx);
    const std::int32_t y = Draw_Round(cy);
    if (x >= xmin && x <= xmax && y >= ymin && y <= ymax) {
      *centre = {x, y};
      return 1;
    }
  }
  *centre = {roundedMean(xmin, xmax), roundedMean(ymin, ymax)};
  return 1;
}
