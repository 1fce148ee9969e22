#pragma once
// American polyconic (code Cp) on the ellipsoid. Intermediate points are
// (x north, y east) in metres, x measured along the meridian from the equator.

#include "support/geodesy/geod_types.h"
#include "support/geodesy/projection.h"

// 0; 1 ellipsoid, or a centre the forward refuses; 2 |centre latitude| ≥ π/2;
// 3 |centre longitude| ≥ 2π. datum may be null; then a and 1/f are used.
int Geod_InitPolyconic(double centreLat, double centreLon, double centralMeridian, double scale,
                       double unitsPerMm, const char* datum, double a, double inverseFlattening, GeodProjection* out);

// Stage functions. The forward refuses points in the other hemisphere than the
// latitude of origin and points within 0.1 rad of the equator; the inverse
// follows the forward by at most 30 corrections.
int Geod_PolyconicForward(const GeodGeoPoint& geo, GeodXY* out, const GeodProjection& record);
int Geod_PolyconicInverse(const GeodXY& in, GeodGeoPoint* geo, const GeodProjection& record);
