#pragma once
// Device coordinates from doubles, saturating at the 32-bit range so that far
// points never wrap around.

#include <cstdint>

namespace output {

// Truncated toward zero.
inline std::int32_t TruncatedDevice(double value) {
  if (!(value > -2147483648.0)) return INT32_MIN;
  if (!(value < 2147483647.0)) return INT32_MAX;
  return static_cast<std::int32_t>(value);
}

// Halves away from zero.
inline std::int32_t RoundedDevice(double value) { return TruncatedDevice(value < 0 ? value - 0.5 : value + 0.5); }

}  // namespace output
