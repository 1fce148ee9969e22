#pragma once
// Fixed-point trigonometry. Integer angles are signed 32-bit values in units of
// pi / 2^31 radian (2^31 units = 180 degrees, 2^30 = 90 degrees). Integer
// Mercator ordinates use the same unit: the ellipsoidal (WGS84) Mercator
// ordinate in radians on a unit sphere, times 2^31 / pi. The integer functions
// interpolate a stored table and use no floating point.

#include <cstdint>

namespace kwlib {
// Latitude step of the Mercator table: 2^18 units (180 / 8192 degree).
inline constexpr int kMercatorTableShift = 18;
// Table nodes 0 .. kMercatorTableLast (85.078125 degrees); y(-1) is stored too.
inline constexpr std::int32_t kMercatorTableLast = 3872;
// y(k) of the stored table, for k from -1 to kMercatorTableLast.
std::int32_t mercatorTableValue(std::int32_t k);
}  // namespace kwlib

// Rounds half away from zero (+0.5 or -0.5, then truncation), clamped to the
// 32-bit range (NaN gives 0).
std::int32_t Fx_Round(double value);
// Quadratic correction for an offset t in [0, 2^18) past a table node, given
// d = y(k+1) - y(k) and c = y(k-1) - y(k).
std::int32_t Fx_Interpolate(std::int32_t t, std::int32_t d, std::int32_t c);
// Integer Mercator ordinate of an integer latitude; +-2147483647 beyond 85.078125 degrees.
std::int32_t Fx_MercatorY(std::int32_t latitude);
// The same without the limit check: only for magnitudes up to 0x3C7FFFFF.
std::int32_t Fx_MercatorYUnchecked(std::int32_t latitude);
// Integer latitude of an integer Mercator ordinate.
std::int32_t Fx_MercatorLat(std::int32_t ordinate);
// The ordinate in radians as a double; +-infinity at the poles.
double Fx_MercatorYExact(std::int32_t latitude);
// Integer latitude of an ordinate in radians, by bisection.
std::int32_t Fx_MercatorLatExact(double ordinate);

struct FxScale {
  double first;
  double second;
};
// q = cos(latitude) / sqrt(1 - e^2 sin^2(latitude)) * c / b; returns q / u and q / v.
FxScale Fx_ScaleAtLatitude(double u, double v, double latitudeRad, double b, double c);
