/*
 * Computes a height on the plane through three corners, which must share one coordinate frame with
 * the point.
 */
#include "kwlib/maptool/relief/plane_height.h"

float PlaneHeight(const double* xs, const double* ys, const double* zs, double x, double y) {
  const double a = ys[0] * (zs[1] - zs[2]) + ys[1] * (zs[2] - zs[0]) + ys[2] * (zs[0] - zs[1]);
  const double b = zs[0] * (xs[1] - xs[2]) + zs[1] * (xs[2] - xs[0]) + zs[2] * (xs[0] - xs[1]);
  const double c = xs[0] * (ys[1] - ys[2]) + xs[1] * (ys[2] - ys[0]) + xs[2] * (ys[0] - ys[1]);
  const double d = -xs[0] * (ys[1] * zs[2] - ys[2] * zs[1]) - xs[1] * (ys[2] * zs[0] - ys[0] * zs[2]) -
                   xs[2] * (ys[0] * zs[1] - ys[1] * zs[0]);
  if (c == 0) return static_cast<float>((zs[0] + zs[1] + zs[2]) / 3);
  // Corners (0, 0, 0), (4, 0, 8) and (0, 4, 0) give a = -32, b = 0, c = 16 and d = 0, so the point
  // (1, 1) gets 32 / 16 = 2.
  return static_cast<float>(-(a * x + b * y + d) / c);
}
