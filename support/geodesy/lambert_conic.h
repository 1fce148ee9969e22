#pragma once
// Lambert conformal conic (code Bl) on the ellipsoid, with one standard
// parallel (true scale on it) or two. Intermediate points are (x north,
// y east) in metres, measured from the cone radius ρ0 of the record.

#include "support/geodesy/geod_types.h"
#include "support/geodesy/projection.h"

// Fills the cone constants (slots 64 to 96) for an ellipsoid (a, e) and the
// parallels; secondParallel kGeodNoValue means one parallel. 0; 1 when the
// cone is too flat (|asin n| < 0.1, a first parallel too close to the
// equator) or the two parallels give no cone (the same distance from the
// equator).
int Geod_LambertParameters(double a, double e, double firstParallel, double secondParallel,
                           GeodProjection* record);

// 0; 1 ellipsoid, parallels or a centre in the other hemisphere than the first
// parallel; 2 |centre latitude| ≥ π/2; 3 |centre longitude| ≥ 2π. datum may
// be null; then a and 1/f are used.
int Geod_InitLambert(double centreLat, double centreLon, double firstParallel, double secondParallel,
                     double centralMeridian, double scale, double unitsPerMm, const char* datum, double a,
                     double inverseFlattening, GeodProjection* out);

// Stage functions. The forward refuses a point in the other hemisphere than the
// first parallel; the inverse a point within 0.1 m of the apex.
int Geod_LambertForward(const GeodGeoPoint& geo, GeodXY* out, const GeodProjection& record);
int Geod_LambertInverse(const GeodXY& in, GeodGeoPoint* geo, const GeodProjection& record);
