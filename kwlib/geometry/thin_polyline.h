#pragma once
// Polyline thinning before coding: points closer than `near` (Manhattan
// distance) to the last kept point are dropped, except that a point before a
// jump of more than `far` is kept so the jump keeps its start. The map tool's
// cell builders call it as ThinPolyline, the workbench's writers as
// PolylineThinner (minimum and maximum given as floating-point values).

#include <cstdint>

#include "kwlib/geometry/geometry.h"

struct ThinPolylineParams {
  std::int32_t nearDistance = 0;
  std::int32_t farDistance = 0;
};

void ThinPolyline_Init(ThinPolylineParams* params, std::int32_t nearDistance, std::int32_t farDistance);
// Thins the points in place; the kept points stand at the front in input order.
// Returns their number (n itself below 2).
std::int32_t ThinPolyline(const ThinPolylineParams* params, IntPoint* points, std::int32_t n);

using PolylineThinner = ThinPolylineParams;

// Stores both distances truncated toward zero (clamped to 32 bits).
void PolylineThinner_Init(PolylineThinner* thinner, double minimum, double maximum);
std::int32_t PolylineThinner_Thin(const PolylineThinner* thinner, IntPoint* points, std::int32_t n);
