/*
 * Pins the ranges into which angles are reduced: from 0 up to but not including 2π, above -π up to
 * and including π, and the half-turn range of latitudes. The last test covers the process-wide
 * flag that turns longitude wrapping off, held by a WrapFlagGuard so that the earlier value
 * returns.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "angle_helpers.h"
#include "support/geodesy/angles.h"

using geodesy_test::kPi;
using geodesy_test::WrapFlagGuard;

TEST(GeodAngles, ReduceTo2PiKeepsRangeAndMapsMissingValuesToZero) {
  // A NaN with its sign bit set, built from bits; it must map to zero just as quiet_NaN() does.
  const double defaultNan = std::bit_cast<double>(std::uint64_t{0xFFF8000000000000});
  struct Case {
    double in;
    double expected;
  } cases[] = {
      {0.0, 0.0},
      {-kPi / 2, 3 * kPi / 2},
      {2 * kPi, 0.0},
      {-2 * kPi, 0.0},
      {5 * kPi, kPi},
      {-1e-18, 0.0},  // 2π − tiny rounds to 2π, which is outside the range
      {defaultNan, 0.0},
      {std::numeric_limits<double>::quiet_NaN(), 0.0},
      {std::numeric_limits<double>::infinity(), 0.0},
  };
  for (const Case& c : cases) {
    double a = c.in;
    EXPECT_EQ(Geod_Reduce2Pi(&a), 0);
    EXPECT_NEAR(a, c.expected, 1e-12) << c.in;
    EXPECT_GE(a, 0.0);
    EXPECT_LT(a, 2 * kPi);
  }
  // A huge angle ends (a loop of whole turns would not) and stays in range.
  const double huge = Geod_NormalizeAngle2Pi(1e300);
  EXPECT_GE(huge, 0.0);
  EXPECT_LT(huge, 2 * kPi);
}

TEST(GeodAngles, ReduceToPiIncludesPiButNotMinusPi) {
  struct Case {
    double in;
    double expected;
  } cases[] = {{kPi, kPi}, {-kPi, kPi}, {3 * kPi / 2, -kPi / 2}, {-3 * kPi / 2, kPi / 2}, {0.25, 0.25}};
  for (const Case& c : cases) {
    double a = c.in;
    Geod_NormalizeAnglePi(&a);
    EXPECT_NEAR(a, c.expected, 1e-12) << c.in;
  }
  // The difference is first minus second, reduced: 0.1 - (2π - 0.1) is 0.2 - 2π, which becomes
  // 0.2.
  EXPECT_NEAR(Geod_AngleDifference(0.1, 2 * kPi - 0.1), 0.2, 1e-12);
  EXPECT_NEAR(Geod_AngleDifference(-kPi + 0.1, kPi - 0.1), 0.2, 1e-12);
}

TEST(GeodAngles, LatitudeReductionFoldsByHalfTurns) {
  EXPECT_NEAR(Geod_NormalizeLatitude(0.5), 0.5, 1e-15);
  // Whole half turns are taken off, with no mirroring at the pole: π/2 + 0.1 becomes -π/2 + 0.1,
  // not π/2 - 0.1.
  EXPECT_NEAR(Geod_NormalizeLatitude(kPi / 2 + 0.1), -kPi / 2 + 0.1, 1e-12);
  EXPECT_NEAR(Geod_NormalizeLatitude(-kPi / 2 - 0.1), kPi / 2 - 0.1, 1e-12);
  EXPECT_NEAR(Geod_NormalizeLatitude(kPi + 0.2), 0.2, 1e-12);
}

TEST(GeodAngles, WrapSwitchStopsLongitudeWrapping) {
  {
    WrapFlagGuard guard(0);
    EXPECT_NEAR(Geod_WrappedLongitude(3 * kPi / 2), -kPi / 2, 1e-12);
    // The setter returns the previous value, which is what the guard stores for its destructor.
    EXPECT_EQ(Geod_SetWrapDisabled(1), 0);
    EXPECT_EQ(Geod_IsWrapDisabled(), 1);
    EXPECT_DOUBLE_EQ(Geod_WrappedLongitude(3 * kPi / 2), 3 * kPi / 2);
    double lon = -4.0;
    Geod_WrapLongitude(&lon);
    EXPECT_DOUBLE_EQ(lon, -4.0);
  }
  EXPECT_EQ(Geod_IsWrapDisabled(), 0);
}
