#pragma once
// Reference ellipsoids: the built-in table of 25 and the record the datum and
// projection code compute with.

#include <cstdint>

inline constexpr int kGeodEllipsoidCount = 25;
inline constexpr int kGeodEllipsoidKrassowsky = 0;
inline constexpr int kGeodEllipsoidWgs84 = 2;
inline constexpr int kGeodEllipsoidNameSize = 56;

struct GeodEllipsoid {
  double a = 0.0;            // semi-major axis, metres
  double inverseFlattening = 0.0;
  double f = 0.0;            // flattening
  double b = 0.0;            // semi-minor axis, metres
  double e2 = 0.0;           // first eccentricity squared
  double secondE2 = 0.0;     // second eccentricity squared
  char name[kGeodEllipsoidNameSize] = {};
};

struct GeodEllipsoidEntry {
  const char* name;
  double a;
  double inverseFlattening;
};

// The built-in table, index 0 to 24.
const GeodEllipsoidEntry* Geod_GetEllipsoidTable();

// 0; 1 when 1/f is below 1/310 (nothing is derived then). name may be null.
int Geod_InitEllipsoid(const char* name, double a, double inverseFlattening, GeodEllipsoid* out);
// 0; 1 for an index outside 0 to 24 or a null record.
int Geod_GetEllipsoid(int index, GeodEllipsoid* out);
