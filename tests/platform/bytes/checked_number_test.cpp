// Floating values from files become integers only when they fit.

#include "platform/bytes/checked_number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

using platform::bytes::saturateChecked;
using platform::bytes::truncateChecked;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(CheckedNumber, OnlyValuesInsideTheTypeConvert) {
  struct Case {
    double value;
    std::optional<std::int32_t> asInt32;
    std::optional<std::uint16_t> asUint16;
    std::optional<std::int64_t> asInt64;
  } cases[] = {
      {12.9, 12, 12, 12},
      {-12.9, -12, std::nullopt, -12},
      {-0.9, 0, 0, 0},
      {2147483647.7, 2147483647, std::nullopt, 2147483647},
      {2147483648.0, std::nullopt, std::nullopt, 2147483648LL},
      {-2147483648.9, -2147483648, std::nullopt, -2147483648LL},
      {-2147483649.0, std::nullopt, std::nullopt, -2147483649LL},
      {65535.5, 65535, 65535, 65535},
      {65536.0, 65536, std::nullopt, 65536},
      {9223372036854775808.0, std::nullopt, std::nullopt, std::nullopt},
      {-9223372036854775808.0, std::nullopt, std::nullopt, std::numeric_limits<std::int64_t>::min()},
      {1.1e19, std::nullopt, std::nullopt, std::nullopt},
      {1e62, std::nullopt, std::nullopt, std::nullopt},
      {kNaN, std::nullopt, std::nullopt, std::nullopt},
      {kInfinity, std::nullopt, std::nullopt, std::nullopt},
      {-kInfinity, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(truncateChecked<std::int32_t>(c.value), c.asInt32);
    EXPECT_EQ(truncateChecked<std::uint16_t>(c.value), c.asUint16);
    EXPECT_EQ(truncateChecked<std::int64_t>(c.value), c.asInt64);
  }
}

TEST(CheckedNumber, SaturationHoldsTheRangeButRefusesNaN) {
  EXPECT_EQ(saturateChecked<std::int32_t>(1e62), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(saturateChecked<std::int32_t>(-kInfinity), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(saturateChecked<std::int32_t>(-7.5), -7);
  EXPECT_EQ(saturateChecked<std::int32_t>(kNaN), std::nullopt);
}

}  // namespace
