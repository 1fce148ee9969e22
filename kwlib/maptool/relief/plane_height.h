#pragma once
// The height at (x, y) on the plane through three corners (x_i, y_i, z_i):
// A = y0(z1 - z2) + y1(z2 - z0) + y2(z0 - z1), B = z0(x1 - x2) + z1(x2 - x0) +
// z2(x0 - x1), C = x0(y1 - y2) + x1(y2 - y0) + x2(y0 - y1), D = -x0(y1 z2 -
// y2 z1) - x1(y2 z0 - y0 z2) - x2(y0 z1 - y1 z0); the height is
// -(A x + B y + D) / C, or the mean of the three heights when the plane stands
// vertical (C = 0). The relief model and the elevation surface share it.

float PlaneHeight(const double* xs, const double* ys, const double* zs, double x, double y);
