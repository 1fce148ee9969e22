#pragma once
// Navigation arithmetic: rhumb lines on the sphere of radius 6366707.1 m (where
// one minute of arc is one nautical mile of 1852 m) and on the ellipsoid.
// Courses are radians clockwise from north in [0, 2π); distances nautical miles.

#include "support/geodesy/geod_types.h"

inline constexpr double kGeodSphereRadius = 6366707.1;   // metres
inline constexpr double kGeodNauticalMile = 1852.0;      // metres
inline constexpr double kGeodMaxRhumbDistance = 21000.0;  // nautical miles

// Made from an ellipsoid (a, b) with R the sphere radius.
struct GeodRhumbConstants {
  double meridianFactor = 0.0;  // a·R / b²
  double parallelFactor = 0.0;  // R / a
  double e2 = 0.0;              // (a² − b²) / a²
};

// Mid-latitude sailing on the sphere.
void Geod_RhumbLine(const GeodGeoPoint& start, const GeodGeoPoint& end, double* courseRad, double* distanceNm);
// 0 and the end point; 1 (end point untouched) when the distance exceeds 21000
// nautical miles. The longitude is not wrapped.
int Geod_RhumbDestination(const GeodGeoPoint& start, GeodGeoPoint* end, double courseRad, double distanceNm);
// Rhumb line on the ellipsoid of the constants.
void Geod_DistanceAzimuth(const GeodGeoPoint& start, const GeodGeoPoint& end, double* courseRad,
                          double* distanceNm, const GeodRhumbConstants& constants);

int Geod_RhumbConstants(GeodRhumbConstants* out, double a, double inverseFlattening);
// 0; 1 for an index outside the ellipsoid table.
int Geod_RhumbConstantsByIndex(GeodRhumbConstants* out, int ellipsoidIndex);

// The latitude at which the rhumb line's departure is measured.
double Geod_MeanLatitude(double lat1Rad, double lat2Rad);
// ln tan(π/4 + φ/2).
double Geod_IsometricLatitudeSphere(double latRad);
// 1 − e²·sin²φ.
double Geod_OneMinusE2Sin2(double latRad, double e2);
