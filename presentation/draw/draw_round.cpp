/*
 * Rounds a double to a 32-bit integer, saturating at the type's limits and turning NaN into 0.
 */
#include <cmath>
#include <limits>

#include "presentation/draw/draw_geometry.h"

// 2.5 gives 3, -2.5 gives -3 and 3e9 gives 2147483647.
std::int32_t Draw_Round(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);  // halves away from zero
  constexpr double kLow = std::numeric_limits<std::int32_t>::min();
  constexpr double kHigh = std::numeric_limits<std::int32_t>::max();
  // The limits are tested before the cast, which is undefined for values out of range.
  if (rounded <= kLow) return std::numeric_limits<std::int32_t>::min();
  if (rounded >= kHigh) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(rounded);
}
