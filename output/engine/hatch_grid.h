#pragma once
// The grid of a hatch: one character repeated every column and row step
// over the box of an area, shifted by the offsets; turned grids follow the
// quadrant of their angle so that the row step runs along the turned
// columns. Grids stop at 10000 columns and rows.

#include <algorithm>
#include <cmath>
#include <numbers>

namespace output {

inline constexpr int kMaxGridSteps = 10000;
inline constexpr double kGridDegreesToRadians = std::numbers::pi / 180;

struct HatchGrid {
  double dx, dy, ox, oy;
  double x1, y1, x2, y2;  // the grid box
  double angle;           // 117, degrees
};

// Calls draw(x, y) for every point of the hatch grid.
template <typename Draw>
void ForEachGridPoint(const HatchGrid& g, Draw&& draw) {
  if (g.angle == 0) {
    if (!(g.dy > 0)) return;
    for (double y = g.y1 + g.oy - g.dy; y < g.y2 + g.dy; y += g.dy) {
      const double x0 = g.x1 + g.ox - g.dx;
      if (!(g.dx > 0) || !((g.x2 + g.dx - x0) / g.dx < kMaxGridSteps)) continue;
      for (double x = x0; x < g.x2 + g.dx; x += g.dx) draw(x, y);
    }
    return;
  }
  const double w = g.x2 - g.x1, h = g.y2 - g.y1;
  const double diagonal = std::sqrt(w * w + h * h);
  double a = std::fmod(g.angle, 360.0);
  if (a < 0) a += 360;
  const double q = std::fmod(a, 90.0) * kGridDegreesToRadians;
  const double s = std::sin(q), c = std::cos(q);
  double v = g.dx, u = g.dy, sx = g.ox, r = g.oy;
  if (a >= 270) {
    v = g.dy, u = g.dx, sx = g.oy, r = -g.ox;
  } else if (a >= 180) {
    v = g.dx, u = g.dy, sx = -g.ox, r = -g.oy;
  } else if (a >= 90) {
    v = g.dy, u = g.dx, sx = -g.oy, r = g.ox;
  }
  if (!(v > 0) || !(u > 0)) return;
  const double x0 = g.x1 + s * s * w + c * (sx - v) - s * (r - u);
  const double y0 = g.y1 - c * s * w + c * (r - u) + s * (sx - v);
  const int columns = std::min(static_cast<int>(std::trunc(diagonal / v)) + 2, kMaxGridSteps);
  const int rows = std::min(static_cast<int>(std::trunc(diagonal / u)) + 2, kMaxGridSteps);
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column)
      draw(x0 + column * c * v - row * s * u, y0 + column * s * v + row * c * u);
  }
}

}  // namespace output
