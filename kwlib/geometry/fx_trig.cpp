#include "kwlib/geometry/fx_trig.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

// y(-1), y(0), ..., y(3872).
constexpr std::int32_t kMercatorTable[] = {
#include "kwlib/geometry/detail/mercator_table.inc"
};
static_assert(sizeof kMercatorTable / sizeof kMercatorTable[0] == kwlib::kMercatorTableLast + 2);

constexpr double kE = 0.0818191908426215;             // first eccentricity of WGS84
constexpr double kE2 = 0.006694379990141317;          // e^2
constexpr std::int32_t kPoleClampLimit = 1073167557;  // about 0.05 degree from the pole
constexpr double kSeriesLimit = 0.0005023338630961664;

std::int32_t y(std::int32_t k) { return kMercatorTable[k + 1]; }

std::int32_t withSign(bool negative, std::int32_t magnitude) { return negative ? -magnitude : magnitude; }

std::int32_t mercatorMagnitude(std::uint32_t m) {
  const auto k = static_cast<std::int32_t>(m >> kwlib::kMercatorTableShift);
  const auto t = static_cast<std::int32_t>(m & 0x3FFFF);
  const std::int32_t base = y(k);
  if (t == 0) return base;
  return base + Fx_Interpolate(t, y(k + 1) - base, y(k - 1) - base);
}

// ln((1 - t) / (1 + t)), by its series for small t where the quotient loses digits.
double logRatio(double t, double seriesLimit) {
  if (std::fabs(t) <= seriesLimit) return -2 * t * (1 + t * t / 3 * (1 + 0.6 * t * t));
  return std::log((1 - t) / (1 + t));
}

}  // namespace

namespace kwlib {
std::int32_t mercatorTableValue(std::int32_t k) { return y(k); }
}  // namespace kwlib

