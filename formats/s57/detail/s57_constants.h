#pragma once
// Values that several S-57 readers and writers share.

#include <cstdint>

namespace formats::s57::detail {

// ORNT, USAG, TOPI and MASK: "not relevant".
inline constexpr std::uint8_t kNotRelevant = 255;
inline constexpr double kDegreesPerRadian = 57.29577951308232;

// Record identifiers that may not be used.
inline constexpr std::uint32_t kRcidZero = 0;
inline constexpr std::uint32_t kRcidReserved = 4294967294u;

}  // namespace formats::s57::detail
