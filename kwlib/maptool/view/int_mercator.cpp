/*
 * Projects integer angles to plane coordinates about a map centre and back. IntMercator_Init must
 * run first: it derives from centre, device resolution and scale the factors, their inverses and
 * the centre ordinate that the conversions read from the frame. Forward, a point becomes an offset
 * from the centre times a factor; MapView_PlaneToGeo undoes this with the inverses. Both use the
 * integer ordinate, while the device rectangle in Init uses the real one.
 */
#include "kwlib/maptool/view/int_mercator.h"

#include <algorithm>
#include <cmath>

#include "kwlib/geometry/fx_trig.h"

namespace kwlib::maptool {
namespace {

constexpr double kEquatorRadius = 6378137.0;
constexpr double kEccentricitySquared = 0.006694379990141317;
constexpr double kOneMinusE2 = 0.9933056200098587;
// With 2^31 units for pi, 2^30 units are 90 degrees, so this value and its negative bound the
// latitudes.
constexpr std::int64_t kHalfTurn = std::int64_t(1) << 30;
constexpr double kTwoTo32 = 4294967296.0;

// Clamps before the cast, because converting NaN or a value outside 32 bits to an integer is
// undefined. NaN gives 0; fractions go towards zero.
std::int32_t truncated(double value) {
  if (!(value == value)) return 0;
  if (value >= 2147483647.0) return 2147483647;
  if (value <= -2147483648.0) return static_cast<std::int32_t>(0x80000000u);
  return static_cast<std::int32_t>(value);
}

}  // namespace

std::int32_t IntMercator_LatToY(std::int32_t latitude) { return Fx_MercatorY(latitude); }

double IntMercator_LatToYReal(std::int32_t latitude) { return Fx_MercatorYExact(latitude); }

std::int32_t IntMercator_YToLat(std::int32_t ordinate) { return Fx_MercatorLat(ordinate); }

// Bisection over the latitudes: a forward value not above the target moves
// the lower end past the middle; the last middle is the result.
std::int32_t IntMercator_YRealToLat(double ordinate) {
  // The first interval is 2^31 wide, one more than a signed 32-bit number holds, hence 64-bit
  // ends.
  std::int64_t low = -kHalfTurn, high = kHalfTurn;
  std::int64_t mid = (low + high) / 2;
  while (high - low > 1) {
    mid = (low + high) / 2;
    if (Fx_MercatorYExact(static_cast<std::int32_t>(mid)) <= ordinate) low = mid + 1;
    else high = mid;
  }
  return static_cast<std::int32_t>(mid);
}

void IntMercator_Init(IntMercatorFrame* f, std::int32_t centreLongitude, std::int32_t centreLatitude,
                      std::int32_t width, std::int32_t height, double scale) {
  if (scale <= 0) scale = 1;
  f->scale = scale;
  f->centreLongitude = centreLongitude;
  f->centreLatitude = centreLatitude;
  f->width = width;
  f->height = height;
  for (IntPoint32& corner : f->corners) corner = {centreLongitude, centreLatitude};
  f->clip[0] = f->clip[1] = -32767;
  f->clip[2] = f->clip[3] = 32767;
  f->words[0] = f->words[1] = 1000;

  const double phi = centreLatitude / kAngleUnitsPerRadian;
  const double sine = std::sin(phi);
  // Times the equator radius, nu is the ellipsoid's radius of curvature across the meridian; nu
  // cubed times (1 - e^2) gives the one along it.
  const double nu = 1.0 / std::sqrt(1.0 - kEccentricitySquared * sine * sine);
  // The flag is read and not set here, so it must be chosen before the call. When set, the cosine
  // cancels out of the longitude factor; otherwise the scale holds at the centre latitude.
  const double effective = f->centreLatitudeScale ? scale * std::cos(phi) : scale;
  f->metresPerRadianLatitude = kEquatorRadius * nu * nu * nu * kOneMinusE2 / effective;
  // These are metres on the sheet: at the equator and 1:100000 one radian takes 63.78137, and with
  // width 5000 factorX comes to about 0.000467 plane units per angle unit.
  f->metresPerRadianLongitude = kEquatorRadius * nu * std::cos(phi) / effective;
  // Conformal: both factors use the longitude's metres per radian.
  f->factorX = width * f->metresPerRadianLongitude / kAngleUnitsPerRadian;
  f->factorY = height * f->metresPerRadianLongitude / kAngleUnitsPerRadian;
  f->inverseFactorX = f->factorX != 0 ? 1.0 / f->factorX : 0;
  f->inverseFactorY = f->factorY != 0 ? 1.0 / f->factorY : 0;
  f->centreOrdinate = IntMercator_LatToYReal(centreLatitude);
  // The ordinate in the units of IntMercator_LatToY, so that the conversions can subtract it
  // directly.
  f->centreOrdinateUnits = Fx_Round(f->centreOrdinate * kAngleUnitsPerRadian);

  // The device rectangle: half a metre of the sheet to each side.
  const double halfLongitude = std::min(0.5 / f->metresPerRadianLongitude * kAngleUnitsPerRadian, 2147483647.0);
  const auto halfUnits = static_cast<std::int64_t>(halfLongitude);
  // Corner 0 has the lower longitude and latitude, corner 1 the higher. Longitudes past 180
  // degrees are clamped, not wrapped.
  f->corners[0] = {truncated(double(centreLongitude) - halfUnits),
                   IntMercator_YRealToLat(f->centreOrdinate - 0.5 / f->metresPerRadianLongitude)};
  f->corners[1] = {truncated(double(centreLongitude) + halfUnits),
                   IntMercator_YRealToLat(f->centreOrdinate + 0.5 / f->metresPerRadianLongitude)};
  // Lower bounds are rounded up and upper ones down, so the clip stays inside the rectangle: with
  // 5000 units per metre, x runs to 2500 or just inside it on either side, unless a corner was
  // clamped.
  f->clip[0] = static_cast<std::int32_t>(std::ceil((double(f->corners[0].x) - centreLongitude) * f->factorX));
  f->clip[1] = static_cast<std::int32_t>(
      std::ceil((IntMercator_LatToYReal(f->corners[0].y) - f->centreOrdinate) * f->factorY * kAngleUnitsPerRadian));
  f->clip[2] = static_cast<std::int32_t>(std::floor((double(f->corners[1].x) - centreLongitude) * f->factorX));
  f->clip[3] = static_cast<std::int32_t>(
      std::floor((IntMercator_LatToYReal(f->corners[1].y) - f->centreOrdinate) * f->factorY * kAngleUnitsPerRadian));

  f->scaleX = width * nu * std::cos(phi) / effective;
  f->scaleY = height * nu * std::cos(phi) / effective;
  f->widthPerScale = width / scale;
  f->heightPerScale = height / scale;
  f->inverseWidthPerScale = width != 0 ? scale / width : 0;
  f->inverseHeightPerScale = height != 0 ? scale / height : 0;

  // The frame of the full 16-bit device range around the centre.
  f->corners[2] = {truncated(centreLongitude - 32767 * f->inverseFactorX),
                   IntMercator_YToLat(truncated(f->centreOrdinateUnits - 32767 * f->inverseFactorY))};
  f->corners[3] = {truncated(centreLongitude + 32767 * f->inverseFactorX),
                   IntMercator_YToLat(truncated(f->centreOrdinateUnits + 32767 * f->inverseFactorY))};
  f->planeExtent[0] = f->planeExtent[1] = -32767;
  f->planeExtent[2] = f->planeExtent[3] = 32767;
}

bool IntMercator_GeoToPlane(const IntMercatorFrame* f, const IntPoint32* geo, PlanePoint* plane, std::uint32_t n,
                            bool wrap) {
  for (std::uint32_t i = 0; i < n; ++i) {
    // Unsigned subtraction wraps at a full turn and so takes the shorter way round: from a centre
    // at 179 degrees, a point at -179 lies at +2 and not at -358. Without wrap the plain
    // difference is kept.
    const double dx = wrap ? double(static_cast<std::int32_t>(static_cast<std::uint32_t>(geo[i].x) -
                                                             static_cast<std::uint32_t>(f->centreLongitude)))
                           : double(geo[i].x) - f->centreLongitude;
    plane[i].x = dx * f->factorX;
    plane[i].y = (double(IntMercator_LatToY(geo[i].y)) - f->centreOrdinateUnits) * f->factorY;
  }
  return true;
}

int IntMercator_GeoToPlaneInt(const IntMercatorFrame* f, const IntPoint32* geo, IntPoint32* plane, std::uint32_t n,
                              bool wrap) {
  for (std::uint32_t i = 0; i < n; ++i) {
    PlanePoint p;
    IntMercator_GeoToPlane(f, &geo[i], &p, 1, wrap);
    // The point was projected into a local first, so geo and plane may be the same array.
    plane[i] = {truncated(p.x), truncated(p.y)};
  }
  return 1;
}

int MapView_PlaneToGeo(const IntMercatorFrame* f, const IntPoint32* plane, IntPoint32* geo, std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i) {
    double longitude = plane[i].x * f->inverseFactorX + f->centreLongitude;
    // Brings a longitude beyond 180 degrees back by one turn, 180.5 becoming -179.5. Only one turn
    // is taken off; what is still out of range is clamped by truncated.
    if (longitude > 2147483647.0) longitude -= kTwoTo32;
    else if (longitude <= -2147483648.0) longitude += kTwoTo32;
    geo[i].x = truncated(longitude);
    // The ordinate does not wrap; it is clamped to 32 bits before the inverse projection.
    geo[i].y = IntMercator_YToLat(truncated(plane[i].y * f->inverseFactorY + f->centreOrdinateUnits));
  }
  return 1;
}

}  // namespace kwlib::maptool
