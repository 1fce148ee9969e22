/*
 * Converts points between latitude and longitude at height 0 and geocentric metres, and applies a
 * Helmert step to geocentric points. The way out is a closed formula; the way back iterates,
 * because the radius it needs depends on the latitude sought. The a and e2 passed in must belong
 * to the same ellipsoid.
 */
#include "support/geodesy/geocentric.h"

#include <cmath>
#include <numbers>

#include "support/geodesy/angles.h"

namespace {

constexpr double kLatitudeTolerance = 1.5706706532800922e-9;
constexpr int kMaxLatitudeValues = 5;

}  // namespace

double Geod_PrimeVerticalRadius(double latRad, double a, double e2) {
  const double s = std::sin(latRad);
  return a / std::sqrt(1.0 - e2 * s * s);
}

int Geod_GeodeticToGeocentric(const GeodGeoPoint& point, GeodXyz* out, double a, double e2) {
  // Written as "not within" so that NaN is refused as well.
  if (!out || !(std::fabs(point.lon) <= 2.0 * std::numbers::pi) ||
      !(std::fabs(point.lat) <= std::numbers::pi / 2.0)) {
    return 1;
  }
  const double n = Geod_PrimeVerticalRadius(point.lat, a, e2);
  out->x = n * std::cos(point.lat) * std::cos(point.lon);
  out->y = n * std::cos(point.lat) * std::sin(point.lon);
  out->z = n * (1.0 - e2) * std::sin(point.lat);
  return 0;
}

int Geod_GeocentricToGeodetic(const GeodXyz& xyz, GeodGeoPoint* out, double a, double e2) {
  if (!out) return 1;
  double lon = std::atan2(xyz.y, xyz.x);
  Geod_WrapLongitude(&lon);
  const double p = std::hypot(xyz.x, xyz.y);
  double lat;
  // On the polar axis the division by p is impossible, so the sign of z picks the pole; the centre
  // itself, z = 0, gives the north pole.
  if (p == 0.0) {
    lat = xyz.z >= 0.0 ? std::numbers::pi / 2.0 : -std::numbers::pi / 2.0;
  } else {
    lat = std::atan(xyz.z / p);
    // The starting value counts as the first of the five, so at most four refinements follow.
    // Running out of them is not an error; the last latitude is used.
    for (int value = 1; value < kMaxLatitudeValues; ++value) {
      const double next =
          std::atan((xyz.z + e2 * Geod_PrimeVerticalRadius(lat, a, e2) * std::sin(lat)) / p);
      const double change = std::fabs(next - lat);
      lat = next;
      if (change < kLatitudeTolerance) break;
    }
  }
  out->lat = lat;
  out->lon = lon;
  return 0;
}

GeodXyz Geod_HelmertApply(const GeodXyz& in, const GeodHelmert& h) {
  const double k = 1.0 + h.scale;
  return GeodXyz{k * (in.x + h.rz * in.y - h.ry * in.z), k * (in.y + h.rx * in.z - h.rz * in.x),
                 k * (in.z + h.ry * in.x - h.rx * in.y)};
}