std::int32_t Fx_Round(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = value >= 0 ? value + 0.5 : value - 0.5;
  if (rounded >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (rounded <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(rounded);
}

std::int32_t Fx_Interpolate(std::int32_t t, std::int32_t d, std::int32_t c) {
  // The offset stays within 18 bits, so every product fits in 64 bits.
  const std::int64_t inner = std::int64_t(d + c) * t + std::int64_t(d - c) * 262144;
  const auto upper = static_cast<std::int32_t>((inner * t) >> 32);
  return (upper + 16) >> 5;
}

std::int32_t Fx_MercatorY(std::int32_t latitude) {
  const bool negative = latitude < 0;
  const std::uint32_t m = negative ? 0u - static_cast<std::uint32_t>(latitude) : static_cast<std::uint32_t>(latitude);
  if ((m >> kwlib::kMercatorTableShift) >= static_cast<std::uint32_t>(kwlib::kMercatorTableLast))
    return withSign(negative, 2147483647);
  return withSign(negative, mercatorMagnitude(m));
}

std::int32_t Fx_MercatorYUnchecked(std::int32_t latitude) {
  const bool negative = latitude < 0;
  std::uint32_t m = negative ? 0u - static_cast<std::uint32_t>(latitude) : static_cast<std::uint32_t>(latitude);
  // Outside its documented range the table would be read past its end; the
  // last node is as far as the unchecked form may go.
  if ((m >> kwlib::kMercatorTableShift) >= static_cast<std::uint32_t>(kwlib::kMercatorTableLast))
    return withSign(negative, y(kwlib::kMercatorTableLast));
  return withSign(negative, mercatorMagnitude(m));
}

std::int32_t Fx_MercatorLat(std::int32_t ordinate) {
  const bool negative = ordinate < 0;
  const std::uint32_t a = negative ? 0u - static_cast<std::uint32_t>(ordinate) : static_cast<std::uint32_t>(ordinate);
  if (a > 2146658038u) return withSign(negative, a == 2146658039u ? 0x3C800000 : 0x3FFFFFFF);
  std::int64_t low = 0, high = 1 << kwlib::kMercatorTableShift;
  if (a >= 260390u) {
    std::int32_t lo = 0, hi = kwlib::kMercatorTableLast - 1;
    while (hi - lo > 1) {
      const std::int32_t mid = (lo + hi) / 2;
      if (a < static_cast<std::uint32_t>(y(mid + 1))) hi = mid;
      else lo = mid;
    }
    low = std::int64_t(lo + 1) << kwlib::kMercatorTableShift;
    high = std::int64_t(hi + 1) << kwlib::kMercatorTableShift;
  }
  std::int64_t mid = (low + high) / 2;
  while (low < high) {
    const std::int64_t f = Fx_MercatorY(static_cast<std::int32_t>(mid));
    if (f < a) low = mid + 1;
    else if (f > a) high = mid;
    else break;
    mid = (low + high) / 2;
  }
  return withSign(negative, static_cast<std::int32_t>(mid));
}

double Fx_MercatorYExact(std::int32_t latitude) {
  const bool negative = latitude < 0;
  const std::uint32_t m = negative ? 0u - static_cast<std::uint32_t>(latitude) : static_cast<std::uint32_t>(latitude);
  if (m >= (1u << 30)) return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  double s, logTerm;
  if (m < static_cast<std::uint32_t>(kPoleClampLimit)) {
    s = std::sin(m * std::numbers::pi / 2147483648.0);
    logTerm = m <= 343377 ? -2 * s * (1 + s * s / 3 * (1 + 0.6 * s * s)) : std::log((1 - s) / (1 + s));
  } else {
    // Near the pole 1 - s loses its digits; work from the colatitude instead.
    const double d = ((1u << 30) - m) * std::numbers::pi / 2147483648.0;
    const double g = (d / 2) * (d / 2);
    logTerm = std::log(g * (1 + 2.0 / 3 * g * (1 + 0.5666666666666667 * g)));
    s = 1 - 2 * g * (1 - g / 3);
  }
  const double value = (kE * logRatio(kE * s, kSeriesLimit) - logTerm) / 2;
  return negative ? -value : value;
}

namespace {

constexpr std::int64_t kLatitudeLow = -(std::int64_t(1) << 30), kLatitudeHigh = std::int64_t(1) << 30;

bool ordinateBelow(std::int64_t latitude, double ordinate) {
  return Fx_MercatorYExact(static_cast<std::int32_t>(latitude)) < ordinate;
}

// The latitude (in units) of an ordinate in radians, from the conformal
// latitude by its series in the eccentricity: within a small part of a unit.
std::int64_t latitudeGuess(double ordinate) {
  constexpr double e2 = kE2, e4 = e2 * e2, e6 = e4 * e2, e8 = e6 * e2;
  constexpr double a = e2 / 2 + 5 * e4 / 24 + e6 / 12 + 13 * e8 / 360;
  constexpr double b = 7 * e4 / 48 + 29 * e6 / 240 + 811 * e8 / 11520;
  constexpr double c = 7 * e6 / 120 + 81 * e8 / 1120;
  constexpr double d = 4279 * e8 / 161280;
  const double conformal = std::atan(std::sinh(ordinate));
  const double s2 = std::sin(2 * conformal), c2 = std::cos(2 * conformal);
  const double s4 = 2 * s2 * c2, c4 = c2 * c2 - s2 * s2;
  const double s6 = s4 * c2 + c4 * s2, s8 = 2 * s4 * c4;
  const double latitude = conformal + a * s2 + b * s4 + c * s6 + d * s8;
  const double units = std::round(latitude * (2147483648.0 / std::numbers::pi));
  if (!(units > static_cast<double>(kLatitudeLow))) return kLatitudeLow;
  if (!(units < static_cast<double>(kLatitudeHigh - 1))) return kLatitudeHigh - 1;
  return static_cast<std::int64_t>(units);
}

// The lowest latitude from kLatitudeLow whose ordinate is not below the
// given one (kLatitudeHigh when there is none). The ordinate grows with the
// latitude over the whole range (checked once for every latitude), so below
// that latitude every ordinate is below the given one and from it on none
// is. Found next to a close guess: two or three exact ordinates instead of
// thirty.
std::int64_t firstLatitudeNotBelow(double ordinate) {
  if (std::isnan(ordinate)) return kLatitudeLow;
  const std::int64_t guess = latitudeGuess(ordinate);
  // below < answer <= notBelow, widened by doubling steps from the guess.
  std::int64_t below = guess - 1, notBelow = guess;
  if (ordinateBelow(guess, ordinate)) {
    below = guess;
    for (std::int64_t step = 1;; step *= 2) {
      notBelow = std::min(kLatitudeHigh, guess + step);
      if (notBelow == kLatitudeHigh || !ordinateBelow(notBelow, ordinate)) break;
      below = notBelow;
    }
  } else {
    for (std::int64_t step = 1;; step *= 2) {
      below = std::max(kLatitudeLow - 1, guess - step);
      if (below < kLatitudeLow || ordinateBelow(below, ordinate)) break;
      notBelow = below;
    }
  }
  while (notBelow - below > 1) {
    const std::int64_t middle = below + (notBelow - below) / 2;
    (ordinateBelow(middle, ordinate) ? below : notBelow) = middle;
  }
  return notBelow;
}

}  // namespace

std::int32_t Fx_MercatorLatExact(double ordinate) {
  // The bisection over the whole range, each of its comparisons of an
  // ordinate with the given one answered by the latitude where they turn:
  // its answer is the bisection's own, to the last unit.
  const std::int64_t turn = firstLatitudeNotBelow(ordinate);
  std::int64_t low = kLatitudeLow, high = kLatitudeHigh;
  std::int64_t mid = (low + high) / 2;
  while (high - low > 1) {
    mid = (low + high) / 2;
    if (mid < turn) low = mid + 1;
    else high = mid;
  }
  return static_cast<std::int32_t>(mid);
}

FxScale Fx_ScaleAtLatitude(double u, double v, double latitudeRad, double b, double c) {
  const double sine = std::sin(latitudeRad);
  const double q = std::cos(latitudeRad) / std::sqrt(1 - kE2 * sine * sine) * c / b;
  return {q / u, q / v};
}
