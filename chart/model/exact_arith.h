#pragma once
// Exact integer arithmetic for the geometry predicates. Coordinate differences
// of two 32-bit values need 33 bits and their products 66, so differences are
// formed in 64 bits and products in 128 bits: no product ever rounds.

#include <cmath>
#include <cstdint>

namespace chart::model::exact {

using Wide = __int128;

inline std::int64_t diff(std::int32_t a, std::int32_t b) {
  return static_cast<std::int64_t>(a) - static_cast<std::int64_t>(b);
}

// numerator / denominator rounded half away from zero (denominator not 0).
inline Wide roundedQuotient(Wide numerator, Wide denominator) {
  const bool negative = (numerator < 0) != (denominator < 0);
  const unsigned __int128 n = numerator < 0 ? -static_cast<unsigned __int128>(numerator)
                                            : static_cast<unsigned __int128>(numerator);
  const unsigned __int128 d = denominator < 0 ? -static_cast<unsigned __int128>(denominator)
                                              : static_cast<unsigned __int128>(denominator);
  const auto magnitude = static_cast<Wide>((2 * n + d) / (2 * d));
  return negative ? -magnitude : magnitude;
}

inline std::int32_t clampToInt32(Wide value) {
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

// A non-negative distance as an int32, saturated.
inline std::int32_t saturate(double value) {
  if (!(value < 2147483647.0)) return INT32_MAX;
  return static_cast<std::int32_t>(value);
}

}  // namespace chart::model::exact
