#pragma once
// Small helpers every projection's stage functions share.

#include <cmath>
#include <numbers>

#include "support/geodesy/projection.h"

namespace geod_detail {

inline constexpr double kPi = std::numbers::pi;
// Largest magnitude a chart coordinate (a signed 32-bit integer) can take.
inline constexpr double kIntLimit = 2147483647.0;

// One double parameter of the record, by its byte offset in the parameter area.
inline double slot(const GeodProjection& r, int offset) { return r.params.f64(offset); }

// Rounds half up to the nearest 32-bit integer; false when it does not fit.
inline bool nearestInt(double v, int* out) {
  const double n = std::floor(v + 0.5);
  if (!(n >= -2147483648.0 && n <= 2147483647.0)) return false;
  *out = static_cast<int>(n);
  return true;
}

}  // namespace geod_detail
