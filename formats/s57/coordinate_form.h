#pragma once
// How chart points become S-57 coordinates (YCOO, XCOO in units of 1/COMF
// degree) when a chart is written.

#include <cstdint>

#include "chart/model/chart_types.h"
#include "support/geodesy/projection.h"

namespace formats::s57 {

struct CoordinateForm {
  const GeodProjection* projection = nullptr;
  std::uint32_t comf = 1;
  // A chart without projection whose factors are COMF (and divisors 1)
  // already holds S-57 coordinates, shifted by its centre.
  bool direct = false;
  std::int32_t shiftX = 0;
  std::int32_t shiftY = 0;
};

CoordinateForm makeCoordinateForm(const GeodProjection& projection, std::uint32_t comf);

// False when the point cannot be converted to geographic coordinates.
bool toS57Coordinates(const CoordinateForm& form, _xy_ point, std::int32_t& x, std::int32_t& y);

}  // namespace formats::s57
