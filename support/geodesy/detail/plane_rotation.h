#pragma once
// Rotation of plane points about a pivot. The plane's Y axis points south, so
// a positive angle turns the picture clockwise on the screen.

#include <cmath>

#include "support/geodesy/geod_types.h"

namespace geod_detail {

inline GeodXY rotate(const GeodXY& p, const GeodXY& pivot, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  const double dx = p.x - pivot.x, dy = p.y - pivot.y;
  return {pivot.x + c * dx + s * dy, pivot.y - s * dx + c * dy};
}

inline GeodXY unrotate(const GeodXY& p, const GeodXY& pivot, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  const double dx = p.x - pivot.x, dy = p.y - pivot.y;
  return {pivot.x + c * dx - s * dy, pivot.y + s * dx + c * dy};
}

}  // namespace geod_detail
