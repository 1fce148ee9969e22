#pragma once
// Floating values from outside (numbers in text files, stored doubles) become
// integers only through here. A plain cast of a NaN or of a value beyond the
// target type is undefined behaviour, which a damaged or hostile file must
// never reach: these give nothing instead, and the reader reports its own
// error.

#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>

namespace platform::bytes {

// The value truncated toward zero, or nothing for NaN, the infinities and
// values outside the type.
template <class Int>
std::optional<Int> truncateChecked(double value) {
  static_assert(std::is_integral_v<Int>);
  if (!std::isfinite(value)) return std::nullopt;
  const double whole = std::trunc(value);
  // Both limits are exact doubles: the lowest value is 0 or a negative power
  // of two, and one past the highest is a power of two.
  constexpr double lowest = static_cast<double>(std::numeric_limits<Int>::min());
  constexpr double beyond = 2.0 * static_cast<double>(std::numeric_limits<Int>::max() / 2 + 1);
  if (whole < lowest || whole >= beyond) return std::nullopt;
  return static_cast<Int>(whole);
}

// The value truncated toward zero and held to the type's range, for fields
// whose extremes mean "as far as it goes"; nothing only for NaN.
template <class Int>
std::optional<Int> saturateChecked(double value) {
  if (std::isnan(value)) return std::nullopt;
  if (const std::optional<Int> inside = truncateChecked<Int>(value)) return inside;
  return value < 0 ? std::numeric_limits<Int>::min() : std::numeric_limits<Int>::max();
}

}  // namespace platform::bytes
