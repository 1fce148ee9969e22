/*
 * Solves the two navigation problems, course and distance between two points and the end point of
 * a given course, by treating the path as a flat triangle of a north and an east leg. The
 * spherical functions shrink the east leg by the cosine of the middle latitude. The ellipsoidal
 * one first needs constants made from an ellipsoid and takes the latitude from Geod_MeanLatitude.
 */
#include "support/geodesy/rhumb.h"

#include <cmath>
#include <numbers>

#include "support/geodesy/angles.h"
#include "support/geodesy/ellipsoid.h"
#include "support/geodesy/detail/projection_math.h"

namespace {

using geod_detail::kPi;
constexpr double kSamePointRad = 1.570670653280092e-7;

// Differences up to and including half a turn keep their value and sign.
double reduceIfBeyondPi(double d) {
  if (std::fabs(d) > kPi) Geod_NormalizeAnglePi(&d);
  return d;
}

}  // namespace

void Geod_RhumbLine(const GeodGeoPoint& a, const GeodGeoPoint& b, double* courseRad, double* distanceNm) {
  const double dLat = reduceIfBeyondPi(b.lat - a.lat);
  const double dLon = reduceIfBeyondPi(b.lon - a.lon);
  double course = 0.0, distance = 0.0;
  // Two equal points pass both branches and give course 0 and distance 0.
  if (dLat != 0.0) {
    const double departure = std::cos((a.lat + b.lat) / 2.0) * dLon;
    course = Geod_NormalizeAngle2Pi(std::atan2(departure, dLat));
    // The legs are radians; times the radius they are metres, so one minute of arc comes out as
    // one nautical mile.
    distance = std::hypot(dLat, departure) * kGeodSphereRadius / kGeodNauticalMile;
  } else if (dLon != 0.0) {
    course = dLon > 0.0 ? kPi / 2.0 : 3.0 * kPi / 2.0;
    distance = std::cos(a.lat) * std::fabs(dLon) * kGeodSphereRadius / kGeodNauticalMile;
  }
  if (courseRad) *courseRad = course;
  if (distanceNm) *distanceNm = distance;
}

int Geod_RhumbDestination(const GeodGeoPoint& start, GeodGeoPoint* end, double courseRad, double distanceNm) {
  if (!end || distanceNm > kGeodMaxRhumbDistance) return 1;
  const double delta = distanceNm * kGeodNauticalMile / kGeodSphereRadius;
  const double lat = Geod_NormalizeLatitude(start.lat + delta * std::cos(courseRad));
  // The east leg is divided by the cosine at the middle latitude, matching Geod_RhumbLine. The
  // start is read in full before the end latitude is written, so both may be one object.
  end->lon = start.lon + delta * std::sin(courseRad) / std::cos((start.lat + lat) / 2.0);
  end->lat = lat;
  return 0;
}

double Geod_IsometricLatitudeSphere(double latRad) { return std::log(std::tan(kPi / 4.0 + latRad / 2.0)); }

double Geod_OneMinusE2Sin2(double latRad, double e2) {
  const double s = std::sin(latRad);
  return 1.0 - e2 * s * s;
}

// The cosine of the wanted latitude is the latitude difference over the isometric one. The result
// is not negative even for southern points; Geod_DistanceAzimuth uses just its cosine and squared
// sine, where the sign does not matter.
double Geod_MeanLatitude(double lat1, double lat2) {
  const double dPsi = Geod_IsometricLatitudeSphere(lat2) - Geod_IsometricLatitudeSphere(lat1);
  if (std::fabs(dPsi) < 1e-20) return lat1;
  const double c = (lat2 - lat1) / dPsi;
  // Rounding can push the ratio just above 1 near the equator, where acos would give NaN.
  return std::fabs(c) <= 1.0 ? std::acos(c) : 0.0;
}

void Geod_DistanceAzimuth(const GeodGeoPoint& a, const GeodGeoPoint& b, double* courseRad, double* distanceNm,
                          const GeodRhumbConstants& k) {
  const double dLon = Geod_AngleDifference(Geod_WrappedLongitude(b.lon), Geod_WrappedLongitude(a.lon));
  double meanLat;
  // With nearly equal latitudes the mean would be a quotient of two tiny numbers, so the start
  // latitude stands in.
  if (std::fabs(b.lat - a.lat) < kSamePointRad) {
    if (std::fabs(dLon) < kSamePointRad) {
      if (courseRad) *courseRad = 0.0;
      if (distanceNm) *distanceNm = 0.0;
      return;
    }
    meanLat = a.lat;
  } else {
    meanLat = Geod_MeanLatitude(a.lat, b.lat);
  }
  const double g = Geod_OneMinusE2Sin2(meanLat, k.e2);
  const double h = std::sqrt(g);
  // Both legs become radians on the sphere: the east leg uses the ellipsoid's radius across the
  // meridian, the north leg the radius along it, each divided by the sphere radius.
  const double east = std::cos(meanLat) * dLon / (k.parallelFactor * h);
  const double north = (b.lat - a.lat) / (h * k.meridianFactor * g);
  if (courseRad) *courseRad = Geod_NormalizeAngle2Pi(std::atan2(east, north));
  if (distanceNm) *distanceNm = std::hypot(east, north) * kGeodSphereRadius / kGeodNauticalMile;
}

int Geod_RhumbConstants(GeodRhumbConstants* out, double a, double inverseFlattening) {
  if (!out) return 1;
  const double b = a * (1.0 - 1.0 / inverseFlattening);
  out->meridianFactor = a * kGeodSphereRadius / (b * b);
  out->parallelFactor = kGeodSphereRadius / a;
  out->e2 = (a * a - b * b) / (a * a);
  return 0;
}

// A null out is answered with 1 by Geod_RhumbConstants.
int Geod_RhumbConstantsByIndex(GeodRhumbConstants* out, int ellipsoidIndex) {
  if (ellipsoidIndex < 0 || ellipsoidIndex >= kGeodEllipsoidCount) return 1;
  const GeodEllipsoidEntry& e = Geod_GetEllipsoidTable()[ellipsoidIndex];
  return Geod_RhumbConstants(out, e.a, e.inverseFlattening);
}
