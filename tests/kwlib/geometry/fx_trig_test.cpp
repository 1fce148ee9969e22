#include "kwlib/geometry/fx_trig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr double kE = 0.0818191908426215;

// The ellipsoidal Mercator ordinate in integer units, computed directly.
double ordinateUnits(std::int64_t latitude) {
  const double s = std::sin(latitude * std::numbers::pi / 2147483648.0);
  return 2147483648.0 / std::numbers::pi * (std::atanh(s) - kE * std::atanh(kE * s));
}

TEST(FxTrig, TableHasTheStatedSizeAndEnds) {
  EXPECT_EQ(kwlib::mercatorTableValue(-1), -260389);
  EXPECT_EQ(kwlib::mercatorTableValue(0), 0);
  EXPECT_EQ(kwlib::mercatorTableValue(1), 260389);
  EXPECT_EQ(kwlib::mercatorTableValue(kwlib::kMercatorTableLast), 2146658039);
  for (std::int32_t k = 0; k <= kwlib::kMercatorTableLast; ++k) {
    ASSERT_LT(kwlib::mercatorTableValue(k - 1), kwlib::mercatorTableValue(k)) << k;
    if (k % 97 == 0) {
      EXPECT_EQ(kwlib::mercatorTableValue(k), Fx_Round(ordinateUnits(std::int64_t(k) << 18))) << k;
    }
  }
}

TEST(FxTrig, RoundingIsHalfAwayFromZero) {
  EXPECT_EQ(Fx_Round(2.5), 3);
  EXPECT_EQ(Fx_Round(-2.5), -3);
  EXPECT_EQ(Fx_Round(2.4999), 2);
  EXPECT_EQ(Fx_Round(-0.4), 0);
  EXPECT_EQ(Fx_Round(1e20), INT32_MAX);
  EXPECT_EQ(Fx_Round(NAN), 0);
}

TEST(FxTrig, ForwardValuesAndLimits) {
  EXPECT_EQ(Fx_MercatorY(0), 0);
  EXPECT_EQ(Fx_MercatorY(1 << 18), 260389);
  EXPECT_EQ(Fx_MercatorY(-(1 << 18)), -260389);
  const std::int32_t below = Fx_MercatorY(0x3C7FFFFF);
  EXPECT_LT(below, 2146658039);
  EXPECT_GT(below, 2146658039 - 20);
  EXPECT_EQ(Fx_MercatorY(0x3C800000), 2147483647);
  EXPECT_EQ(Fx_MercatorY(-0x3C800000), -2147483647);
  EXPECT_EQ(Fx_MercatorY(INT32_MIN), -2147483647);
  EXPECT_EQ(Fx_MercatorYUnchecked(0x3C7FFFFF), below);
}

TEST(FxTrig, InterpolationFollowsTheCurve) {
  // Quadratic interpolation keeps within a unit or two up to 80 degrees; the
  // curve steepens towards the table's end, where a few units remain.
  const std::int64_t eighty = static_cast<std::int64_t>(80 * 11930464.711111112);
  for (std::int64_t latitude = 12345; latitude < 0x3C800000; latitude += 7654321) {
    const double tolerance = latitude < eighty ? 2.0 : 8.0;
    EXPECT_NEAR(Fx_MercatorY(static_cast<std::int32_t>(latitude)), ordinateUnits(latitude), tolerance) << latitude;
    EXPECT_EQ(Fx_MercatorY(static_cast<std::int32_t>(-latitude)), -Fx_MercatorY(static_cast<std::int32_t>(latitude)));
  }
}

TEST(FxTrig, InverseFindsThePreimage) {
  EXPECT_EQ(Fx_MercatorLat(2146658039), 0x3C800000);
  EXPECT_EQ(Fx_MercatorLat(2146658040), 0x3FFFFFFF);
  EXPECT_EQ(Fx_MercatorLat(-2146658039), -0x3C800000);
  EXPECT_EQ(Fx_MercatorLat(0), 0);
  for (std::int64_t latitude = 1000; latitude < 0x3C7FFFFF; latitude += 9876543) {
    const std::int32_t y = Fx_MercatorY(static_cast<std::int32_t>(latitude));
    EXPECT_EQ(Fx_MercatorY(Fx_MercatorLat(y)), y) << latitude;
    EXPECT_NEAR(Fx_MercatorLat(y), latitude, 2) << latitude;
    EXPECT_EQ(Fx_MercatorLat(-y), -Fx_MercatorLat(y));
  }
}

TEST(FxTrig, ExactForms) {
  EXPECT_EQ(Fx_MercatorYExact(1 << 30), INFINITY);
  EXPECT_EQ(Fx_MercatorYExact(-(1 << 30)), -INFINITY);
  EXPECT_EQ(Fx_MercatorYExact(0), 0.0);
  // Every branch (series near the equator, logarithm, colatitude near the pole)
  // agrees with the closed form.
  for (std::int32_t latitude : {1000, 343377, 343378, 500000000, 1073167556, 1073167557, 1073700000}) {
    const double expected = ordinateUnits(latitude) * std::numbers::pi / 2147483648.0;
    EXPECT_NEAR(Fx_MercatorYExact(latitude), expected, 1e-9 * std::max(1.0, std::fabs(expected))) << latitude;
  }
  for (std::int32_t latitude : {0, 123456789, 1000000000, -987654321}) {
    const std::int32_t found = Fx_MercatorLatExact(Fx_MercatorYExact(latitude));
    EXPECT_NEAR(found, latitude, 2) << latitude;  // the bisection stops at an interval of 2
  }
  const FxScale scale = Fx_ScaleAtLatitude(2, 4, 0, 1, 1);
  EXPECT_DOUBLE_EQ(scale.first, 0.5);
  EXPECT_DOUBLE_EQ(scale.second, 0.25);
}

// The latitude of an ordinate is the answer of a bisection of the whole
// range with an exact ordinate at every step, to the unit, wherever the
// ordinate lies: at a latitude's own ordinate and a hair beside it, near the
// equator, the branches' ends and the poles, past the range, and for no
// number at all.
TEST(FxTrig, ExactLatitudeIsTheWholeBisectionsAnswer) {
  const auto bisection = [](double ordinate) {
    std::int64_t low = -(std::int64_t(1) << 30), high = std::int64_t(1) << 30, mid = (low + high) / 2;
    while (high - low > 1) {
      mid = (low + high) / 2;
      if (Fx_MercatorYExact(static_cast<std::int32_t>(mid)) < ordinate) low = mid + 1;
      else high = mid;
    }
    return static_cast<std::int32_t>(mid);
  };
  std::vector<double> ordinates = {0.0, -0.0, 1e-300, 25.0, -25.0, INFINITY, -INFINITY, NAN};
  std::vector<std::int32_t> latitudes = {1, 2, 3, 343376, 343377, 343378, 500000000, 1000000000,
                                         1073167556, 1073167557, 1073700000, 1073741823};
  std::mt19937 random(7);
  for (int k = 0; k < 2000; ++k) latitudes.push_back(static_cast<std::int32_t>(random() % (1u << 30)));
  for (const std::int32_t latitude : latitudes) {
    for (const std::int32_t signed_ : {latitude, -latitude}) {
      const double exact = Fx_MercatorYExact(signed_);
      ordinates.insert(ordinates.end(), {exact, std::nextafter(exact, INFINITY), std::nextafter(exact, -INFINITY)});
    }
  }
  for (const double ordinate : ordinates)
    ASSERT_EQ(Fx_MercatorLatExact(ordinate), bisection(ordinate)) << std::hexfloat << ordinate;
}

}  // namespace
